/*
 * Feeds hand-built TDS request payloads to parseSqlBatch, parseRpc and parseTransactionRequest and
 * checks the decoded text, calls and transaction fields. The payloads are put together from u16
 * for UTF-16 text, unhex for raw bytes and allHeaders for the block that precedes a request from
 * TDS 7.2 on. Lengths inside the hex have to agree with what follows them, or a case would fail
 * for another reason than the one it tests. Input that is refused shows up as a ProtocolError.
 */
#include <gtest/gtest.h>

#include "protocol_error.h"
#include "request_parsing.h"
#include "tds_test_client.h"
#include "variant_value.h"

namespace qsrv::tds {
namespace {

using testing::u16;
using testing::unhex;

TEST(SqlBatchTest, WithAndWithoutAllHeaders) {
    EXPECT_EQ(parseSqlBatch(testing::sqlBatch("select 1"), 0x74000004), "select 1");
    EXPECT_EQ(parseSqlBatch(u16("select 1"), 0x74000004), "select 1");
    // "se" is four bytes, 73 00 65 00, the size of the header block's own length field. They must
    // be taken as text and not as a length of 0x00650073.
    EXPECT_EQ(parseSqlBatch(u16("se"), 0x74000004), "se");
    EXPECT_EQ(parseSqlBatch(u16("select 1"), 0x71000001), "select 1");
    EXPECT_EQ(parseSqlBatch(testing::allHeaders(), 0x74000004), "");
    EXPECT_THROW(parseSqlBatch(testing::allHeaders() + "x", 0x74000004), ProtocolError);
}

TEST(RpcTest, ProcedureByNameWithSeveralRpcs) {
    std::string p = testing::allHeaders();
    p += unhex("0700") + u16("my_proc") + unhex("0000");
    p += unhex("00 00 26 04 04 05000000");  // positional int 5
    // Type a7 is varchar with a maximum of 10 bytes and a five-byte collation. The value e9 61 is
    // code page 1252 and comes back as the UTF-8 bytes c3 a9 61.
    p += unhex("02") + u16("@s") + unhex("00 a7 0a00 0904d00034 0200 e961");
    p += unhex("ff");  // next RPC
    // ffff in place of a name length announces a procedure number, here 0c00, so 12.
    p += unhex("ffff 0c00 0000");
    const std::vector<RpcRequest> rpcs = parseRpc(p, 0x74000004);
    ASSERT_EQ(rpcs.size(), 2u);
    EXPECT_EQ(rpcs[0].procName, "my_proc");
    ASSERT_EQ(rpcs[0].params.size(), 2u);
    EXPECT_EQ(rpcs[0].params[0].name, "");
    EXPECT_TRUE(rpcs[0].params[0].value == Value{int64_t{5}});
    EXPECT_EQ(rpcs[0].params[1].name, "@s");
    // The literal is split because a hex escape takes in the hex digits after it: \xa9a would be
    // one escape.
    EXPECT_TRUE(rpcs[0].params[1].value == Value{std::string("\xc3\xa9"
                                                             "a")});
    EXPECT_EQ(rpcs[0].params[1].type.type.type, SqlType::VarChar);
    EXPECT_EQ(rpcs[1].procId, 12);
    EXPECT_TRUE(rpcs[1].params.empty());
}

TEST(RpcTest, UnsupportedTypeIsReported) {
    // A CLR type (UDT).
    std::string p = testing::allHeaders() + unhex("ffff 0a00 0000 00 00 f0 00");
    EXPECT_THROW(parseRpc(p, 0x74000004), ProtocolError);
}

// Parameters typed uniqueidentifier, xml and sql_variant arrive as values of those types.
TEST(RpcTest, NewerTypedParameters) {
    std::string p = testing::allHeaders() + unhex("ffff 0a00 0000");
    p += unhex("02") + u16("@g") + unhex("00 24 10 10 33221100554477668899aabbccddeeff");
    p += unhex("02") + u16("@x") + unhex("00 f1 00 0400000000000000 04000000 3c006100 00000000");
    // A variant's length counts its base type, its property count and its value: 1 + 1 + 4 = 6 for
    // an int (38). A length of zero, as for @n below, is null.
    p += unhex("02") + u16("@v") + unhex("00 62 491f0000 06000000 38 00 07000000");
    p += unhex("02") + u16("@n") + unhex("00 62 491f0000 00000000");
    const std::vector<RpcRequest> rpcs = parseRpc(p, 0x74000004);
    ASSERT_EQ(rpcs.size(), 1u);
    const auto& params = rpcs[0].params;
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].type.type.type, SqlType::UniqueIdentifier);
    EXPECT_TRUE(params[0].value == Value{Bytes{unhex("33221100554477668899aabbccddeeff")}});
    EXPECT_EQ(params[1].type.type.type, SqlType::Xml);
    EXPECT_TRUE(params[1].value == Value{std::string("<a")});
    EXPECT_EQ(params[2].type.type.type, SqlType::SqlVariant);
    EXPECT_TRUE(params[2].value == makeVariant(int64_t{7}, ColumnType{SqlType::Int, 4, 0, 0}));
    EXPECT_TRUE(isNull(params[3].value));
    // A variant's base type must be one a variant can hold: not another variant.
    std::string nested = testing::allHeaders() + unhex("ffff 0a00 0000");
    // The length 7 matches the content (62, 00 and five bytes), so the refusal comes from the base
    // type 62 and not from a bad length.
    nested += unhex("02") + u16("@v") + unhex("00 62 491f0000 07000000 62 00 0100000000");
    EXPECT_THROW(parseRpc(nested, 0x74000004), ProtocolError);
}

