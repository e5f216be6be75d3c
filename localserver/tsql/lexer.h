#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result_sink.h"

namespace qsrv::tsql {

enum class TokenType : unsigned char {
    Identifier,        // plain name, #temp, or a reserved word (keyword set)
    QuotedIdentifier,  // [name]
    DoubleQuoted,      // "text": a name or a string, by context and QUOTED_IDENTIFIER
    Variable,          // @name
    GlobalVariable,    // @@name
    Integer,
    Decimal,   // digits with a point
    Float,     // with an exponent
    Money,     // $12.34
    Binary,    // 0x...
    String,    // 'text'
    Operator,  // punctuation and operators, text holds it
    End,
};

struct Token {
    TokenType type = TokenType::End;
    bool keyword = false;   // a reserved word (Identifier only)
    std::string text;       // decoded: quotes removed, '' and ]] undone; keywords lower-cased
    std::size_t begin = 0;  // byte offsets in the batch
    std::size_t end = 0;
    int line = 1;
    bool unicode = false;  // N'text'

    bool is(std::string_view op) const { return type == TokenType::Operator && text == op; }
    bool isKeyword(std::string_view kw) const { return keyword && text == kw; }
};

struct LexResult {
    std::vector<Token> tokens;  // always ends with an End token
    std::optional<Message> error;
};

// The most tokens one batch may hold (701 beyond).
constexpr std::size_t kMaxTokens = 1'000'000;

bool isReservedWord(std::string_view lowerWord);
// lenient: an unclosed string, name or comment runs to the end instead of failing.
LexResult tokenize(std::string_view sql, bool lenient = false);

}  // namespace qsrv::tsql
