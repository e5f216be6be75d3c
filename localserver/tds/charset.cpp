#include "charset.h"

#include <array>
#include <cstdint>

#include "code_page.h"

namespace qsrv::tds {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point and advances `i`; malformed sequences yield U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& i) {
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

void appendUtf8(std::string& out, char32_t cp) {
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

void appendUnit(std::string& out, uint16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

char cp1252Byte(char32_t cp) {
    const int b = code_page::toByte(cp);
    return b < 0 ? '?' : static_cast<char>(b);
}

}  // namespace

void appendUtf16le(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {  // the common case, without decoding
            out.push_back(static_cast<char>(c));
            out.push_back('\0');
            ++i;
            continue;
        }
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            appendUnit(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
            appendUnit(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            appendUnit(out, static_cast<uint16_t>(cp));
        }
    }
}

std::string utf8ToUtf16le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    appendUtf16le(out, utf8);
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            ++n;
            continue;
        }
        n += nextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::string utf16leToUtf8(std::string_view utf16) {
    std::string out;
    out.reserve(utf16.size() / 2);
    const size_t units = utf16.size() / 2;
    auto unit = [&](size_t k) {
        return static_cast<uint16_t>(static_cast<unsigned char>(utf16[2 * k]) |
                                     (static_cast<unsigned char>(utf16[2 * k + 1]) << 8));
    };
    for (size_t k = 0; k < units; ++k) {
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
    if (utf16.size() % 2 != 0) appendUtf8(out, kReplacement);
    return out;
}

void appendCp1252(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        out.push_back(cp1252Byte(nextCodePoint(utf8, i)));
    }
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendCp1252(out, utf8);
    return out;
}

bool looksLikeUtf8(std::string_view bytes) {
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        const size_t start = i;
        const char32_t cp = nextCodePoint(bytes, i);
        // A genuine U+FFFD is three bytes long; a shorter "replacement" marks an invalid sequence.
        if (cp == kReplacement && i - start != 3) return false;
        if (cp == kReplacement && bytes.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
    return nonAscii;
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char ch : cp1252) appendUtf8(out, code_page::toUnicode(static_cast<uint8_t>(ch)));
    return out;
}

}  // namespace qsrv::tds
