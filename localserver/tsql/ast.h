#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql_value.h"

// The syntax tree of one T-SQL batch. Identifiers keep their spelling (brackets and
// quotes removed, '#' of temp tables kept); keywords, type and function names are
// lower-cased. Every node carries its 1-based line within the batch.
namespace qsrv::tsql {

struct SelectStmt;
struct ExecStmt;
struct Statement;

using StmtPtr = std::unique_ptr<Statement>;

// server.database.owner.name; absent parts are empty ("db..t" has an empty owner).
struct ObjectName {
    std::string server;
    std::string database;
    std::string owner;
    std::string name;
    int line = 1;

    bool empty() const { return name.empty(); }
};

// A data type as written: name lower-cased (user types too); (n) goes to length,
// (p[,s]) of decimal/numeric/float to precision/scale.
struct TypeName {
    std::string name;
    std::optional<int> length;
    std::optional<int> precision;
    std::optional<int> scale;
    int line = 1;
};

// ---------------------------------------------------------------- expressions

enum class ExprKind : uint8_t {
    Literal,
    Column,
    Variable,
    GlobalVariable,
    Unary,
    Binary,
    IsNull,
    Like,
    Between,
    InList,
    InSubquery,
    Exists,
    Subquery,
    Quantified,
    Case,
    Function,
    Default,  // the keyword DEFAULT as a VALUES item
    Collate,
};

struct Expr {
    explicit Expr(ExprKind k) : kind(k) {}
    virtual ~Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    ExprKind kind;
    int line = 1;
    // Nodes on the longest path down to a leaf; the parser bounds it, so that code
    // walking the tree recursively cannot exhaust the stack.
    int height = 1;

    template <class T>
    const T& as() const {
        assert(kind == T::kKind);
        return static_cast<const T&>(*this);
    }
    template <class T>
    T& as() {
        assert(kind == T::kKind);
        return static_cast<T&>(*this);
    }
};

using ExprPtr = std::unique_ptr<Expr>;

enum class LiteralKind : uint8_t { Null, Integer, Numeric, Float, Money, String, Binary };

// A constant. Integer: int64_t value (fits int; larger whole numbers become Numeric).
// Numeric: Decimal with precision = digits written, scale = digits after the point.
// Float: double (had an exponent). Money: Decimal with scale 4. String: std::string
// (quotes removed, '' undone). Binary: Bytes from 0x... Null: Null.
struct LiteralExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Literal;
    LiteralExpr() : Expr(kKind) {}
    LiteralKind literalKind = LiteralKind::Null;
    Value value;
    uint8_t precision = 0;
    uint8_t scale = 0;
    std::string text;           // as written
    bool doubleQuoted = false;  // a "string" with QUOTED_IDENTIFIER off
    bool unicode = false;       // N'text'
};

// A column reference with up to four parts: database.owner.table.column.
struct ColumnExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Column;
    ColumnExpr() : Expr(kKind) {}
    std::string database;
    std::string owner;
    std::string table;  // table name or alias
    std::string column;
};

// @name as written (with '@'); compare case-insensitively.
struct VariableExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Variable;
    VariableExpr() : Expr(kKind) {}
    std::string name;
};

// @@name, lower-cased with the '@@'.
struct GlobalVariableExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::GlobalVariable;
    GlobalVariableExpr() : Expr(kKind) {}
    std::string name;
};

enum class UnaryOp : uint8_t { Minus, Plus, BitNot, Not };

struct UnaryExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Unary;
    UnaryExpr() : Expr(kKind) {}
    UnaryOp op = UnaryOp::Minus;
    ExprPtr operand;
};

enum class BinaryOp : uint8_t {
    Mul,
    Div,
    Mod,
    Add,  // numbers add, strings concatenate
    Sub,
    BitAnd,
    BitOr,
    BitXor,
    Eq,
    Ne,  // <> and !=
    Lt,
    Le,
    Gt,
    Ge,
    NotLt,         // !<
    NotGt,         // !>
    LeftOuterEq,   // *=  (old outer join: all rows of the left side)
    RightOuterEq,  // =*
    And,
    Or,
};

