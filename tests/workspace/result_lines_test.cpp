#include <gtest/gtest.h>

#include "../dblib/expected_text.h"
#include "workspace/result_lines.h"

namespace {

using Pos = ResultLines::Pos;

ResultLines Sample() {
    ResultLines lines;
    lines.AppendBlock("name  word\nwordy word_x");
    lines.AppendBlock("");  // an empty line of its own
    lines.AppendBlock("Word\tend");
    return lines;
}

TEST(ResultLines, BlocksBecomeLinesAndTextKeepsThem) {
    ResultLines lines = Sample();
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Line(1).toString(), "wordy word_x");
    EXPECT_TRUE(lines.Line(2).isEmpty());
    EXPECT_TRUE(lines.Line(9).isEmpty());
    // A tab adds eight whatever its column: 4 + 8 + 3 is 15 here, and 3 letters plus 16 make 19
    // below.
    EXPECT_EQ(lines.MaxLength(), 15);  // "Word\tend": the tab fills a stop of 8
    lines.AppendBlock("a\tb\tc");      // two tab stops
    EXPECT_EQ(lines.MaxLength(), 19);
    lines.Clear();
    lines = Sample();
    EXPECT_EQ(lines.Text(), "name  word\nwordy word_x\n\nWord\tend\n");
    // The end column is exclusive, and the swapped call below shows that the positions may come in
    // either order.
    EXPECT_EQ(lines.Between({0, 6}, {1, 5}), "word\nwordy");
    EXPECT_EQ(lines.Between({1, 5}, {0, 6}), "word\nwordy");
    lines.Clear();
    EXPECT_EQ(lines.Text(), "");
}

struct FindCase {
    const char* what;
    QString needle;
    Pos from;
    bool matchCase, wholeWord;
    std::optional<Pos> found;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.what;
}

class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, Occurrence) {
    const auto& c = GetParam();
    EXPECT_EQ(Sample().Find(c.needle, c.from, c.matchCase, c.wholeWord), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Find,
    ::testing::Values(
        FindCase{"first", "word", {0, 0}, false, false, Pos{0, 6}},
        FindCase{"from a column", "word", {0, 7}, false, false, Pos{1, 0}},
        FindCase{"whole words skip wordy and word_x", "word", {1, 0}, true, true, std::nullopt},
        FindCase{"case", "Word", {0, 0}, true, false, Pos{3, 0}},
        FindCase{"no case", "WORD", {2, 0}, false, true, Pos{3, 0}},
        FindCase{"missing", "nothing", {0, 0}, false, false, std::nullopt}));

TEST(ResultLines, ReplaceInALine) {
    ResultLines lines = Sample();
    lines.ReplaceInLine(0, 6, 10, "term");
    EXPECT_EQ(lines.Line(0).toString(), "name  term");
    lines.ReplaceInLine(3, 0, 4, "a much longer first word");
    // The 24 new characters, the tab counted as one here, and "end" make 28.
    EXPECT_EQ(lines.MaxLength(), 28);
    EXPECT_EQ(lines.Line(1).toString(), "wordy word_x");
}

}  // namespace
