#include <gtest/gtest.h>

#include "expected_text.h"
#include "output_formats.h"
#include "server_session.h"

// The types that newer servers send, end to end: as quillon-server sends them, through the
// library and the binding, into the pane, column aligned and delimited, with NULLs.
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
                 "select cast('abc' as varchar(max)) as vm, cast(N'ab\xC3\xA9' as nvarchar(max)) "
                 "as nm, cast(0x0102 as varbinary(max)) as bm, cast(null as varchar(max)) as vn",
                 {"vm" + Blanks(511) + "nm" + Blanks(511) + "bm" + Blanks(511) + "vn" + Blanks(511),
                  Dashes(513) + Dashes(513) + Dashes(513) + Dashes(513),
                  "abc" + Blanks(510) + "ab" + kEAcute + Blanks(510) + "0102" + Blanks(509) +
                      "(NULL)" + Blanks(507)},
                 {"vm,nm,bm,vn,", "abc,ab\xC3\xA9,0102,,"}},
        TypeCase{"a (max) value longer than its column shows whole",
                 "select cast('" + kLong + "' as varchar(max)) as vm, 1 as n",
                 {"vm" + Blanks(511) + "n" + Blanks(11), Dashes(513) + Dashes(12),
                  kLong + " 1" + Blanks(11)},
                 {"vm,n,", kLong + ",1,"}}),
    CaseName());

}  // namespace