struct BinaryExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Binary;
    BinaryExpr() : Expr(kKind) {}
    BinaryOp op = BinaryOp::Add;
    ExprPtr left;
    ExprPtr right;
};

// operand IS [NOT] NULL
struct IsNullExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::IsNull;
    IsNullExpr() : Expr(kKind) {}
    ExprPtr operand;
    bool negated = false;
};

// operand [NOT] LIKE pattern [ESCAPE escape]
struct LikeExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Like;
    LikeExpr() : Expr(kKind) {}
    ExprPtr operand;
    ExprPtr pattern;
    ExprPtr escape;  // may be null
    bool negated = false;
};

// operand [NOT] BETWEEN low AND high
struct BetweenExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Between;
    BetweenExpr() : Expr(kKind) {}
    ExprPtr operand;
    ExprPtr low;
    ExprPtr high;
    bool negated = false;
};

// operand [NOT] IN (a, b, ...)
struct InListExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::InList;
    InListExpr() : Expr(kKind) {}
    ExprPtr operand;
    std::vector<ExprPtr> items;
    bool negated = false;
};

// operand [NOT] IN (select ...)
struct InSubqueryExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::InSubquery;
    InSubqueryExpr() : Expr(kKind) {}
    ExprPtr operand;
    std::unique_ptr<SelectStmt> query;
    bool negated = false;
};

// EXISTS (select ...); NOT EXISTS is a Not over it.
struct ExistsExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Exists;
    ExistsExpr() : Expr(kKind) {}
    std::unique_ptr<SelectStmt> query;
};

// (select ...) used as a value.
struct SubqueryExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Subquery;
    SubqueryExpr() : Expr(kKind) {}
    std::unique_ptr<SelectStmt> query;
};

enum class Quantifier : uint8_t { Any, All };  // SOME is Any

// left op ANY|ALL (select ...); op is a comparison.
struct QuantifiedExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Quantified;
    QuantifiedExpr() : Expr(kKind) {}
    BinaryOp op = BinaryOp::Eq;
    Quantifier quantifier = Quantifier::Any;
    ExprPtr left;
    std::unique_ptr<SelectStmt> query;
};

struct CaseWhen {
    ExprPtr when;  // a condition, or a value compared with the operand
    ExprPtr then;
};

// CASE [operand] WHEN .. THEN .. [ELSE ..] END; operand null for the searched form.
struct CaseExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Case;
    CaseExpr() : Expr(kKind) {}
    ExprPtr operand;
    std::vector<CaseWhen> whens;
    ExprPtr elseResult;  // may be null
};

// name(args). The name is lower-cased. count(*) has star set and no args;
// count(distinct x) has distinct set. convert(type, x [, style]) and cast(x as type)
// both come as "convert" with the type in typeArg and args = {x [, style]}.
struct FunctionExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Function;
    FunctionExpr() : Expr(kKind) {}
    std::string name;
    std::vector<ExprPtr> args;
    std::optional<TypeName> typeArg;
    bool star = false;
    bool distinct = false;
};

// operand COLLATE name
struct CollateExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Collate;
    CollateExpr() : Expr(kKind) {}
    ExprPtr operand;
    std::string collation;  // as written
};

struct DefaultExpr : Expr {
    static constexpr ExprKind kKind = ExprKind::Default;
    DefaultExpr() : Expr(kKind) {}
};

// ---------------------------------------------------------------- table sources

enum class TableSourceKind : uint8_t { Named, Derived, Join };

struct TableSource {
    explicit TableSource(TableSourceKind k) : kind(k) {}
    virtual ~TableSource() = default;
    TableSource(const TableSource&) = delete;
    TableSource& operator=(const TableSource&) = delete;

    TableSourceKind kind;
    int line = 1;

    template <class T>
    const T& as() const {
        assert(kind == T::kKind);
        return static_cast<const T&>(*this);
    }
};

using TableSourcePtr = std::unique_ptr<TableSource>;

