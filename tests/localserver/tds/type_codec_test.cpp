/*
 * Checks how column types and values are turned into TDS bytes and back. One table of cases drives
 * both directions: CodecTest compares the written type and value with known hex, and
 * CodecRoundTripTest reads the same bytes back for the cases that lose nothing. A second table
 * holds bytes in the form clients use for request parameters, which are only read, followed by
 * inputs that must be refused. Further tests cover the older protocol versions, where
 * columnForVersion first swaps a column's type for one the client knows and writeValue then
 * converts the value to it.
 */
#include <gtest/gtest.h>

#include "string_output.h"
#include "tds_test_client.h"
#include "type_codec.h"
#include "variant_value.h"

namespace qsrv::tds {
namespace {

using testing::hex;
using testing::StringOutput;
using testing::unhex;

// Runs `write` into a single packet and returns the payload.
template <typename F>
std::string encoded(F write) {
    StringOutput out;
    PacketWriter w(out, 0);
    w.begin();
    write(w);
    w.end();
    // Cuts off one header, so what write produces has to fit into one packet; the header of a
    // second packet would stay in the middle of the result.
    return out.bytes.substr(kHeaderSize);
}

// For character types len counts characters, not wire bytes: nvarchar(4) is announced as 0800 and
// varchar(10) as 0a00. 0x7FFFFFFF stands for (max). The table name matters for text and image,
// whose column metadata carries it.
Column column(SqlType t, int32_t len, uint8_t p = 0, uint8_t s = 0, std::string table = {}) {
    Column c;
    c.name = "c";
    c.type = ColumnType{t, len, p, s};
    c.tableName = std::move(table);
    return c;
}

// typeInfo and wire are compared separately, so a failure tells which of the two is off. Spaces in
// the hex just separate the fields: both sides of a comparison go through hex(), which gives them
// one spelling.
struct CodecCase {
    const char* name;
    Column column;
    Value value;
    const char* typeInfo;    // hex, 7.4
    const char* wire;        // hex of the value in a ROW
    bool roundTrips = true;  // false where encoding loses on purpose
};

// A 16-byte text pointer behind its length 10, then an 8-byte timestamp; a case adds the data
// length and the data. These are macros so that they join the string literals next to them.
#define TEXT_POINTER "10 00000000000000000000000000000000 0000000000000000"
// Two name parts, each behind its character count: "dbo" with 3 and "types" with 5. The cases name
// the table just "types", so the schema is added when the type is written.
#define TYPES_TABLE "02 0300 640062006f00 0500 74007900700065007300"
// 00112233-4455-6677-8899-AABBCCDDEEFF
#define GUID_BYTES "33221100554477668899aabbccddeeff"

// Byte strings confirmed against FreeTDS, pytds and tedious.
const CodecCase kCases[] = {
    {"int", column(SqlType::Int, 4), int64_t{1}, "2604", "0401000000"},
    {"int_null", column(SqlType::Int, 4), Null{}, "2604", "00"},
    {"tinyint", column(SqlType::TinyInt, 1), int64_t{255}, "2601", "01ff"},
    {"smallint", column(SqlType::SmallInt, 2), int64_t{-2}, "2602", "02feff"},
    {"bigint", column(SqlType::BigInt, 8), int64_t{-1}, "2608", "08ffffffffffffffff"},
    {"bit", column(SqlType::Bit, 1), int64_t{1}, "6801", "0101"},
    {"bit_null", column(SqlType::Bit, 1), Null{}, "6801", "00"},
    {"real", column(SqlType::Real, 4), 1.5, "6d04", "040000c03f"},
    {"float", column(SqlType::Float, 8), -2.0, "6d08", "0800000000000000c0"},
    {"money", column(SqlType::Money, 8), Decimal{12345678901, 4}, "6e08", "0802000000351cdcdf"},
    {"money_negative", column(SqlType::Money, 8), Decimal{-12345678901, 4}, "6e08",
     "08fdffffffcbe32320"},
    {"money_from_double", column(SqlType::Money, 8), 1234567.8901, "6e08", "0802000000351cdcdf",
     false},
    {"smallmoney", column(SqlType::SmallMoney, 4), Decimal{123456, 4}, "6e04", "0440e20100"},
    {"money_null", column(SqlType::Money, 8), Null{}, "6e08", "00"},
    // 2024-01-02 03:04:05.333
    {"datetime", column(SqlType::DateTime, 8), DateTime{45291, 3313600}, "6f08",
     "08ebb00000c08f3200"},
    {"smalldatetime", column(SqlType::SmallDateTime, 4), DateTime{45291, (3 * 60 + 4) * 60 * 300},
     "6f04", "04ebb0b800"},
    {"smalldatetime_rounds_to_minute", column(SqlType::SmallDateTime, 4),
     DateTime{45291, (3 * 60 + 4) * 60 * 300 + 30 * 300}, "6f04", "04ebb0b900", false},
    {"datetime_null", column(SqlType::DateTime, 8), Null{}, "6f08", "00"},
    // date 2024-01-02 is day 738886 from 0001-01-01; the time in units of the scale.
    {"date", column(SqlType::Date, 3, 10, 0), Timestamp{45291, 0, 0, SqlType::Date, 0}, "28",
     "0346460b"},
    {"date_null", column(SqlType::Date, 3, 10, 0), Null{}, "28", "00"},
    {"time7", column(SqlType::Time, 5, 16, 7), Timestamp{0, 110451234567, 0, SqlType::Time, 7},
     "2907", "05071768b719"},
    {"time0", column(SqlType::Time, 3, 8, 0), Timestamp{0, 110450000000, 0, SqlType::Time, 0},
     "2900", "03252b00"},
    {"datetime2_3", column(SqlType::DateTime2, 7, 23, 3),
     Timestamp{45291, 110451230000, 0, SqlType::DateTime2, 3}, "2a03", "070389a80046460b"},
    // The wire holds UTC (2024-01-01 21:34:05.1234567) and the offset.
    {"datetimeoffset", column(SqlType::DateTimeOffset, 10, 34, 7),
     Timestamp{45291, 110451234567, 330, SqlType::DateTimeOffset, 7}, "2b07",
     "0a079b19c8b445460b4a01"},
    {"datetimeoffset_null", column(SqlType::DateTimeOffset, 10, 34, 7), Null{}, "2b07", "00"},
    {"decimal", column(SqlType::Decimal, 9, 10, 2), Decimal{1234567890, 2}, "6a090a02",
     "0901d202964900000000"},
    {"decimal_rescaled", column(SqlType::Decimal, 9, 10, 2), Decimal{123456789, 1}, "6a090a02",
     "0901d202964900000000", false},
    {"numeric_negative", column(SqlType::Numeric, 5, 5, 0), Decimal{-42, 0}, "6c050500",
     "05002a000000"},
    {"numeric_38", column(SqlType::Numeric, 17, 38, 0), Decimal{1, 0}, "6c112600",
     "110101000000000000000000000000000000"},
    {"decimal_null", column(SqlType::Decimal, 9, 10, 2), Null{}, "6a090a02", "00"},
    {"varchar", column(SqlType::VarChar, 10), std::string("abc"), "a70a000904d00034", "0300616263"},
    {"varchar_cp1252", column(SqlType::VarChar, 10), std::string("caf\xc3\xa9 \xe2\x82\xac"),
     "a70a000904d00034", "0600636166e92080"},
    {"varchar_unmappable", column(SqlType::VarChar, 10), std::string("\xe4\xb8\xad"),
     "a70a000904d00034", "01003f", false},
    {"varchar_truncated_to_declared", column(SqlType::VarChar, 2), std::string("abc"),
     "a702000904d00034", "02006162", false},
    {"varchar_empty", column(SqlType::VarChar, 10), std::string(), "a70a000904d00034", "0000"},
    {"varchar_from_datetime", column(SqlType::VarChar, 23), DateTime{0, 0}, "a717000904d00034",
     "1700 31393030 2d3031 2d3031 20 3030 3a3030 3a3030 2e303030", false},
    {"varchar_null", column(SqlType::VarChar, 10), Null{}, "a70a000904d00034", "ffff"},
    {"char", column(SqlType::Char, 3), std::string("ab "), "af03000904d00034", "0300616220"},
    {"nvarchar", column(SqlType::NVarChar, 4), std::string("\xc3\xa9"), "e708000904d00034",
     "0200e900"},
    {"nvarchar_cjk_and_surrogates", column(SqlType::NVarChar, 4),
     std::string("\xe4\xb8\xad\xf0\x9f\x98\x80"), "e708000904d00034", "0600 2d4e 3dd8 00de"},
    {"nchar", column(SqlType::NChar, 2), std::string("\xd0\x96 "), "ef04000904d00034",
     "0400 1604 2000"},
    // (max): PLP values with their total length, one chunk and the terminator.
    {"varchar_max", column(SqlType::VarChar, 0x7FFFFFFF), std::string("abc"), "a7ffff0904d00034",
     "0300000000000000 03000000 616263 00000000"},
    {"nvarchar_max", column(SqlType::NVarChar, 0x7FFFFFFF), std::string("\xd0\x96"),
     "e7ffff0904d00034", "0200000000000000 02000000 1604 00000000"},
    {"varbinary_max", column(SqlType::VarBinary, 0x7FFFFFFF), Bytes{"ab"}, "a5ffff",
     "0200000000000000 02000000 6162 00000000"},
    {"varchar_max_empty", column(SqlType::VarChar, 0x7FFFFFFF), std::string(), "a7ffff0904d00034",
     "0000000000000000 00000000"},
    {"varbinary_max_null", column(SqlType::VarBinary, 0x7FFFFFFF), Null{}, "a5ffff",
     "ffffffffffffffff"},
    {"binary", column(SqlType::Binary, 2), Bytes{std::string("\x01\x02", 2)}, "ad0200", "02000102"},
    {"varbinary_null", column(SqlType::VarBinary, 4), Null{}, "a50400", "ffff"},
    {"text", column(SqlType::Text, 0x7FFFFFFF, 0, 0, "types"), std::string("abc"),
     "23ffffff7f0904d00034" TYPES_TABLE, TEXT_POINTER "03000000 616263"},
    {"text_null", column(SqlType::Text, 0x7FFFFFFF), Null{}, "23ffffff7f0904d0003400", "00"},
    {"image", column(SqlType::Image, 0x7FFFFFFF, 0, 0, "types"), Bytes{"ab"},
     "22ffffff7f" TYPES_TABLE, TEXT_POINTER "02000000 6162"},
    {"image_null", column(SqlType::Image, 0x7FFFFFFF), Null{}, "22ffffff7f00", "00"},
    // A value of another alternative than the column's is converted on the way out.
    {"int_from_double", column(SqlType::Int, 4), 2.5, "2604", "0403000000", false},
    {"int_from_decimal", column(SqlType::Int, 4), Decimal{-25, 1}, "2604", "04fdffffff", false},
    {"smallint_from_text", column(SqlType::SmallInt, 2), std::string("-3"), "2602", "02fdff",
     false},
    {"bigint_from_datetime", column(SqlType::BigInt, 8), DateTime{40000, 7}, "2608",
     "08409c000000000000", false},
    {"tinyint_from_decimal", column(SqlType::TinyInt, 1), Decimal{2549, 1}, "2601", "01ff", false},
    {"bit_from_double", column(SqlType::Bit, 1), 0.25, "6801", "0100", false},
    {"bit_from_text", column(SqlType::Bit, 1), std::string("7"), "6801", "0101", false},
    {"float_from_int", column(SqlType::Float, 8), int64_t{3}, "6d08", "080000000000000840", false},
    {"real_from_decimal", column(SqlType::Real, 4), Decimal{15, 1}, "6d04", "040000c03f", false},
    {"money_from_int", column(SqlType::Money, 8), int64_t{2}, "6e08", "0800000000204e0000", false},
    {"money_rescaled", column(SqlType::Money, 8), Decimal{15, 1}, "6e08", "0800000000983a0000",
     false},
    {"smallmoney_from_double", column(SqlType::SmallMoney, 4), 1.5, "6e04", "04983a0000", false},
    {"datetime_from_int", column(SqlType::DateTime, 8), int64_t{5}, "6f08", "080500000000000000",
     false},
    {"datetime_from_double", column(SqlType::DateTime, 8), 1.5, "6f08", "080100000000c1c500",
     false},
    {"smalldatetime_from_int", column(SqlType::SmallDateTime, 4), int64_t{5}, "6f04", "0405000000",
     false},
    {"decimal_from_int", column(SqlType::Decimal, 5, 5, 2), int64_t{-7}, "6a050502", "0500bc020000",
     false},
    {"varchar_from_int", column(SqlType::VarChar, 10), int64_t{-12}, "a70a000904d00034",
     "03002d3132", false},
    {"nvarchar_from_decimal", column(SqlType::NVarChar, 10), Decimal{-125, 2}, "e714000904d00034",
     "0a002d0031002e0032003500", false},
    {"varbinary_from_text", column(SqlType::VarBinary, 4), std::string("abcdef"), "a50400",
     "040061626364", false},
    {"varchar_max_from_int", column(SqlType::VarChar, 0x7FFFFFFF), int64_t{5}, "a7ffff0904d00034",
     "0100000000000000 01000000 35 00000000", false},
    {"text_from_bytes", column(SqlType::Text, 0x7FFFFFFF, 0, 0, "types"), Bytes{"ab"},
     "23ffffff7f0904d00034" TYPES_TABLE, TEXT_POINTER "02000000 6162", false},
    // uniqueidentifier: its 16 bytes as SQL Server keeps them.
    {"guid", column(SqlType::UniqueIdentifier, 16), Bytes{unhex(GUID_BYTES)}, "2410",
     "10" GUID_BYTES},
    {"guid_null", column(SqlType::UniqueIdentifier, 16), Null{}, "2410", "00"},
    // xml: no schema collection; UTF-16 in parts.
    {"xml", column(SqlType::Xml, 0x7FFFFFFF), std::string("<a/>"), "f100",
     "0800000000000000 08000000 3c0061002f003e00 00000000"},
    {"xml_null", column(SqlType::Xml, 0x7FFFFFFF), Null{}, "f100", "ffffffffffffffff"},
    // sql_variant: total length, the base type's token, its property bytes, the value.
    {"variant_int", column(SqlType::SqlVariant, 8016), makeVariant(int64_t{5}, {SqlType::Int, 4}),
     "62491f0000", "06000000 38 00 05000000"},
    {"variant_varchar", column(SqlType::SqlVariant, 8016),
     makeVariant(std::string("abc"), {SqlType::VarChar, 3}), "62491f0000",
     "0c000000 a7 07 0904d00034 0300 616263"},
    {"variant_nvarchar", column(SqlType::SqlVariant, 8016),
     makeVariant(std::string("\xc3\xa9"), {SqlType::NVarChar, 4}), "62491f0000",
     "0b000000 e7 07 0904d00034 0800 e900"},
    {"variant_decimal", column(SqlType::SqlVariant, 8016),
     makeVariant(Decimal{350, 2}, {SqlType::Decimal, 5, 9, 2}), "62491f0000",
     "09000000 6a 02 09 02 01 5e010000", false},
    {"variant_datetime", column(SqlType::SqlVariant, 8016),
     makeVariant(DateTime{45291, 3313600}, {SqlType::DateTime, 8}), "62491f0000",
     "0a000000 3d 00 ebb00000c08f3200"},
    {"variant_guid", column(SqlType::SqlVariant, 8016),
     makeVariant(Bytes{unhex(GUID_BYTES)}, {SqlType::UniqueIdentifier, 16}), "62491f0000",
     "12000000 24 00" GUID_BYTES},
    {"variant_varbinary", column(SqlType::SqlVariant, 8016),
     makeVariant(Bytes{"ab"}, {SqlType::VarBinary, 8}), "62491f0000", "06000000 a5 02 0800 6162",
     false},
    {"variant_null", column(SqlType::SqlVariant, 8016), Null{}, "62491f0000", "00000000"},
    // The date and time types: their own tokens, the scale as the one property (date none).
    {"variant_date", column(SqlType::SqlVariant, 8016),
     makeVariant(Timestamp{45291, 0, 0, SqlType::Date, 0}, {SqlType::Date, 3, 10, 0}), "62491f0000",
     "05000000 28 00 46460b"},
    {"variant_time0", column(SqlType::SqlVariant, 8016),
     makeVariant(Timestamp{0, 110450000000, 0, SqlType::Time, 0}, {SqlType::Time, 3, 8, 0}),
     "62491f0000", "06000000 29 01 00 252b00"},
    {"variant_datetime2_3", column(SqlType::SqlVariant, 8016),
     makeVariant(Timestamp{45291, 110451230000, 0, SqlType::DateTime2, 3},
                 {SqlType::DateTime2, 7, 23, 3}),
     "62491f0000", "0a000000 2a 01 03 0389a800 46460b"},
    {"variant_datetimeoffset", column(SqlType::SqlVariant, 8016),
     makeVariant(Timestamp{45291, 110451234567, 60, SqlType::DateTimeOffset, 7},
                 {SqlType::DateTimeOffset, 10, 34, 7}),
     "62491f0000", "0d000000 2b 01 07 07afa35511 46460b 3c00"},
};

void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.name;
}

// Two fixtures share one parameter type because a list of cases is bound to a fixture: this one
// gets the whole table, the other one the lossless part.
class CodecTest : public ::testing::TestWithParam<CodecCase> {};
class CodecRoundTripTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecTest, EncodesTypeInfoAndValue) {
    const CodecCase& c = GetParam();
    // Examples of type bytes: decimal(10,2) is 6a 09 0a 02, that is storage length 9 (a sign byte
    // and 8 of magnitude), precision and scale. A sql_variant declared with 8016 is announced as
    // 491f0000, which is 8009. The (max) types have ffff in place of a length.
    const std::string typeInfo =
        encoded([&](PacketWriter& w) { writeTypeInfo(w, c.column, 0x74000004, true); });
    EXPECT_EQ(hex(typeInfo), hex(unhex(c.typeInfo)));
    std::string scratch;
    // Money goes out in ten-thousandths with the high half first: 12345678901 is 0x2dfdc1c35, so
    // 02000000 and then 351cdcdf. A datetime is days since 1900-01-01 and 1/300 seconds:
    // 03:04:05.333 is 11045 * 300 + 100 = 3313600, c08f3200. A smalldatetime has whole minutes, so
    // 30 seconds past 03:04 turns minute 184 (b8) into 185 (b9).
    const std::string value =
        encoded([&](PacketWriter& w) { writeValue(w, c.column, c.value, scratch); });
    // Conversions lose in a defined way. Halves round away from zero for an int: 2.5 gives 3 and
    // the decimal -2.5 gives -3 (fdffffff). Text is cut to the declared length, and a character
    // that code page 1252 lacks becomes 3f, a question mark. For a datetime the fraction of a
    // number is a part of a day: 1.5 is day 1 and 12960000 of 25920000 units.
    EXPECT_EQ(hex(value), hex(unhex(c.wire)));
}

