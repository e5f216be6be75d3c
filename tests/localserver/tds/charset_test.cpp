/*
 * Checks the conversions between UTF-8, UTF-16LE and code page 1252 in both directions. One table
 * of texts drives the parameterized tests, with expected bytes written as hex, while separate
 * tests cover malformed input and the guess whether bytes are UTF-8.
 */
#include <gtest/gtest.h>

#include "charset.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using testing::hex;
using testing::unhex;

struct CharsetCase {
    const char* name;
    const char* utf8;
    const char* utf16;   // hex
    const char* cp1252;  // hex
};

// The bytes of each UTF-16 unit are in little-endian order: the euro sign U+20AC is ac20, and 80
// in code page 1252. A character the code page lacks becomes one 3f, a question mark, even when it
// takes a surrogate pair.
const CharsetCase kCases[] = {
    {"ascii", "abc", "610062006300", "616263"},
    {"latin1", "caf\xc3\xa9", "630061006600e900", "636166e9"},
    {"euro_and_quotes", "\xe2\x82\xac\xe2\x80\x9c", "ac201c20", "8093"},
    {"outside_cp1252", "\xe4\xb8\xad", "2d4e", "3f"},
    {"undefined_bytes_as_c1_controls", "\xc2\x81\xc2\x9d", "81009d00", "819d"},
    {"surrogate_pair", "\xf0\x9f\x98\x80", "3dd800de", "3f"},
    {"empty", "", "", ""},
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name;
}

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, Utf16BothWays) {
    EXPECT_EQ(hex(utf8ToUtf16le(GetParam().utf8)), GetParam().utf16);
    EXPECT_EQ(utf16leToUtf8(unhex(GetParam().utf16)), GetParam().utf8);
    // Four hex digits make one UTF-16 unit, so 3dd800de gives length 2 for a single character.
    EXPECT_EQ(utf16Length(GetParam().utf8), std::string_view(GetParam().utf16).size() / 4);
}

TEST_P(CharsetTest, Cp1252) {
    EXPECT_EQ(hex(utf8ToCp1252(GetParam().utf8)), GetParam().cp1252);
    // A character replaced by a question mark cannot be recovered, so those rows are checked in
    // one direction only.
    if (std::string_view(GetParam().cp1252).find("3f") == std::string_view::npos) {
        EXPECT_EQ(cp1252ToUtf8(unhex(GetParam().cp1252)), GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CharsetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetTest, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(hex(utf8ToUtf16le("a\xff"
                                "b")),
              "6100fdff6200");
    EXPECT_EQ(hex(utf8ToUtf16le("\xc3")), "fdff");
    EXPECT_EQ(utf16leToUtf8(unhex("00d8 6100")),
              "\xef\xbf\xbd"
              "a");                                               // lone high surrogate
    EXPECT_EQ(utf16leToUtf8(unhex("6100 62")), "a\xef\xbf\xbd");  // odd length
}

}  // namespace
}  // namespace qsrv::tds

namespace qsrv::tds {
namespace {

TEST(CharsetTest, TellsUtf8FromCp1252) {
    // Plain ASCII counts as false, and so does a lead byte without its continuation.
    const std::pair<const char*, bool> cases[] = {
        {"caf\xc3\xa9", true}, {"caf\xe9", false},     {"plain", false}, {"\xe2\x82\xac", true},
        {"\xe9t\xe9", false},  {"\xef\xbf\xbd", true}, {"\xc3", false},  {"\x80\x81", false}};
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(looksLikeUtf8(bytes), utf8) << hex(bytes);
}

}  // namespace
}  // namespace qsrv::tds
