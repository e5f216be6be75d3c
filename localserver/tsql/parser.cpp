/*
 * Holds the token cursor and shared helpers of a recursive-descent T-SQL parser, plus the entry
 * point that turns batch text into statements or one error. The entry point tokenizes first and
 * builds a parser only when that succeeds; the parser then moves pos_ forward through the token
 * vector. Helpers come in three strengths: "at" only looks, "accept" consumes on a match, and
 * "expect" throws when there is none. Errors travel as a thrown SyntaxError, which the entry point
 * catches and turns into the result's message.
 */
#include "parser.h"

#include <charconv>

#include "parser_impl.h"
#include "stack_room.h"

namespace qsrv::tsql {

namespace detail {

namespace {
constexpr int kMaxDepth = 256;
}  // namespace

// Counts one nesting level for the guard's lifetime. The count goes up before the check, so the
// level being entered is included.
DepthGuard::DepthGuard(Parser& p) : p_(p) {
    ++p_.depth_;
    p_.checkDepth();
}

void Parser::checkDepth() const {
    // Depth 256 still passes and 257 throws. The stack test is separate because frames of
    // different sizes can use up the stack before the count is reached.
    if (depth_ > kMaxDepth || !stackRoomLeft()) {
        throw SyntaxError{Message{191, 1, 15,
                                  "Some part of your SQL statement is nested too deeply. "
                                  "Rewrite the query or break it up into smaller queries.",
                                  "", peek().line}};
    }
}

// sql and options are kept by reference, so both must outlive the parser. tokens must not be empty
// and must finish with an End token, since peek() falls back on the last element.
Parser::Parser(std::string_view sql, std::vector<Token> tokens, const ParseOptions& options)
    : sql_(sql), tokens_(std::move(tokens)), options_(options) {}

const Token& Parser::peek(std::size_t ahead) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& Parser::next() {
    const Token& t = tokens_[pos_];
    // End is never consumed, so repeated calls keep returning it and pos_ stays in range. lastEnd_
    // then still marks the last real token, which is where finish() ends a statement's source
    // text.
    if (t.type != TokenType::End) {
        ++pos_;
        lastEnd_ = t.end;
    }
    return t;
}

bool Parser::atKeyword(std::string_view kw, std::size_t ahead) const {
    return peek(ahead).isKeyword(kw);
}

bool Parser::acceptKeyword(std::string_view kw) {
    if (!atKeyword(kw)) return false;
    next();
    return true;
}

void Parser::expectKeyword(std::string_view kw) {
    if (!acceptKeyword(kw)) fail();
}

// word must be given in lower case: a keyword token is compared exactly, while other identifiers
// are folded character by character. Quoted identifiers never match.
bool Parser::atWord(std::string_view word, std::size_t ahead) const {
    const Token& t = peek(ahead);
    if (t.type != TokenType::Identifier || t.text.size() != word.size()) return false;
    if (t.keyword) return t.text == word;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lowerAscii(t.text[i]) != word[i]) return false;
    }
    return true;
}

bool Parser::acceptWord(std::string_view word) {
    if (!atWord(word)) return false;
    next();
    return true;
}

void Parser::expectWord(std::string_view word) {
    if (!acceptWord(word)) fail();
}

bool Parser::atOp(std::string_view op, std::size_t ahead) const {
    return peek(ahead).is(op);
}

bool Parser::acceptOp(std::string_view op) {
    if (!atOp(op)) return false;
    next();
    return true;
}

void Parser::expectOp(std::string_view op) {
    if (!acceptOp(op)) fail();
}

std::string Parser::shownText(const Token& t) const {
    switch (t.type) {
        case TokenType::String:
        case TokenType::QuotedIdentifier:
        case TokenType::DoubleQuoted:
            return t.text;
        default:
            // Slicing the source keeps the spelling the user typed, whatever form the token's text
            // has.
            return std::string(sql_.substr(t.begin, t.end - t.begin));
    }
}

