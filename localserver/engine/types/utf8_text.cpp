#include "utf8_text.h"

#include "code_page.h"

namespace qsrv::types {

size_t utf8Length(std::string_view s) {
    size_t n = 0;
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

void utf8Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
    if (c == 0xFF) return 0x178;
    if (c < 0x100) return c;
    if (c >= 0x100 && c < 0x138 && c % 2 == 1) return c - 1;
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
        const size_t width = utf8Next(utf8, next) > 0xFFFF && unicode ? 2 : 1;
        if (used + width > n) break;
        used += width;
        pos = next;
    }
    return utf8.substr(0, pos);
}

void padTo(std::string& utf8, size_t n, bool unicode) {
    const size_t have = typedLength(utf8, unicode);
    if (have < n) utf8.append(n - have, ' ');
}

std::string toUtf16le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto unit = [&](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t c = utf8Next(utf8, pos);
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::string fromUtf16le(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = static_cast<unsigned char>(bytes[i]) |
                     (char32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                 (char32_t{static_cast<unsigned char>(bytes[i + 3])} << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        utf8Append(out, c);
    }
    return out;
}

}  // namespace qsrv::types
