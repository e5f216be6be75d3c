#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "lexer.h"
#include "parser.h"
#include "text_case.h"

// The recursive-descent parser behind parseBatch; split over parse_*.cpp by area.
namespace qsrv::tsql::detail {

struct SyntaxError {
    Message message;
};

class Parser {
public:
    Parser(std::string_view sql, std::vector<Token> tokens, const ParseOptions& options);

    std::vector<StmtPtr> parseBatch();

private:
    // tokens
    const Token& peek(std::size_t ahead = 0) const;
    const Token& next();
    bool atEnd() const { return peek().type == TokenType::End; }
    bool atKeyword(std::string_view kw, std::size_t ahead = 0) const;
    bool acceptKeyword(std::string_view kw);
    void expectKeyword(std::string_view kw);
    // A word that may or may not be reserved ("delay", "output", "on").
    bool atWord(std::string_view word, std::size_t ahead = 0) const;
    bool acceptWord(std::string_view word);
    void expectWord(std::string_view word);
    bool atOp(std::string_view op, std::size_t ahead = 0) const;
    bool acceptOp(std::string_view op);
    void expectOp(std::string_view op);
    [[noreturn]] void fail(const Token& t) const;
    [[noreturn]] void fail() const { fail(peek()); }
    [[noreturn]] void failNonBoolean() const;
    std::string shownText(const Token& t) const;
    bool isNameToken(const Token& t) const;
    std::string expectName();  // one identifier part
    // A part after a dot: reserved words are names there (d.precision, t.key).
    std::string expectNamePart();
    ObjectName parseObjectName();
    // A table of a query or DML statement: a name, or a table variable's @name.
    ObjectName parseTableName();
    std::vector<std::string> parseNameListInParens();
    TypeName parseType();
    int expectInteger();
    Decimal parseSignedNumber();
    std::string parseOptionWord();  // name [= value] of a WITH list
    void skipParenthesized();       // from '(' to its matching ')'
    template <class T>
    std::unique_ptr<T> startStmt() {
        auto s = std::make_unique<T>();
        s->line = peek().line;
        s->sourceBegin = peek().begin;
        return s;
    }
    template <class T>
    StmtPtr finish(std::unique_ptr<T> s) {
        s->sourceEnd = lastEnd_;
        return s;
    }
    std::string sourceFrom(std::size_t begin) const {
        return std::string(sql_.substr(begin, lastEnd_ - begin));
    }

    // statements
    StmtPtr parseStatement(bool firstInBatch);
    std::vector<StmtPtr> parseRestOfBatch();
    StmtPtr parseInsert();
    StmtPtr parseInsertBulk(std::unique_ptr<InsertBulkStmt> s);
    StmtPtr parseUpdate();
    StmtPtr parseDelete();
    StmtPtr parseTruncate();
    StmtPtr parseCreate();
    StmtPtr parseCreateTable(std::unique_ptr<CreateTableStmt> s);
    StmtPtr parseCreateIndex(std::unique_ptr<CreateIndexStmt> s);
    StmtPtr parseCreateProcedure(std::unique_ptr<CreateProcedureStmt> s);
    StmtPtr parseCreateTrigger(std::unique_ptr<CreateTriggerStmt> s);
    StmtPtr parseAlter();
    StmtPtr parseDrop();
    ColumnDef parseColumnDef();
    bool atTableConstraint() const;
    Constraint parseTableConstraint();
    bool parseColumnConstraint(ColumnDef& col, std::string constraintName);
    Clustering parseClustering();
    StmtPtr parseUse();
    StmtPtr parseSet();
    StmtPtr parseDeclare();
    StmtPtr parseIf();
    StmtPtr parseWhile();
    StmtPtr parseBegin();
    StmtPtr parseTryCatch();
    StmtPtr parseThrow();
    // Whether the token before is where a statement starts: the batch's start, ';', BEGIN,
    // ELSE, AS or BEGIN TRY/CATCH.
    bool atStatementBoundary() const;
    // '=' or a compound assignment (+= -= *= /= %= &= |= ^=) at `ahead`.
    bool atAssignment(std::size_t ahead = 0) const;
    // Takes the assignment: nothing for '=', else the operator of the compound form.
    std::optional<BinaryOp> expectAssignment();
    ExprPtr variableNode(const Token& t) const;
    ExprPtr compoundValue(BinaryOp op, ExprPtr target, ExprPtr value);
    // "(column definitions and table constraints)" of CREATE TABLE and DECLARE @t TABLE.
    void parseTableElements(CreateTableStmt& s);
    StmtPtr parseTransaction(TransactionOp op, std::unique_ptr<TransactionStmt> s);
    StmtPtr parseReturn();
    StmtPtr parsePrint();
    StmtPtr parseRaiserror();
    StmtPtr parseWaitfor();
    StmtPtr parseExec();
    std::unique_ptr<ExecStmt> parseExecCall();
    bool atExecArgument() const;
    ExprPtr parseExecValue();
    StmtPtr parseDbcc();
    StmtPtr parsePermission();
    StmtPtr parseDumpLoad();
    StmtPtr parseText();

