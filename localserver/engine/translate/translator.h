#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast.h"
#include "object_info.h"
#include "result_sink.h"
#include "sql_value.h"
#include "sqlite_quote.h"
#include "translation_context.h"

// Turns T-SQL expressions and queries into SQLite SQL over the storage encoding,
// typing every value on the way.
namespace qsrv {

struct TypedSql {
    std::string sql;
    ColumnType type;
    bool nullable = true;
    bool nullLiteral = false;
    bool boolean = false;    // a condition, not a value
    bool aggregate = false;  // contains an aggregate
    std::string columnName;  // a plain column reference keeps its name
    std::string tableName;   // ... and its table's
    std::string pointerSql;  // a text/image column of a table: its text pointer
    // A COLLATE clause or a column's collation: the SQLite collation and the name as
    // written; empty for the default.
    std::string collation;
    std::string collationName;
    bool collationExplicit = false;  // a COLLATE clause, which wins over a column's
};

// " COLLATE x" for a character value: its own collation, else the default.
inline std::string collateSql(const TypedSql& v) {
    return " COLLATE " + (v.collation.empty() ? std::string("TSQL") : v.collation);
}

struct BoundColumn {
    std::string name;
    ColumnType type;
    bool nullable = true;
    bool identity = false;
    std::string collation;  // a character column's own collation; empty for the default
};

// One table source visible to expressions.
struct BoundTable {
    std::string exposedName;  // alias, or the table's name
    std::string sqlAlias;     // the SQLite alias, quoted
    std::vector<BoundColumn> columns;
    std::optional<ObjectInfo> object;  // named tables
};

// A common table expression a statement may read, translated once where it is defined.
struct CteBinding {
    std::string name;
    std::string sql;  // the FROM source, parenthesized, without its alias
    std::vector<BoundColumn> columns;
    std::vector<ObjectInfo> tables;
    // Table references its SQL holds: each reference to it counts them all again, as it
    // repeats that SQL (expressions that each read the one before twice would double it).
    int tableCount = 0;
};

// While a recursive member is translated: the expression it reads itself through.
struct RecursiveCte {
    std::string name;
    std::string sqlName;  // the SQLite name of the expression
    std::vector<BoundColumn> columns;
    int references = 0;  // in the member being translated
    std::string alias;   // the SQLite alias of that reference
};

struct Scope {
    std::vector<BoundTable> tables;
    const Scope* outer = nullptr;
};

// A translated query: its SQL and its typed result columns.
struct QueryPlan {
    std::string sql;
    std::vector<Column> columns;
    std::vector<ObjectInfo> tables;  // the named tables it reads (for statistics)
    // Assignment SELECT: the variable of each item (empty for none).
    std::vector<std::string> assignTo;
    // Items that are the NULL literal (they convert to any type).
    std::vector<bool> nullItems;
    std::optional<tsql::ObjectName> into;
    // Per result column: the SQL result index of its text pointer (hidden items after
    // the visible ones), or -1.
    std::vector<int> pointerColumns;
    // Per result column: its table and column when it is a plain column reference.
    std::vector<std::pair<std::string, std::string>> sources;
    // The select-list columns (1-based) ORDER BY sorts on, for the ORDER token.
    std::vector<uint16_t> orderColumns;
};

class Translator {
public:
    Translator(TranslationContext& context, std::vector<Value>& params,
               std::vector<ColumnType>& paramTypes)
        : s_(context), params_(params), paramTypes_(paramTypes) {}

    // A SELECT whose rows go to the client: its text/image columns carry their pointers.
    bool textPointers = false;

    bool expr(const tsql::Expr& e, const Scope& scope, TypedSql& out);
    // A condition as SQL (a value becomes "<> 0").
    bool condition(const tsql::Expr& e, const Scope& scope, std::string& out);
    // positionalNames: result columns aliased "c1", "c2", ... (for INSERT ... SELECT).
    bool query(const tsql::SelectStmt& q, const Scope* outer, QueryPlan& out,
               bool positionalNames = false);
    // FROM sources into a scope and their SQL.
    bool fromClause(const std::vector<tsql::TableSourcePtr>& from, const Scope* outer, Scope& scope,
                    std::string& sql, std::vector<ObjectInfo>* tables);
    // One more FROM source added to an existing scope.
    bool source(const tsql::TableSource& t, Scope& scope, std::string& sql,
                std::vector<ObjectInfo>* tables);
    // A value converted to a column's type (no-op when the types agree).
    bool convertTo(const TypedSql& v, const ColumnType& to, std::string& out);
    // The same for INSERT and UPDATE: with ANSI_WARNINGS on, character and binary values
    // too long for the column give 8152 instead of being cut.
    bool assignTo(const TypedSql& v, const ColumnType& to, std::string& out);
    // Variables the statement assigns row by row: each row reads them as the rows before
    // left them (lower-cased names).
    void readLive(std::vector<std::string> names) { liveVariables_ = std::move(names); }
    // A named table bound for DML: its scope entry.
    BoundTable bindTable(const ObjectInfo& obj, const std::string& alias);
    // A statement's WITH clause and MAXRECURSION option: the expressions become readable
    // by name in everything this translator translates after.
    bool defineCtes(const std::vector<tsql::CommonTableExpr>& ctes,
                    std::optional<int> maxRecursion);