// What the server writes, a client sending the same bytes gets back as the same value.
TEST_P(CodecRoundTripTest, DecodesWhatItEncodes) {
    const CodecCase& c = GetParam();
    std::string scratch;
    const std::string bytes = encoded([&](PacketWriter& w) {
        writeTypeInfo(w, c.column, 0x74000004, true);
        writeBVarchar(w, c.column.name);  // as in COLMETADATA: the name follows the type
        writeValue(w, c.column, c.value, scratch);
    });
    MessageStream in(bytes);
    // The last argument has to match the one used for writing. With true, a text or image type is
    // followed by its table name and its value is preceded by a text pointer; request parameters
    // have neither, and reading one form as the other would shift what follows.
    const WireType t = readTypeInfo(in, 0x74000004, true);
    // The name has to be taken from the stream before the value, because it lies between the type
    // and the value.
    EXPECT_EQ(in.bVarchar(), c.column.name);
    const Value v = readValue(in, t, true);
    // Bytes left over would mean that reader and writer disagree on a length, even where the value
    // itself came out right.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(t.column.type.type, c.column.type.type);
    if (auto* d = std::get_if<double>(&c.value)) {
        // std::get throws if the value came back as another alternative, so a float read as an
        // integer fails here as well. The real case uses 1.5, which four bytes hold exactly.
        EXPECT_DOUBLE_EQ(std::get<double>(v), *d);
    } else {
        EXPECT_TRUE(v == c.value) << c.name;
    }
}