struct TransactionCase {
    const char* bytes;
    TransactionRequest request;
    bool beginNext;
    const char* name;
    // The begin request with level byte 01 expects 1 here. The commit of "tx2" carries 02 after
    // its begin-next flag and still expects 0.
    uint8_t isolation;
};

// As pytds sends them (names empty), and with names and isolation levels as other
// clients send them.
TEST(TransactionTest, Requests) {
    const TransactionCase cases[] = {
        {"0500 00 00", TransactionRequest::Begin, false, "", 0},
        {"0700 00 01 00 00", TransactionRequest::Commit, true, "", 0},
        {"0700 00 00", TransactionRequest::Commit, false, "", 0},
        {"0800 00 00", TransactionRequest::Rollback, false, "", 0},
        // A name's length is its byte count (tedious sends "t1" as 04 7400 3100).
        {"0500 01 04 7400 3100", TransactionRequest::Begin, false, "t1", 1},
        {"0900 04 7300 3100", TransactionRequest::Save, false, "s1", 0},
        {"0800 04 7300 3100 00", TransactionRequest::Rollback, false, "s1", 0},
        {"0700 06 7400 7800 3200 01 02", TransactionRequest::Commit, true, "tx2", 0},
        {"0500", TransactionRequest::Begin, false, "", 0},
    };
    // A payload may stop early: a bare 0500 is a begin with no level and no name. A name of 3
    // bytes, which is no whole number of UTF-16 units, is among the refused ones below.
    for (const TransactionCase& c : cases) {
        const auto r = parseTransactionRequest(testing::allHeaders() + unhex(c.bytes), 0x74000004);
        EXPECT_EQ(r.request, c.request) << c.bytes;
        EXPECT_EQ(r.beginNext, c.beginNext) << c.bytes;
        EXPECT_EQ(r.name, c.name) << c.bytes;
        EXPECT_EQ(r.isolation, c.isolation) << c.bytes;
    }
    // Distributed transactions and nonsense are refused (the connection answers an error).
    for (const char* bytes : {"0000 0000", "0100 0000", "0600", "0500 09 00", "0500 00 03 7400 31"})
        EXPECT_THROW(parseTransactionRequest(testing::allHeaders() + unhex(bytes), 0x74000004),
                     ProtocolError)
            << bytes;
}

}  // namespace
}  // namespace qsrv::tds
