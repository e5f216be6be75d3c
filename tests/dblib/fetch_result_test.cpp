#include <gtest/gtest.h>

#include <algorithm>

#include "../base/recording_boxes.h"
#include "expected_text.h"
#include "output_formats.h"
#include "dblib/batch.h"
#include "dblib/dblib.h"
#include "dblib/query_options.h"
#include "server_session.h"
#include "workspace/statistics_io.h"

namespace {

using Lines = std::vector<std::string>;

struct PaneCase {
    const char* what;
    std::string script;
    OutputFormat format;
    Lines expected;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
    *os << c.what;
}

class PaneLines : public ServerSession, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(PaneLines, AsTheResultPaneHoldsThem) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Run(c, GetParam().script, GetParam().format), GetParam().expected);
}

const std::string kN = "n" + Blanks(11);
const std::string kOne = "1" + Blanks(11);

INSTANTIATE_TEST_SUITE_P(
    Results, PaneLines,
    ::testing::Values(
        PaneCase{"one row",
                 "select 1 as n",
                 Format("column", true, true),
                 {kN, Dashes(12), kOne, "", "(1 row effected)", ""}},
        PaneCase{"one row without counts",
                 "select 1 as n",
                 Format("column", true, false),
                 {kN, Dashes(12), kOne, ""}},
        PaneCase{"one row without header",
                 "select 1 as n",
                 Format("column", false, true),
                 {kOne, "", "(1 row effected)", ""}},
        PaneCase{"comma has no dash line",
                 "select 1 as n, 'x' as s",
                 Format("comma", true, true),
                 {"n,s,", "1,x,", "", "(1 row effected)", ""}},
        PaneCase{
            "tab", "select 1 as n, 'x' as s", Format("tab", true, false), {"n\ts\t", "1\tx\t", ""}},
        PaneCase{"own delimiter",
                 "select 1 as n, 'x' as s",
                 Format("|", true, false),
                 {"n|s|", "1|x|", ""}},
        PaneCase{"NULL in column output",
                 "select cast(null as int) as n",
                 Format("column", true, false),
                 {kN, Dashes(12), "(NULL)" + Blanks(6), ""}},
        PaneCase{"NULL in comma output",
                 "select cast(null as int) as n, 2 as m",
                 Format("comma", true, false),
                 {"n,m,", ",2,", ""}},
        PaneCase{"right aligned int",
                 "select 42 as n",
                 Format("column", true, false, true),
                 {kN, Dashes(12), Blanks(9) + "42 ", ""}},
        PaneCase{"several rows and result sets",
                 "select 1 as n union all select 2\nselect 'a' as s",
                 Format("column", true, true),
                 {kN, Dashes(12), kOne, "2" + Blanks(11), "", "(2 rows effected)", "",
                  "s" + Blanks(7), Dashes(8), "a" + Blanks(7), "", "(1 row effected)", ""}},
        PaneCase{"no data: the notice",
                 "declare @x int",
                 Format("column", true, true),
                 {std::string(kNoDataNotice)}},
        PaneCase{"a message fills the pane: no notice",
                 "print 'hello'",
                 Format("column", true, true),
                 {"hello"}},
        PaneCase{"update of no rows",
                 "create table #u (a int)\nupdate #u set a = 1",
                 Format("column", true, true),
                 {"", "(0 rows effected)", ""}},
        PaneCase{"counts off still ends each result with an empty line",
                 "create table #u (a int)\ninsert #u values (1)\ninsert #u values (2)",
                 Format("column", true, false),
                 {"", ""}},
        PaneCase{"CSV quoting of values",
                 "select 'a,b' as s, 'say \"hi\"' as t",
                 Format("comma", true, false),
                 {"s,t,", "\"a,b\",\"say \"\"hi\"\"\",", ""}},
        PaneCase{"values that came out blank show whole, column aligned",
                 "select convert(real, 1.0e0/3) as r, convert(smallmoney, -214748.3648) as m, "
                 "convert(float, -1.7976931348623157e308) as f",
                 Format("column", true, false),
                 {"r" + Blanks(15) + "m" + Blanks(12) + "f" + Blanks(24),
                  Dashes(16) + Dashes(13) + Dashes(25),
                  "0.333333343" + Blanks(5) + "-214748.3648 -1.7976931348623157e+308 ", ""}},
        PaneCase{"values that came out empty show whole, comma separated",
                 "select convert(real, 3.4e38) as r, convert(smallmoney, 12345.67) as m, "
                 "convert(float, 2.2250738585072014e-308) as f",
                 Format("comma", true, false),
                 {"r,m,f,", "3.39999995e+38,12345.6700,2.2250738585072014e-308,", ""}},
        PaneCase{
            "bigint column aligned, with a NULL",
            "select convert(bigint, -9223372036854775807) as b union all "
            "select convert(bigint, null)",
            Format("column", true, false, true),
            {"b" + Blanks(20), Dashes(21), "-9223372036854775807 ", "(NULL)" + Blanks(15), ""}},
        PaneCase{"bigint comma separated, with a NULL",
                 "select convert(bigint, 9223372036854775807) as b, convert(bigint, null) as n",
                 Format("comma", true, false),
                 {"b,n,", "9223372036854775807,,", ""}},
        PaneCase{
            "a failed statement ends only itself",
            "select 0 as z\nraiserror('second', 16, 1)\nprint 'after'\nselect 2 as n",
            Format("column", false, false),
            {"0" + Blanks(11), "", "SQL Server error: Severity: 16; Message No: 50000; state: 1. ",
             "second", "after", "2" + Blanks(11), ""}},
        PaneCase{"a failed first statement ends only itself, and the run goes on",
                 "raiserror('first', 16, 1)\nprint 'after'\nselect 1 as n\ngo\nselect 3 as n",
                 Format("column", false, false),
                 {"SQL Server error: Severity: 16; Message No: 50000; state: 1. ", "first", "after",
                  kOne, "", "3" + Blanks(11), ""}},
        PaneCase{"a batch refused as a whole ends the run",
                 "selec 1 frm\ngo\nselect 'never' as x",
                 Format("column", false, false),
                 {"SQL Server error: Severity: 15; Message No: 102; state: 1. ",
                  "Incorrect syntax near 'frm'."}},
        PaneCase{"the @@error idiom shows the rollback and the select after it",
                 "create table #k (a int constraint pk_k primary key)\ninsert #k values (1)\ngo\n"
                 "begin tran\ninsert #k values (1)\n"
                 "if @@error <> 0 begin print 'rolling back' rollback tran end\n"
                 "select @@trancount as trancount",
                 Format("column", true, false),
                 {"", "SQL Server error: Severity: 14; Message No: 2627; state: 2. ",
                  "Violation of PRIMARY KEY constraint 'pk_k': Attempt to insert duplicate key "
                  "in object '#k'.",
                  "rolling back", "trancount" + Blanks(3), Dashes(12), "0" + Blanks(11), ""}},
        PaneCase{"non-ASCII text lines up",
                 "select N'\xC3\xA4\xC3\xB6\xC3\xBC' as s, 1 as n",
                 Format("column", true, false),
                 {"s" + Blanks(7) + kN, Dashes(8) + Dashes(12),
                  "\xC3\xA4\xC3\xB6\xC3\xBC" + Blanks(5) + kOne, ""}}),
    CaseName());

