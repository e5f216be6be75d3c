/*
 * Converts uniqueidentifier values between their 16 raw bytes, the hyphenated hex text and a key
 * that sorts byte by byte. Two index tables do the reordering, one for the text and one for the
 * key, and each serves both directions, so the paired functions undo each other. The functions
 * share no mutable state, and the bytes travel in std::string as binary data that may contain
 * zeros.
 */
#include "guid_value.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

namespace qsrv::types {

namespace {

// SQL Server compares bytes 10-15, then 8-9, 6-7, 4-5 and 0-3.
constexpr std::array<std::size_t, kGuidBytes> kSortOrder{10, 11, 12, 13, 14, 15, 8, 9,
                                                         6,  7,  4,  5,  0,  1,  2, 3};
// The byte each pair of hex digits of the text form fills.
constexpr std::array<std::size_t, kGuidBytes> kTextOrder{3, 2, 1,  0,  5,  4,  7,  6,
                                                         8, 9, 10, 11, 12, 13, 14, 15};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string formatGuid(std::string_view bytes) {
    // Input shorter than 16 bytes gives an empty string, and bytes past the sixteenth are ignored.
    if (bytes.size() < kGuidBytes) return std::string();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kGuidTextLength);
    for (std::size_t k = 0; k < kGuidBytes; ++k) {
        // k counts bytes, not characters, so the hyphens before bytes 4, 6, 8 and 10 make digit
        // groups of 8-4-4-4-12.
        if (k == 4 || k == 6 || k == 8 || k == 10) out += '-';
        const auto b = static_cast<unsigned char>(bytes[kTextOrder[k]]);
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

bool parseGuid(std::string_view text, std::string& bytes) {
    if (!text.empty() && text.front() == '{') {
        // With the opening brace at 0 and 36 characters after it, the closing brace must sit at
        // index 37, so 38 characters are needed before it may be read.
        if (text.size() < kGuidTextLength + 2 || text[kGuidTextLength + 1] != '}') return false;
        text = text.substr(1, kGuidTextLength);
    }
    if (text.size() < kGuidTextLength) return false;
    bytes.assign(kGuidBytes, '\0');
    std::size_t pos = 0;
    for (std::size_t k = 0; k < kGuidBytes; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) {
            if (text[pos] != '-') return false;
            ++pos;
        }
        const int hi = hexDigit(text[pos]);
        const int lo = hexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[kTextOrder[k]] = static_cast<char>(hi << 4 | lo);
        pos += 2;
    }
    return true;
}

std::string newGuid() {
    std::string b(kGuidBytes, '\0');
    std::size_t got = 0;
    while (got < b.size()) {
        // getrandom may deliver fewer bytes than asked, so got advances by what arrived and the
        // loop asks for the rest; an interrupted call is simply repeated.
        const ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // No getrandom: the library's own source of the same kernel randomness.
            std::random_device device;
            for (; got < b.size(); ++got) b[got] = static_cast<char>(device());
        }
    }
    // Version 4 in the high nibble of the third group, the RFC 4122 variant in the fourth.
    b[7] = static_cast<char>((static_cast<unsigned char>(b[7]) & 0x0F) | 0x40);
    // Keeping the low six bits and setting the top two to 10 leaves this byte between 0x80 and
    // 0xBF.
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    return b;
}

std::string guidSortKey(std::string_view bytes) {
    std::string key(kGuidBytes, '\0');
    for (std::size_t k = 0; k < kGuidBytes && k < bytes.size(); ++k) key[k] = bytes[kSortOrder[k]];
    return key;
}

std::string guidFromSortKey(std::string_view key) {
    std::string bytes(kGuidBytes, '\0');
    // The inverse of guidSortKey: key byte k returns to index kSortOrder[k], so key byte 0 becomes
    // byte 10.
    for (std::size_t k = 0; k < kGuidBytes && k < key.size(); ++k) bytes[kSortOrder[k]] = key[k];
    return bytes;
}

}  // namespace qsrv::types
