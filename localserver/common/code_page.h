#pragma once

#include <array>
#include <cstdint>

// The single-byte code page of char/varchar/text, on the wire and in the engine alike:
// CP1252, with its five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the C1
// controls of the same number, so every byte survives a trip through UTF-8 and back.
namespace qsrv::code_page {

inline constexpr std::array<char16_t, 32> kHigh{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t toUnicode(uint8_t b) {
    return b >= 0x80 && b < 0xA0 ? char32_t{kHigh[b - 0x80]} : char32_t{b};
}

// The byte of `c`, or -1 when the code page lacks it.
constexpr int toByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace qsrv::code_page