class Fetch : public ServerSession {};

TEST_F(Fetch, EveryTypeHasItsWidth) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines lines = Run(c,
                      "create table #t (i int null, v varchar(30) null, d datetime null, m money "
                      "null, f float null, n decimal(12,2) null, t tinyint null, s smallint null, "
                      "b bit null)\n"
                      "insert #t values (1, 'abc', '2026-01-02 03:04:05', 12.5, 1.5, 3.25, 7, "
                      "-8, 1)\n"
                      "insert #t values (null, null, null, null, null, null, null, null, null)\n"
                      "select * from #t",
                      Format("column", true, false));
    const std::string header = "i" + Blanks(11) + "v" + Blanks(30) + "d" + Blanks(27) + "m" +
                               Blanks(26) + "f" + Blanks(24) + "n" + Blanks(14) + "t" + Blanks(7) +
                               "s" + Blanks(7) + "b" + Blanks(7);
    const std::string row = "1" + Blanks(11) + "abc" + Blanks(28) + "Jan  2 2026  3:04:05:000AM" +
                            Blanks(2) + "12.5000" + Blanks(20) + "1.5" + Blanks(22) + "3.25" +
                            Blanks(11) + "7" + Blanks(7) + "-8" + Blanks(6) + "1" + Blanks(7);
    std::string nulls;
    for (int width : {12, 31, 28, 27, 25, 15, 8, 8, 8}) nulls += "(NULL)" + Blanks(width - 6);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], header);
    EXPECT_EQ(lines[4], row);
    EXPECT_EQ(lines[5], nulls);
}