    // queries
    std::unique_ptr<SelectStmt> parseSelect();
    QueryBlock parseQueryBlock(bool allowInto);
    SelectItem parseSelectItem();
    bool atTableStar() const;
    std::vector<TableSourcePtr> parseFromList();
    TableSourcePtr parseTableSource();
    TableSourcePtr parseTablePrimary();
    void parseTableHints(std::vector<std::string>& hints);
    bool atAlias() const;
    std::string parseAlias();
    ComputeClause parseCompute();
    void parseOffsetFetch(SelectStmt& s);
    // OPTION (...) after a query or DML statement; only MAXRECURSION is kept.
    void parseQueryOptions(std::optional<int>& maxRecursion);
    std::vector<CommonTableExpr> parseWithClause();
    StmtPtr parseWithStatement();

    // expressions
    bool startsExpression(const Token& t) const;
    ExprPtr parseExpr();          // a value: no comparisons or AND/OR/NOT outside subqueries
    ExprPtr parseCondition();     // a search condition (WHERE, IF, ON, CHECK, ...)
    ExprPtr parseValueOperand();  // the right side of an operator
    ExprPtr parseOr();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parsePredicate();
    ExprPtr parseBitwise();
    ExprPtr parseAdditive();
    ExprPtr parseMultiplicative();
    struct ValueOperator {
        std::string_view text;
        BinaryOp op;
    };
    // One level of left-associative value operators between operands of the next level.
    ExprPtr parseValueLevel(std::initializer_list<ValueOperator> ops, ExprPtr (Parser::*operand)());
    ExprPtr parseUnary();
    ExprPtr parsePrimary();
    ExprPtr parsePrimaryNode();
    ExprPtr parsePredicateNode();
    // Sets e's height from its children; a tree too tall to walk safely ends the parse.
    ExprPtr measured(ExprPtr e);
    ExprPtr parseLiteral(const Token& t);
    ExprPtr parseNameExpr();
    // target.method(args): a function named ".method" whose first argument is the target.
    ExprPtr parseMethodCall(ExprPtr target, int line);
    ExprPtr parseFunctionCall(std::string name, int line);
    ExprPtr parseCase();
    std::vector<ExprPtr> parseExprList();
    bool atSubquery() const;  // '(' SELECT
    std::unique_ptr<SelectStmt> parseParenthesizedSelect();
    // 191 once the nesting, or the stack it takes, is too deep.
    void checkDepth() const;

    std::string_view sql_;
    std::vector<Token> tokens_;
    const ParseOptions& options_;
    std::size_t pos_ = 0;
    std::size_t lastEnd_ = 0;
    int depth_ = 0;            // nesting guard against stack exhaustion
    int maxHeight_ = 0;        // tallest expression measured so far
    int lastQueryHeight_ = 0;  // tallest expression inside the last parenthesized select
    // Whether a parenthesis may hold a condition here, as in "where (a = 1 or b = 2)".
    bool conditionAllowed_ = false;
    // The next statement is the body of IF, ELSE or WHILE (THROW may stand there).
    bool bodyStart_ = false;
    int catchDepth_ = 0;  // CATCH blocks around the statement being parsed
    friend struct DepthGuard;
    friend struct ConditionScope;
};

// Deep nesting ("((((...") would exhaust the stack; SQL Server gives up too.
struct DepthGuard {
    explicit DepthGuard(Parser& p);
    ~DepthGuard() { --p_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    Parser& p_;
};

struct ConditionScope {
    ConditionScope(Parser& p, bool allowed) : p_(p), saved_(p.conditionAllowed_) {
        p_.conditionAllowed_ = allowed;
    }
    ~ConditionScope() { p_.conditionAllowed_ = saved_; }
    ConditionScope(const ConditionScope&) = delete;
    ConditionScope& operator=(const ConditionScope&) = delete;

private:
    Parser& p_;
    bool saved_;
};

// Comparisons, AND/OR/NOT, the predicates and update(col): what may stand as a condition.
bool isCondition(const Expr& e);

}  // namespace qsrv::tsql::detail
