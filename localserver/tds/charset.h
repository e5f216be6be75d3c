#pragma once

#include <string>
#include <string_view>

// Conversions between the server's UTF-8 and the wire's UTF-16LE and CP1252.
namespace qsrv::tds {

void appendUtf16le(std::string& out, std::string_view utf8);
std::string utf8ToUtf16le(std::string_view utf8);
// Invalid input (odd length, lone surrogates) becomes U+FFFD rather than failing.
std::string utf16leToUtf8(std::string_view utf16);
// Number of UTF-16 code units `utf8` takes.
size_t utf16Length(std::string_view utf8);

// Characters CP1252 lacks become '?'.
void appendCp1252(std::string& out, std::string_view utf8);
std::string utf8ToCp1252(std::string_view utf8);
std::string cp1252ToUtf8(std::string_view cp1252);
// True for text with non-ASCII bytes that is valid UTF-8 throughout: such bytes are
// almost never meant as CP1252.
bool looksLikeUtf8(std::string_view bytes);

}  // namespace qsrv::tds
