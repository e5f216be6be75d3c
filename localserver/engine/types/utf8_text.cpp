/*
 * Counts, cuts, pads, case-maps and re-encodes text that is held as UTF-8. The functions that walk
 * characters step through utf8Next, which leaves decoding to codec and moves the position on, so
 * their loops need no increment of their own. Code page conversions go one character at a time
 * through code_page, while typedPrefix and padTo measure in characters or UTF-16 units as the
 * caller asks. Nothing is kept between calls.
 */
#include "utf8_text.h"

#include "code_page.h"
#include "text_codec.h"

namespace qsrv::types {

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character, so only the others count: C3 A9 adds 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

size_t utf8Offset(std::string_view s, size_t n) {
    size_t pos = 0;
    while (pos < s.size() && n > 0) {
        utf8Next(s, pos);
        --n;
    }
    return pos;
}

char32_t utf8Next(std::string_view s, size_t& pos) {
    return codec::nextKeeping(s, pos);
}

void utf8Append(std::string& out, char32_t c) {
    codec::appendUtf8(out, c);
}

char32_t lowerCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Latin-1 capitals, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c < 0x100) return c;
    // Latin Extended-A pairs, Greek and Cyrillic: what nvarchar text mostly holds.
    if (c >= 0x100 && c < 0x138 && c % 2 == 0) return c + 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c == 0x160 || c == 0x17D || c == 0x152) return c + 1;
    if (c == 0x178) return 0xFF;
    return c;
}

char32_t upperCase(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    // Must come before the test for values under 0x100, which would return 0xFF unchanged; its
    // capital lies outside Latin-1.
    if (c == 0xFF) return 0x178;
    if (c < 0x100) return c;
    if (c >= 0x100 && c < 0x138 && c % 2 == 1) return c - 1;
    // 0x3C2, the final sigma, has no capital at 0x3A2, so it stays as it is.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c == 0x161 || c == 0x17E || c == 0x153) return c - 1;
    return c;
}

char32_t foldCase(char32_t c) {
    return lowerCase(c);
}

std::string foldToCodePage(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c < 0x80;
    // ASCII text is the same in both forms, so it is copied without decoding.
    if (ascii) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t c = utf8Next(utf8, pos);
        utf8Append(out, code_page::toByte(c) < 0 ? U'?' : c);
    }
    return out;
}

std::string toCodePageBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const int b = code_page::toByte(utf8Next(utf8, pos));
        out.push_back(static_cast<char>(b < 0 ? '?' : b));
    }
    return out;
}

std::string fromCodePageBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) utf8Append(out, code_page::toUnicode(b));
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t pos = 0; pos < utf8.size();) n += utf8Next(utf8, pos) > 0xFFFF ? 2 : 1;
    return n;
}

std::string_view typedPrefix(std::string_view utf8, size_t n, bool unicode) {
    size_t pos = 0, used = 0;
    while (pos < utf8.size()) {
        size_t next = pos;
        // A character above 0xFFFF takes a surrogate pair, so with n = 1 and `unicode` set it is
        // left out whole rather than split.
        const size_t width = utf8Next(utf8, next) > 0xFFFF && unicode ? 2 : 1;
        if (used + width > n) break;
        used += width;
        pos = next;
    }
    return utf8.substr(0, pos);
}

void padTo(std::string& utf8, size_t n, bool unicode) {
    const size_t have = typedLength(utf8, unicode);
    // Text already longer than n is left uncut.
    if (have < n) utf8.append(n - have, ' ');
}

std::string toUtf16le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    for (size_t pos = 0; pos < utf8.size();) codec::appendUtf16(out, utf8Next(utf8, pos));
    return out;
}

std::string fromUtf16le(std::string_view bytes) {
    return codec::utf16leToUtf8(bytes);
}

}  // namespace qsrv::types
