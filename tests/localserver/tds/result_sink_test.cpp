/*
 * Calls TdsResultSink the way an engine would and compares the bytes a client receives with
 * hand-written token streams. The sink writes tokens to a PacketWriter, which cuts them into
 * packets and passes them to a StringOutput; split takes the packet headers off again so that
 * tests can compare the bare payload. A reply is complete after endReply, which settles the last
 * DONE and ends the message. The last tests check the packet boundaries themselves and how soon
 * long results leave the writer's buffer.
 */
#include <gtest/gtest.h>

#include "string_output.h"
#include "tds_result_sink.h"
#include "tds_test_client.h"
#include "variant_value.h"

namespace qsrv::tds {
namespace {

using testing::hex;
using testing::StringOutput;
using testing::unhex;

struct SplitPackets {
    std::vector<std::string> headers;
    std::string payload;
};

// Walks the packets by the big-endian length in header bytes 2 and 3, which includes the 8-byte
// header: 00 15 means a step of 21 bytes with 13 of payload. The input must be whole packets with
// lengths of at least 8, since len - 8 is the payload size. Payloads of consecutive messages are
// joined without a mark; the headers tell them apart.
SplitPackets split(const std::string& bytes) {
    SplitPackets s;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const size_t len = (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
        s.headers.push_back(bytes.substr(at, 8));
        s.payload += bytes.substr(at + 8, len - 8);
        at += len;
    }
    return s;
}

// Declaration order is construction order here: writer takes out, and sink takes writer.
// Reordering the members would hand a constructor an object that is not built yet.
struct SinkFixture {
    explicit SinkFixture(uint32_t version = 0x74000004)
        : writer(out, 51), sink(writer, version, "QUILLON") {}
    std::string reply() { return split(out.bytes).payload; }
    StringOutput out;
    PacketWriter writer;
    TdsResultSink sink;
};

Column intColumn(bool nullable) {
    Column c;
    c.type = ColumnType{SqlType::Int, 4};
    c.nullable = nullable;
    return c;
}

TEST(ResultSinkTest, SelectOneIsTheVerifiedReply) {
    SinkFixture f;
    f.sink.columns({intColumn(false)});
    f.sink.row({int64_t{1}});
    f.sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 1);
    f.sink.endReply();
    EXPECT_EQ(
        hex(f.reply()),
        hex(unhex("81 0100 00000000 0000 2604 00  d1 04 01000000  fd 1000 c100 0100000000000000")));
}

// Between COLMETADATA and the rows: TABNAME, COLINFO (FOR BROWSE) and ORDER.
TEST(ResultSinkTest, BrowseAndOrderTokens) {
    SinkFixture f;
    f.sink.columns({intColumn(false), intColumn(false)});
    // TABNAME's length 0d is 13: a part count, 2 + 6 bytes for "dbo" and 2 + 2 for "t". COLINFO's
    // length is 9: column 1 takes 6 bytes because status 20 adds its base name "a", and column 2
    // takes 3, with table 0 and status 04 for an expression.
    f.sink.browseInfo({{"dbo", "t"}}, {BrowseColumn{1, "a"}, BrowseColumn{0, ""}});
    f.sink.order({2});
    f.sink.endReply();
    const std::string reply = f.reply();
    const std::string expected = unhex("a4 0d00 02 0300") + testing::u16("dbo") + unhex("0100") +
                                 testing::u16("t") + unhex("a5 0900 01 01 20 01") +
                                 testing::u16("a") + unhex("02 00 04") + unhex("a9 0200 0200");
    EXPECT_NE(hex(reply).find(hex(expected)), std::string::npos) << hex(reply);
}

// Every DONE but the last of a reply carries "more", whatever the engine asked for.
TEST(ResultSinkTest, MoreBitOnAllButTheLastDone) {
    SinkFixture f;
    // Asked for status 10, this DONE goes out as 11 because another DONE follows. A status is
    // therefore not final when done() returns: it depends on whether another done() or endReply()
    // comes next.
    f.sink.done(DoneKind::DoneInProc, done_status::kCount, cur_cmd::kSelect, 2);
    f.sink.returnStatus(0);
    f.sink.done(DoneKind::DoneProc, done_status::kMore, cur_cmd::kExecute, 0);
    f.sink.done(DoneKind::Done, 0, 0, 0);
    f.sink.endReply();
    EXPECT_EQ(hex(f.reply()),
              hex(unhex("ff 1100 c100 0200000000000000  79 00000000"
                        "  fe 0100 e000 0000000000000000  fd 0000 0000 0000000000000000")));
}

TEST(ResultSinkTest, ReplyWithoutDoneGetsOne) {
    SinkFixture f;
    // A client reads on until a DONE without the "more" bit, so a reply that had none would leave
    // it waiting.
    f.sink.endReply();
    EXPECT_EQ(hex(f.reply()), hex(unhex("fd 0000 0000 0000000000000000")));
}

TEST(ResultSinkTest, AttentionAcknowledgementIsItsOwnMessage) {
    SinkFixture f;
    f.sink.done(DoneKind::Done, 0, 0, 0);
    f.sink.endReply();
    f.sink.attentionAck();
    const SplitPackets s = split(f.out.bytes);
    ASSERT_EQ(s.headers.size(), 2u);
    EXPECT_EQ(uint8_t(s.headers[0][1]), 1);
    EXPECT_EQ(uint8_t(s.headers[1][1]), 1);
    // A DONE in 7.4 is 13 bytes: the token, 2 of status, 2 of command and 8 of count. Status 20
    // marks the acknowledgement.
    EXPECT_EQ(hex(f.out.bytes.substr(f.out.bytes.size() - 13)),
              hex(unhex("fd 2000 0000 0000000000000000")));
}

// INFO's length includes the line number, so it changes with the version: 1e is 30 bytes with a
// two-byte line, 20 is 32 with a four-byte one. The count in DONE grows from 4 bytes to 8 in the
// same way.
struct VersionCase {
    uint32_t version;
    const char* infoHead;  // INFO "hi" up to the server name's length
    const char* infoTail;  // no procedure, line 7
    const char* done;      // DONE with count 3
};

const VersionCase kVersions[] = {
    {0x71000001, "ab 1e00 01000000 01 00 0200 68006900 07", "00 0700", "fd 1000 c100 03000000"},
    {0x74000004, "ab 2000 01000000 01 00 0200 68006900 07", "00 07000000",
     "fd 1000 c100 0300000000000000"},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of VersionCase.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << std::hex << c.version;
}

class SinkVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SinkVersionTest, LineNumberAndRowCountWidths) {
    SinkFixture f(GetParam().version);
    Message m;
    m.number = 1;
    m.state = 1;
    m.text = "hi";
    m.line = 7;
    f.sink.message(m);
    f.sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 3);
    f.sink.endReply();
    const std::string expected = unhex(GetParam().infoHead) + testing::u16("QUILLON") +
                                 unhex(GetParam().infoTail) + unhex(GetParam().done);
    EXPECT_EQ(hex(f.reply()), hex(expected));
}

