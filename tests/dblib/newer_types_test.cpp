#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "dblib/result_format.h"
#include "dblib/server_messages.h"
#include "expected_text.h"
#include "fake_result_view.h"
#include "output_formats.h"

// The types that newer servers send, at the level of the formatter: buffers in the form the
// library hands them over (dbdata), shown as SQL Server's own tools show them.
namespace {

class NewerTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dbinit();
        InstallMessageHandlers();
    }
};

constexpr long long kTicksPerSecond = 10000000;

std::vector<unsigned char> DateTimeAll(int days1900, long long ticks, int digits, int offset = 0,
                                       bool hasDate = true, bool hasTime = true) {
    DBDATETIMEALL value{};
    value.date = days1900;
    value.time = static_cast<DBUBIGINT>(ticks);
    value.time_prec = static_cast<DBUSMALLINT>(digits);
    value.offset = static_cast<DBSMALLINT>(offset);
    value.has_date = hasDate;
    value.has_time = hasTime;
    value.has_offset = offset != 0;
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::string Text(int type, const std::vector<unsigned char>& value) {
    std::string out;
    return AppendValueText(type, value.data(), static_cast<int>(value.size()), out) < 0 ? "<fail>"
                                                                                        : out;
}

// 2026-01-02 is day 46022 after 1900-01-01; 03:04:05.1234567 in 100 ns ticks.
constexpr int kDay = 46022;
constexpr long long kTime = (3 * 3600 + 4 * 60 + 5) * kTicksPerSecond + 1234567;

struct IsoCase {
    const char* what;
    int type;
    std::vector<unsigned char> value;
    std::string text;
};

void PrintTo(const IsoCase& c, std::ostream* os) {
    *os << c.what;
}

class IsoTexts : public NewerTypes, public ::testing::WithParamInterface<IsoCase> {};

TEST_P(IsoTexts, AsSqlServersToolsShowThem) {
    EXPECT_EQ(Text(GetParam().type, GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IsoTexts,
    ::testing::Values(
        IsoCase{"date", SYBMSDATE, DateTimeAll(kDay, 0, 0, 0, true, false), "2026-01-02"},
        IsoCase{"date first day", SYBMSDATE, DateTimeAll(-693595, 0, 0, 0, true, false),
                "0001-01-01"},
        IsoCase{"date last day", SYBMSDATE, DateTimeAll(2958463, 0, 0, 0, true, false),
                "9999-12-31"},
        IsoCase{"time 7", SYBMSTIME, DateTimeAll(0, kTime, 7, 0, false), "03:04:05.1234567"},
        IsoCase{"time 3", SYBMSTIME, DateTimeAll(0, kTime - 4567, 3, 0, false), "03:04:05.123"},
        IsoCase{"time 0", SYBMSTIME, DateTimeAll(0, kTime - 1234567, 0, 0, false), "03:04:05"},
        IsoCase{"time last tick", SYBMSTIME,
                DateTimeAll(0, 86400 * kTicksPerSecond - 1, 7, 0, false), "23:59:59.9999999"},
        IsoCase{"datetime2", SYBMSDATETIME2, DateTimeAll(kDay, kTime, 7),
                "2026-01-02 03:04:05.1234567"},
        IsoCase{"datetime2 0", SYBMSDATETIME2, DateTimeAll(kDay, kTime - 1234567, 0),
                "2026-01-02 03:04:05"},
        IsoCase{"datetimeoffset east", SYBMSDATETIMEOFFSET, DateTimeAll(kDay, kTime, 7, 60),
                "2026-01-02 04:04:05.1234567 +01:00"},
        IsoCase{"datetimeoffset west over midnight", SYBMSDATETIMEOFFSET,
                DateTimeAll(kDay, kTime, 2, -(5 * 60 + 30)), "2026-01-01 21:34:05.12 -05:30"},
        IsoCase{"datetimeoffset east over midnight", SYBMSDATETIMEOFFSET,
                DateTimeAll(kDay, 23 * 3600 * kTicksPerSecond, 0, 14 * 60),
                "2026-01-03 13:00:00 +14:00"}),
    CaseName());

// The library reads the same buffers the same way: its own (locale) text of a datetime2
// names the same day and time of day, so the date base and tick unit are the library's.
TEST_F(NewerTypes, IsoTextAgreesWithTheLibrarysText) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::mt19937_64 random(9);
    for (int i = 0; i < 500; ++i) {
        int days = static_cast<int>(random() % 3000000) - 600000;
        long long ticks = static_cast<long long>(random() % (86400 * kTicksPerSecond));
        auto value = DateTimeAll(days, ticks, 7);
        char library[64] = {};
        ASSERT_GT(dbconvert(nullptr, SYBMSDATETIME2, value.data(), static_cast<DBINT>(value.size()),
                            SYBCHAR, reinterpret_cast<BYTE*>(library), sizeof library - 1),
                  0);
        char month[4] = {}, half[3] = {};
        int day = 0, year = 0, hour = 0, minute = 0, second = 0;
        long fraction = 0;
        ASSERT_EQ(std::sscanf(library, "%3s %d %d %d:%d:%d:%ld%2s", month, &day, &year, &hour,
                              &minute, &second, &fraction, half),
                  8)
            << library;
        int m = 0;
        while (m < 12 && std::strcmp(kMonths[m], month) != 0) ++m;
        hour = hour % 12 + (std::strcmp(half, "PM") == 0 ? 12 : 0);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d.%07ld", year, m + 1,
                      day, hour, minute, second, fraction);
        EXPECT_EQ(Text(SYBMSDATETIME2, value), expected) << library;
    }
}

// One row of every newer type and one of NULLs, column aligned and comma separated.
TEST_F(NewerTypes, RowsColumnAlignedAndDelimitedWithNulls) {
    FakeResultView view;
    view.columns = {{"b", SYBINT8, 8},          {"g", 36, 16},
                    {"d", SYBMSDATE, 16},       {"t", SYBMSTIME, 16},
                    {"d2", SYBMSDATETIME2, 16}, {"o", SYBMSDATETIMEOFFSET, 16},
                    {"x", 241, 0x7FFFFFFF},     {"vb", SYBIMAGE, 0x7FFFFFFF}};
    std::vector<unsigned char> guid(16);
    for (int i = 0; i < 16; ++i)
        guid[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 17);
    const std::string xml = "<a b=\"1\"/>";
    view.row = {FakeResultView::Value(SYBINT8, "-9223372036854775808"),
                guid,
                DateTimeAll(kDay, 0, 0, 0, true, false),
                DateTimeAll(0, kTime, 7, 0, false),
                DateTimeAll(kDay, kTime, 7),
                DateTimeAll(kDay, kTime, 7, 60),
                std::vector<unsigned char>(xml.begin(), xml.end()),
                std::vector<unsigned char>{0xde, 0xad}};
    const std::vector<std::string> texts = {"-9223372036854775808",
                                            "33221100-5544-7766-8899-AABBCCDDEEFF",
                                            "2026-01-02",
                                            "03:04:05.1234567",
                                            "2026-01-02 03:04:05.1234567",
                                            "2026-01-02 04:04:05.1234567 +01:00",
                                            xml,
                                            "dead"};
    std::string expectedColumn, expectedComma, expectedNulls;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        int width = ColumnWidth(view, static_cast<int>(i) + 1);
        expectedColumn += texts[i] + Blanks(width - static_cast<int>(texts[i].size()));
        expectedComma += (texts[i] == xml ? "\"<a b=\"\"1\"\"/>\"" : texts[i]) + ",";
        expectedNulls += "(NULL)" + Blanks(width - 6);
    }
    std::string row;
    EXPECT_EQ(FormatRow(view, row, Format("column"), 0), 0);
    EXPECT_EQ(row, expectedColumn);
    FormatRow(view, row, Format("comma"), 0);
    EXPECT_EQ(row, expectedComma);
    view.row.assign(texts.size(), std::nullopt);
    FormatRow(view, row, Format("column"), 0);
    EXPECT_EQ(row, expectedNulls);
    FormatRow(view, row, Format("tab"), 0);
    EXPECT_EQ(row, std::string(texts.size(), '\t'));
}

