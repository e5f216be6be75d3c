/*
 * Feeds SQL text to tokenize and checks the tokens through a compact text form, so a table row
 * holds one input and one expected line. The table covers token kinds, texts and lexing errors.
 * The two tests after it read the result directly for what that text form drops: line numbers,
 * source offsets and error severity.
 */
#include <gtest/gtest.h>

#include <string>

#include "lexer.h"

namespace qsrv::tsql {
namespace {

const char* typeName(TokenType t) {
    switch (t) {
        case TokenType::Identifier:
            return "id";
        case TokenType::QuotedIdentifier:
            return "qid";
        case TokenType::DoubleQuoted:
            return "dq";
        case TokenType::Variable:
            return "var";
        case TokenType::GlobalVariable:
            return "gvar";
        case TokenType::Integer:
            return "int";
        case TokenType::Decimal:
            return "dec";
        case TokenType::Float:
            return "float";
        case TokenType::Money:
            return "money";
        case TokenType::Binary:
            return "bin";
        case TokenType::String:
            return "str";
        case TokenType::Operator:
            return "op";
        case TokenType::End:
            return "end";
    }
    return "?";
}

// "type:text" per token, keywords as "kw:text", End left out.
std::string lex(const std::string& sql) {
    LexResult r = tokenize(sql);
    // An error replaces the whole output, so tokens read before it are not checked: select 'abc
    // gives only the error 105 text.
    if (r.error) return "error " + std::to_string(r.error->number) + ": " + r.error->text;
    std::string out;
    for (const Token& t : r.tokens) {
        if (t.type == TokenType::End) break;
        if (!out.empty()) out += " ";
        // The keyword flag wins over the type, so a plain select shows as kw while [select] is
        // expected as qid.
        out += std::string(t.keyword ? "kw" : typeName(t.type)) + ":" + t.text;
    }
    return out;
}

struct LexCase {
    const char* sql;
    const char* tokens;
};

// Keywords and @@ names are expected in lower case, other names as typed. Operators take the
// longest match, so a=*b holds one =* while +- stays two tokens. An exponent needs digits: 1e
// splits into int 1 and id e.
const LexCase kLexCases[] = {
    // names
    {"SeLeCt Name FROM", "kw:select id:Name kw:from"},
    {"[a b] [x]]y] [select]", "qid:a b qid:x]y qid:select"},
    {R"("a ""b""")", R"(dq:a "b")"},
    {"#t ##g @v @@ROWCOUNT a$b#c", "id:#t id:##g var:@v gvar:@@rowcount id:a$b#c"},
    {"@ @@ @1", "op:@ op:@@ var:@1"},
    {"café", "id:café"},
    // strings and comments
    {"'it''s' ''", "str:it's str:"},
    {"N'x' n'y' N 'z' Nx", "str:x str:y id:N str:z id:Nx"},
    {"'-- not a comment' '/* nor this */'", "str:-- not a comment str:/* nor this */"},
    {"a -- tail\nb", "id:a id:b"},
    {"a /* one /* two */ still */ b", "id:a id:b"},
    {"a/**/b", "id:a id:b"},
    // numbers
    {"1 12.5 .5 1. 1e3 1.5E-3 2e+2",
     "int:1 dec:12.5 dec:.5 dec:1. float:1e3 float:1.5E-3 float:2e+2"},
    {"$12.34 $-1 $.5 0xAbC 0x", "money:$12.34 money:$-1 money:$.5 bin:AbC bin:"},
    {"1e", "int:1 id:e"},
    // operators
    {"a*=b a=*b", "id:a op:*= id:b id:a op:=* id:b"},
    {"<> != !< !> <= >= < > =", "op:<> op:!= op:!< op:!> op:<= op:>= op:< op:> op:="},
    {"(a.b,c);", "op:( id:a op:. id:b op:, id:c op:) op:;"},
    {"a+-b*/c%~&|^", "id:a op:+ op:- id:b op:* op:/ id:c op:% op:~ op:& op:| op:^"},
    // errors
    {"select 'abc", "error 105: Unclosed quotation mark after the character string 'abc'."},
    {"select [abc", "error 105: Unclosed quotation mark after the character string 'abc'."},
    {"select \"abc", "error 105: Unclosed quotation mark after the character string 'abc'."},
    {"select N'abc", "error 105: Unclosed quotation mark after the character string 'abc'."},
    {"a /* /* */", "error 113: Missing end comment mark '*/'."},
};

TEST(Lexer, TokenKindsAndTexts) {
    for (const LexCase& c : kLexCases) EXPECT_EQ(lex(c.sql), c.tokens) << c.sql;
}

TEST(Lexer, LinesAndOffsetsSurviveMultiLineTokens) {
    const std::string sql = "a\n'x\ny'\n/* c\n\n */ b\r\n[q\nr] c";
    LexResult r = tokenize(sql);
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.tokens.size(), 6u);
    // A token carries the line it starts on. The string opens on 2 and ends on 3, the comment runs
    // from 4 to 6 where b follows it, the CR LF pair counts once, and the line break inside the
    // bracketed name puts c on 8.
    const int lines[] = {1, 2, 6, 7, 8};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.tokens[i].line, lines[i]) << i;
    // The offsets are half-open and take in the quotes, which the token's text leaves out.
    EXPECT_EQ(sql.substr(r.tokens[1].begin, r.tokens[1].end - r.tokens[1].begin), "'x\ny'");
    EXPECT_EQ(r.tokens.back().type, TokenType::End);
    EXPECT_EQ(r.tokens.back().begin, sql.size());
}

TEST(Lexer, UnclosedCommentReportsTheLineItStarts) {
    LexResult r = tokenize("select 1\n/* open\n\n");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->line, 2);
    EXPECT_EQ(r.error->severity, 15);
}

}  // namespace
}  // namespace qsrv::tsql