INSTANTIATE_TEST_SUITE_P(Versions, SinkVersionTest, ::testing::ValuesIn(kVersions));

TEST(ResultSinkTest, ErrorsAboveSeverityTen) {
    SinkFixture f;
    Message m;
    m.number = 208;
    m.severity = 16;
    m.text = "x";
    f.sink.message(m);
    f.sink.endReply();
    EXPECT_EQ(uint8_t(f.reply()[0]), 0xAA);
    // Skips the token and its two-byte length. d0000000 is 208, 01 is the state, which the test
    // does not set, and 10 is severity 16.
    EXPECT_EQ(hex(f.reply().substr(3, 6)), "d00000000110");
}

TEST(ResultSinkTest, EnvChangesAsVerified) {
    SinkFixture f;
    f.sink.envChange(EnvChangeType::Database, "master", "master");
    // Empty arguments still give the five collation bytes 0904d00034: the sink supplies them
    // itself.
    f.sink.envChange(EnvChangeType::Collation, "", "");
    f.sink.envChange(EnvChangeType::Language, "us_english", "");
    f.sink.envChange(EnvChangeType::PacketSize, "4096", "4096");
    // The explicit size 8 is needed because the zero bytes would end a plain literal after its
    // first byte. The id goes out as raw bytes, not as UTF-16 like the names.
    f.sink.envChange(EnvChangeType::BeginTransaction, std::string("\x01\0\0\0\0\0\0\0", 8), "");
    f.sink.endReply();
    const std::string expected = unhex("e3 1b00 01 06") + testing::u16("master") + unhex("06") +
                                 testing::u16("master") + unhex("e3 0800 07 05 0904d00034 00") +
                                 unhex("e3 1700 02 0a") + testing::u16("us_english") + unhex("00") +
                                 unhex("e3 1300 04 04") + testing::u16("4096") + unhex("04") +
                                 testing::u16("4096") + unhex("e3 0b00 08 08 0100000000000000 00") +
                                 unhex("fd 0000 0000 0000000000000000");
    EXPECT_EQ(hex(f.reply()), hex(expected));
}

