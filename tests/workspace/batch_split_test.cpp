/*
 * Checks how script lines are cut into batches at go lines, and the trimming this rests on. Each
 * table row pairs a script with the exact batches expected, and a single parameterized test
 * compares them.
 */
#include <gtest/gtest.h>

#include "../dblib/expected_text.h"
#include "workspace/batch_split.h"

namespace {

struct SplitCase {
    const char* what;
    QStringList script;
    QList<QStringList> batches;
};

// GoogleTest finds this overload through the argument's type and prints the short label instead of
// the raw bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.what;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, Batches) {
    EXPECT_EQ(SplitBatches(GetParam().script), GetParam().batches);
}

// An empty batch counts only when a go closes it: a, go, go, b gives {a}, {}, {b}, while blank
// lines after the last go give nothing.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Split,
    ::testing::Values(
        SplitCase{"no go is one batch", {"select 1", "select 2"}, {{"select 1", "select 2"}}},
        SplitCase{"go in any case and padding",
                  {"a", "  Go\t", "b", "GO", "c", "\tgO  \r"},
                  {{"a"}, {"b"}, {"c"}}},
        SplitCase{"go followed by text is not a separator",
                  {"a", "go;", "go -- x", "go 2", "gone", "ago"},
                  {{"a", "go;", "go -- x", "go 2", "gone", "ago"}}},
        SplitCase{
            "trailing go then blanks sends nothing more", {"a", "go", "", "  ", "\t"}, {{"a"}}},
        SplitCase{"two gos send an empty batch", {"a", "go", "go", "b"}, {{"a"}, {}, {"b"}}},
        SplitCase{"leading go sends an empty batch first", {"go", "a"}, {{}, {"a"}}},
        SplitCase{"lines are trimmed, case kept",
                  {"   select 'A  ", "  b'  ", "\tWHERE x\r"},
                  {{"select 'A", "b'", "WHERE x"}}},
        SplitCase{"blank lines inside a batch are kept", {"a", "", "b", "go"}, {{"a", "", "b"}}},
        SplitCase{"empty script", {}, {}}, SplitCase{"only blank lines", {"", " "}, {}}),
    CaseName());

TEST(Trim, ControlCharactersAtBothEnds) {
    // Only the ends are stripped; the blank between x and y stays.
    EXPECT_EQ(TrimControl(QString("\x01\t x y \x1f\n")), "x y");
    EXPECT_EQ(TrimControl(QString()), "");
    // The first hex escape stops at g, which is no hex digit, so go stands between a vertical tab
    // and a form feed.
    EXPECT_TRUE(IsGoLine(" \x0bgo\x0c"));
    EXPECT_FALSE(IsGoLine("g o"));
}

}  // namespace