// A table or view by name, with its alias and any optimizer hints (ignored).
struct NamedTable : TableSource {
    static constexpr TableSourceKind kKind = TableSourceKind::Named;
    NamedTable() : TableSource(kKind) {}
    ObjectName name;
    std::string alias;
    std::vector<std::string> hints;  // lower-cased words: "nolock", "index", "holdlock", ...
};

// (select ...) alias
struct DerivedTable : TableSource {
    static constexpr TableSourceKind kKind = TableSourceKind::Derived;
    DerivedTable() : TableSource(kKind) {}
    std::unique_ptr<SelectStmt> query;
    std::string alias;
};

enum class JoinType : uint8_t { Inner, Left, Right, Full, Cross };

// left JOIN right ON condition (condition null for CROSS).
struct JoinedTable : TableSource {
    static constexpr TableSourceKind kKind = TableSourceKind::Join;
    JoinedTable() : TableSource(kKind) {}
    JoinType joinType = JoinType::Inner;
    TableSourcePtr left;
    TableSourcePtr right;
    ExprPtr on;
};

// ---------------------------------------------------------------- statements

enum class StmtKind : uint8_t {
    Select,
    Insert,
    InsertBulk,
    Update,
    Delete,
    Truncate,
    CreateDatabase,
    CreateTable,
    AlterTable,
    CreateIndex,
    CreateView,
    CreateProcedure,
    CreateTrigger,
    CreateDefault,
    CreateRule,
    Drop,
    DropIndex,
    Use,
    SetOption,
    SetVariable,
    Declare,
    If,
    While,
    Break,
    Continue,
    Block,
    Return,
    Print,
    Raiserror,
    Transaction,
    Waitfor,
    Exec,
    ExecDynamic,
    Dbcc,
    Checkpoint,
    Permission,  // GRANT / REVOKE
    DumpLoad,    // DUMP / LOAD
    Text,        // READTEXT / WRITETEXT / UPDATETEXT
    TryCatch,
    Throw,
};

struct Statement {
    explicit Statement(StmtKind k) : kind(k) {}
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    StmtKind kind;
    int line = 1;
    // Byte offsets of the statement's text in the batch: [sourceBegin, sourceEnd).
    std::size_t sourceBegin = 0;
    std::size_t sourceEnd = 0;

    template <class T>
    const T& as() const {
        assert(kind == T::kKind);
        return static_cast<const T&>(*this);
    }
    template <class T>
    T& as() {
        assert(kind == T::kKind);
        return static_cast<T&>(*this);
    }
};

enum class SelectItemKind : uint8_t {
    Expr,       // expr [AS alias] / alias = expr
    Star,       // *
    TableStar,  // qualifier.*
    Assign,     // @v = expr
};

struct SelectItem {
    SelectItemKind kind = SelectItemKind::Expr;
    ExprPtr expr;
    std::string alias;  // empty when none given
    bool hasAlias = false;
    ObjectName qualifier;  // TableStar: the table or alias before ".*"
    std::string variable;  // Assign: "@v"
    int line = 1;
};

// One SELECT ... [INTO] [FROM] [WHERE] [GROUP BY] [HAVING] block of a query.
struct QueryBlock {
    bool distinct = false;
    ExprPtr top;  // TOP n, may be null
    std::vector<SelectItem> items;
    std::optional<ObjectName> into;
    std::vector<TableSourcePtr> from;  // comma-separated sources
    ExprPtr where;
    bool groupByAll = false;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    int line = 1;
};

struct UnionTerm {
    bool all = false;
    QueryBlock query;
};

// expr [ASC|DESC]; an integer literal is a select-list position (1-based).
struct OrderItem {
    ExprPtr expr;
    bool descending = false;
    int line = 1;
};

// count|sum|avg|min|max(arg) in a COMPUTE clause.
struct ComputeAggregate {
    std::string function;  // lower-cased
    ExprPtr arg;
    int line = 1;
};

// COMPUTE agg(x) [, ...] [BY a, b]
struct ComputeClause {
    std::vector<ComputeAggregate> aggregates;
    std::vector<ExprPtr> by;
    int line = 1;
};

