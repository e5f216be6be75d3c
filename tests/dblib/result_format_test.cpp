/*
 * Checks the text laid out for headers, rows and compute blocks, using a fake result view in place
 * of a server. A test fills the view with columns and raw values, picks a delimiter and compares
 * the whole string, blanks included. Column widths tie the parts together: they set the padding,
 * the dash line and the offset of compute blocks. Values are turned to text by DB-Library, so it
 * is initialized once before the tests, and its error record is shared state that the conversion
 * error tests reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "expected_text.h"
#include "fake_result_view.h"
#include "output_formats.h"
#include "dblib/conversion_errors.h"
#include "dblib/result_format.h"
#include "dblib/server_messages.h"

namespace {

class Dblib : public ::testing::Environment {
public:
    void SetUp() override {
        dbinit();
        InstallMessageHandlers();
    }
};
// Registered during static initialization, before the tests run. GoogleTest owns the object and
// deletes it, so it must not be freed here.
const auto* const kDblib = ::testing::AddGlobalTestEnvironment(new Dblib);

// One column, one row: header, dash line and row as each format lays them out.
struct OneColumnCase {
    const char* what;
    FakeColumn column;
    const char* value;  // nullptr: NULL
    const char* delimiter;
    bool rightAlign;
    // The three expected strings include the delimiter or blank that ends the column.
    std::string header;
    std::string dashes;
    std::string row;
};

// Without a printer GoogleTest would show the raw bytes of the struct in a failure.
void PrintTo(const OneColumnCase& c, std::ostream* os) {
    *os << c.what;
}

class OneColumn : public ::testing::TestWithParam<OneColumnCase> {};

TEST_P(OneColumn, HeaderDashesAndRow) {
    const auto& c = GetParam();
    FakeResultView view;
    view.columns = {c.column};
    // A negative precision means the column gives none; 18 is then used to build the value, while
    // the column itself keeps the negative number.
    view.row = {FakeResultView::Value(
        c.column.type, c.value, c.column.precision < 0 ? 18 : c.column.precision, c.column.scale)};
    std::string header, dashes, row;
    OutputFormat format = Format(c.delimiter, true, true, c.rightAlign);
    // The result follows the number of columns: 1 here, and 0 for a view without columns.
    EXPECT_EQ(FormatHeader(view, header, dashes, format), 1);
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(dashes, c.dashes);
    // The last argument picks one column by number, counted from 1; 0 formats the whole row.
    FormatRow(view, row, format, 0);
    EXPECT_EQ(row, c.row);
}

const FakeColumn kTiny{"n", SYBINT1, 1};
// Precision 10 and scale 2 need 12 characters with sign and point, so the column takes 13 with its
// closing blank.
const FakeColumn kDecimal{"d", SYBDECIMAL, 9, 10, 2};
const FakeColumn kText20{"v", SYBCHAR, 20};

// In column format a tinyint has a field of 7 and a closing blank: "5" is followed by 7 blanks, or
// right-aligned by 1 after 6 in front. Headers, NULL markers, money and bit stay at the left even
// then. Padding counts characters, not bytes: three umlauts take 6 bytes but get 5 blanks to fill
// 8. Other delimiters drop the padding and write NULL as nothing, while the dash line keeps the
// column width. Comma format also quotes text holding a comma, quote or line break and doubles
// inner quotes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OneColumn,
    ::testing::Values(
        OneColumnCase{"tinyint", kTiny, "5", "column", false, "n" + Blanks(7), "------- ",
                      "5" + Blanks(7)},
        OneColumnCase{"tinyint right", kTiny, "5", "column", true, "n" + Blanks(7), "------- ",
                      Blanks(6) + "5 "},
        OneColumnCase{"tinyint comma", kTiny, "5", "comma", false, "n,", "------- ", "5,"},
        OneColumnCase{"NULL comma", kTiny, nullptr, "comma", false, "n,", "------- ", ","},
        OneColumnCase{"NULL column", kTiny, nullptr, "column", false, "n" + Blanks(7), "------- ",
                      "(NULL)  "},
        OneColumnCase{"NULL column right", kTiny, nullptr, "column", true, "n" + Blanks(7),
                      "------- ", "(NULL)  "},
        OneColumnCase{"tab", kTiny, "5", "tab", false, "n\t", "------- ", "5\t"},
        OneColumnCase{"NULL tab", kTiny, nullptr, "tab", false, "n\t", "------- ", "\t"},
        OneColumnCase{"vertical bar", kTiny, "5", "|", false, "n|", "------- ", "5|"},
        OneColumnCase{"right align in comma has no effect", kTiny, "5", "comma", true, "n,",
                      "------- ", "5,"},
        OneColumnCase{"long name",
                      {"a_rather_long_name", SYBINT4, 4},
                      "42",
                      "column",
                      false,
                      "a_rather_long_name ",
                      std::string(18, '-') + " ",
                      "42" + Blanks(17)},
        OneColumnCase{"no name",
                      {nullptr, SYBINT4, 4},
                      "7",
                      "column",
                      false,
                      Blanks(12),
                      std::string(11, '-') + " ",
                      "7" + Blanks(11)},
        OneColumnCase{"decimal", kDecimal, "1234.5", "column", false, "d" + Blanks(12),
                      std::string(12, '-') + " ", "1234.50" + Blanks(6)},
        OneColumnCase{"decimal right", kDecimal, "1234.5", "column", true, "d" + Blanks(12),
                      std::string(12, '-') + " ", Blanks(5) + "1234.50 "},
        OneColumnCase{"money is not right-aligned",
                      {"m", SYBMONEY, 8},
                      "2",
                      "column",
                      true,
                      "m" + Blanks(26),
                      std::string(26, '-') + " ",
                      "2.0000" + Blanks(21)},
        OneColumnCase{"bit is not right-aligned",
                      {"b", SYBBIT, 1},
                      "1",
                      "column",
                      true,
                      "b" + Blanks(7),
                      "------- ",
                      "1" + Blanks(7)},
        OneColumnCase{"bigint fits and aligns",
                      {"b", SYBINT8, 8},
                      "-9223372036854775807",
                      "column",
                      true,
                      "b" + Blanks(20),
                      std::string(20, '-') + " ",
                      "-9223372036854775807 "},
        OneColumnCase{"non-ASCII counts characters",
                      {"v", SYBCHAR, 5},
                      "\xC3\xA4\xC3\xB6\xC3\xBC",
                      "column",
                      false,
                      "v" + Blanks(7),
                      "------- ",
                      "\xC3\xA4\xC3\xB6\xC3\xBC" + Blanks(5)},
        OneColumnCase{"non-ASCII name",
                      {"\xC3\xA9t\xC3\xA9_long_name", SYBINT4, 4},
                      "1",
                      "column",
                      false,
                      "\xC3\xA9t\xC3\xA9_long_name ",
                      std::string(13, '-') + " ",
                      "1" + Blanks(13)},
        OneColumnCase{"value wider than the column stays whole",
                      {"v", SYBCHAR, 3},
                      "abcdefghij",
                      "column",
                      false,
                      "v" + Blanks(7),
                      "------- ",
                      "abcdefghij "},
        OneColumnCase{"real right aligned",
                      {"r", SYBREAL, 4},
                      "3.14159",
                      "column",
                      true,
                      "r" + Blanks(15),
                      std::string(15, '-') + " ",
                      Blanks(5) + "3.14159012 "},
        OneColumnCase{"empty string", kText20, "", "column", false, "v" + Blanks(20),
                      std::string(20, '-') + " ", Blanks(21)},
        OneColumnCase{"csv plain", kText20, "plain text", "comma", false, "v,",
                      std::string(20, '-') + " ", "plain text,"},
        OneColumnCase{"csv comma quoted", kText20, "a,b", "comma", false, "v,",
                      std::string(20, '-') + " ", "\"a,b\","},
        OneColumnCase{"csv quote doubled", kText20, "say \"hi\"", "comma", false, "v,",
                      std::string(20, '-') + " ", "\"say \"\"hi\"\"\","},
        OneColumnCase{"csv line break quoted", kText20, "two\nlines", "comma", false, "v,",
                      std::string(20, '-') + " ", "\"two\nlines\","},
        OneColumnCase{"csv header quoted",
                      {"a,b", SYBINT4, 4},
                      "1",
                      "comma",
                      false,
                      "\"a,b\",",
                      std::string(11, '-') + " ",
                      "1,"},
        OneColumnCase{"tab keeps commas", kText20, "a,b", "tab", false, "v\t",
                      std::string(20, '-') + " ", "a,b\t"},
        OneColumnCase{"delimited trims padding", kText20, "  x  ", "|", false, "v|",
                      std::string(20, '-') + " ", "x|"}),
    CaseName());

// Column widths by type, with names shorter than the type width.
struct WidthCase {
    FakeColumn column;
    // Counts the blank that closes the column, so it is one more than the number of dashes.
    int width;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.column.name << ": type " << c.column.type << " length " << c.column.length;
    // Negative means that no precision was given, so there is nothing to print.
    if (c.column.precision >= 0)
        *os << " precision " << c.column.precision << " scale " << c.column.scale;
}

class Widths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(Widths, ColumnWidth) {
    FakeResultView view;
    view.columns = {GetParam().column};
    EXPECT_EQ(ColumnWidth(view, 1), GetParam().width) << GetParam().column.type;
}

// Character columns take their length plus 1, so 30 gives 31, but at least 8; a negative or
// unlimited length gives 513. Binary needs two digits a byte, so 300 gives 601, and short ones
// still get 513. A decimal adds sign, point and closing blank to its precision: 5 gives 8, or 9
// when scale equals precision, because of the leading zero. Without a precision it gets 42, which
// holds 38 decimals written as "-0." and digits. A name longer than the type wins: ten characters
// give 11.
INSTANTIATE_TEST_SUITE_P(
    ByType, Widths,
    ::testing::Values(
        WidthCase{{"x", SYBIMAGE, 0x7FFFFFFF}, 513}, WidthCase{{"x", SYBTEXT, 0x7FFFFFFF}, 513},
        WidthCase{{"x", SYBBINARY, 10}, 513}, WidthCase{{"x", SYBINT1, 1}, 8},
        WidthCase{{"x", SYBBIT, 1}, 8}, WidthCase{{"x", SYBINT2, 2}, 8},
        WidthCase{{"x", SYBINT4, 4}, 12}, WidthCase{{"x", SYBDATETIME4, 4}, 28},
        WidthCase{{"x", SYBDATETIME, 8}, 28}, WidthCase{{"x", SYBMONEY, 8}, 27},
        WidthCase{{"x", SYBFLT8, 8}, 25}, WidthCase{{"x", SYBREAL, 4}, 16},
        WidthCase{{"x", SYBMONEY4, 4}, 13}, WidthCase{{"x", SYBDECIMAL, 9, 10, 2}, 13},
        WidthCase{{"x", SYBNUMERIC, 5, 5, 0}, 8}, WidthCase{{"x", SYBNUMERIC, 5, 5, 5}, 9},
        WidthCase{{"x", SYBDECIMAL, 9, -1, 0}, 42}, WidthCase{{"x", SYBBINARY, 300}, 601},
        WidthCase{{"x", SYBVARBINARY, 8000}, 16001}, WidthCase{{"x", SYBINT8, 8}, 21},
        WidthCase{{"x", 36, 16}, 37}, WidthCase{{"x", SYBMSDATE, 16}, 11},
        WidthCase{{"x", SYBMSTIME, 16}, 17}, WidthCase{{"x", SYBMSDATETIME2, 16}, 28},
        WidthCase{{"x", SYBMSDATETIMEOFFSET, 16}, 35}, WidthCase{{"x", SYBCHAR, 30}, 31},
        WidthCase{{"x", SYBCHAR, 8000}, 8001}, WidthCase{{"x", SYBCHAR, 0x7FFFFFFF}, 513},
        WidthCase{{"x", SYBCHAR, -1}, 513}, WidthCase{{"x", SYBCHAR, 2}, 8},
        WidthCase{{"ten_chars_", SYBCHAR, 2}, 11}));

TEST(Widths, ColumnZeroIsTheLineWidth) {
    FakeResultView view;
    view.columns = {{"a", SYBINT4, 4}, {"b", SYBCHAR, 20}};
    // Column 0 stands for the sum of the columns, each with its closing blank: 33 here.
    EXPECT_EQ(ColumnWidth(view, 0), 12 + 21);
}

TEST(Header, NoColumnsGivesNothing) {
    FakeResultView view;
    // Filled beforehand to show that both strings are emptied and not left as they were.
    std::string header = "x", dashes = "y";
    EXPECT_EQ(FormatHeader(view, header, dashes, Format("column")), 0);
    EXPECT_EQ(header, "");
    EXPECT_EQ(dashes, "");
}

TEST(Row, MultipleColumnsJoinAndSingleColumn) {
    FakeResultView view;
    view.columns = {{"id", SYBINT4, 4}, {"name", SYBCHAR, 10}};
    view.row = {FakeResultView::Value(SYBINT4, "1"), FakeResultView::Value(SYBCHAR, "Ann")};
    std::string row;
    FormatRow(view, row, Format("column"), 0);
    // The int column is 12 wide and the name column 11, so the padding is 11 and 8 blanks.
    EXPECT_EQ(row, "1" + Blanks(11) + "Ann" + Blanks(8));
    // The same string is passed again without clearing; each call replaces its content.
    FormatRow(view, row, Format("comma"), 0);
    EXPECT_EQ(row, "1,Ann,");
    // A single column is laid out as if it stood first, without the offset of the columns before
    // it.
    FormatRow(view, row, Format("column"), 2);
    EXPECT_EQ(row, "Ann" + Blanks(8));
}

// A compute block under the second column: name, underline, value, at that column's offset.
struct ComputeCase {
    const char* delimiter;
    // Picks the title of the block: 77 gives Sum, 75 Count, 79 Avg, 81 Min and 82 Max. A number
    // with no title, such as 99, gives Error.
    int op;
    const char* value;
    std::string text;
};

void PrintTo(const ComputeCase& c, std::ostream* os) {
    *os << c.delimiter << " op " << c.op;
}

class Compute : public ::testing::TestWithParam<ComputeCase> {};

TEST_P(Compute, Block) {
    const auto& c = GetParam();
    FakeResultView view;
    view.columns = {{"name", SYBCHAR, 10}, {"amount", SYBINT4, 4}};
    // The leading 2 is the number of the regular column that the block stands under.
    view.computes = {{2, SYBINT4, 4, c.op}};
    view.computeRow = {FakeResultView::Value(SYBINT4, c.value)};
    std::string text;
    FormatComputeRow(view, text, Format(c.delimiter), 1, 0);
    EXPECT_EQ(text, c.text);
}

// Width of the first column, 10 characters and the closing blank, which is where the second column
// starts.
const std::string kOffset = Blanks(11);

// Each line of the block is indented by the offset, in delimited formats too. An int compute
// column is 12 wide and its underline covers the full width, unlike the dashes of a header, which
// leave out the closing blank. Column format pads the value, "300" with 9 blanks, and ends with a
// line break; the delimited formats end with the delimiter alone, and a NULL leaves just that.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Compute,
    ::testing::Values(ComputeCase{"column", 77, "300",
                                  "\n" + kOffset + "Sum\n" + kOffset + std::string(12, '=') + "\n" +
                                      kOffset + "300" + Blanks(9) + "\n"},
                      ComputeCase{"column", 75, nullptr,
                                  "\n" + kOffset + "Count\n" + kOffset + std::string(12, '=') +
                                      "\n" + kOffset + "(NULL)" + Blanks(6) + "\n"},
                      ComputeCase{"comma", 79, "300",
                                  "\n" + kOffset + "Avg\n" + kOffset + std::string(12, '=') + "\n" +
                                      kOffset + "300,"},
                      ComputeCase{"tab", 81, nullptr,
                                  "\n" + kOffset + "Min\n" + kOffset + std::string(12, '=') + "\n" +
                                      kOffset + "\t"},
                      ComputeCase{"space", 82, "300",
                                  "\n" + kOffset + "Max\n" + kOffset + std::string(12, '=') + "\n" +
                                      kOffset + "300 "},
                      ComputeCase{";", 99, "300",
                                  "\n" + kOffset + "Error\n" + kOffset + std::string(12, '=') +
                                      "\n" + kOffset + "300;"}));

// A compute column narrower than the NULL marker widens its block for a NULL, so the marker
// is never cut; a value keeps the narrow width, and delimited formats have no marker.
TEST(Compute, NullInANarrowColumnShowsTheWholeMarker) {
    FakeResultView view;
    view.columns = {{"t", SYBINT1, 1}};
    // The block stands under the first column, so the expected lines have no offset.
    view.computes = {{1, SYBINT1, 1, 82}};
    struct Case {
        const char* value;
        const char* delimiter;
        std::string text;
    };
    // A tinyint compute column is 4 wide. The marker has 6 characters and needs a closing blank,
    // so the underline grows to 7 for a NULL in column format and stays at 4 in the other two
    // cases.
    for (const Case& c :
         {Case{nullptr, "column", "\nMax\n=======\n(NULL) \n"},
          Case{"5", "column", "\nMax\n====\n5   \n"}, Case{nullptr, "comma", "\nMax\n====\n,"}}) {
        view.computeRow = {FakeResultView::Value(SYBINT1, c.value)};
        std::string text;
        FormatComputeRow(view, text, Format(c.delimiter), 1, 0);
        EXPECT_EQ(text, c.text) << (c.value ? c.value : "NULL") << " " << c.delimiter;
    }
}

TEST(Compute, WidthHasNoMinimumAndTakesTheNameOfTheSameNumber) {
    FakeResultView view;
    view.columns = {{"a_long_column_name", SYBCHAR, 3}, {"b", SYBDATETIME4, 4}};
    // Compute column 1 stands under regular column 2 but takes column 1's name length.
    view.computes = {{1, SYBINT4, 4, 81}, {1, SYBINT1, 1, 77}};
    // The 18 letters of the first column's name and a blank, more than the 12 an int would need.
    EXPECT_EQ(ComputeColumnWidth(view, 1, 1), 19);
    // Its own entry names regular column 1, yet the name length comes from column 2, "b";
    // otherwise this would be 19 as well.
    EXPECT_EQ(ComputeColumnWidth(view, 1, 2), 4);  // tinyint: 3, no minimum of 7
    // Number 0 gives the sum of the compute columns, 19 + 4.
    EXPECT_EQ(ComputeColumnWidth(view, 1, 0), 23);
    view.columns = {{"n", SYBINT4, 4}};
    view.computes = {{1, SYBDATETIME4, 4, 81}, {1, SYBDECIMAL, 9, 77, 12, 2}};
    EXPECT_EQ(ComputeColumnWidth(view, 1, 1), 28);  // smalldatetime: as wide as its text
    EXPECT_EQ(ComputeColumnWidth(view, 1, 2), 15);  // precision 12 + 2, + 1
}

// The library's own text of a value, as the conversion to char gives it.
std::string LibraryText(int type, const std::vector<unsigned char>& value) {
    // Binary becomes two hex digits a byte; the extra 256 leave room for numbers and dates, whose
    // text is far longer than their few bytes.
    std::vector<char> buffer(2 * value.size() + 256);
    // The library takes a non-const source pointer but only reads from it, hence the cast. No
    // connection is needed for a conversion.
    DBINT n = dbconvert(nullptr, type, const_cast<BYTE*>(value.data()),
                        static_cast<DBINT>(value.size()), SYBCHAR,
                        reinterpret_cast<BYTE*>(buffer.data()), static_cast<DBINT>(buffer.size()));
    // A negative result means that the conversion failed. The text is cut by the returned length
    // and not by a terminator, so the marker "<fail>" cannot be confused with an empty value.
    return n < 0 ? std::string("<fail>") : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Values whose text is the longest of their type: each shows whole, never blank, in every
// format, with the column as wide as the type's longest text.
struct WholeCase {
    const char* what;
    FakeColumn column;
    const char* value;
};

void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << c.what;
}

class WholeValues : public ::testing::TestWithParam<WholeCase> {};

// The expected text comes from the library's own conversion of the same bytes, so the test does
// not depend on how many digits the library prints, just on the layout showing them unchanged.
TEST_P(WholeValues, ShowWholeInEveryFormat) {
    const auto& c = GetParam();
    FakeResultView view;
    view.columns = {c.column};
    auto value = FakeResultView::Value(
        c.column.type, c.value, c.column.precision < 0 ? 18 : c.column.precision, c.column.scale);
    // Stops when the fake could not build the value; a NULL or empty one would test nothing about
    // long texts.
    ASSERT_TRUE(value && !value->empty());
    view.row = {value};
    const std::string text = LibraryText(c.column.type, *value);
    ASSERT_NE(text, "<fail>");
    std::string row;
    // The return value counts the columns that could not be converted.
    EXPECT_EQ(FormatRow(view, row, Format("column"), 0), 0);
    const int width = ColumnWidth(view, 1);
    // Strictly less, because one place of the width belongs to the blank between columns.
    EXPECT_LT(static_cast<int>(text.size()), width) << "the column holds the text";
    EXPECT_EQ(row, text + Blanks(width - static_cast<int>(text.size())));
    for (const char* delimiter : {"comma", "tab", "|"}) {
        FormatRow(view, row, Format(delimiter), 0);
        const std::string name = delimiter;
        const std::string end = name == "comma" ? "," : name == "tab" ? "\t" : "|";
        EXPECT_EQ(row, text + end) << delimiter;
    }
}

// Several of these fill their column to the last place: "-1.17549435e-38" has 15 characters for a
// real width of 16, and "-214748.3648" has 12 for a smallmoney width of 13. Narrowing a width by
// one would break them.
INSTANTIATE_TEST_SUITE_P(
    LongestTexts, WholeValues,
    ::testing::Values(
        WholeCase{"real third", {"r", SYBREAL, 4}, "0.3333333333"},
        WholeCase{"real 123456789", {"r", SYBREAL, 4}, "123456789"},
        WholeCase{"real max", {"r", SYBREAL, 4}, "3.4e38"},
        WholeCase{"real smallest normal negative", {"r", SYBREAL, 4}, "-1.17549435e-38"},
        WholeCase{"real small fixed", {"r", SYBREAL, 4}, "-0.000123456789"},
        WholeCase{"smallmoney 12345.67", {"m", SYBMONEY4, 4}, "12345.67"},
        WholeCase{"smallmoney min", {"m", SYBMONEY4, 4}, "-214748.3648"},
        WholeCase{"float min", {"f", SYBFLT8, 8}, "-1.7976931348623157e308"},
        WholeCase{"float smallest normal", {"f", SYBFLT8, 8}, "2.2250738585072014e-308"},
        WholeCase{"float negative smallest normal", {"f", SYBFLT8, 8}, "-2.2250738585072014e-308"},
        WholeCase{"float small fixed", {"f", SYBFLT8, 8}, "-0.00012345678901234567"},
        WholeCase{"money min", {"m", SYBMONEY, 8}, "-922337203685477.5808"},
        WholeCase{"bigint min", {"b", SYBINT8, 8}, "-9223372036854775808"},
        WholeCase{"decimal all decimals negative", {"d", SYBDECIMAL, 5, 5, 5}, "-0.12345"},
        WholeCase{"decimal 38 digits",
                  {"d", SYBDECIMAL, 17, 38, 0},
                  "-99999999999999999999999999999999999999"},
        WholeCase{"decimal 38 decimals",
                  {"d", SYBNUMERIC, 17, 38, 38},
                  "-0.00000000000000000000000000000000000001"},
        WholeCase{"datetime", {"d", SYBDATETIME, 8}, "9999-12-31 23:59:59.997"},
        WholeCase{"smalldatetime", {"d", SYBDATETIME4, 4}, "2079-06-06 23:59"}),
    CaseName());

// The issue's own figure: most random floats came out blank. None may now.
TEST(WholeValues, RandomFloatsAndRealsAreNeverBlank) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(11);
    FakeResultView view;
    view.columns = {{"f", SYBFLT8, 8}, {"r", SYBREAL, 4}};
    std::string row;
    for (int i = 0; i < 5000; ++i) {
        // Random bit patterns reach the whole range of exponents, very small and very large, which
        // evenly spread numbers would hardly do.
        std::uint64_t bits = random();
        double f;
        // Copying the bytes is the defined way to read them as another type; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        std::uint32_t rbits = static_cast<std::uint32_t>(random());
        float r;
        std::memcpy(&r, &rbits, sizeof r);
        // Some bit patterns are infinities or NaN, which are not values a column holds, so those
        // rounds are skipped.
        if (!std::isfinite(f) || !std::isfinite(r)) continue;
        std::vector<unsigned char> fv(8), rv(4);
        std::memcpy(fv.data(), &f, 8);
        std::memcpy(rv.data(), &r, 4);
        view.row = {fv, rv};
        ASSERT_EQ(FormatRow(view, row, Format("column"), 0), 0);
        const std::string ft = LibraryText(SYBFLT8, fv), rt = LibraryText(SYBREAL, rv);
        // 25 and 16 are the column widths of float and real. Comparing the full row also catches a
        // first value that pushes the second out of its place.
        ASSERT_EQ(row, ft + Blanks(25 - static_cast<int>(ft.size())) + rt +
                           Blanks(16 - static_cast<int>(rt.size())));
    }
}

TEST(WholeValues, BinaryLongerThanTheOldWidthAndTextLongerThanItsColumn) {
    FakeResultView view;
    std::vector<unsigned char> bytes(300);
    // The cast keeps the low byte, so the values wrap round: index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    std::string text(700, 'x');
    view.columns = {{"b", SYBBINARY, 300}, {"t", SYBTEXT, 0x7FFFFFFF}, {"n", SYBINT4, 4}};
    view.row = {bytes, std::vector<unsigned char>(text.begin(), text.end()),
                FakeResultView::Value(SYBINT4, "1")};
    const std::string hex = LibraryText(SYBBINARY, bytes);
    // Two digits for each of the 300 bytes; with the closing blank that is the column width of
    // 601.
    ASSERT_EQ(hex.size(), 600u);
    std::string row;
    FormatRow(view, row, Format("column"), 0);
    // The binary fits its widened column; the text overflows its field whole, then one blank.
    EXPECT_EQ(row, hex + " " + text + " " + "1" + Blanks(11));
    // Without padding, the overlong text needs no special treatment and just gets its delimiter.
    FormatRow(view, row, Format("tab"), 0);
    EXPECT_EQ(row, hex + "\t" + text + "\t1\t");
}

// A type the library has no conversion to text for (a CLR user type).
constexpr int kUserType = 240;

// A value the library cannot convert shows a marker, not blanks, and is counted so that
// the fetch can report the library's error.
TEST(ConversionError, ShowsTheMarkerInEveryFormat) {
    FakeResultView view;
    // The int column after the failing one shows that a failure neither stops the row nor shifts
    // what follows.
    view.columns = {{"v", kUserType, 8016}, {"n", SYBINT4, 4}};
    view.row = {std::vector<unsigned char>{1, 2, 3}, FakeResultView::Value(SYBINT4, "1")};
    // Taken from the code under test, since the subject here is the marker and not the width of
    // such a type.
    const int width = ColumnWidth(view, 1);
    struct Case {
        const char* delimiter;
        std::string row;
    };
    for (const Case& c : {Case{"column", "(ERROR)" + Blanks(width - 7) + "1" + Blanks(11)},
                          Case{"comma", "(ERROR),1,"}, Case{"tab", "(ERROR)\t1\t"}}) {
        // The record keeps the last error, so it is reset to make sure the check below sees one
        // raised by this very call.
        ResetDbError();
        std::string row;
        // One of the two columns failed, so the count is 1 and not 2.
        EXPECT_EQ(FormatRow(view, row, Format(c.delimiter), 0), 1) << c.delimiter;
        EXPECT_EQ(row, c.row) << c.delimiter;
        EXPECT_GE(LastDbError().severity, 0) << "the library said why";
    }
    // The failing compute value stands under the second column, so its block is indented by the
    // width of the first.
    view.computes = {{2, kUserType, 16, 82}};
    view.computeRow = {std::vector<unsigned char>{1, 2, 3}};
    std::string text;
    // Failures in compute rows are counted in the same way as those in regular rows.
    EXPECT_EQ(FormatComputeRow(view, text, Format("column"), 1, 0), 1);
    const std::string off = Blanks(width);
    // The compute column is 17 wide, its length of 16 and a blank, so the 7 characters of the
    // marker are followed by 10 blanks.
    EXPECT_EQ(text, "\n" + off + "Max\n" + off + std::string(17, '=') + "\n" + off + "(ERROR)" +
                        Blanks(10) + "\n");
    // Leaves no error on the shared record for the tests that run after this one.
    ResetDbError();
}

// The library's reason reaches the pane once per result set, and no reason is left behind.
TEST(ConversionError, ReasonOncePerResultSet) {
    FakeResultView view;
    view.columns = {{"v", kUserType, 16}};
    view.row = {std::vector<unsigned char>{1, 2, 3}};
    std::string row;
    ConversionErrors errors;
    ResetDbError();
    // Allows one reason to be handed out for the rows that follow.
    errors.StartResultSet();
    ASSERT_EQ(FormatRow(view, row, Format("column"), 0), 1);
    const std::string reason = errors.TakeReason();
    // A position of 0 means that the reason starts with this prefix.
    EXPECT_EQ(reason.rfind("DB-Library error: ", 0), 0u) << reason;
    // Fails again in the same result set. The call to TakeReason below holds the reason back but
    // still clears it from the record, so it cannot turn up later as the cause of something else.
    FormatRow(view, row, Format("column"), 0);
    EXPECT_EQ(errors.TakeReason(), "");
    EXPECT_LT(LastDbError().severity, 0) << "the repeated reason is not left on the record";
    // A new result set may report again, even when the reason is the same as before.
    errors.StartResultSet();
    FormatRow(view, row, Format("column"), 0);
    EXPECT_EQ(errors.TakeReason(), reason);
    // Taking a reason also uses it up, so a second call without a new failure returns an empty
    // string.
    EXPECT_EQ(errors.TakeReason(), "") << "nothing failed since";
}

}  // namespace