TEST_F(Fetch, SyntaxErrorShowsTheServerErrorForm) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines lines = Run(c, "selec 1 frm", ShowAll());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("SQL Server error: Severity: 15; Message No: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ". ");
    EXPECT_FALSE(lines[1].empty());
}

TEST_F(Fetch, ComputeRowsRepeatTheHeader) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines lines = Run(c,
                      "create table #c (g int, a int)\n"
                      "insert #c values (1, 10)\ninsert #c values (1, 20)\n"
                      "insert #c values (2, 5)\n"
                      "select g, a from #c order by g compute sum(a) by g",
                      Format("column", true, false));
    const std::string header = "g" + Blanks(11) + "a" + Blanks(11);
    const std::string off = Blanks(12);
    Lines expected = {"",
                      "",
                      "",
                      header,
                      Dashes(12) + Dashes(12),
                      kOne + "10" + Blanks(10),
                      kOne + "20" + Blanks(10),
                      "",
                      off + "Sum",
                      off + std::string(12, '='),
                      off + "30" + Blanks(10),
                      "",
                      header,
                      Dashes(12) + Dashes(12),
                      "2" + Blanks(11) + "5" + Blanks(11),
                      "",
                      off + "Sum",
                      off + std::string(12, '='),
                      off + "5" + Blanks(11),
                      "",
                      ""};
    EXPECT_EQ(lines, expected);
}

// The library gives a NULL compute value as a pointer with length 0, like an empty string;
// the NULL must still read "(NULL)" and the empty string stay blank.
TEST_F(Fetch, ComputeNullShowsTheMarkerAndAnEmptyStringStaysBlank) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines lines = Run(c,
                      "create table #n (g int, t tinyint null, v varchar(10) null)\n"
                      "insert #n values (1, null, null)\n"
                      "insert #n values (2, null, '')\n"
                      "select g, t, v from #n order by g compute max(t), max(v) by g",
                      Format("column", false, false));
    const std::string tNull = Blanks(12) + "(NULL) ";
    const std::string vNull = Blanks(20) + "(NULL)" + Blanks(5);
    const std::string vEmpty = Blanks(31);
    auto count = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count(tNull), 2) << testing::PrintToString(lines);
    EXPECT_EQ(count(Blanks(12) + "======="), 2);
    EXPECT_EQ(count(vNull), 1) << testing::PrintToString(lines);
    EXPECT_EQ(count(vEmpty), 1) << testing::PrintToString(lines);
}

// A window's rows are formatted on a second thread; across many chunks, NULLs, empty texts
// and a compute row in between, the lines are those of the plain path to a list.
TEST_F(Fetch, RowsFormattedBesideTheFetchAreTheSameLines) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    OutputFormat bare = Format("column", false, false);
    Run(c,
        "create table #w (g int, v varchar(20) null, d datetime null, m money null, f float "
        "null, n decimal(12,2) null)\n"
        "insert #w values (1, 'x', '2026-01-02 03:04:05', 1.5, 0.1, 2.25)\n"
        "insert #w values (1, '', null, null, null, null)\n"
        "insert #w values (2, 'a,b', '1753-01-01', -3, 1e300, -0.5)",
        bare);
    for (int i = 0; i < 11; ++i)
        Run(c, "insert #w select g + 1, v, d, m + g, f / 3, n from #w", bare);  // 6144 rows
    const std::string select =
        "select * from #w order by g compute count(g) by g\nprint 'between'\nselect count(*) as "
        "c from #w";
    for (const char* delimiter : {"column", "comma"}) {
        OutputFormat format = Format(delimiter, true, true);
        Lines pane = Run(c, select, format);
        ASSERT_EQ(ExecuteBatch(c, std::vector<std::string>{select}), 1);
        QStringList list;
        ASSERT_TRUE(FetchResult(c, &list, format, nullptr));
        Lines plain;
        for (const QString& line : list)
            for (const QString& part : line.split('\n')) plain.push_back(part.toStdString());
        // The list path does not carry the print (messages go to the pane only).
        auto print = std::find(pane.begin(), pane.end(), "between");
        ASSERT_NE(print, pane.end());
        pane.erase(print);
        EXPECT_GT(pane.size(), 6144u) << delimiter;
        EXPECT_EQ(pane.size(), plain.size()) << delimiter;
        EXPECT_TRUE(pane == plain) << delimiter;
    }
}