TEST(ResultSinkTest, LoginAckHasTheExactLength) {
    SinkFixture f;
    f.sink.loginAck(0x72090002);
    f.sink.endReply();
    // 53 is the token, two length bytes and the 0x32 (50) they announce: interface 1, version 4,
    // name length 1, name 2 * 20 and program version 4. The TDS version is sent high byte first,
    // unlike the lengths around it.
    EXPECT_EQ(hex(f.reply().substr(0, 53)),
              hex(unhex("ad 3200 01 72090002 14") + testing::u16("Microsoft SQL Server") +
                  unhex("063200c9")));
}

TEST(ResultSinkTest, ComputeTokens) {
    SinkFixture f;
    Column x = intColumn(true);
    x.name = "x";
    ComputeInfo info;
    info.id = 1;
    // Columns are numbered from 1, so the by list and the sum's operand both refer to x. The by
    // list has a one-byte count and two-byte numbers: 01 0100.
    info.byColumns = {1};
    ComputeColumn sum;
    sum.op = ComputeOp::Sum;
    sum.operand = 1;
    sum.column = intColumn(true);
    info.columns = {sum};
    f.sink.columns({x}, {info});
    f.sink.computeRow(1, {int64_t{5}});
    f.sink.endReply();
    EXPECT_EQ(hex(f.reply()), hex(unhex("81 0100 00000000 0100 2604 01 7800"
                                        " 88 0100 0100 01 0100 4d 0100 00000000 0100 2604 00"
                                        " d3 0100 04 05000000 fd 0000 0000 0000000000000000")));
}

Column typed(SqlType t, int32_t length, uint8_t precision = 0, uint8_t scale = 0) {
    Column c;
    c.name = "c";
    c.type = ColumnType{t, length, precision, scale};
    return c;
}

// The payload of one packet holding what `write` puts into it.
template <typename F>
std::string written(F write) {
    StringOutput out;
    PacketWriter w(out, 51);
    w.begin();
    write(w);
    w.end();
    return split(out.bytes).payload;
}

