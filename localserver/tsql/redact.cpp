#include "redact.h"

#include <algorithm>
#include <set>
#include <vector>

#include "ast_dump.h"
#include "lexer.h"

namespace qsrv {

namespace {

using tsql::Token;
using tsql::TokenType;

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

enum class Proc { None, AddLogin, Password };

Proc procOf(const Token& t) {
    if (t.type != TokenType::Identifier && t.type != TokenType::QuotedIdentifier &&
        t.type != TokenType::DoubleQuoted)
        return Proc::None;
    const std::string name = lower(t.text);
    if (name == "sp_addlogin") return Proc::AddLogin;
    if (name == "sp_password") return Proc::Password;
    return Proc::None;
}

// Positions count from 0: in sp_addlogin 'x', 'pw' the password is at 1, in sp_password 'old',
// 'new' at 0 and 1. A parameter name overrides the position, so @passwd = 'pw' counts even when
// written first.
bool isPassword(Proc proc, std::size_t position, const std::string& paramName) {
    if (!paramName.empty()) {
        const std::string n = lower(paramName);
        return proc == Proc::AddLogin ? n == "@passwd" : (n == "@old" || n == "@new");
    }
    return proc == Proc::AddLogin ? position == 1 : position <= 1;
}

// A half-open byte range [begin, end) of the batch text and what takes its place.
struct Span {
    std::size_t begin;
    std::size_t end;
    std::string replacement;
};

bool mentionsPasswordProc(std::string_view text) {
    const std::string l = lower(text);
    return l.find("sp_addlogin") != std::string::npos || l.find("sp_password") != std::string::npos;
}

// The string literals joined to toks[i] by '+' (toks[i] included), as in 'a' + @x + 'b';
// the variables among them go to `variables` when given.
std::vector<std::size_t> concatenatedStrings(const std::vector<Token>& toks, std::size_t i,
                                             std::set<std::string>* variables = nullptr) {
    // Operands and '+' alternate, hence the steps of two. For 'a' + @x + 'b' as tokens 0 to 4,
    // first is 0 and last is 4: tokens 0 and 4 are returned and @x goes to the set.
    std::size_t first = i, last = i;
    while (first >= 2 && toks[first - 1].is("+")) first -= 2;
    while (last + 2 < toks.size() && toks[last + 1].is("+")) last += 2;
    std::vector<std::size_t> out;
    for (std::size_t k = first; k <= last; k += 2) {
        if (toks[k].type == TokenType::String) out.push_back(k);
        if (variables && toks[k].type == TokenType::Variable)
            variables->insert(lower(toks[k].text));
    }
    return out;
}

// Where `needle` occurs in `hay`, ignoring ASCII case.
std::vector<std::size_t> occurrences(std::string_view hay, std::string_view needle) {
    std::vector<std::size_t> out;
    if (needle.empty() || hay.size() < needle.size()) return out;
    const std::string h = lower(hay), n = lower(needle);
    for (auto at = h.find(n); at != std::string::npos; at = h.find(n, at + 1)) out.push_back(at);
    return out;
}

// The password as a batch may spell it: as is, inside a string ('' for '), inside a string
// inside a string.
std::vector<std::string> spellings(const std::string& password) {
    std::vector<std::string> out{password};
    std::string once, twice;
    for (char c : password) {
        once += c == '\'' ? std::string("''") : std::string(1, c);
        twice += c == '\'' ? std::string("''''") : std::string(1, c);
    }
    if (once != password) out.push_back(once);
    if (twice != once) out.push_back(twice);
    return out;
}

// A string piece that may be part of a received password: two characters or more of it
// (or all of a shorter one), in any case.
bool pieceOfPassword(std::string_view piece, const std::vector<std::string>& received) {
    if (piece.empty()) return false;
    for (const auto& p : received)
        if ((piece.size() >= 2 || p.size() < 2) && !occurrences(p, piece).empty()) return true;
    return false;
}

}  // namespace

bool passwordsShowOnlyWhenRun(std::string_view sql) {
    const tsql::LexResult lexed = tsql::tokenize(sql, true);
    const std::vector<Token>& toks = lexed.tokens;
    if (!toks.empty() && !toks[0].keyword &&
        (toks[0].type == TokenType::Identifier || toks[0].type == TokenType::QuotedIdentifier ||
         toks[0].type == TokenType::DoubleQuoted))
        return true;  // a batch may begin with a procedure's name
    for (const Token& t : toks) {
        if (t.keyword && (t.text == "exec" || t.text == "execute" || t.text == "insert" ||
                          t.text == "update" || t.text == "delete"))
            return true;
        if ((t.type == TokenType::String || t.type == TokenType::DoubleQuoted) &&
            mentionsPasswordProc(t.text))
            return true;
    }
    return false;
}

std::string redactPasswords(std::string_view sql, const std::vector<std::string>& received) {
    const tsql::LexResult lexed = tsql::tokenize(sql, true);
    const std::vector<Token>& toks = lexed.tokens;
    std::vector<Span> spans;

    std::set<std::string> passwordVariables;  // variables passed as a password
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        // dynamic SQL: EXEC('sp_addlogin ''x'', ''pw''') hides a call in a string
        if (t.type == TokenType::String && mentionsPasswordProc(t.text)) {
            // Built by concatenation, the password is in some other piece: all of them go.
            // A variable among the pieces may hold the password: what is assigned to it goes too.
            const std::vector<std::size_t> pieces =
                concatenatedStrings(toks, i, &passwordVariables);
            if (pieces.size() > 1 || toks[i + 1].is("+") || (i > 0 && toks[i - 1].is("+"))) {
                for (std::size_t k : pieces)
                    spans.push_back({toks[k].begin, toks[k].end, "'****'"});
                i = pieces.back();
                continue;
            }
            std::string inner = redactPasswords(t.text, received);
            if (inner != t.text) spans.push_back({t.begin, t.end, tsql::quoteString(inner)});
            continue;
        }
        if (t.type == TokenType::String && pieceOfPassword(t.text, received)) {
            spans.push_back({t.begin, t.end, "'****'"});
            continue;
        }
        const Proc proc = procOf(t);
        if (proc == Proc::None || toks[i + 1].is(".")) continue;
        std::size_t k = i + 1;
        if (toks[k].is(";") && toks[k + 1].type == TokenType::Integer) k += 2;
        for (std::size_t position = 0;; ++position) {
            std::string paramName;
            if (toks[k].type == TokenType::Variable && toks[k + 1].is("=")) {
                paramName = toks[k].text;
                k += 2;
            }
            const Token& v = toks[k];
            if (v.type == TokenType::End || (v.type == TokenType::Operator && !v.is("-"))) break;
            if (v.keyword && v.text != "null" && v.text != "default") break;
            std::size_t last = k;
            if (v.is("-")) {
                if (toks[k + 1].type == TokenType::End) break;
                last = k + 1;
            }
            if (isPassword(proc, position, paramName)) {
                if (v.type == TokenType::Variable)
                    passwordVariables.insert(lower(v.text));
                else
                    spans.push_back({v.begin, toks[last].end, "'****'"});
            }
            k = last + 1;
            if (toks[k].type == TokenType::Identifier && !toks[k].keyword &&
                (lower(toks[k].text) == "output" || lower(toks[k].text) == "out"))
                ++k;
            if (!toks[k].is(",")) break;
            ++k;
        }
        i = k - 1;
    }

    // A password passed in a variable: the strings assigned to it ("select @p = 'x'").
    for (std::size_t i = 0; !passwordVariables.empty() && i + 2 < toks.size(); ++i) {
        if (toks[i].type != TokenType::Variable || !toks[i + 1].is("=") ||
            toks[i + 2].type != TokenType::String || !passwordVariables.count(lower(toks[i].text)))
            continue;
        for (std::size_t k : concatenatedStrings(toks, i + 2))
            spans.push_back({toks[k].begin, toks[k].end, "'****'"});
    }
    // What the procedures received, wherever it is spelled out: strings of any quoting,
    // comments, names.
    for (const auto& password : received)
        for (const auto& spelled : spellings(password))
            for (std::size_t at : occurrences(sql, spelled))
                spans.push_back({at, at + spelled.size(), "****"});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(sql.size());
    std::size_t at = 0;
    for (const Span& s : spans) {
        if (s.begin < at) {  // inside a piece already masked: hide its tail with it
            at = std::max(at, s.end);
            continue;
        }
        out.append(sql.substr(at, s.begin - at));
        out += s.replacement;
        at = s.end;
    }
    out.append(sql.substr(at));
    return out;
}

}  // namespace qsrv
