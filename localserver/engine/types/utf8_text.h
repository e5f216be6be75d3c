#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character counts on UTF-8 text: T-SQL lengths count characters (one byte each on
// the wire's single-byte code page), the server keeps text as UTF-8.
namespace qsrv::types {

size_t utf8Length(std::string_view s);
// Byte offset of character `n` (0-based); s.size() when beyond the end.
size_t utf8Offset(std::string_view s, size_t n);
// The first `n` characters.
inline std::string_view utf8Prefix(std::string_view s, size_t n) {
    return s.substr(0, utf8Offset(s, n));
}
// Decodes one character at `pos` and advances it; invalid bytes read as themselves.
char32_t utf8Next(std::string_view s, size_t& pos);
void utf8Append(std::string& out, char32_t c);
// Case folding of the characters the default sort order treats as equal.
char32_t foldCase(char32_t c);
char32_t upperCase(char32_t c);
char32_t lowerCase(char32_t c);

// The server's single-byte code page (CP1252) that char/varchar/text hold: characters
// it lacks become '?', as when SQL Server stores Unicode text into varchar.
std::string foldToCodePage(std::string_view utf8);
// The code page's bytes of folded text, and back.
std::string toCodePageBytes(std::string_view utf8);
std::string fromCodePageBytes(std::string_view bytes);
// nchar/nvarchar/ntext: UTF-16 code units (datalength is twice this) and the bytes.
size_t utf16Length(std::string_view utf8);
// Length as a type counts it: characters, or UTF-16 units for the n-types.
inline size_t typedLength(std::string_view utf8, bool unicode) {
    return unicode ? utf16Length(utf8) : utf8Length(utf8);
}
// The longest prefix of at most `n` such units.
std::string_view typedPrefix(std::string_view utf8, size_t n, bool unicode);
// char(n)/nchar(n): padded with blanks to n units.
void padTo(std::string& utf8, size_t n, bool unicode);
std::string toUtf16le(std::string_view utf8);
std::string fromUtf16le(std::string_view bytes);

}  // namespace qsrv::types
