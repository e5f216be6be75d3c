/*
 * Runs the T-SQL scanner over short texts and checks the style given to chosen bytes, the state
 * left at the end, and the keyword and style tables. Styles() turns the scanner's spans into one
 * style per byte and checks on the way that they cover the text without gaps. Positions are
 * therefore byte offsets, not character counts. Text split over several lines is scanned by
 * passing the end state of one call as the start state of the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "workspace/tsql_highlight.h"

namespace {

using tsql::LineComment;
using tsql::ScanState;
using tsql::Style;

// The style of every byte of text, scanned from the normal state.
std::vector<Style> Styles(const std::string& text, LineComment comment = LineComment::DoubleDash,
                          ScanState* end = nullptr, ScanState start = ScanState::Normal) {
    std::vector<tsql::Span> spans;
    ScanState state = tsql::Scan(text, start, comment, spans);
    if (end) *end = state;
    std::vector<Style> styles;
    int next = 0;
    for (const auto& s : spans) {
        // Each span has to start where the last one ended, so a gap or an overlap is reported here
        // rather than showing up only as shifted styles later. These are EXPECT checks because the
        // ASSERT macros need a function that returns void.
        EXPECT_EQ(s.start, next) << "spans must cover the text in order: " << text;
        EXPECT_GT(s.length, 0);
        next = s.start + s.length;
        styles.insert(styles.end(), static_cast<std::size_t>(s.length), s.style);
    }
    // Catches a tail left without a span, which the loop cannot see. Empty text passes with no
    // spans at all.
    EXPECT_EQ(next, static_cast<int>(text.size())) << text;
    return styles;
}

struct At {
    std::size_t position;
    Style style;
};

struct HighlightCase {
    const char* text;
    std::vector<At> expected;
    // Comes last and has a default, so that a case can leave it out and get "--" comments.
    LineComment comment = LineComment::DoubleDash;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// HighlightCase.
void PrintTo(const HighlightCase& c, std::ostream* os) {
    *os << c.text;
}

class Highlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, ClassAtPosition) {
    const auto& c = GetParam();
    auto styles = Styles(c.text, c.comment);
    for (const auto& at : c.expected) {
        // Ends the test on a position past the text, because the next line would otherwise index
        // outside the vector.
        ASSERT_LT(at.position, styles.size());
        EXPECT_EQ(styles[at.position], at.style) << "position " << at.position << " of " << c.text;
    }
}

// Offsets count from 0 and include blanks. In the comment case "--" is at 2, the last letter of
// select at 10 and the newline at 11, which is Default and so not part of the comment. In the
// number case 13 is the 3 of 1e-3, behind the exponent's sign, and 21 is the digit of x1, which
// belongs to a name. In "Grüße select" ü and ß take two bytes each in UTF-8, so e is at 6 and
// select starts at 8.
INSTANTIATE_TEST_SUITE_P(
    Texts, Highlight,
    ::testing::Values(
        HighlightCase{"SELECT x FROM t",
                      {{0, Style::ReservedWord},
                       {5, Style::ReservedWord},
                       {6, Style::Default},
                       {7, Style::Identifier},
                       {9, Style::ReservedWord},
                       {14, Style::Identifier}}},
        HighlightCase{"waitfor delay; raiserror",
                      {{0, Style::MsKeyword},
                       {8, Style::Identifier},
                       {13, Style::Symbols},
                       {15, Style::MsKeyword}}},
        // Whole words only: a keyword glued to a letter, digit or underscore is a name.
        HighlightCase{"SELECTED GO1 ORDER_NO go",
                      {{0, Style::Identifier},
                       {9, Style::Identifier},
                       {13, Style::Identifier},
                       {22, Style::MsKeyword}}},
        HighlightCase{"a = (b + c)",
                      {{0, Style::Identifier},
                       {2, Style::Symbols},
                       {4, Style::Symbols},
                       {7, Style::Symbols},
                       {10, Style::Symbols}}},
        HighlightCase{"x -- select\ny",
                      {{2, Style::Comment},
                       {10, Style::Comment},
                       {11, Style::Default},
                       {12, Style::Identifier}}},
        HighlightCase{"a /* select */ b",
                      {{2, Style::Comment}, {13, Style::Comment}, {15, Style::Identifier}}},
        HighlightCase{"'it''s' \"q\" 'a--b'",
                      {{0, Style::String},
                       {6, Style::String},
                       {8, Style::String},
                       {10, Style::String},
                       {14, Style::String}}},
        HighlightCase{"12 1.5 .5 1e-3 0x1F x1",
                      {{0, Style::Number},
                       {3, Style::Number},
                       {5, Style::Number},
                       {7, Style::Number},
                       {10, Style::Number},
                       {13, Style::Number},
                       {15, Style::Number},
                       {18, Style::Number},
                       {21, Style::Identifier}}},
        // Quotes and the vertical bar are not symbols; "@" and "#" are.
        HighlightCase{"@v | #t",
                      {{0, Style::Symbols},
                       {1, Style::Identifier},
                       {3, Style::Default},
                       {5, Style::Symbols}}},
        // The catalog's source pane: "//" begins a line comment, "--" is two symbols.
        HighlightCase{"-- x\n// y",
                      {{0, Style::Symbols},
                       {1, Style::Symbols},
                       {3, Style::Identifier},
                       {5, Style::Comment},
                       {8, Style::Comment}},
                      LineComment::DoubleSlash},
        HighlightCase{"// y", {{0, Style::Symbols}, {1, Style::Symbols}}},
        HighlightCase{"Grüße select",
                      {{0, Style::Identifier}, {6, Style::Identifier}, {8, Style::ReservedWord}}}));