    Message error;

    // Table and view references one translation may expand, views within views included:
    // views that each join the one before twice would otherwise double the work per level.
    static constexpr int kMaxTables = 4096;
    // Counts this translator's tables with those of the query it is part of.
    void countTablesWith(const Translator& whole) { tables_ = whole.tables_; }

private:
    friend class QueryTranslator;

    bool fail(int32_t number, uint8_t severity, std::string text);
    // 191 instead of recursing into the end of the thread's stack.
    bool roomToGoDeeper();

    // Expressions, one kind each.
    bool literal(const tsql::LiteralExpr& l, TypedSql& out);
    bool column(const tsql::ColumnExpr& c, const Scope& scope, TypedSql& out);
    bool variable(const tsql::VariableExpr& v, TypedSql& out);
    bool globalVariable(const tsql::GlobalVariableExpr& g, TypedSql& out);
    bool unary(const tsql::UnaryExpr& u, const Scope& scope, TypedSql& out);
    bool binary(const tsql::BinaryExpr& b, const Scope& scope, TypedSql& out);
    bool arithmeticChain(const tsql::BinaryExpr& b, const Scope& scope, TypedSql& out);
    bool comparison(tsql::BinaryOp op, const TypedSql& a, const TypedSql& b, std::string& out);
    bool nullTest(const tsql::IsNullExpr& n, const Scope& scope, TypedSql& out);
    bool between(const tsql::BetweenExpr& b, const Scope& scope, TypedSql& out);
    bool like(const tsql::LikeExpr& l, const Scope& scope, TypedSql& out);
    bool inList(const tsql::InListExpr& in, const Scope& scope, TypedSql& out);
    bool inSubquery(const tsql::InSubqueryExpr& in, const Scope& scope, TypedSql& out);
    bool exists(const tsql::ExistsExpr& x, const Scope& scope, TypedSql& out);
    bool scalarSubquery(const tsql::SubqueryExpr& x, const Scope& scope, TypedSql& out);
    bool quantified(const tsql::QuantifiedExpr& qe, const Scope& scope, TypedSql& out);
    bool caseExpr(const tsql::CaseExpr& c, const Scope& scope, TypedSql& out);
    bool collate(const tsql::CollateExpr& c, const Scope& scope, TypedSql& out);
    // The collation two character values compare under; 468 when both name different ones.
    bool commonCollation(const TypedSql& a, const TypedSql& b, tsql::BinaryOp op, std::string& out,
                         const char* operation = nullptr);
    bool subquery(const tsql::SelectStmt& q, const Scope& scope, QueryPlan& out);

    // Function calls: the dispatch, then one translation per family.
    bool function(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool aggregate(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool convert(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool methodCall(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool coalesce(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool nullIf(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool scalarFunction(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool textPtr(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    bool textValid(const tsql::FunctionExpr& f, const Scope& scope, TypedSql& out);
    std::string textPointerSql(const BoundTable& t, const std::string& column);

    std::string param(const Value& v, const ColumnType& t);
    std::string alias();

    TranslationContext& s_;
    std::vector<Value>& params_;
    std::vector<ColumnType>& paramTypes_;
    int blockDepth_ = 0;  // query blocks being translated, nested
    int ownTables_ = 0;
    int* tables_ = &ownTables_;  // shared with the translators of subqueries and views
    // Counts one more table reference (or n); false (with the error) past the limit or on
    // attention.
    bool countTable(int n = 1);
    int aliasCounter_ = 0;
    // While translating an assignment SELECT's items: the variables it assigns, which each
    // row reads as the rows before left them (lower-cased).
    std::vector<std::string> liveVariables_;
    // While translating a UNION's parts: the common type of each column.
    const std::vector<ColumnType>* unionTargets_ = nullptr;

    // Common table expressions in scope, the innermost last.
    std::vector<std::shared_ptr<const CteBinding>> ctes_;
    int maxRecursion_ = 100;  // 0: no limit
    std::shared_ptr<RecursiveCte> recursion_;
    bool recursionOutOfReach_ = false;  // in a subquery of the recursive member
    // A translator for a subquery or derived table of this one's query.
    void inheritInto(Translator& inner) const;
    const CteBinding* findCte(const tsql::ObjectName& name) const;
    // The hidden level column a recursive member adds to its select list; empty elsewhere.
    std::string recursionLevelItem() const;
};

}  // namespace qsrv