// Rows are written by writers the sink makes per result set. Each value must come out as
// writeValue writes it for its column as the client reads it, through every change of
// columns within a reply -- a new result set, a cursor's known columns, varchar(max) as
// text before 7.2 -- and for rows shorter than their columns.
TEST(ResultSinkTest, RowsAreEachColumnsValuesThroughChangesOfColumns) {
    const std::vector<Column> first = {typed(SqlType::Int, 4),
                                       typed(SqlType::VarChar, 5),
                                       typed(SqlType::Money, 8),
                                       typed(SqlType::DateTime, 8),
                                       typed(SqlType::Decimal, 9, 10, 2),
                                       typed(SqlType::VarChar, 0x7FFFFFFF),
                                       typed(SqlType::NChar, 2),
                                       typed(SqlType::Bit, 1)};
    const std::vector<Column> second = {typed(SqlType::SmallInt, 2), typed(SqlType::Float, 8),
                                        typed(SqlType::VarBinary, 3),
                                        typed(SqlType::SmallDateTime, 4)};
    // The rows cover text longer than its varchar(5), nulls in every column, values of another
    // alternative than their column's (2.5 for an int, -12 for a varchar) and a row with one value
    // for eight columns.
    const std::vector<Row> firstRows = {
        {int64_t{1}, std::string("abcdef"), Decimal{12345, 4}, DateTime{1, 2}, Decimal{-5, 1},
         std::string("long"), std::string("\xc3\xa9"), int64_t{1}},
        {Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}},
        {2.5, int64_t{-12}, int64_t{3}, int64_t{4}, std::string("1.25"), int64_t{6}, Null{}, 0.0},
        {int64_t{7}}};
    const std::vector<Row> secondRows = {{int64_t{-2}, 0.5, Bytes{"abcd"}, DateTime{3, 9000}},
                                         {std::string("9"), int64_t{1}, Null{}, Null{}}};
    for (const uint32_t version : {0x71000001u, 0x74000004u}) {
        SCOPED_TRACE(version);
        SinkFixture f(version);
        std::string expected;
        // What the sink sends apart from rows, taken from a sink that is given no rows.
        auto metadata = [&](const std::vector<Column>& cols, bool known) {
            SinkFixture m(version);
            if (known) {
                m.sink.knownColumns(cols);
            } else {
                m.sink.columns(cols);
            }
            m.sink.done(DoneKind::Done, 0, 0, 0);
            m.sink.endReply();
            const std::string reply = m.reply();
            // Cuts off the DONE that ends the reply: 1 + 2 + 2 bytes and a count of 8 from 7.2 on,
            // or of 4 before.
            return reply.substr(0, reply.size() - (isTds72(version) ? 13 : 9));
        };
        auto rowsOf = [&](const std::vector<Column>& cols, const std::vector<Row>& rows) {
            return written([&](PacketWriter& w) {
                std::string scratch;
                for (const Row& r : rows) {
                    w.u8(token::kRow);
                    // Loops over the columns and not over the row's values, so {7} is expected as
                    // 7 and seven empty values. A row that stopped early would make the client
                    // take the next token for a column.
                    for (size_t k = 0; k < cols.size(); ++k)
                        writeValue(w, columnForVersion(cols[k], version),
                                   k < r.size() ? r[k] : Value{}, scratch);
                }
            });
        };
        auto done = [&](uint64_t count, bool more) {
            return written([&](PacketWriter& w) {
                w.u8(token::kDone);
                w.u16(uint16_t(done_status::kCount | (more ? done_status::kMore : 0)));
                w.u16(cur_cmd::kSelect);
                if (isTds72(version)) {
                    w.u64(count);
                } else {
                    w.u32(uint32_t(count));
                }
            });
        };
        // Going back to the first columns through knownColumns checks that the writers made for
        // the second set are replaced on that path too.
        const struct {
            const std::vector<Column>& cols;
            bool known;
            const std::vector<Row>& rows;
        } sets[] = {
            {first, false, firstRows}, {second, false, secondRows}, {first, true, firstRows}};
        for (size_t k = 0; k < std::size(sets); ++k) {
            const auto& set = sets[k];
            if (set.known) {
                f.sink.knownColumns(set.cols);
            } else {
                f.sink.columns(set.cols);
            }
            for (const Row& r : set.rows) f.sink.row(r);
            f.sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, set.rows.size());
            expected += metadata(set.cols, set.known) + rowsOf(set.cols, set.rows) +
                        done(set.rows.size(), k + 1 < std::size(sets));
        }
        f.sink.endReply();
        EXPECT_EQ(hex(f.reply()), hex(expected));
    }
}