TEST(HighlightState, BlockCommentsAndStringsCarryOverLines) {
    ScanState end = ScanState::Normal;
    auto first = Styles("select /* open", LineComment::DoubleDash, &end);
    EXPECT_EQ(end, ScanState::BlockComment);
    auto second = Styles("still */ from", LineComment::DoubleDash, &end, end);
    EXPECT_EQ(second[0], Style::Comment);
    EXPECT_EQ(second[7], Style::Comment);
    EXPECT_EQ(second[9], Style::ReservedWord);
    EXPECT_EQ(end, ScanState::Normal);

    // An open quote carries over in the same way. In the next text the closing quote at 3 is still
    // String, and go at 5 is a keyword again.
    Styles("print 'line one", LineComment::DoubleDash, &end);
    EXPECT_EQ(end, ScanState::SingleQuoted);
    auto third = Styles("two' go", LineComment::DoubleDash, &end, end);
    EXPECT_EQ(third[3], Style::String);
    EXPECT_EQ(third[5], Style::MsKeyword);
    EXPECT_EQ(end, ScanState::Normal);
}

TEST(HighlightTable, KeywordsAndClasses) {
    // Adding or removing a keyword means changing these totals too.
    EXPECT_EQ(tsql::ReservedWords().size(), 142u);
    EXPECT_EQ(tsql::MsKeywords().size(), 87u);
    // A word has one style, so the two loops together also fail if a word stands in both lists.
    for (const char* w : tsql::ReservedWords())
        EXPECT_EQ(tsql::WordStyle(w), Style::ReservedWord) << w;
    for (const char* w : tsql::MsKeywords()) EXPECT_EQ(tsql::WordStyle(w), Style::MsKeyword) << w;
    EXPECT_EQ(tsql::WordStyle("select"), Style::ReservedWord);

    const auto& reserved = tsql::ClassOf(Style::ReservedWord);
    // Compares the characters; EXPECT_EQ on C strings would compare the pointers.
    EXPECT_STREQ(reserved.name, "Reserved word");
    EXPECT_TRUE(reserved.bold);
    EXPECT_EQ(reserved.blue, 255);
    const auto& comment = tsql::ClassOf(Style::Comment);
    EXPECT_TRUE(comment.italic);
    EXPECT_EQ(comment.green, 128);
    const auto& ms = tsql::ClassOf(Style::MsKeyword);
    EXPECT_STREQ(ms.name, "MS Keyword");
    EXPECT_EQ(ms.green, 128);
    EXPECT_EQ(ms.blue, 128);
}

}  // namespace
