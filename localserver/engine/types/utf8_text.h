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

}  // namespace qsrv::types