void Parser::fail(const Token& at) const {
    // At the end of the batch SQL Server names the last token it saw.
    const Token* t = &at;
    // The reported line comes from the stepped-back token too. With pos_ at 0 there is no earlier
    // token, so End itself is reported.
    if (t->type == TokenType::End && pos_ > 0) t = &tokens_[pos_ - 1];
    const std::string shown = shownText(*t);
    Message m;
    m.severity = 15;
    m.state = 1;
    m.line = t->line;
    if (t->keyword) {
        m.number = 156;
        m.text = "Incorrect syntax near the keyword '" + shown + "'.";
    } else {
        m.number = 102;
        m.text = "Incorrect syntax near '" + shown + "'.";
    }
    throw SyntaxError{std::move(m)};
}

void Parser::failNonBoolean() const {
    const Token* t = &peek();
    if (t->type == TokenType::End && pos_ > 0) t = &tokens_[pos_ - 1];
    throw SyntaxError{Message{4145, 1, 15,
                              "An expression of non-boolean type specified in a context where a "
                              "condition is expected, near '" +
                                  shownText(*t) + "'.",
                              "", t->line}};
}

bool Parser::isNameToken(const Token& t) const {
    return (t.type == TokenType::Identifier && !t.keyword) ||
           t.type == TokenType::QuotedIdentifier || t.type == TokenType::DoubleQuoted;
}

std::string Parser::expectName() {
    if (!isNameToken(peek())) fail();
    return next().text;
}

std::string Parser::expectNamePart() {
    if (peek().type == TokenType::Identifier) return next().text;
    return expectName();
}

// Reads up to four dotted parts, then fills the slots from the right, because the last part is
// always the object name. For db..t the parts are "db", "" and "t", giving name t, an empty owner
// and database db.
ObjectName Parser::parseObjectName() {
    ObjectName n;
    n.line = peek().line;
    std::vector<std::string> parts;
    parts.push_back(expectName());
    // stop before ".*" so that t.* can reuse this
    while (atOp(".") && parts.size() < 4 && !atOp("*", 1)) {
        next();
        if (atOp(".")) {
            parts.emplace_back();  // db..t
            continue;
        }
        parts.push_back(expectNamePart());
    }
    // Four slots match the four-part limit of the loop above; raising one without the other would
    // write past this array.
    std::string* slots[] = {&n.name, &n.owner, &n.database, &n.server};
    std::size_t k = 0;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) *slots[k++] = std::move(*it);
    return n;
}

ObjectName Parser::parseTableName() {
    if (peek().type != TokenType::Variable) return parseObjectName();
    ObjectName n;
    n.line = peek().line;
    n.name = next().text;
    return n;
}

std::vector<std::string> Parser::parseNameListInParens() {
    std::vector<std::string> names;
    expectOp("(");
    // The body runs before the comma test, so "()" and a trailing comma are both syntax errors.
    do {
        names.push_back(expectName());
    } while (acceptOp(","));
    expectOp(")");
    return names;
}

int Parser::expectInteger() {
    const Token& t = peek();
    if (t.type != TokenType::Integer) fail();
    int v = 0;
    auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    // Rejects a value that overflows int as well as text that was only partly read. The token is
    // not consumed yet, so the error names the number itself.
    if (ec != std::errc() || p != t.text.data() + t.text.size()) fail();
    next();
    return v;
}

// Builds the value digit by digit as an integer plus a scale: "-12.50" becomes unscaled -1250 with
// scale 2, trailing zero included.
Decimal Parser::parseSignedNumber() {
    bool negative = false;
    if (acceptOp("-"))
        negative = true;
    else
        acceptOp("+");
    const Token& t = peek();
    if (t.type != TokenType::Integer && t.type != TokenType::Decimal) fail();
    Decimal d;
    bool afterPoint = false;
    for (char c : t.text) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        // Checked before multiplying: 2^120 times 10 plus 9 stays below 2^124, so the 128-bit
        // value cannot overflow.
        if (d.unscaled > (Int128{1} << 120)) fail();
        d.unscaled = d.unscaled * 10 + (c - '0');
        if (afterPoint) ++d.scale;
    }
    if (negative) d.unscaled = -d.unscaled;
    next();
    return d;
}

