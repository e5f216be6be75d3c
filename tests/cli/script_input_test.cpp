/*
 * Feeds raw bytes to DecodeScript and checks that it gives either the expected lines or the exact
 * error message. Each row of the table is one input, and whether its error is null decides which
 * of the two is checked.
 */
#include <gtest/gtest.h>

#include "cli/script_input.h"

namespace {

struct InputCase {
    const char* what;
    QByteArray bytes;
    const char* encoding;
    QStringList lines;  // when read
    const char* error;  // else: the message
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.what;
}

class ScriptInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ScriptInput, LinesOrAnErrorNamingTheLine) {
    const InputCase& c = GetParam();
    QStringList lines;
    QString error;
    // The name in.sql serves the messages only; the bytes come from the table and no file is read.
    const bool ok = DecodeScript(c.bytes, c.encoding, "in.sql", lines, error);
    if (c.error == nullptr) {
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_EQ(lines, c.lines);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

const QString kE = QString::fromUtf8("\xC3\xA9");  // é

// Inputs with zero bytes carry a length, since a plain literal would stop at the first: the little
// endian case is a mark of 2 bytes and 6 characters of 2, so 14. The last literal is split because
// the hex escape would otherwise take in the letter a. There, the zero after the a is half of a
// character, and the next two zeros are the NUL.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ScriptInput,
    ::testing::Values(
        InputCase{"utf8",
                  "select 1\nselect '\xC3\xA9'\n",
                  "",
                  {"select 1", "select '" + kE + "'"},
                  nullptr},
        InputCase{"utf8 with mark", "\xEF\xBB\xBFselect 1", "", {"select 1"}, nullptr},
        InputCase{"utf16 little endian with mark",
                  QByteArray("\xFF\xFEs\0e\0l\0\xE9\0\n\0x\0", 14),
                  "",
                  {"sel" + kE, "x"},
                  nullptr},
        InputCase{"utf16 big endian with mark",
                  QByteArray("\xFE\xFF\0a\0\n\0b", 8),
                  "",
                  {"a", "b"},
                  nullptr},
        InputCase{"latin1 bytes are no utf8",
                  "select 1\nselect '\xE9'\n",
                  "",
                  {},
                  "line 2 of in.sql is not UTF-8; name its encoding with --encoding"},
        InputCase{
            "latin1 when named", "select '\xE9'\n", "latin1", {"select '" + kE + "'"}, nullptr},
        InputCase{
            "unknown encoding", "x", "no-such-encoding", {}, "unknown encoding no-such-encoding"},
        InputCase{"nul byte",
                  QByteArray("select 1\ngo\nselect\0 2\n", 21),
                  "",
                  {},
                  "line 3 of in.sql holds a NUL character"},
        InputCase{"nul in utf16",
                  QByteArray("\xFF\xFE"
                             "a\0\0\0",
                             6),
                  "",
                  {},
                  "line 1 of in.sql holds a NUL character"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "nul byte" becomes
        // nul_byte. Names must also stay unique after the change.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(*p) ? *p : '_';
        return name;
    });

}  // namespace