// A sql_variant holding a date or time type reaches a client before TDS 7.3 with an
// nvarchar base of the value's text, as its columns of those types do; 7.3 gets the type.
TEST(ResultSinkTest, VariantOfADateTypeIsTextBeforeSevenThree) {
    const Value v =
        makeVariant(Timestamp{45349, 0, 0, SqlType::Date, 0}, ColumnType{SqlType::Date, 3, 10, 0});
    // "2024-02-29" in UTF-16; the nvarchar base's token and property length, then a date's.
    const std::string text = "32003000320034002d00300032002d0032003900";
    for (const uint32_t version : {0x71000001u, 0x72090002u, 0x730B0003u}) {
        SCOPED_TRACE(version);
        SinkFixture f(version);
        f.sink.columns({typed(SqlType::SqlVariant, 8016)});
        f.sink.row({v});
        f.sink.returnValue(1, "@v", typed(SqlType::SqlVariant, 8016), v, true);
        f.sink.done(DoneKind::Done, 0, 0, 0);
        f.sink.endReply();
        const std::string reply = hex(f.reply());
        // Counts the base type's token and property length, once for the row and once for the
        // return value. The search runs over hex digits and may also hit other data, hence "at
        // least two" below.
        size_t found = 0;
        for (size_t at = 0;
             (at = reply.find(isTds73(version) ? "2800" : "e707", at)) != std::string::npos; ++at)
            ++found;
        EXPECT_GE(found, 2u) << reply;
        EXPECT_EQ(reply.find(text) != std::string::npos, !isTds73(version)) << reply;
    }
}

TEST(PacketWriterTest, SplitsAtThePacketSizeWithFixedSpid) {
    StringOutput out;
    PacketWriter w(out, 0x1234, 512);
    w.begin();
    const std::string big(2000, 'x');
    w.put(big);
    w.end();
    const SplitPackets s = split(out.bytes);
    ASSERT_EQ(s.headers.size(), 4u);  // 504 payload bytes per packet
    for (size_t k = 0; k < s.headers.size(); ++k) {
        const std::string& h = s.headers[k];
        EXPECT_EQ(uint8_t(h[0]), 0x04);
        EXPECT_EQ(uint8_t(h[1]), k + 1 == s.headers.size() ? 1 : 0) << k;
        EXPECT_EQ(hex(h.substr(4, 2)), "1234");
        EXPECT_EQ(uint8_t(h[6]), k + 1);
        const size_t len = (size_t(uint8_t(h[2])) << 8) | uint8_t(h[3]);
        // Three packets carry 3 * 504 = 1512 bytes, which leaves 488 for the last one and a length
        // of 496 with its header.
        EXPECT_EQ(len, k + 1 < s.headers.size() ? 512u : 8u + 2000 - 3 * 504);
    }
    EXPECT_EQ(s.payload, big);
}

// Rows go out while a result is produced: the writer's buffer never holds more than
// a bounded number of packets.
TEST(PacketWriterTest, StreamsLongResultsInBoundedWrites) {
    StringOutput out;
    PacketWriter w(out, 1, 4096);
    TdsResultSink sink(w, 0x74000004, "Q");
    sink.columns({intColumn(true)});
    const Row r{int64_t{7}};
    size_t largestGap = 0;
    size_t last = 0;
    for (int k = 0; k < 200000; ++k) {
        sink.row(r);
        // A row is 6 bytes: token, length and a four-byte int. The output also holds metadata and
        // packet headers and may be ahead of k * 6, so std::min keeps the unsigned subtraction
        // from wrapping.
        largestGap =
            std::max(largestGap, size_t(k) * 6 - std::min(size_t(k) * 6, out.bytes.size()));
        last = out.bytes.size();
    }
    sink.endReply();
    // last was taken before endReply, so this proves that bytes went out during the loop.
    EXPECT_GT(last, 0u);
    EXPECT_LT(largestGap, 16u * 4096 + 4096);
    // 12 bytes of metadata, 1200000 of rows and the 13-byte DONE that endReply adds.
    EXPECT_EQ(split(out.bytes).payload.size(), 1 + 2 + 4 + 2 + 2 + 1 + 200000u * 6 + 13);
}

}  // namespace
}  // namespace qsrv::tds