TEST_F(Fetch, WithoutDestinationRefuses) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(FetchResult(c, nullptr, ShowAll(), nullptr));
}

TEST_F(Fetch, InterruptedResultsAreCancelledByTheNextBatch) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(ExecuteBatch(c, std::vector<std::string>{"select 1 as n union all select 2"}), 1);
    ASSERT_EQ(dbresults(c), SUCCEED);
    ASSERT_EQ(dbnextrow(c), REG_ROW);  // one row read, one left
    EXPECT_EQ(Run(c, "select 3 as n", Format("column", false, false)),
              Lines({"3" + Blanks(11), ""}));
}

// Options reach the server through ApplyQueryOptions and are taken away by ClearQueryOptions.
class Options : public ServerSession {};

TEST_F(Options, RowCountLimitsUntilLifted) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    OutputFormat bare = Format("column", false, false);
    Run(c,
        "create table #r (a int)\ninsert #r values (1)\ninsert #r values (2)\n"
        "insert #r values (3)",
        bare);
    QueryOptions o;
    o.RowCount = 2;
    ApplyQueryOptions(c, o);
    EXPECT_EQ(Run(c, "select a from #r", bare).size(), 3u);  // two rows and the empty line
    o.RowCount = 0;
    ClearQueryOptions(c, o);  // leaves the row count
    EXPECT_EQ(Run(c, "select a from #r", bare).size(), 3u);
    ApplyQueryOptions(c, o);
    EXPECT_EQ(Run(c, "select a from #r", bare).size(), 4u);
}

TEST_F(Options, NoCountSuppressesCountsAndTheirEmptyLine) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QueryOptions o;
    o.NoCount = true;
    ApplyQueryOptions(c, o);
    EXPECT_EQ(Run(c, "select 1 as n", ShowAll()), Lines({kN, Dashes(12), kOne}));
    o.NoCount = false;
    ClearQueryOptions(c, o);
    EXPECT_EQ(Run(c, "select 1 as n", ShowAll()).size(), 6u);
}

TEST_F(Options, StatisticsIoMessagesComeAndGo) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    OutputFormat bare = Format("column", false, false);
    Run(c, "create table #s (a int)\ninsert #s values (1)", bare);
    auto count3615 = [&] {
        Run(c, "select a from #s", bare);
        auto numbers = PaneOf(c).MessageNumbers();
        return std::count(numbers.begin(), numbers.end(), 3615);
    };
    QueryOptions o;
    o.StatIO = true;
    ApplyQueryOptions(c, o);
    EXPECT_GE(count3615(), 1);
    // The server's wording parses without error boxes.
    RecordingBoxes boxes;
    Lines lines = PaneOf(c).Lines();
    auto table = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("Table", 0) == 0; });
    ASSERT_NE(table, lines.end());
    StatisticsRow row = ParseStatisticsIO(QString::fromStdString(*table));
    EXPECT_EQ(row.TableName, "#s");
    EXPECT_EQ(row.ScanCount, 1);
    EXPECT_GE(row.LogicalReads, 1);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
    o.StatIO = false;
    ClearQueryOptions(c, o);
    EXPECT_EQ(count3615(), 0);
}

}  // namespace
