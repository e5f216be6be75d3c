/*
 * Splits a T-SQL batch into tokens in one pass from left to right. The main loop skips blanks and
 * comments, picks a token kind by the first character, and consumes the longest run that fits it.
 * The position and the line number are shared with the two lambdas, so a branch that crosses a
 * newline must count it exactly once. Errors stop the scan and are returned in the result; in
 * lenient mode an unclosed quote or comment runs to the end of the text instead. A complete scan
 * finishes with an end token.
 */
#include "lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace qsrv::tsql {

namespace {

// SQL Server's reserved words; a name among them needs quoting and a syntax error
// near one is reported as "near the keyword".
// clang-format off
constexpr std::array kReserved = {
    "add", "all", "alter", "and", "any", "as", "asc", "authorization", "begin", "between",
    "break", "browse", "bulk", "by", "cascade", "case", "check", "checkpoint", "close",
    "clustered", "coalesce", "column", "commit", "committed", "compute", "confirm", "constraint",
    "continue", "controlrow", "convert", "create", "cross", "current", "cursor", "database",
    "dbcc", "deallocate", "declare", "default", "delete", "desc", "disk", "distinct",
    "distributed", "double", "drop", "dummy", "dump", "else", "end", "errexit", "escape",
    "except", "exec", "execute", "exists", "exit", "fetch", "file", "fillfactor", "for",
    "foreign", "from", "full", "goto", "grant", "group", "having", "holdlock", "identity",
    "identity_insert", "identitycol", "if", "in", "index", "inner", "insert", "intersect", "into",
    "is", "join", "key", "kill", "left", "like", "lineno", "load", "national", "nocheck",
    "nonclustered", "not", "null", "nullif", "of", "off", "offsets", "on", "open", "option", "or",
    "order", "outer", "perm", "permanent", "pipe", "plan", "precision", "prepare", "primary",
    "print", "privileges", "proc", "procedure", "processexit", "public", "raiserror", "read",
    "readtext", "reconfigure", "references", "repeatable", "replication", "restrict", "return",
    "revoke", "right", "rollback", "rowcount", "rule", "save", "select", "serializable",
    "session_user", "set", "setuser", "shutdown", "some", "statistics", "system_user", "table",
    "tape", "temp", "temporary", "textsize", "then", "to", "top", "tran", "transaction",
    "trigger", "truncate", "tsequal", "uncommitted", "union", "unique", "update", "updatetext",
    "use", "user", "values", "varying", "view", "waitfor", "when", "where", "while", "with",
    "work", "writetext",
};
// clang-format on

bool isIdentStart(unsigned char c) {
    // Bytes from 0x80 up count as letters, so a name in UTF-8 stays whole without being decoded.
    // '#' is allowed in front for temporary tables; '@' is not, as variables have their own branch
    // in tokenize.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
}

bool isIdentPart(unsigned char c) {
    // Digits, '$' and '@' may follow but not start a name.
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '@';
}

bool isDigit(char c) {
    // A plain range test works for any char value, whereas std::isdigit is undefined for negative
    // ones and needs a cast.
    return c >= '0' && c <= '9';
}

// Changes only ASCII letters, so the bytes of multi-byte characters are left intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Builds the message for an error in the text itself. The token limit in tokenize fills its own
// Message, as it differs in the third value.
Message lexError(int number, std::string text, int line) {
    return Message{number, 1, 15, std::move(text), "", line};
}

}  // namespace