// A sql_variant as the binding hands it over: the base type's token, then the base value.
std::vector<unsigned char> Variant(int base, std::vector<unsigned char> value) {
    value.insert(value.begin(), static_cast<unsigned char>(base));
    return value;
}

std::vector<unsigned char> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<unsigned char> Library(int type, const char* text, int precision = 18, int scale = 0) {
    return *FakeResultView::Value(type, text, precision, scale);
}

struct VariantCase {
    const char* what;
    std::vector<unsigned char> value;
    std::string text;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.what;
}

class VariantTexts : public NewerTypes, public ::testing::WithParamInterface<VariantCase> {};

// The text of a column of the base type.
TEST_P(VariantTexts, ShowTheValueInItsBaseType) {
    EXPECT_EQ(Text(token::Variant, GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, VariantTexts,
    ::testing::Values(
        VariantCase{"int", Variant(SYBINT4, Library(SYBINT4, "-2147483648")), "-2147483648"},
        VariantCase{"bigint", Variant(SYBINT8, Library(SYBINT8, "9223372036854775807")),
                    "9223372036854775807"},
        VariantCase{"tinyint", Variant(SYBINT1, {255}), "255"},
        VariantCase{"smallint", Variant(SYBINT2, Library(SYBINT2, "-32768")), "-32768"},
        VariantCase{"bit", Variant(SYBBIT, {1}), "1"},
        VariantCase{"real", Variant(SYBREAL, Library(SYBREAL, "0.333333343")), "0.333333343"},
        VariantCase{"float", Variant(SYBFLT8, Library(SYBFLT8, "-1.7976931348623157e308")),
                    "-1.7976931348623157e+308"},
        VariantCase{"money", Variant(SYBMONEY, Library(SYBMONEY, "-922337203685477.5808")),
                    "-922337203685477.5808"},
        VariantCase{"smallmoney", Variant(SYBMONEY4, Library(SYBMONEY4, "12.5")), "12.5000"},
        VariantCase{"decimal", Variant(SYBDECIMAL, Library(SYBDECIMAL, "-1.25", 12, 4)), "-1.2500"},
        VariantCase{"numeric", Variant(SYBNUMERIC, Library(SYBNUMERIC, "0.5", 3, 3)), "0.500"},
        VariantCase{"datetime", Variant(SYBDATETIME, Library(SYBDATETIME, "2026-01-02 15:04:05")),
                    "Jan  2 2026  3:04:05:000PM"},
        VariantCase{"smalldatetime",
                    Variant(SYBDATETIME4, Library(SYBDATETIME4, "2026-01-02 03:04")),
                    "Jan  2 2026  3:04:00:000AM"},
        VariantCase{"date", Variant(SYBMSDATE, DateTimeAll(kDay, 0, 0, 0, true, false)),
                    "2026-01-02"},
        VariantCase{"time", Variant(SYBMSTIME, DateTimeAll(0, kTime - 4567, 3, 0, false)),
                    "03:04:05.123"},
        VariantCase{"datetime2", Variant(SYBMSDATETIME2, DateTimeAll(kDay, kTime, 7)),
                    "2026-01-02 03:04:05.1234567"},
        VariantCase{"datetimeoffset",
                    Variant(SYBMSDATETIMEOFFSET, DateTimeAll(kDay, kTime, 0, -60)),
                    "2026-01-02 02:04:05 -01:00"},
        VariantCase{"uniqueidentifier",
                    Variant(token::UniqueId, {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88,
                                              0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}),
                    "00112233-4455-6677-8899-AABBCCDDEEFF"},
        VariantCase{"text in UTF-8", Variant(SYBCHAR, Bytes("ab\xC3\xA9")), "ab\xC3\xA9"},
        VariantCase{"empty text", Variant(SYBCHAR, {}), ""},
        VariantCase{"varbinary", Variant(SYBVARBINARY, {0x00, 0xfe}), "00fe"},
        VariantCase{"binary", Variant(SYBBINARY, {0x0a}), "0a"}),
    CaseName());

// Bytes that are no value of a known base type come out as the marker, and never reach the
// library: its conversion would read them as its own variant record, whose first field is
// the address of the value (here one that is not readable).
TEST_F(NewerTypes, VariantOfUnknownBaseIsAnErrorNotALibraryRead) {
    unsigned char record[24] = {};
    record[0] = 0x10;  // the value at address 0x10
    record[12] = 4;    // 4 bytes long
    record[16] = SYBINT4;
    std::vector<unsigned char> raw(std::begin(record), std::end(record));
    EXPECT_EQ(Text(token::Variant, raw), "<fail>");
    EXPECT_EQ(Text(token::Variant, {kUnknownVariantBase}), "<fail>");
    EXPECT_EQ(Text(token::Variant, {}), "<fail>");
    EXPECT_EQ(Text(token::Variant, Variant(token::Variant, Variant(SYBINT4, {1, 0, 0, 0}))),
              "<fail>");
}

// A sql_variant column: as wide as text, its values whole, NULLs, the marker, CSV quoting.
TEST_F(NewerTypes, VariantColumnAlignedAndDelimited) {
    FakeResultView view;
    view.columns = {{"v", token::Variant, 8009}, {"n", SYBINT4, 4}};
    EXPECT_EQ(ColumnWidth(view, 1), 513);
    const std::vector<std::pair<std::vector<unsigned char>, std::string>> values = {
        {Variant(SYBINT4, Library(SYBINT4, "42")), "42"},
        {Variant(SYBCHAR, Bytes("a,b")), "a,b"},
        {Variant(SYBMSDATE, DateTimeAll(kDay, 0, 0, 0, true, false)), "2026-01-02"},
        {Variant(kUnknownVariantBase, {}), "(ERROR)"}};
    for (const auto& [value, text] : values) {
        view.row = {value, FakeResultView::Value(SYBINT4, "7")};
        std::string row;
        const int failed = text == "(ERROR)" ? 1 : 0;
        EXPECT_EQ(FormatRow(view, row, Format("column"), 0), failed) << text;
        EXPECT_EQ(row, text + Blanks(513 - static_cast<int>(text.size())) + "7" + Blanks(11));
        FormatRow(view, row, Format("comma"), 0);
        EXPECT_EQ(row, (text == "a,b" ? "\"a,b\"" : text) + ",7,");
        FormatRow(view, row, Format("tab"), 0);
        EXPECT_EQ(row, text + "\t7\t");
    }
    view.row = {std::nullopt, std::nullopt};
    std::string row;
    FormatRow(view, row, Format("column"), 0);
    EXPECT_EQ(row, "(NULL)" + Blanks(507) + "(NULL)" + Blanks(6));
    FormatRow(view, row, Format("|"), 0);
    EXPECT_EQ(row, "||");
}

}  // namespace