// name [(columns)] AS (query), one common table expression of a WITH clause.
struct CommonTableExpr {
    std::string name;
    std::vector<std::string> columns;  // empty when not written
    std::unique_ptr<SelectStmt> query;
    int line = 1;
};

// A full query: WITH, a first block, UNION terms, ORDER BY [OFFSET [FETCH]], COMPUTE,
// FOR BROWSE, OPTION. Also the node of subqueries and derived tables.
struct SelectStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Select;
    SelectStmt() : Statement(kKind) {}
    std::vector<CommonTableExpr> ctes;
    QueryBlock query;
    std::vector<UnionTerm> unions;
    std::vector<OrderItem> orderBy;
    ExprPtr offset;                   // OFFSET n ROWS, may be null
    ExprPtr fetch;                    // FETCH NEXT n ROWS ONLY, may be null
    std::optional<int> maxRecursion;  // OPTION (MAXRECURSION n)
    std::vector<ComputeClause> computes;
    bool forBrowse = false;
};

struct ExecArg {
    std::string name;  // "@p" for a named argument, else empty
    ExprPtr value;     // null with isDefault
    bool output = false;
    bool isDefault = false;  // the keyword DEFAULT
    int line = 1;
};

// EXEC[UTE] [@ret =] proc[;n] [args] [WITH RECOMPILE]; also a bare procedure call that
// opens a batch. procedureVariable is set for EXEC @name (the name held in a variable).
struct ExecStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Exec;
    ExecStmt() : Statement(kKind) {}
    std::string returnVariable;  // "@ret" or empty
    ObjectName procedure;
    std::string procedureVariable;
    int number = 0;  // ;n, 0 when not written
    std::vector<ExecArg> args;
    bool withRecompile = false;
    bool implicit = false;  // called without EXEC
};

// EXEC ('text' [+ ...]): the parts are concatenated and run as a batch.
struct ExecDynamicStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::ExecDynamic;
    ExecDynamicStmt() : Statement(kKind) {}
    std::vector<ExprPtr> parts;
};

enum class InsertSource : uint8_t { Values, Select, Exec, DefaultValues };

// INSERT [INTO] t [(cols)] VALUES (...) [, (...)] | select | EXEC proc | DEFAULT VALUES
struct InsertStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Insert;
    InsertStmt() : Statement(kKind) {}
    ObjectName table;
    std::vector<std::string> columns;
    InsertSource source = InsertSource::Values;
    std::vector<std::vector<ExprPtr>> rows;  // Values
    std::unique_ptr<SelectStmt> select;      // Select
    std::unique_ptr<ExecStmt> exec;          // Exec
};

struct BulkColumn {
    std::string name;
    TypeName type;
    std::optional<bool> nullable;  // NULL / NOT NULL when written
    int line = 1;
};

// insert bulk t ([a] INT, ...) [with (OPT, OPT = value, ...)]
struct InsertBulkStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::InsertBulk;
    InsertBulkStmt() : Statement(kKind) {}
    ObjectName table;
    std::vector<BulkColumn> columns;
    std::vector<std::string> options;  // lower-cased; "name=value" when a value is given
};

// col = expr, or @v = expr, or @v = col = expr (both set) in UPDATE ... SET.
struct SetClause {
    std::string variable;  // "@v" or empty
    std::string table;     // qualifier written before the column, may be empty
    std::string column;    // empty for a pure variable assignment
    ExprPtr value;
    int line = 1;
};

// UPDATE t SET ... [FROM sources] [WHERE cond]
struct UpdateStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Update;
    UpdateStmt() : Statement(kKind) {}
    std::vector<CommonTableExpr> ctes;
    std::optional<int> maxRecursion;
    ObjectName table;
    std::vector<SetClause> sets;
    std::vector<TableSourcePtr> from;
    ExprPtr where;
};