// The last argument makes the case's name a part of the test's name, so names have to be unique
// within the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, CodecTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaves out the cases where encoding changes the value. decimal_rescaled, for example, writes
// 123456789 with scale 1 as 1234567890 in a column of scale 2, and a reader has no way to know the
// scale it started from.
std::vector<CodecCase> losslessCases() {
    std::vector<CodecCase> out;
    for (const CodecCase& c : kCases)
        if (c.roundTrips) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Types, CodecRoundTripTest, ::testing::ValuesIn(losslessCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// 7.1 has the table name as one string, "dbo.t" behind a count of 5 characters, where 7.4 sends a
// part count and then schema and table as strings of their own.
TEST(CodecTest, TableNameOfSevenOneIsOneString) {
    const std::string bytes = encoded([](PacketWriter& w) {
        writeTypeInfo(w, column(SqlType::Image, 0x7FFFFFFF, 0, 0, "t"), 0x71000001, true);
    });
    EXPECT_EQ(hex(bytes), hex(unhex("22ffffff7f 0500") + testing::u16("dbo.t")));
}

// FreeTDS's bcp sends a blob's table name as one US_VARCHAR even in 7.4.
// Clients before 7.2 cannot read PLP values: the (max) types reach them as text/image.
TEST(CodecTest, MaxTypesGoAsLargeObjectsBeforeSevenTwo) {
    // old is the type expected for the (max) length before 7.2; the type itself is expected from
    // 7.2 on.
    const struct {
        SqlType type, old;
    } cases[] = {{SqlType::VarChar, SqlType::Text},
                 {SqlType::NVarChar, SqlType::NText},
                 {SqlType::VarBinary, SqlType::Image}};
    for (const auto& c : cases) {
        const Column max = column(c.type, 0x7FFFFFFF);
        EXPECT_EQ(columnForVersion(max, 0x71000001).type.type, c.old);
        EXPECT_EQ(columnForVersion(max, 0x72090002).type.type, c.type);
        // With a declared length of 10 the type stays as it is even in 7.1: the (max) length is
        // what brings the change, not the type.
        EXPECT_EQ(columnForVersion(column(c.type, 10), 0x71000001).type.type, c.type);
    }
    // xml reaches them as ntext; sql_variant is 7.1's own.
    EXPECT_EQ(columnForVersion(column(SqlType::Xml, 0x7FFFFFFF), 0x71000001).type.type,
              SqlType::NText);
    EXPECT_EQ(columnForVersion(column(SqlType::Xml, 0x7FFFFFFF), 0x72090002).type.type,
              SqlType::Xml);
    EXPECT_EQ(columnForVersion(column(SqlType::SqlVariant, 8016), 0x71000001).type.type,
              SqlType::SqlVariant);
}

// Before 7.3 the date and time types reach a client as nvarchar of their text, as wide as
// the type's longest text.
TEST(CodecTest, DateAndTimeTypesGoAsTextBeforeSevenThree) {
    // length is in characters: time(3) takes 8 + 1 + 3 = 12, datetime2(7) takes 10 + 1 + 8 + 8 =
    // 27 and datetimeoffset(0) takes 19 + 7 = 26. The last case is the first day of year 1, 693595
    // days before 1900-01-01, with an offset of -840 minutes. Its text shows the local time that
    // Timestamp holds, with the offset behind it.
    const struct {
        Column column;
        Value value;
        int32_t length;
        const char* text;
    } cases[] = {
        {column(SqlType::Date, 3, 10, 0), Timestamp{45291, 0, 0, SqlType::Date, 0}, 10,
         "2024-01-02"},
        {column(SqlType::Time, 4, 12, 3), Timestamp{0, 110451230000, 0, SqlType::Time, 3}, 12,
         "03:04:05.123"},
        {column(SqlType::DateTime2, 8, 27, 7),
         Timestamp{45291, 110451234567, 0, SqlType::DateTime2, 7}, 27,
         "2024-01-02 03:04:05.1234567"},
        {column(SqlType::DateTimeOffset, 8, 26, 0),
         Timestamp{-693595, 0, -840, SqlType::DateTimeOffset, 0}, 26, "0001-01-01 00:00:00 -14:00"},
    };
    for (const auto& c : cases) {
        for (uint32_t version : {0x70000000u, 0x71000001u, 0x72090002u}) {
            const Column old = columnForVersion(c.column, version);
            EXPECT_EQ(old.type.type, SqlType::NVarChar) << c.text;
            EXPECT_EQ(old.type.length, c.length) << c.text;
            std::string scratch;
            // The value is still a Timestamp. Passing the replaced column is what makes writeValue
            // produce text; with c.column it would write the binary form.
            const std::string value =
                encoded([&](PacketWriter& w) { writeValue(w, old, c.value, scratch); });
            // The length before an nvarchar counts bytes and is two bytes wide, low byte first.
            // The longest text here has 27 characters, so 54 bytes, and setting the low byte is
            // enough; a text of more than 127 characters would need the high byte too.
            std::string expected(2, '\0');
            expected[0] = static_cast<char>(2 * std::string_view(c.text).size());
            expected += testing::u16(c.text);
            EXPECT_EQ(hex(value), hex(expected)) << c.text;
        }
        // 7.3 is the first version that knows these types, so the column passes through with its
        // type unchanged.
        EXPECT_EQ(columnForVersion(c.column, 0x730B0003).type.type, c.column.type.type);
    }
}

TEST(CodecTest, AcceptsBulkTableNameWithoutPartCount) {
    // The collation is followed directly by 0100, a name of one character. Taken as a part count,
    // 01 would leave 00 74 as the next length, 0x7400 characters, far more than the message holds.
    // The 24 zero bytes are the 16 of the text pointer and the 8 of the timestamp.
    const std::string bytes = unhex("23ffffff7f0904d00034 0100") + testing::u16("t") +
                              unhex("00 10") + std::string(24, '\0') + unhex("02000000") + "hi";
    MessageStream in(bytes);
    const WireType t = readTypeInfo(in, 0x74000004, true);
    EXPECT_EQ(in.u8(), 0);  // the column name follows directly
    const Value v = readValue(in, t, true);
    EXPECT_EQ(std::get<std::string>(v), "hi");
}

// Cases that are read and not written, for forms that differ from the writer's: 38 is an int
// without a length byte, where the first table has 26 04 and a length before the value.
struct WireOnlyCase {
    const char* name;
    const char* bytes;  // TYPE_INFO then value, as clients send RPC parameters
    Value expected;
};

// Several cases sit on the edge of a range. time_last is 863999999999, one unit of 100 ns below a
// day; datetime_last has 25919999 of a day's 86400 * 300 units; smalldatetime_last_minute is
// minute 1439. For datetimeoffset_west the wire has midnight UTC of 2024-01-02 and b6fe, -330
// minutes, so the local time is 18:30 on the day before, 45290.
const WireOnlyCase kClientTypes[] = {
    {"int4", "38 2a000000", int64_t{42}},
    {"int8", "7f ffffffffffffffff", int64_t{-1}},
    {"flt8", "3e 000000000000f03f", 1.0},
    {"nvarchar", "e7 4000 0904d00034 0400 6100e900", std::string("a\xc3\xa9")},
    {"nvarchar_null", "e7 4000 0904d00034 ffff", Null{}},
    {"nvarchar_max_plp", "e7 ffff 0904d00034 0400000000000000 02000000 6100 02000000 6200 00000000",
     std::string("ab")},
    {"nvarchar_max_null", "e7 ffff 0904d00034 ffffffffffffffff", Null{}},
    {"ntext_rpc", "63 ffffff7f 0904d00034 02000000 6100", std::string("a")},
    {"image_rpc_null", "22 ffffff7f ffffffff", Null{}},
    {"intn_null", "26 04 00", Null{}},
    {"tinyint_unsigned", "26 01 01 ff", int64_t{255}},
    {"decimaln", "6a 11 26 02 11 00 39300000000000000000000000000000", Decimal{-12345, 2}},
    {"date", "28 03 46460b", Timestamp{45291, 0, 0, SqlType::Date, 0}},
    {"date_first", "28 03 000000", Timestamp{-693595, 0, 0, SqlType::Date, 0}},
    {"datetime2", "2a 06 08 0000000000 46460b", Timestamp{45291, 0, 0, SqlType::DateTime2, 6}},
    {"time_last", "29 07 05 ffbf692ac9", Timestamp{0, 863999999999, 0, SqlType::Time, 7}},
    {"datetimeoffset_west", "2b 00 08 000000 46460b b6fe",
     Timestamp{45290, 864000000000 - 330LL * 600000000, -330, SqlType::DateTimeOffset, 0}},
    {"guid", "24 10 10" GUID_BYTES, Bytes{unhex(GUID_BYTES)}},
    {"guid_null", "24 10 00", Null{}},
    {"xml", "f1 00 0400000000000000 04000000 3c006100 00000000", std::string("<a")},
    {"xml_with_schema_collection",
     "f1 01 01 6400 01 6f00 0100 7800 0400000000000000 04000000 3c006100 00000000",
     std::string("<a")},
    {"datetimn4", "6f 04 04 ebb0 b800", DateTime{45291, 184 * 60 * 300}},
    {"datetime_first", "6f 08 08 462effff 00000000", DateTime{-53690, 0}},
    {"datetime_last", "3d 7f242d00 ff818b01", DateTime{2958463, 25919999}},
    {"smalldatetime_last_minute", "3a ffff 9f05", DateTime{65535, 1439 * 60 * 300}},
};

void PrintTo(const WireOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientTypeTest : public ::testing::TestWithParam<WireOnlyCase> {};

TEST_P(ClientTypeTest, Decodes) {
    MessageStream in(unhex(GetParam().bytes));
    // false selects the form of request parameters: a text, ntext or image value has just a
    // four-byte length in front of it, and ffffffff there means null, as in image_rpc_null.
    const WireType t = readTypeInfo(in, 0x74000004, false);
    const Value v = readValue(in, t, false);
    // For the (max) types this covers the end mark too: nvarchar_max_plp sends "ab" in two parts
    // of 2 bytes, and the part of length zero behind them has to be consumed as well.
    EXPECT_TRUE(in.atEnd());
    // A string result is shown as hex so that bytes which do not print can be compared; for
    // another alternative the text is empty.
    EXPECT_TRUE(v == GetParam().expected)
        << hex(std::get_if<std::string>(&v) ? *std::get_if<std::string>(&v) : "");
}

// The prefix makes this suite Rpc/ClientTypeTest, so the plain TEST below, which has no parameter,
// belongs to a different suite despite the shared name.
INSTANTIATE_TEST_SUITE_P(Rpc, ClientTypeTest, ::testing::ValuesIn(kClientTypes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientTypeTest, TruncatedValueIsAProtocolError) {
    // ... and so is a decimal beyond its declared precision (10^38, 100 in decimal(2,0)).
    for (const char* bytes :
         {"26 04 04 0100", "e7 4000 0904d00034 0a00 6100", "6a 11 26 02", "99",
          "6a 11 26 00 11 01 0000000040228a097ac4865aa84c3b4b",
          "6a 11 26 00 11 01 ffffffffffffffffffffffffffffffff", "6a 05 02 00 05 01 64000000",
          // datetimes outside 1753-9999 or a day, smalldatetimes beyond a day's minutes
          "3d ffffff7f 00000000", "3d 452effff 00000000", "3d 00000000 00828b01",
          "6f 08 08 00000080 00000000", "3a 0000 ffff", "6f 04 04 0000 a005",
          // a scale beyond 7, a time of a whole day, a date past 9999-12-31, an offset past
          // 14 hours, a length that does not fit the scale
          "29 08 05 0000000000", "29 07 05 00c0692ac9", "28 03 dbb937",
          "2b 00 08 000000 46460b 4903", "2a 07 06 000000 46460b"}) {
        // Many inputs lie just past a limit: 00828b01 is 25920000, a whole day of 1/300 seconds;
        // a005 is minute 1440; dbb937 is day 3652059, one after 9999-12-31; 4903 is an offset of
        // 841 minutes; 452effff is the day before 1753-01-01.
        MessageStream in(unhex(bytes));
        // Both reads are inside the check because either may fail: 99 is not a type, while 6a 11
        // 26 02 is a complete decimal type with no value after it.
        EXPECT_ANY_THROW({
            const WireType t = readTypeInfo(in, 0x74000004, false);
            readValue(in, t, false);
        }) << bytes;
    }
}

}  // namespace
}  // namespace qsrv::tds
