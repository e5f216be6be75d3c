/*
 * Converts text between UTF-8, UTF-16LE and CP1252, and tells whether bytes read as UTF-8. The
 * loops over UTF-8 pass ASCII bytes straight through and leave the rest to codec::nextReplacing,
 * which moves the index past what it decoded. Bad input gives replacement characters and not
 * errors.
 */
#include "charset.h"

#include <array>
#include <cstdint>

#include "code_page.h"
#include "text_codec.h"

namespace qsrv::tds {
namespace {

using codec::kReplacement;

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
        codec::appendUtf16(out, codec::nextReplacing(utf8, i));
    }
}

std::string utf8ToUtf16le(std::string_view utf8) {
    std::string out;
    // Enough for any input: no UTF-8 byte yields more than two bytes of UTF-16.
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
        // Code points from U+10000 up take a surrogate pair. Decoding as appendUtf16le does keeps
        // the count equal to what that writes: "a€" followed by an emoji gives 1 + 1 + 2 = 4.
        n += codec::nextReplacing(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::string utf16leToUtf8(std::string_view utf16) {
    std::string out = codec::utf16leToUtf8(utf16);
    // An odd last byte is half a code unit and is shown as one replacement character at the end.
    if (utf16.size() % 2 != 0) codec::appendUtf8(out, kReplacement);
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
        out.push_back(cp1252Byte(codec::nextReplacing(utf8, i)));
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
        const char32_t cp = codec::nextReplacing(bytes, i);
        // A genuine U+FFFD is three bytes long; a shorter "replacement" marks an invalid sequence.
        if (cp == kReplacement && i - start != 3) return false;
        // An invalid sequence can also span three bytes, so the bytes themselves must be those of
        // U+FFFD.
        if (cp == kReplacement && bytes.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
    // Pure ASCII gives false: it reads the same in both encodings, so it is no evidence for UTF-8.
    return nonAscii;
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char ch : cp1252)
        codec::appendUtf8(out, code_page::toUnicode(static_cast<uint8_t>(ch)));
    return out;
}

}  // namespace qsrv::tds