// DELETE [FROM] t [FROM sources] [WHERE cond]
struct DeleteStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Delete;
    DeleteStmt() : Statement(kKind) {}
    std::vector<CommonTableExpr> ctes;
    std::optional<int> maxRecursion;
    ObjectName table;
    std::vector<TableSourcePtr> from;
    ExprPtr where;
};

struct TruncateStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Truncate;
    TruncateStmt() : Statement(kKind) {}
    ObjectName table;
};

// CREATE DATABASE name [ON ...] [LOG ON ...]; the device clauses are skipped.
struct CreateDatabaseStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateDatabase;
    CreateDatabaseStmt() : Statement(kKind) {}
    std::string name;
};

enum class ConstraintKind : uint8_t { PrimaryKey, Unique, ForeignKey, Check };
enum class Clustering : uint8_t { Default, Clustered, NonClustered };

// A column or table constraint. For a column constraint, columns holds that column.
struct Constraint {
    std::string name;  // CONSTRAINT name, or empty
    ConstraintKind kind = ConstraintKind::PrimaryKey;
    Clustering clustering = Clustering::Default;
    std::vector<std::string> columns;
    ObjectName refTable;                  // ForeignKey
    std::vector<std::string> refColumns;  // ForeignKey; empty means the key of refTable
    ExprPtr check;                        // Check
    int line = 1;
};

struct Identity {
    Decimal seed{1, 0};
    Decimal increment{1, 0};
};

struct ColumnDef {
    std::string name;
    TypeName type;
    std::string collation;         // COLLATE name as written, empty when none
    std::optional<bool> nullable;  // NULL / NOT NULL when written
    ExprPtr defaultValue;          // may be null
    std::string defaultName;       // CONSTRAINT name DEFAULT ...
    std::optional<Identity> identity;
    std::vector<Constraint> constraints;
    int line = 1;
};

// CREATE TABLE t (column defs and table constraints)
struct CreateTableStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateTable;
    CreateTableStmt() : Statement(kKind) {}
    ObjectName name;
    std::vector<ColumnDef> columns;
    std::vector<Constraint> constraints;
};

enum class AlterAction : uint8_t { Add, DropConstraint, DropColumn };

// ALTER TABLE t ADD col ..., CONSTRAINT ... | DROP CONSTRAINT name | DROP COLUMN name
struct AlterTableStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::AlterTable;
    AlterTableStmt() : Statement(kKind) {}
    ObjectName table;
    AlterAction action = AlterAction::Add;
    bool noCheck = false;  // WITH NOCHECK: rows already there are not checked
    std::vector<ColumnDef> addColumns;
    std::vector<Constraint> addConstraints;
    std::vector<std::string> dropNames;
};

struct IndexColumn {
    std::string name;
    bool descending = false;
    int line = 1;
};

// CREATE [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX i ON t (cols) [WITH ...]
struct CreateIndexStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateIndex;
    CreateIndexStmt() : Statement(kKind) {}
    bool unique = false;
    Clustering clustering = Clustering::Default;
    std::string name;
    ObjectName table;
    std::vector<IndexColumn> columns;
    std::vector<std::string> options;  // lower-cased, "name=value" when a value is given
};

// CREATE VIEW v [(cols)] AS select; source is the statement's exact text.
struct CreateViewStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateView;
    CreateViewStmt() : Statement(kKind) {}
    ObjectName name;
    std::vector<std::string> columns;
    std::unique_ptr<SelectStmt> query;
    std::string source;
};

struct ProcParam {
    std::string name;  // "@p"
    TypeName type;
    ExprPtr defaultValue;  // may be null
    bool output = false;
    int line = 1;
};

// CREATE PROC[EDURE] p[;n] [params] [WITH RECOMPILE] AS body
struct CreateProcedureStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateProcedure;
    CreateProcedureStmt() : Statement(kKind) {}
    ObjectName name;
    int number = 0;  // ;n, 0 when not written
    std::vector<ProcParam> params;
    bool recompile = false;
    std::vector<StmtPtr> body;
    std::string source;
    std::size_t bodyBegin = 0;  // batch offset of the first body statement
};

