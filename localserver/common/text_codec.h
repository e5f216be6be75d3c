#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 and UTF-16LE code points, written once for the engine and the wire. A malformed
// sequence is read one of two ways: the wire replaces it with U+FFFD, so that what reaches
// the engine is well formed; the engine reads a stray byte as the character of that value,
// so that bytes converted to text keep their length.
namespace qsrv::codec {

inline constexpr char32_t kReplacement = 0xFFFD;

inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

inline void appendUtf16Unit(std::string& out, uint16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// One code point as UTF-16LE, a surrogate pair above the BMP.
inline void appendUtf16(std::string& out, char32_t cp) {
    if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        appendUtf16Unit(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
        appendUtf16Unit(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        appendUtf16Unit(out, static_cast<uint16_t>(cp));
    }
}

// Decodes one code point and advances `i`; a malformed, overlong or surrogate sequence
// yields U+FFFD.
inline char32_t nextReplacing(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    static constexpr std::array<char32_t, 4> kMin{0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// Decodes one code point and advances `pos`; a byte that does not start a complete
// sequence reads as itself.
inline char32_t nextKeeping(std::string_view s, std::size_t& pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t cp = c;
    if (c >= 0xF0 && c < 0xF8) {
        extra = 3;
        cp = c & 0x07;
    } else if (c >= 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    }
    if (c >= 0xF8 || pos + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++pos;
        return c;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto cc = static_cast<unsigned char>(s[pos + i]);
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += 1 + extra;
    return cp;
}

// UTF-16LE to UTF-8, the one decoder of the server. A surrogate without its partner reads
// as U+FFFD, so that the text stays well formed UTF-8; a last odd byte is no unit and is
// left to the caller.
inline std::string utf16leToUtf8(std::string_view utf16) {
    std::string out;
    out.reserve(utf16.size() / 2);
    const std::size_t units = utf16.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<uint16_t>(static_cast<unsigned char>(utf16[2 * k]) |
                                     (static_cast<unsigned char>(utf16[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const uint16_t u = unit(k);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
                   unit(k + 1) <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(u - 0xD800) << 10) | (unit(k + 1) - 0xDC00)));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace qsrv::codec
