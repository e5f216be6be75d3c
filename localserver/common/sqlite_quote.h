#pragma once

#include <string>
#include <string_view>

// Names and texts written into generated statements, always quoted so that no name or
// value can end the quote early.
namespace qsrv {

namespace detail {
inline std::string quotedWith(std::string_view s, char open, char close) {
    std::string out(1, open);
    for (char c : s) {
        out += c;
        if (c == close) out += c;
    }
    out += close;
    return out;
}
}  // namespace detail

// "name" for SQLite: "a""b".
inline std::string quoteIdent(std::string_view name) {
    return detail::quotedWith(name, '"', '"');
}

// 'text' for SQLite or T-SQL: 'it''s'.
inline std::string quoteText(std::string_view text) {
    return detail::quotedWith(text, '\'', '\'');
}

// [name] for T-SQL: [a]]b].
inline std::string tsqlIdent(std::string_view name) {
    return detail::quotedWith(name, '[', ']');
}

}  // namespace qsrv