// CREATE TRIGGER tr ON t FOR|AFTER|INSTEAD OF INSERT, UPDATE, DELETE AS body
struct CreateTriggerStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateTrigger;
    CreateTriggerStmt() : Statement(kKind) {}
    ObjectName name;
    ObjectName table;
    bool insteadOf = false;  // FOR and AFTER are the same trigger
    bool onInsert = false;
    bool onUpdate = false;
    bool onDelete = false;
    std::vector<StmtPtr> body;
    std::string source;
};

// CREATE DEFAULT d AS expr
struct CreateDefaultStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateDefault;
    CreateDefaultStmt() : Statement(kKind) {}
    ObjectName name;
    ExprPtr value;
    std::string source;
};

// CREATE RULE r AS condition (over an @variable)
struct CreateRuleStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::CreateRule;
    CreateRuleStmt() : Statement(kKind) {}
    ObjectName name;
    ExprPtr condition;
    std::string source;
};

enum class ObjectType : uint8_t {
    Table,
    View,
    Procedure,
    Trigger,
    Default,
    Rule,
    Database,
    Function,
};

// DROP TABLE|VIEW|PROC|TRIGGER|DEFAULT|RULE|DATABASE|FUNCTION [IF EXISTS] a, b, ...
struct DropStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Drop;
    DropStmt() : Statement(kKind) {}
    ObjectType objectType = ObjectType::Table;
    std::vector<ObjectName> names;  // Database: only name is set
    bool ifExists = false;          // a missing object is no error
};

struct IndexRef {
    ObjectName table;
    std::string index;
};

// DROP INDEX [IF EXISTS] t.i [, ...] | i ON t [, ...]
struct DropIndexStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::DropIndex;
    DropIndexStmt() : Statement(kKind) {}
    std::vector<IndexRef> indexes;
    bool ifExists = false;
};

struct UseStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Use;
    UseStmt() : Statement(kKind) {}
    std::string database;
};

enum class SetValueKind : uint8_t { On, Off, Expr, Word };

// SET opt [, opt] ON|OFF, SET ROWCOUNT n, SET IDENTITY_INSERT t ON,
// SET TRANSACTION ISOLATION LEVEL READ COMMITTED, SET LANGUAGE us_english, ...
// Option names are lower-cased, words of a multi-word option joined by one blank
// ("statistics io", "transaction isolation level").
struct SetOptionStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::SetOption;
    SetOptionStmt() : Statement(kKind) {}
    std::vector<std::string> options;
    SetValueKind valueKind = SetValueKind::On;
    ExprPtr value;     // Expr: a number or @variable
    std::string word;  // Word: lower-cased ("read committed", "us_english", "mdy")
    ObjectName table;  // identity_insert
};

// SET @v = expr
struct SetVariableStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::SetVariable;
    SetVariableStmt() : Statement(kKind) {}
    std::string variable;
    ExprPtr value;
};

struct VariableDecl {
    std::string name;  // "@a"
    TypeName type;
    ExprPtr init;  // = expr, may be null
    // DECLARE @t TABLE (...): the columns and constraints, in a CREATE TABLE of no name.
    std::unique_ptr<CreateTableStmt> table;
    int line = 1;
};

// DECLARE @a int = 1, @b varchar(10), @t TABLE (...)
struct DeclareStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Declare;
    DeclareStmt() : Statement(kKind) {}
    std::vector<VariableDecl> variables;
};

struct IfStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::If;
    IfStmt() : Statement(kKind) {}
    ExprPtr condition;
    StmtPtr thenStmt;
    StmtPtr elseStmt;  // may be null
};

struct WhileStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::While;
    WhileStmt() : Statement(kKind) {}
    ExprPtr condition;
    StmtPtr body;
};

struct BreakStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Break;
    BreakStmt() : Statement(kKind) {}
};

struct ContinueStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Continue;
    ContinueStmt() : Statement(kKind) {}
};

// BEGIN ... END
struct BlockStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Block;
    BlockStmt() : Statement(kKind) {}
    std::vector<StmtPtr> body;
};

