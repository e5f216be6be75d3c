/*
 * Checks that padding and cutting count Unicode characters, neither bytes nor UTF-16 units. Each
 * padding case runs through the UTF-8 and the QString version, which must agree.
 */
#include <gtest/gtest.h>

#include "dblib/text_width.h"

namespace {

struct PadCase {
    const char* text;  // UTF-8
    int width;
    bool right;
    const char* expected;
};

void PrintTo(const PadCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" to " << c.width << (c.right ? " right" : " left");
}

class PadTest : public testing::TestWithParam<PadCase> {};

TEST_P(PadTest, CountsCharactersNotBytes) {
    const PadCase& c = GetParam();
    EXPECT_EQ(textwidth::PadUtf8(c.text, c.width, c.right), c.expected);
    EXPECT_EQ(textwidth::Pad(QString::fromUtf8(c.text), c.width, c.right),
              QString::fromUtf8(c.expected));
}

// "日本" is six bytes but two characters, so width 3 adds one space. Text longer than the width
// comes back whole.
INSTANTIATE_TEST_SUITE_P(Cases, PadTest,
                         testing::Values(PadCase{"ab", 4, false, "ab  "},
                                         PadCase{"ab", 4, true, "  ab"},
                                         PadCase{"äö", 4, false, "äö  "},
                                         PadCase{"日本", 3, true, " 日本"},
                                         PadCase{"😀", 2, false, "😀 "},  // outside the BMP
                                         PadCase{"toolong", 3, false, "toolong"},
                                         PadCase{"", 2, false, "  "}, PadCase{"x", 0, true, "x"}));

TEST(TextWidthTest, LengthsAndLeftCut) {
    // Four characters, but 1 + 2 + 1 + 4 = 8 bytes in UTF-8 and five units in a QString, where the
    // emoji is a surrogate pair.
    EXPECT_EQ(textwidth::Utf8Length("añb😀"), 4);
    EXPECT_EQ(textwidth::CharCount(QString::fromUtf8("añb😀")), 4);
    EXPECT_EQ(textwidth::LeftUtf8("añb😀z", 4), "añb😀");
    EXPECT_EQ(textwidth::LeftUtf8("äbc", 1), "ä");
    EXPECT_EQ(textwidth::LeftUtf8("ab", 5), "ab");
    EXPECT_EQ(textwidth::LeftUtf8("ab", 0), "");
}

}  // namespace
