#include <gtest/gtest.h>

#include "dblib/result_rows.h"
#include "expected_text.h"
#include "output_formats.h"
#include "server_session.h"

// The types that newer servers send, end to end: as quillon-server sends them,
// through the library and the binding, into the pane, column aligned and
// delimited, with NULLs.
namespace {

using Lines = std::vector<std::string>;

struct TypeCase {
    const char* what;
    std::string select;
    Lines column;  // header, dashes and row, column aligned
    Lines comma;   // header and row, comma separated
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.what;
}

class NewerTypesEndToEnd : public ServerSession, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(NewerTypesEndToEnd, ColumnAlignedAndCommaSeparated) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines column = GetParam().column;
    column.push_back("");
    EXPECT_EQ(Run(c, GetParam().select, Format("column", true, false)), column);
    Lines comma = GetParam().comma;
    comma.push_back("");
    EXPECT_EQ(Run(c, GetParam().select, Format("comma", true, false)), comma);
}

const std::string kLong(600, 'x');
const std::string kUnreadable =
    "DB-Library error: The base type of a sql_variant value cannot be read, Severity: 4";
const std::string kAUmlaut = "\xC3\xA4", kEAcute = "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Types, NewerTypesEndToEnd,
    ::testing::Values(
        TypeCase{"nchar and nvarchar count characters",
                 "select cast(N'" + kAUmlaut + "b' as nchar(4)) as nc, cast(N'xyz" + kEAcute +
                     "' as nvarchar(10)) as nv, cast(null as nvarchar(5)) as nn",
                 {"nc" + Blanks(6) + "nv" + Blanks(9) + "nn" + Blanks(6),
                  Dashes(8) + Dashes(11) + Dashes(8),
                  kAUmlaut + "b" + Blanks(6) + "xyz" + kEAcute + Blanks(7) + "(NULL)" + Blanks(2)},
                 {"nc,nv,nn,", kAUmlaut + "b,xyz" + kEAcute + ",,"}},
        TypeCase{"(max) types are as wide as text",
                 "select cast('abc' as varchar(max)) as vm, cast(N'ab\xC3\xA9' "
                 "as nvarchar(max)) "
                 "as nm, cast(0x0102 as varbinary(max)) as bm, cast(null as "
                 "varchar(max)) as vn",
                 {"vm" + Blanks(511) + "nm" + Blanks(511) + "bm" + Blanks(511) + "vn" + Blanks(511),
                  Dashes(513) + Dashes(513) + Dashes(513) + Dashes(513),
                  "abc" + Blanks(510) + "ab" + kEAcute + Blanks(510) + "0102" + Blanks(509) +
                      "(NULL)" + Blanks(507)},
                 {"vm,nm,bm,vn,", "abc,ab\xC3\xA9,0102,,"}},
        TypeCase{"a (max) value longer than its column shows whole",
                 "select cast('" + kLong + "' as varchar(max)) as vm, 1 as n",
                 {"vm" + Blanks(511) + "n" + Blanks(11), Dashes(513) + Dashes(12),
                  kLong + " 1" + Blanks(11)},
                 {"vm,n,", kLong + ",1,"}},
        TypeCase{"uniqueidentifier in its 36 characters",
                 "select cast('6F9619FF-8B86-D011-B42D-00C04FC964FF' as "
                 "uniqueidentifier) as g, "
                 "cast(null as uniqueidentifier) as n",
                 {"g" + Blanks(36) + "n" + Blanks(36), Dashes(37) + Dashes(37),
                  "6F9619FF-8B86-D011-B42D-00C04FC964FF (NULL)" + Blanks(31)},
                 {"g,n,", "6F9619FF-8B86-D011-B42D-00C04FC964FF,,"}},
        TypeCase{"xml as text",
                 "select cast('<a b=\"1\"/>' as xml) as x, cast(null as xml) as n",
                 {"x" + Blanks(512) + "n" + Blanks(512), Dashes(513) + Dashes(513),
                  "<a b=\"1\"/>" + Blanks(503) + "(NULL)" + Blanks(507)},
                 {"x,n,", "\"<a b=\"\"1\"\"/>\",,"}},
        TypeCase{
            "sql_variant in its base type",
            "select cast(5 as sql_variant) as v union all "
            "select cast(cast(-1.25 as decimal(12,4)) as sql_variant) "
            "union all "
            "select cast(convert(datetime, '2026-01-02 03:04:05') as "
            "sql_variant) union all "
            "select cast(cast(7 as bigint) as sql_variant) union all "
            "select cast(cast(2.5 as float) as sql_variant) union all "
            "select cast(cast(12.5 as money) as sql_variant) union all "
            "select cast(0x0102 as sql_variant) union all select "
            "cast(null as sql_variant)",
            {"v" + Blanks(512), Dashes(513), "5" + Blanks(512), "-1.2500" + Blanks(506),
             "Jan  2 2026  3:04:05:000AM" + Blanks(487), "7" + Blanks(512), "2.5" + Blanks(510),
             "12.5000" + Blanks(506), "0102" + Blanks(509), "(NULL)" + Blanks(507)},
            {"v,", "5,", "-1.2500,", "Jan  2 2026  3:04:05:000AM,", "7,", "2.5,", "12.5000,",
             "0102,", ","}},
        TypeCase{
            "sql_variant columns without a name",
            "select cast(5 as sql_variant), cast(N'x' as sql_variant) as w, "
            "cast(null as sql_variant), 3",
            {Blanks(513) + "w" + Blanks(512) + Blanks(513) + Blanks(12),
             Dashes(513) + Dashes(513) + Dashes(513) + Dashes(12),
             "5" + Blanks(512) + "x" + Blanks(512) + "(NULL)" + Blanks(507) + "3" + Blanks(11)},
            {",w,,,", "5,x,,3,"}},
        TypeCase{
            "sql_variant text",
            "select cast(N'ab\xC3\xA9' as sql_variant) as v union all "
            "select cast('a,b' as sql_variant)",
            {"v" + Blanks(512), Dashes(513), "ab" + kEAcute + Blanks(510), "a,b" + Blanks(510)},
            {"v,", "ab\xC3\xA9,", "\"a,b\","}},
        // The library puts the bytes of a value that follows a text value in
        // the same column through the text's character conversion: they show
        // the marker, not a wrong value.
        TypeCase{"sql_variant garbled by the library after text shows the marker",
                 "select cast(N'abc' as sql_variant) as v union all "
                 "select cast(200 as sql_variant) union all select cast(1.5 as "
                 "sql_variant)",
                 {"v" + Blanks(512), Dashes(513), "abc" + Blanks(510), "(ERROR)" + Blanks(506),
                  kUnreadable, "1.5" + Blanks(510)},
                 {"v,", "abc,", "(ERROR),", kUnreadable, "1.5,"}},
        TypeCase{"date, time, datetime2 and datetimeoffset as ISO text",
                 "select cast('2026-01-02' as date) as d, cast('03:04:05.1234567' as time) as t, "
                 "cast('2026-01-02 03:04:05.1234567' as datetime2) as d2, "
                 "cast('2026-01-02 03:04:05.1234567 +01:00' as datetimeoffset) as o",
                 {"d" + Blanks(10) + "t" + Blanks(16) + "d2" + Blanks(26) + "o" + Blanks(34),
                  Dashes(11) + Dashes(17) + Dashes(28) + Dashes(35),
                  "2026-01-02 03:04:05.1234567 2026-01-02 03:04:05.1234567 "
                  "2026-01-02 03:04:05.1234567 +01:00 "},
                 {"d,t,d2,o,",
                  "2026-01-02,03:04:05.1234567,2026-01-02 03:04:05.1234567,"
                  "2026-01-02 03:04:05.1234567 +01:00,"}},
        TypeCase{"sql_variant of the newer date and time types",
                 "select cast(cast('2026-01-02' as date) as sql_variant) as v union all "
                 "select cast(cast('03:04:05.123' as time(3)) as sql_variant) union all "
                 "select cast(cast('2026-01-02 03:04:05.1234567' as datetime2) as sql_variant) "
                 "union all select cast(cast('2026-01-02 03:04:05 -05:30' as datetimeoffset(0)) "
                 "as sql_variant)",
                 {"v" + Blanks(512), Dashes(513), "2026-01-02" + Blanks(503),
                  "03:04:05.123" + Blanks(501), "2026-01-02 03:04:05.1234567" + Blanks(486),
                  "2026-01-02 03:04:05 -05:30" + Blanks(487)},
                 {"v,", "2026-01-02,", "03:04:05.123,", "2026-01-02 03:04:05.1234567,",
                  "2026-01-02 03:04:05 -05:30,"}},
        TypeCase{"the newer date and time types with fewer digits, and NULLs",
                 "select cast('03:04:05.123' as time(3)) as t, "
                 "cast('2026-01-02 03:04:05' as datetime2(0)) as d2, cast(null as date) as d, "
                 "cast(null as datetimeoffset) as o",
                 {"t" + Blanks(16) + "d2" + Blanks(26) + "d" + Blanks(10) + "o" + Blanks(34),
                  Dashes(17) + Dashes(28) + Dashes(11) + Dashes(35),
                  "03:04:05.123" + Blanks(5) + "2026-01-02 03:04:05" + Blanks(9) + "(NULL)" +
                      Blanks(5) + "(NULL)" + Blanks(29)},
                 {"t,d2,d,o,", "03:04:05.123,2026-01-02 03:04:05,,,"}}),
    CaseName());