struct ReturnStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Return;
    ReturnStmt() : Statement(kKind) {}
    ExprPtr value;  // may be null
};

struct PrintStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Print;
    PrintStmt() : Statement(kKind) {}
    ExprPtr value;
};

// RAISERROR (msg, severity, state [, args]) [WITH opts] or the old RAISERROR n 'text'.
// message is a number, a string or a variable.
struct RaiserrorStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Raiserror;
    RaiserrorStmt() : Statement(kKind) {}
    ExprPtr message;
    ExprPtr severity;  // null in the old form
    ExprPtr state;     // null in the old form
    std::vector<ExprPtr> args;
    std::vector<std::string> withOptions;  // lower-cased: "log", "nowait", "seterror"
    bool oldForm = false;
    ExprPtr oldText;  // old form: the text after the number
};

enum class TransactionOp : uint8_t { Begin, Commit, Rollback, Save };

struct TransactionStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Transaction;
    TransactionStmt() : Statement(kKind) {}
    TransactionOp op = TransactionOp::Begin;
    std::string name;  // transaction or savepoint name, may be empty
};

// WAITFOR DELAY 'hh:mm:ss' | TIME 'hh:mm:ss'
struct WaitforStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Waitfor;
    WaitforStmt() : Statement(kKind) {}
    bool delay = true;  // false: TIME
    ExprPtr value;
};

// BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH
struct TryCatchStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::TryCatch;
    TryCatchStmt() : Statement(kKind) {}
    std::vector<StmtPtr> tryBody;
    std::vector<StmtPtr> catchBody;  // may be empty
};

// THROW number, message, state; all three null: rethrow the error being handled.
struct ThrowStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Throw;
    ThrowStmt() : Statement(kKind) {}
    ExprPtr number;
    ExprPtr message;
    ExprPtr state;
};

// READTEXT t.c ptr offset size | WRITETEXT [BULK] t.c ptr [TIMESTAMP = ts] [WITH LOG] data |
// UPDATETEXT t.c ptr {NULL|offset} {NULL|length} [WITH LOG] [data | t2.c2 ptr2]
enum class TextOp : uint8_t { Read, Write, Update };
struct TextStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Text;
    TextStmt() : Statement(kKind) {}
    TextOp op = TextOp::Read;
    ObjectName table;
    std::string column;
    ExprPtr pointer;
    ExprPtr offset;     // READTEXT offset, UPDATETEXT insert offset; null: NULL (the end)
    ExprPtr length;     // READTEXT size, UPDATETEXT delete length; null: NULL (to the end)
    ExprPtr data;       // WRITETEXT / UPDATETEXT inserted data; may be null
    bool bulk = false;  // WRITETEXT BULK: the data comes as a bulk-load message
    // UPDATETEXT copying from another text column.
    ObjectName sourceTable;
    std::string sourceColumn;
    ExprPtr sourcePointer;
};

// DBCC command [(args)] [WITH options], kept as words.
struct DbccStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Dbcc;
    DbccStmt() : Statement(kKind) {}
    std::string command;  // lower-cased
    std::vector<ExprPtr> args;
    std::vector<std::string> options;  // lower-cased words after WITH
};

struct CheckpointStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Checkpoint;
    CheckpointStmt() : Statement(kKind) {}
};

// GRANT / REVOKE: its users and object are checked, the permission is not enforced.
struct PermissionStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::Permission;
    PermissionStmt() : Statement(kKind) {}
    bool grant = true;
    std::optional<ObjectName> object;  // ON ...
    std::vector<std::string> users;    // TO / FROM, without public
};

// DUMP / LOAD DATABASE|TRANSACTION, accepted and not carried out.
struct DumpLoadStmt : Statement {
    static constexpr StmtKind kKind = StmtKind::DumpLoad;
    DumpLoadStmt() : Statement(kKind) {}
    bool dump = true;
    std::string database;
    std::vector<ExprPtr> devices;  // TO / FROM: names (as text), strings or variables
};

}  // namespace qsrv::tsql