// Expects a lowercase word: "select" is found, "SELECT" is not.
bool isReservedWord(std::string_view w) {
    // Sorted once, on the first call, because binary_search needs order; the table above may
    // therefore be extended at any place. The views refer to string literals, which outlive the
    // vector.
    static const std::vector<std::string_view> sorted = [] {
        std::vector<std::string_view> v(kReserved.begin(), kReserved.end());
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(sorted.begin(), sorted.end(), w);
}

LexResult tokenize(std::string_view sql, bool lenient) {
    LexResult r;
    // A guess of one token for four characters, to avoid repeated growth; a 400-byte batch
    // reserves 102. The vector still grows if the guess is too low.
    r.tokens.reserve(sql.size() / 4 + 2);
    const std::size_t n = sql.size();
    std::size_t i = 0;
    int line = 1;

    // Adds the newlines in the range from "from" up to but not including "to".
    auto countLines = [&](std::size_t from, std::size_t to) {
        line += static_cast<int>(std::count(sql.begin() + static_cast<std::ptrdiff_t>(from),
                                            sql.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    };

    // 'text' or [name] or "text": the closing character doubled stands for itself.
    auto quoted = [&](char close, std::string& out) -> bool {
        // Must be called with i on the opening character. On success i moves past the closing one;
        // on failure i and the line stay put, so the caller can still report where the text began,
        // and out holds everything up to the end.
        std::size_t j = i + 1;
        out.clear();
        while (j < n) {
            if (sql[j] == close) {
                // A doubled closing character is one character of the text and does not end it:
                // 'it''s' gives it's, and [a]]b] gives a]b.
                if (j + 1 < n && sql[j + 1] == close) {
                    out += close;
                    j += 2;
                    continue;
                }
                countLines(i, j);
                i = j + 1;
                return true;
            }
            out += sql[j++];
        }
        return false;
    };

    while (i < n) {
        const char c = sql[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            // The newline itself is left in place, so the next round of the main loop counts it.
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const int startLine = line;
            int depth = 0;
            std::size_t j = i;
            while (j < n) {
                if (sql[j] == '/' && j + 1 < n && sql[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == '*' && j + 1 < n && sql[j + 1] == '/') {
                    j += 2;
                    if (--depth == 0) break;
                } else {
                    if (sql[j] == '\n') ++line;
                    ++j;
                }
            }
            // Reported at the line where the outermost comment opened. The tokens read so far stay
            // in the result without an end token, so the error must be checked before they are
            // used.
            if (depth != 0 && !lenient) {
                r.error = lexError(113, "Missing end comment mark '*/'.", startLine);
                return r;
            }
            i = j;
            continue;
        }

        Token t;
        t.begin = i;
        t.line = line;
        const auto uc = static_cast<unsigned char>(c);
        // N'text': a Unicode string
        if ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'') {
            // Moves i to the quote while c keeps the N, which is why the tests below look at
            // sql[i] for the single quote. The token's begin still includes the prefix.
            ++i;
            t.unicode = true;
        }
        if (sql[i] == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : sql[i];
            if (!quoted(close, t.text)) {
                if (!lenient) {
                    r.error = lexError(105,
                                       "Unclosed quotation mark after the character string '" +
                                           std::string(sql.substr(i + 1)) + "'.",
                                       line);
                    return r;
                }
                // Lenient mode takes the rest of the text as the token's content and still counts
                // its lines, so the end token gets the right one.
                countLines(i, n);
                i = n;
            }
            // Double-quoted text has its own type because T-SQL reads it as a name or as a string
            // depending on the QUOTED_IDENTIFIER setting, which is not known here.
            t.type = close == '\'' ? TokenType::String
                     : c == '"'    ? TokenType::DoubleQuoted
                                   : TokenType::QuotedIdentifier;
        } else if (c == '@') {
            std::size_t j = i + 1;
            t.type = TokenType::Variable;
            if (j < n && sql[j] == '@') {
                t.type = TokenType::GlobalVariable;
                ++j;
            }
            const std::size_t nameStart = j;
            while (j < n && isIdentPart(static_cast<unsigned char>(sql[j]))) ++j;
            if (j == nameStart) t.type = TokenType::Operator;  // a lone '@' is no name
            // The text keeps its '@' signs. Global variable names are lowercased, so @@RowCount
            // becomes "@@rowcount", while a local variable keeps its spelling.
            t.text = t.type == TokenType::GlobalVariable ? lower(sql.substr(i, j - i))
                                                         : std::string(sql.substr(i, j - i));
            i = j;
        } else if (isIdentStart(uc)) {
            std::size_t j = i + 1;
            while (j < n && isIdentPart(static_cast<unsigned char>(sql[j]))) ++j;
            t.type = TokenType::Identifier;
            t.text = std::string(sql.substr(i, j - i));
            // A name starting with '#' cannot match a reserved word, so the lookup is skipped.
            if (c != '#') {
                std::string lw = lower(t.text);
                if (isReservedWord(lw)) {
                    t.keyword = true;
                    // Keywords are stored in lowercase, so SELECT and Select both give "select";
                    // other names keep the case they were written in.
                    t.text = std::move(lw);
                }
            }
            i = j;
        } else if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
            std::size_t j = i + 2;
            while (j < n && std::isxdigit(static_cast<unsigned char>(sql[j]))) ++j;
            t.type = TokenType::Binary;
            // Only the digits are kept, without the 0x prefix. A bare 0x is valid and gives an
            // empty text.
            t.text = std::string(sql.substr(i + 2, j - i - 2));
            i = j;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1])) ||
                   (c == '$' && i + 1 < n &&
                    (isDigit(sql[i + 1]) || sql[i + 1] == '.' || sql[i + 1] == '-' ||
                     sql[i + 1] == '+'))) {
            // The type is raised as more is read: 12 is an Integer, 12.5 a Decimal, 12.5e3 a
            // Float. Money keeps its type and its '$', and is the only kind that takes in a sign:
            // -5 is an operator followed by an integer.
            std::size_t j = i;
            t.type = TokenType::Integer;
            if (c == '$') {
                t.type = TokenType::Money;
                ++j;
                if (sql[j] == '-' || sql[j] == '+') ++j;
            }
            while (j < n && isDigit(sql[j])) ++j;
            if (j < n && sql[j] == '.') {
                if (t.type == TokenType::Integer) t.type = TokenType::Decimal;
                ++j;
                while (j < n && isDigit(sql[j])) ++j;
            }
            if (t.type != TokenType::Money && j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                // Looks ahead with k and moves j only when a digit follows, so "1e" gives the
                // integer 1 and then the name e.
                std::size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-')) ++k;
                if (k < n && isDigit(sql[k])) {
                    while (k < n && isDigit(sql[k])) ++k;
                    t.type = TokenType::Float;
                    j = k;
                }
            }
            t.text = std::string(sql.substr(i, j - i));
            i = j;
        } else {
            static constexpr std::array<std::string_view, 8> kTwo = {
                "<>", "!=", "<=", ">=", "!<", "!>", "*=", "=*"};
            t.type = TokenType::Operator;
            // At the last character substr returns a single one, so the size is checked before the
            // lookup. Characters that fit no other branch also end up here as one-character
            // operators, without an error.
            std::string_view two = sql.substr(i, 2);
            if (two.size() == 2 && std::find(kTwo.begin(), kTwo.end(), two) != kTwo.end()) {
                t.text = std::string(two);
                i += 2;
            } else {
                t.text = std::string(1, c);
                ++i;
            }
        }
        // The end is exclusive, so begin and end cover the token as written, with quotes and
        // prefix, even where its text was changed.
        t.end = i;
        r.tokens.push_back(std::move(t));
        // Parsed, a token takes some hundred bytes, far more than its text.
        if (r.tokens.size() > kMaxTokens && !lenient) {
            std::string text =
                "There is insufficient system memory to run this query: a batch "
                "holds at most " +
                std::to_string(kMaxTokens) +
                " names, values and symbols. Split it into smaller batches.";
            r.error = Message{701, 1, 17, std::move(text), "", line};
            // Drops the tokens already read and leaves a single default token, of the same type as
            // the end token below.
            r.tokens.clear();
            r.tokens.emplace_back();
            return r;
        }
    }
    // Keeps the default type and sits at the end of the text with no length. An empty batch gives
    // just this token.
    Token end;
    end.begin = end.end = n;
    end.line = line;
    r.tokens.push_back(std::move(end));
    return r;
}

}  // namespace qsrv::tsql