class VariantEndToEnd : public ServerSession {};

// A compute row over a sql_variant column shows the aggregate in its base type
// too.
TEST_F(VariantEndToEnd, ComputeRowInItsBaseType) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Lines lines = Run(c,
                      "create table #v (g int, v sql_variant)\n"
                      "insert #v values (1, cast(5 as sql_variant))\n"
                      "insert #v values (1, cast(7 as sql_variant))\n"
                      "select g, v from #v order by g compute max(v) by g",
                      Format("column", false, false));
    const std::string off = Blanks(12);
    Lines expected = {
        "", "",          "1" + Blanks(11) + "5" + Blanks(512), "1" + Blanks(11) + "7" + Blanks(512),
        "", off + "Max", off + std::string(513, '='),          off + "7" + Blanks(512),
        "", ""};
    EXPECT_EQ(lines, expected);
}

// The catalog's browse of a table reads rows through another path of the binding.
TEST_F(VariantEndToEnd, BrowsedRowsInTheirBaseType) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QList<ResultRows> sets;
    ASSERT_TRUE(
        RunQueryToRows(c,
                       "create table #b (v sql_variant null)\n"
                       "insert #b values (cast(cast(-2.5 as decimal(5,2)) as sql_variant))\n"
                       "insert #b values (null)\n"
                       "insert #b values (cast(N'ab\xC3\xA9' as sql_variant))\n"
                       "select v from #b",
                       sets, true));
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].columns, QStringList{"v"});
    const QList<QStringList> expected = {{"-2.50"}, {""}, {QString::fromUtf8("ab\xC3\xA9")}};
    EXPECT_EQ(sets[0].rows, expected);
}

}  // namespace
