#include <gtest/gtest.h>

#include "expected_text.h"
#include "fake_result_view.h"
#include "output_formats.h"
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
const auto* const kDblib = ::testing::AddGlobalTestEnvironment(new Dblib);

// One column, one row: header, dash line and row as each format lays them out.
struct OneColumnCase {
    const char* what;
    FakeColumn column;
    const char* value;  // nullptr: NULL
    const char* delimiter;
    bool rightAlign;
    std::string header;
    std::string dashes;
    std::string row;
};

void PrintTo(const OneColumnCase& c, std::ostream* os) {
    *os << c.what;
}

class OneColumn : public ::testing::TestWithParam<OneColumnCase> {};

TEST_P(OneColumn, HeaderDashesAndRow) {
    const auto& c = GetParam();
    FakeResultView view;
    view.columns = {c.column};
    view.row = {FakeResultView::Value(
        c.column.type, c.value, c.column.precision < 0 ? 18 : c.column.precision, c.column.scale)};
    std::string header, dashes, row;
    OutputFormat format = Format(c.delimiter, true, true, c.rightAlign);
    EXPECT_EQ(FormatHeader(view, header, dashes, format), 1);
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(dashes, c.dashes);
    FormatRow(view, row, format, 0);
    EXPECT_EQ(row, c.row);
}

const FakeColumn kTiny{"n", SYBINT1, 1};
const FakeColumn kDecimal{"d", SYBDECIMAL, 9, 10, 2};
const FakeColumn kText20{"v", SYBCHAR, 20};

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
        OneColumnCase{"value wider than the column is blank",
                      {"v", SYBCHAR, 3},
                      "abcdefghij",
                      "column",
                      false,
                      "v" + Blanks(7),
                      "------- ",
                      Blanks(8)},
        OneColumnCase{"real too long for its width is blank",
                      {"r", SYBREAL, 4},
                      "3.14159",
                      "column",
                      true,
                      "r" + Blanks(7),
                      "------- ",
                      Blanks(8)},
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
    int width;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.column.name << ": type " << c.column.type << " length " << c.column.length;
    if (c.column.precision >= 0)
        *os << " precision " << c.column.precision << " scale " << c.column.scale;
}

class Widths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(Widths, ColumnWidth) {
    FakeResultView view;
    view.columns = {GetParam().column};
    EXPECT_EQ(ColumnWidth(view, 1), GetParam().width) << GetParam().column.type;
}

INSTANTIATE_TEST_SUITE_P(
    ByType, Widths,
    ::testing::Values(
        WidthCase{{"x", SYBIMAGE, 0x7FFFFFFF}, 513}, WidthCase{{"x", SYBTEXT, 0x7FFFFFFF}, 513},
        WidthCase{{"x", SYBBINARY, 10}, 513}, WidthCase{{"x", SYBINT1, 1}, 8},
        WidthCase{{"x", SYBBIT, 1}, 8}, WidthCase{{"x", SYBINT2, 2}, 8},
        WidthCase{{"x", SYBINT4, 4}, 12}, WidthCase{{"x", SYBDATETIME4, 4}, 28},
        WidthCase{{"x", SYBDATETIME, 8}, 28}, WidthCase{{"x", SYBMONEY, 8}, 27},
        WidthCase{{"x", SYBFLT8, 8}, 21}, WidthCase{{"x", SYBREAL, 4}, 8},
        WidthCase{{"x", SYBMONEY4, 4}, 8}, WidthCase{{"x", SYBDECIMAL, 9, 10, 2}, 13},
        WidthCase{{"x", SYBNUMERIC, 5, 5, 0}, 8}, WidthCase{{"x", SYBDECIMAL, 9, -1, 0}, 9},
        WidthCase{{"x", SYBCHAR, 30}, 31}, WidthCase{{"x", SYBCHAR, 8000}, 8001},
        WidthCase{{"x", SYBCHAR, 0x7FFFFFFF}, 513}, WidthCase{{"x", SYBCHAR, -1}, 513},
        WidthCase{{"x", SYBCHAR, 2}, 8}, WidthCase{{"ten_chars_", SYBCHAR, 2}, 11}));

TEST(Widths, ColumnZeroIsTheLineWidth) {
    FakeResultView view;
    view.columns = {{"a", SYBINT4, 4}, {"b", SYBCHAR, 20}};
    EXPECT_EQ(ColumnWidth(view, 0), 12 + 21);
}

TEST(Header, NoColumnsGivesNothing) {
    FakeResultView view;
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
    EXPECT_EQ(row, "1" + Blanks(11) + "Ann" + Blanks(8));
    FormatRow(view, row, Format("comma"), 0);
    EXPECT_EQ(row, "1,Ann,");
    FormatRow(view, row, Format("column"), 2);
    EXPECT_EQ(row, "Ann" + Blanks(8));
}

// A compute block under the second column: name, underline, value, at that column's offset.
struct ComputeCase {
    const char* delimiter;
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
    view.computes = {{2, SYBINT4, 4, c.op}};
    view.computeRow = {FakeResultView::Value(SYBINT4, c.value)};
    std::string text;
    FormatComputeRow(view, text, Format(c.delimiter), 1, 0);
    EXPECT_EQ(text, c.text);
}

const std::string kOffset = Blanks(11);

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
    view.computes = {{1, SYBINT1, 1, 82}};
    struct Case {
        const char* value;
        const char* delimiter;
        std::string text;
    };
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
    view.computes = {{2, SYBDATETIME4, 4, 81}, {1, SYBINT1, 1, 77}};
    EXPECT_EQ(ComputeColumnWidth(view, 1, 1), 19);
    EXPECT_EQ(ComputeColumnWidth(view, 1, 2), 4);  // tinyint: 3, no minimum of 7
    EXPECT_EQ(ComputeColumnWidth(view, 1, 0), 23);
    view.columns = {{"n", SYBINT4, 4}};
    view.computes = {{1, SYBDATETIME4, 4, 81}, {1, SYBDECIMAL, 9, 77, 12, 2}};
    EXPECT_EQ(ComputeColumnWidth(view, 1, 1), 5);   // smalldatetime: its length
    EXPECT_EQ(ComputeColumnWidth(view, 1, 2), 15);  // precision 12 + 2, + 1
}

}  // namespace