TypeName Parser::parseType() {
    TypeName t;
    t.line = peek().line;
    if (acceptKeyword("double")) {
        expectKeyword("precision");
        t.name = "float";
        return t;
    }
    if (peek().type == TokenType::Identifier && !peek().keyword)
        t.name = lowerCopy(next().text);
    else if (peek().type == TokenType::QuotedIdentifier)
        t.name = lowerCopy(next().text);
    else
        fail();
    // Synonyms are folded before the tests below, so "character varying(20)" becomes char, then
    // varchar with length 20.
    if (t.name == "integer") t.name = "int";
    if (t.name == "dec") t.name = "decimal";
    if (t.name == "character") t.name = "char";
    if ((t.name == "char" || t.name == "varchar" || t.name == "binary") && acceptKeyword("varying"))
        t.name = t.name == "binary" ? "varbinary" : "varchar";
    if (acceptOp("(")) {
        const bool exact = t.name == "decimal" || t.name == "numeric" || t.name == "float";
        // -1 stands for max, so varchar(max) gets length -1.
        int first = -1;
        if (acceptKeyword("max") || acceptWord("max"))
            first = -1;
        else
            first = expectInteger();
        // decimal(10, 2) fills precision and scale; for other types the single number is a length,
        // and a second one fails at the closing parenthesis.
        if (exact) {
            t.precision = first;
            if (acceptOp(",")) t.scale = expectInteger();
        } else {
            t.length = first;
        }
        expectOp(")");
    }
    return t;
}

// Returns the option in lower case with its value joined on, so "FILLFACTOR = 80" gives
// "fillfactor=80". A parenthesized list after the name is dropped.
std::string Parser::parseOptionWord() {
    const Token& t = peek();
    if (t.type != TokenType::Identifier) fail();
    std::string w = lowerCopy(next().text);
    if (acceptOp("=")) {
        const Token& v = next();
        if (v.type == TokenType::End) fail(v);
        w += "=" + lowerCopy(v.text);
    } else if (atOp("(")) {
        skipParenthesized();  // ORDER (a ASC) and the like
    }
    return w;
}

void Parser::skipParenthesized() {
    expectOp("(");
    int level = 1;
    while (level > 0) {
        // Without this test an unclosed parenthesis would loop forever, as next() does not move
        // past End.
        if (atEnd()) fail();
        const Token& t = next();
        if (t.is("("))
            ++level;
        else if (t.is(")"))
            --level;
    }
}

std::vector<StmtPtr> Parser::parseBatch() {
    std::vector<StmtPtr> out;
    bool first = true;
    while (true) {
        // Stray semicolons are skipped before the end test, so they produce no statements and
        // leave first set.
        while (acceptOp(";")) {
        }
        if (atEnd()) break;
        // Each call must consume a token or throw, otherwise this loop would not finish.
        out.push_back(parseStatement(first));
        first = false;
    }
    return out;
}

// Consumes everything up to End, so the caller's statement becomes the last one in the batch.
// first is false because that statement has already begun.
std::vector<StmtPtr> Parser::parseRestOfBatch() {
    std::vector<StmtPtr> out;
    while (true) {
        while (acceptOp(";")) {
        }
        if (atEnd()) break;
        out.push_back(parseStatement(false));
    }
    return out;
}

}  // namespace detail

ParseResult parseBatch(std::string_view sql, const ParseOptions& options) {
    ParseResult result;
    LexResult lexed = tokenize(sql);
    if (lexed.error) {
        result.error = std::move(lexed.error);
        return result;
    }
    try {
        detail::Parser parser(sql, std::move(lexed.tokens), options);
        // Assigned only after the whole batch has parsed; a throw halfway discards the statements
        // built so far.
        result.statements = parser.parseBatch();
    } catch (detail::SyntaxError& e) {
        result.statements.clear();
        result.error = std::move(e.message);
    }
    return result;
}

}  // namespace qsrv::tsql
