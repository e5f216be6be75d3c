/*
 * Turns parsed T-SQL into SQLite SQL text by recursive descent, carrying a type, nullability and
 * flags beside the text so that the level above can choose between a native operator and a tsql_
 * function. query runs querySpec for each SELECT block; that builds a scope through fromClause and
 * tableSource, then translates items, WHERE, GROUP BY and HAVING against it. Column names resolve
 * from the innermost scope outward. Subqueries and derived tables use inner translators that share
 * the parameter lists and table counter and hand back their alias counter. Failure is a false
 * return with the message in error; outputs may then be half written.
 */
#include "translator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>

#include "convert.h"
#include "decimal_math.h"
#include "functions.h"
#include "result_types.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "stack_room.h"
#include "type_names.h"
#include "utf8_text.h"
#include "value_codec.h"
#include "view_source.h"

namespace qsrv {

using namespace tsql;

// Returns the name with its surrounding quotes and doubles a quote inside it, so the name cannot
// end early: a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The same doubling for a string literal: it's becomes 'it''s', and an empty text becomes ''.
std::string quoteText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return system::equalsNoCase(a, b);
}

// Types travel to the tsql_ functions as plain numbers written into the SQL, since an SQLite value
// does not carry its T-SQL type.
std::string code(const ColumnType& t) {
    return std::to_string(types::typeCode(t));
}

bool isChar(const ColumnType& t) {
    return types::isCharType(t.type);
}

std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned matters: a negative char would index before the digit table.
    // The high half comes first, so byte 0x3F gives 3F.
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

// A null result also serves as the test for "not a comparison", which binary relies on. The old
// outer-join operators come out as a plain "=", because the join itself is built in querySpec.
const char* compareOp(BinaryOp op) {
    switch (op) {
        case BinaryOp::Eq:
        case BinaryOp::LeftOuterEq:
        case BinaryOp::RightOuterEq:
            return "=";
        case BinaryOp::Ne:
            return "<>";
        case BinaryOp::Lt:
            return "<";
        case BinaryOp::Le:
        case BinaryOp::NotGt:
            return "<=";
        case BinaryOp::Gt:
            return ">";
        case BinaryOp::Ge:
        case BinaryOp::NotLt:
            return ">=";
        default:
            return nullptr;
    }
}

// Families whose storage compares correctly with SQLite's own operators. Exact numbers
// are stored unscaled, so they compare natively only with their own scale and width.
int family(const ColumnType& t) {
    if (types::isExactType(t.type)) {
        const bool money = t.type == SqlType::Money || t.type == SqlType::SmallMoney;
        // The scale is part of the family: 1.5 is stored as 15 at scale 1 but as 150 at scale 2.
        // Scale 2 gives 102, or 152 when stored wide; money gives 104 before the wide step, the
        // same as a decimal of scale 4, so those two compare directly. T-SQL scales stay below 50,
        // so the two ranges do not meet.
        return 100 + (money ? 4 : t.scale) + (types::storesWideExact(t) ? 50 : 0);
    }
    // Exact numbers have returned above, so this covers the other numeric types, which SQLite
    // compares as plain integers and reals.
    if (types::isNumericType(t.type)) return 1;
    if (types::isCharType(t.type)) return 2;
    if (types::isDateType(t.type)) return 3;
    if (types::isBinaryType(t.type)) return 4;
    // Zero means that no native comparison is known; comparison then falls back to tsql_compare.
    return 0;
}

// Functions whose string arguments the server converts to varchar first.
bool takesStrings(std::string_view name) {
    static const char* kNames[] = {"substring", "len",     "rtrim",     "ltrim",     "upper",
                                   "lower",     "reverse", "replicate", "right",     "left",
                                   "stuff",     "ascii",   "soundex",   "difference"};
    // The match is exact, so the name has to arrive in lower case. function applies the answer to
    // the first argument only.
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Functions that take the argument's type code right after the argument.
bool takesArgType(std::string_view name) {
    static const char* kNames[] = {"abs",  "round", "floor", "ceiling",
                                   "sign", "power", "len",   "datalength"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// "a OR b OR c ..." nested as a balanced tree: SQLite counts a flat chain's length as its
// depth (at most 1000), and generated IN lists run to thousands of values.
std::string balancedOr(std::span<const std::string> terms) {
    // An empty list gives 0, which is false, so IN over no terms matches nothing and its negation
    // matches everything.
    if (terms.empty()) return "0";
    if (terms.size() == 1) return terms[0];
    // Halving keeps the depth logarithmic: 4096 terms nest 12 levels deep. Five terms a to e split
    // into two and three and give ((a OR b) OR (c OR (d OR e))), with the written order kept.
    const std::size_t half = terms.size() / 2;
    return "(" + balancedOr(terms.first(half)) + " OR " + balancedOr(terms.subspan(half)) + ")";
}

bool isDatePartFunction(std::string_view name) {
    // Here the first argument is a part name such as month, which the parser delivers as a column;
    // function turns it into text instead of looking it up.
    return name == "datepart" || name == "datename" || name == "datediff" || name == "dateadd";
}

}  // namespace

bool Translator::fail(int32_t number, uint8_t severity, std::string text) {
    // Replaces an earlier message. The constant false lets a caller report and leave in one
    // statement, as in return fail(...).
    error = s_.makeError(number, severity, std::move(text));
    return false;
}

bool Translator::countTable() {
    // Cancellation is looked at before counting and reported as number 0 with an empty text.
    if (s_.cancelled()) return fail(0, 0, "");
    // The counter is reached through a pointer that inner translators copy, so references in
    // subqueries and derived tables add to the same total. The 4096th reference passes and the
    // 4097th fails.
    if (++*tables_ <= kMaxTables) return true;
    return fail(4414, 16,
                "Could not allocate ancillary table for view or function resolution. The "
                "maximum number of tables in a query (" +
                    std::to_string(kMaxTables) + ") was exceeded.");
}

bool Translator::roomToGoDeeper() {
    // expr, tableSource and querySpec ask this on entry, and the recursion runs through them, so
    // deep nesting ends in error 191 instead of a stack overflow.
    if (stackRoomLeft()) return true;
    return fail(191, 15,
                "Some part of your SQL statement is nested too deeply. Rewrite the query or "
                "break it up into smaller queries.");
}

std::string Translator::param(const Value& v, const ColumnType& t) {
    params_.push_back(v);
    paramTypes_.push_back(t);
    // Numbered after the push, so the first value is ?1. Inner translators push to the same lists
    // and their numbers simply continue. An entry must not be removed or moved later, as SQL
    // already written refers to its position.
    return "?" + std::to_string(params_.size());
}

std::string Translator::alias() {
    // The counter rises before use, so the first alias is "_q1". The quotes are part of the
    // result, which can be put in front of a column as it is.
    return "\"_q" + std::to_string(++aliasCounter_) + "\"";
}

bool Translator::convertTo(const TypedSql& v, const ColumnType& to, std::string& out) {
    // A bare NULL has no type that could clash with the target, so it passes without the
    // convertibility check.
    if (v.nullLiteral) {
        out = "NULL";
        return true;
    }
    const ColumnType& from = v.type;
    // Equal types are only the start; the switch withdraws the shortcut where length, precision or
    // scale changes the stored value.
    bool same = from.type == to.type;
    if (same) {
        switch (to.type) {
            case SqlType::Char:
            case SqlType::Binary:
                // Fixed lengths must match exactly: char(5) going into char(10) still has to be
                // padded, and the other way round it has to be cut.
                same = from.length == to.length;
                break;
            case SqlType::VarChar:
            case SqlType::VarBinary:
                // A shorter variable-length value fits as it is: varchar(10) passes into
                // varchar(20), while varchar(20) into varchar(10) has to be converted.
                same = from.length <= to.length;
                break;
            case SqlType::Decimal:
            case SqlType::Numeric:
                // The stored integer has no scale of its own: 1.25 is 125 at scale 2 and would
                // read as 0.125 at scale 3. A higher precision is harmless as long as both sides
                // use the same narrow or wide form, so decimal(5,2) to decimal(9,2) can pass
                // unchanged.
                same = from.scale == to.scale && from.precision <= to.precision &&
                       types::storesWideExact(from) == types::storesWideExact(to);
                break;
            default:
                break;
        }
    }
    // Widening integers and text into text need no work.
    if (!same && types::isIntegerType(from.type) && types::isIntegerType(to.type) &&
        types::dataLength(from) < types::dataLength(to) && from.type != SqlType::Bit &&
        to.type != SqlType::Bit)
        same = true;
    if (!same && to.type == SqlType::Text && isChar(from)) same = true;
    if (!same && to.type == SqlType::Image && types::isBinaryType(from.type)) same = true;
    // Integers and approximate numbers go into float untouched. Into real, float is the one source
    // that still needs converting, as it holds more digits than real can.
    if (!same && (to.type == SqlType::Float || to.type == SqlType::Real) &&
        (types::isIntegerType(from.type) || types::isApproxType(from.type)))
        same = to.type == SqlType::Float || from.type != SqlType::Float;
    if (same) {
        out = v.sql;
        return true;
    }
    // This check comes after the shortcuts, which therefore must cover only pairs that T-SQL
    // converts implicitly.
    if (!types::isImplicitlyConvertible(from.type, to.type)) {
        error = types::implicitConversionError(from.type, to.type);
        return false;
    }
    // The last argument is the CONVERT style; -1 stands for none given, the same default that
    // function uses for CONVERT.
    out = "tsql_convert(" + v.sql + ", " + code(from) + ", " + code(to) + ", -1)";
    return true;
}

bool Translator::assignTo(const TypedSql& v, const ColumnType& to, std::string& out) {
    // Text and image are left out because they have no declared length that a value could exceed.
    const bool sized = (isChar(to) || types::isBinaryType(to.type)) && !types::isLobType(to.type);
    if (!s_.options().ansiWarnings || v.nullLiteral || !sized ||
        !(isChar(v.type) || types::isBinaryType(v.type.type)))
        return convertTo(v, to, out);
    TypedSql checked = v;
    // The length test wraps the value before convertTo sees it, since after the conversion the
    // surplus would already be cut off. For varchar(20) into varchar(10) the result is
    // tsql_convert(tsql_fits(x, ...), ...). The type stays that of the source, so convertTo
    // decides as it would without the test.
    checked.sql = "tsql_fits(" + v.sql + ", " + code(v.type) + ", " + code(to) + ")";
    return convertTo(checked, to, out);
}

BoundTable Translator::bindTable(const ObjectInfo& obj, const std::string& aliasName) {
    BoundTable t;
    // An alias replaces the table's name as the exposed name, and the quoted form becomes the
    // prefix of every column reference built from this entry.
    t.exposedName = aliasName.empty() ? obj.name : aliasName;
    t.sqlAlias = quoteIdent(t.exposedName);
    for (const auto& c : obj.columns) t.columns.push_back({c.name, c.type, c.nullable, c.identity});
    // A filled object marks a real table: textPointerSql reads ids from it, and column and
    // querySpec take the table name from it.
    t.object = obj;
    return t;
}

// The 16-byte pointer of a text/image value: database id, table id, column id, rowid
// (little-endian), NULL for a NULL value as 6.5 gives no pointer before a first value.
std::string Translator::textPointerSql(const BoundTable& t, const std::string& column) {
    // The entry must have its object set; the callers see to that first. It must also name a real
    // table, because the SQL reads the alias's rowid, which a subquery does not supply.
    const ObjectInfo& o = *t.object;
    // Stays 0 if no column of that name exists; likewise a database without an id is written as 0.
    int colid = 0;
    for (const auto& c : o.columns)
        if (sameName(c.name, column)) colid = c.colid;
    const int32_t dbid = s_.databaseId(o.database).value_or(0);
    // The column itself goes in as the last argument, so that the function can tell a NULL value
    // and return no pointer for it.
    return "qsrv_textptr(" + std::to_string(dbid) + ", " + std::to_string(o.id) + ", " +
           std::to_string(colid) + ", " + t.sqlAlias + ".rowid, " + t.sqlAlias + "." +
           quoteIdent(column) + ")";
}

// TEXTVALID('table.column', ptr): 1 when the pointer names a row of that column.
bool Translator::textValid(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    if (f.args.size() != 2) return fail(174, 15, "The textvalid function requires 2 argument(s).");
    const Expr& nameArg = *f.args[0];
    if (nameArg.kind != ExprKind::Literal ||
        !std::holds_alternative<std::string>(nameArg.as<LiteralExpr>().value))
        return fail(8116, 16,
                    "Argument data type is invalid for argument 1 of textvalid function.");
    // The name is split from the right, because the leading parts are optional. 'pubs.dbo.t.c'
    // gives column c, table t, owner dbo and database pubs; 't.c' gives only column and table.
    std::string text = std::get<std::string>(nameArg.as<LiteralExpr>().value);
    const auto dot = text.rfind('.');
    TypedSql ptr;
    // The pointer is translated before the name is looked at, so an error in it is reported even
    // when the answer would be 0 anyway.
    if (!expr(*f.args[1], scope, ptr)) return false;
    out.type = types::intType();
    out.nullable = false;
    // From here on, a name that leads nowhere is an answer and not an error: no dot, an unknown
    // table, a table that is not a user table or a column that is not text or image all leave 0.
    out.sql = "0";
    if (dot == std::string::npos) return true;
    ObjectName table;
    {
        std::string head = text.substr(0, dot);
        auto d = head.rfind('.');
        table.name = d == std::string::npos ? head : head.substr(d + 1);
        if (d != std::string::npos) {
            std::string rest = head.substr(0, d);
            auto d2 = rest.rfind('.');
            table.owner = d2 == std::string::npos ? rest : rest.substr(d2 + 1);
            if (d2 != std::string::npos) table.database = rest.substr(0, d2);
        }
    }
    const std::string column = text.substr(dot + 1);
    ObjectInfo obj;
    // Takes the message of a failed lookup, so that error stays clean when the function merely
    // answers 0.
    Message ignored;
    if (!s_.resolveObject(table, obj, ignored, true) || obj.type != "U") return true;
    BoundTable bt;
    bt.object = obj;
    bt.sqlAlias = "qsrv_tv";  // apart from the caller's own use of the table
    bool lob = false;
    for (const auto& c : obj.columns)
        if (sameName(c.name, column)) lob = types::isLobType(c.type.type);
    if (!lob) return true;
    // The pointer's first eight bytes name the column; the rest is the row.
    const std::string head = textPointerSql(bt, column);
    // The row is found by the rowid held in the pointer, then the leading bytes are compared to
    // make sure that the pointer belongs to this column. The pointer's SQL is written twice, which
    // is fine for a ?n parameter. count(*) yields 0 even for a NULL pointer, which is why the
    // result can be declared not nullable.
    out.sql = "(SELECT count(*) FROM " + quoteIdent(obj.schema) + "." + quoteIdent(obj.name) +
              " AS qsrv_tv WHERE qsrv_tv.rowid = qsrv_textptr_row(" + ptr.sql + ") AND substr(" +
              head + ", 1, 8) = substr(" + ptr.sql + ", 1, 8))";
    return true;
}

bool Translator::column(const ColumnExpr& c, const Scope& scope, TypedSql& out) {
    // Scopes are searched from the inside out and the first one that holds the column wins, so a
    // column of a subquery hides one of the same name in the query around it.
    for (const Scope* sc = &scope; sc; sc = sc->outer) {
        const BoundTable* foundTable = nullptr;
        const BoundColumn* found = nullptr;
        bool tableMatched = false;
        for (const auto& t : sc->tables) {
            if (!c.table.empty()) {
                // A table with an alias also answers to its own name, so both prefixes work.
                bool match = sameName(t.exposedName, c.table) ||
                             (t.object && sameName(t.object->name, c.table) &&
                              (c.owner.empty() || sameName(c.owner, "dbo")));
                if (!match) continue;
                tableMatched = true;
            }
            for (const auto& col : t.columns) {
                if (!sameName(col.name, c.column)) continue;
                // Two matches for a bare name within one scope are ambiguous. With a prefix, the
                // first match is kept instead.
                if (found && c.table.empty())
                    return fail(209, 16, "Ambiguous column name '" + c.column + "'.");
                if (!found) {
                    found = &col;
                    foundTable = &t;
                }
            }
        }
        if (found) {
            out.sql = foundTable->sqlAlias + "." + quoteIdent(found->name);
            out.type = found->type;
            out.nullable = found->nullable;
            out.columnName = found->name;
            out.tableName = foundTable->object ? foundTable->object->name : "";
            // Only a text or image column of a user table gets pointer SQL. Views and derived
            // tables are bound without an object and so fall out here.
            if (types::isLobType(found->type.type) && foundTable->object &&
                foundTable->object->type == "U")
                out.pointerSql = textPointerSql(*foundTable, found->name);
            return true;
        }
        // The prefix named a table of this scope that lacks the column; an outer table with the
        // same name must not step in, so the search ends in error 207.
        if (tableMatched) break;
    }
    std::string name = c.column;
    if (!c.table.empty()) {
        // A second walk separates two failures: 107 when no scope knows the prefix, 207 when the
        // table exists but the column does not.
        bool anyTable = false;
        for (const Scope* sc = &scope; sc && !anyTable; sc = sc->outer)
            for (const auto& t : sc->tables)
                if (sameName(t.exposedName, c.table) ||
                    (t.object && sameName(t.object->name, c.table)))
                    anyTable = true;
        if (!anyTable)
            return fail(107, 16,
                        "The column prefix '" + c.table +
                            "' does not match with a table name or alias name used in the query.");
    }
    return fail(207, 16, "Invalid column name '" + name + "'.");
}

bool Translator::comparison(BinaryOp op, const TypedSql& a, const TypedSql& b, std::string& out) {
    const char* sqlOp = compareOp(op);
    // NULL compared with = or <> tests for NULL with ANSI_NULLS off; with it on, as every
    // other comparison with NULL, it is unknown.
    if (a.nullLiteral || b.nullLiteral) {
        // Picks the side that is not the literal. When both are NULL it is the second, and NULL =
        // NULL with ANSI_NULLS off becomes (NULL IS NULL), which is true. Only literals come this
        // way; a column or variable that holds NULL at run time is compared like any other value.
        const TypedSql& v = a.nullLiteral ? b : a;
        if (s_.options().ansiNulls) {
            out = "(NULL)";
            return true;
        }
        if (op == BinaryOp::Eq) {
            out = "(" + v.sql + " IS NULL)";
            return true;
        }
        if (op == BinaryOp::Ne) {
            out = "(" + v.sql + " IS NOT NULL)";
            return true;
        }
        out = "(NULL)";
        return true;
    }
    int fa = family(a.type), fb = family(b.type);
    std::string left = a.sql, right = b.sql;
    // Same family, same storage: the SQLite operator gives the right answer and can use an index.
    if (fa == fb && fa != 0) {
        // A COLLATE on one operand is enough, as SQLite applies an explicit collation to the whole
        // comparison.
        if (fa == 2) right += " COLLATE TSQL";
        out = "(" + left + " " + sqlOp + " " + right + ")";
        return true;
    }
    // Numbers of different storage meet in their common type.
    if (fa != 0 && fb != 0 && fa != 2 && fb != 2 && fa != 3 && fb != 3 && fa != 4 && fb != 4) {
        // Only numeric families are left here, for example an int (1) against a decimal of scale 2
        // (102). Compared raw, the int 2 would seem smaller than 1.50, which is stored as 150;
        // after conversion both carry the same scale.
        const ColumnType both[] = {a.type, b.type};
        ColumnType common;
        if (!types::commonType(both, common, error)) return false;
        if (!convertTo(a, common, left) || !convertTo(b, common, right)) return false;
        out = "(" + left + " " + sqlOp + " " + right + ")";
        return true;
    }
    // A character operand takes the other side's type.
    if (fa == 2 && fb != 0) {
        // In '10' > 9 the text becomes a number first, so 10 is compared with 9 and not the
        // character 1 with 9. A type that character data cannot implicitly become fails inside
        // convertTo.
        if (!convertTo(a, b.type, left)) return false;
        out = "(" + left + " " + sqlOp + " " + right + ")";
        return true;
    }
    if (fb == 2 && fa != 0) {
        if (!convertTo(b, a.type, right)) return false;
        out = "(" + left + " " + sqlOp + " " + right + ")";
        return true;
    }
    // What remains are pairs such as a date with a number, or binary with a number. The function's
    // result is set against 0 with the same operator, so a < b becomes tsql_compare(a, ..., b,
    // ...) < 0.
    out = "(tsql_compare(" + left + ", " + code(a.type) + ", " + right + ", " + code(b.type) +
          ") " + sqlOp + " 0)";
    return true;
}

namespace {

// Besides classifying operators, the value found here is written as a number into tsql_arith
// calls, so the enum's values must agree with what that SQL function expects.
std::optional<types::ArithOp> arithmeticOf(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return types::ArithOp::Add;
        case BinaryOp::Sub: return types::ArithOp::Subtract;
        case BinaryOp::Mul: return types::ArithOp::Multiply;
        case BinaryOp::Div: return types::ArithOp::Divide;
        case BinaryOp::Mod: return types::ArithOp::Modulo;
        default: return std::nullopt;
    }
}

bool arithmeticOp(BinaryOp op) {
    return arithmeticOf(op).has_value();
}

bool leftIsArithmetic(const BinaryExpr& b) {
    // A bitwise or comparison node on the left ends the chain and becomes its first operand.
    return b.left->kind == ExprKind::Binary && arithmeticOp(b.left->as<BinaryExpr>().op);
}

}  // namespace

// a + b - c * d ... parses as a left-deep tree; it becomes one left fold (tsql_arith) per
// group of steps instead of one nested call per operator, which SQLite's parser cannot take
// beyond a few dozen.
bool Translator::arithmeticChain(const BinaryExpr& b, const Scope& scope, TypedSql& out) {
    std::vector<const BinaryExpr*> steps;
    const Expr* first = nullptr;
    // Walks down the left side in a loop, from the last operator to the first. For a + b - c * d
    // it meets "-", then "+", and stops with a as the first operand; c * d is the right operand of
    // "-" and is translated by expr on its own.
    for (const BinaryExpr* e = &b;;) {
        steps.push_back(e);
        if (!leftIsArithmetic(*e)) {
            first = e->left.get();
            break;
        }
        e = &e->left->as<BinaryExpr>();
    }
    // Types build up from the left, so the steps have to run in evaluation order.
    std::reverse(steps.begin(), steps.end());
    TypedSql acc;
    if (!expr(*first, scope, acc)) return false;
    // Arguments per call: 2 for the start, 4 per step; SQLite allows 127.
    constexpr size_t kStepsPerCall = 30;
    std::string args;
    size_t inCall = 0;
    for (const BinaryExpr* step : steps) {
        TypedSql r;
        if (!expr(*step->right, scope, r)) return false;
        // A NULL literal takes the other side's type, as in a single operation.
        const ColumnType lt = acc.nullLiteral ? r.type : acc.type;
        const ColumnType rt = r.nullLiteral ? acc.type : r.type;
        // The optional is filled at this point: binary checks the top operator before calling, and
        // leftIsArithmetic checks each one below it.
        const types::ArithOp op = *arithmeticOf(step->op);
        ColumnType result;
        if (!types::arithmeticResultType(op, lt, rt, result, error)) return false;
        // args holds the open call: the start value and its type, then operator, right operand,
        // its type and the result type for each step. After 30 steps, 122 arguments in all, the
        // call is closed and becomes the start value of the next. A chain of 65 steps thus becomes
        // three nested calls with 30, 30 and 5 steps.
        if (args.empty()) {
            args = acc.sql + ", " + code(lt);
        } else if (inCall == kStepsPerCall) {
            args = "tsql_arith(" + args + "), " + code(acc.type);
            inCall = 0;
        }
        args += ", " + std::to_string(int(op)) + ", " + r.sql + ", " + code(rt) + ", " +
                code(result);
        ++inCall;
        acc.aggregate = acc.aggregate || r.aggregate;
        acc.nullable = acc.nullable || r.nullable;
        // After one step the accumulator has a real result type, so the next step must not treat
        // it as a bare NULL even if it started as one.
        acc.nullLiteral = false;
        acc.type = result;
    }
    out.sql = "tsql_arith(" + args + ")";
    out.type = acc.type;
    out.aggregate = acc.aggregate;
    out.nullable = acc.nullable;
    return true;
}

bool Translator::binary(const BinaryExpr& b, const Scope& scope, TypedSql& out) {
    if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
        // "a or b or c" stays flat: SQLite's parser overflows on a few dozen nested
        // parentheses. The chain is walked in a loop, not a frame per operator.
        std::vector<const Expr*> operands{b.right.get()};
        const Expr* left = b.left.get();
        while (left->kind == ExprKind::Binary && left->as<BinaryExpr>().op == b.op) {
            operands.push_back(left->as<BinaryExpr>().right.get());
            left = left->as<BinaryExpr>().left.get();
        }
        operands.push_back(left);
        out.sql = "(";
        for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
            std::string c;
            // Passing each operand through condition lets a plain value stand beside real
            // conditions.
            if (!condition(**it, scope, c)) return false;
            if (it != operands.rbegin()) out.sql += b.op == BinaryOp::And ? " AND " : " OR ";
            out.sql += c;
        }
        out.sql += ")";
        out.boolean = true;
        out.type = types::bitType();
        return true;
    }
    // Two or more arithmetic operators in a row take the fold; a single one continues below with
    // its own function.
    if (arithmeticOp(b.op) && leftIsArithmetic(b)) return arithmeticChain(b, scope, out);
    TypedSql l, r;
    if (!expr(*b.left, scope, l) || !expr(*b.right, scope, r)) return false;
    out.aggregate = l.aggregate || r.aggregate;
    // A non-null operator text identifies a comparison, which is settled here before the
    // arithmetic and bitwise cases.
    if (compareOp(b.op)) {
        out.boolean = true;
        out.type = types::bitType();
        return comparison(b.op, l, r, out.sql);
    }
    const char* fn = nullptr;
    types::ArithOp aop{};
    types::BitOp bop{};
    bool bitwise = false;
    switch (b.op) {
        case BinaryOp::Add:
            fn = "tsql_add";
            aop = types::ArithOp::Add;
            break;
        case BinaryOp::Sub:
            fn = "tsql_sub";
            aop = types::ArithOp::Subtract;
            break;
        case BinaryOp::Mul:
            fn = "tsql_mul";
            aop = types::ArithOp::Multiply;
            break;
        case BinaryOp::Div:
            fn = "tsql_div";
            aop = types::ArithOp::Divide;
            break;
        case BinaryOp::Mod:
            fn = "tsql_mod";
            aop = types::ArithOp::Modulo;
            break;
        case BinaryOp::BitAnd:
            fn = "tsql_bitand";
            bop = types::BitOp::And;
            bitwise = true;
            break;
        case BinaryOp::BitOr:
            fn = "tsql_bitor";
            bop = types::BitOp::Or;
            bitwise = true;
            break;
        case BinaryOp::BitXor:
            fn = "tsql_bitxor";
            bop = types::BitOp::Xor;
            bitwise = true;
            break;
        default:
            return fail(40000, 16, "Operator not supported.");
    }
    // A NULL literal borrows the other operand's type, so that NULL + x is typed like x + x.
    ColumnType lt = l.nullLiteral ? r.type : l.type;
    ColumnType rt = r.nullLiteral ? l.type : r.type;
    if (bitwise) {
        if (!types::bitwiseResultType(bop, lt, rt, out.type, error)) return false;
        out.sql = std::string(fn) + "(" + l.sql + ", " + r.sql + ")";
    } else {
        if (!types::arithmeticResultType(aop, lt, rt, out.type, error)) return false;
        // Arithmetic functions receive the type code of both operands and of the result, because
        // the stored integers do not reveal their scale. The bitwise functions above get the bare
        // values.
        out.sql = std::string(fn) + "(" + l.sql + ", " + code(lt) + ", " + r.sql + ", " + code(rt) +
                  ", " + code(out.type) + ")";
    }
    out.nullable = l.nullable || r.nullable;
    return true;
}

bool Translator::condition(const Expr& e, const Scope& scope, std::string& out) {
    TypedSql t;
    if (!expr(e, scope, t)) return false;
    // For a NULL value the test x <> 0 is itself NULL, so the row counts as not matching.
    out = t.boolean ? t.sql : "(" + t.sql + " <> 0)";
    return true;
}

bool Translator::subquery(const SelectStmt& q, const Scope& scope, QueryPlan& out) {
    // The inner translator pushes to the same parameter lists, so its ?n numbers follow on from
    // ours. textPointers is not handed on, and a subquery therefore adds no pointer columns.
    Translator inner(s_, params_, paramTypes_);
    inner.tables_ = tables_;
    // Alias numbering starts 100 further on and is taken back below, so names inside and outside
    // stay apart. With the counter at 3, the first inner alias is "_q104" and the next one out
    // here is "_q105".
    inner.aliasCounter_ = aliasCounter_ + 100;
    // Passing the scope as the outer one is what makes correlated columns resolve. Positional
    // names give the result columns the aliases c1, c2 and so on, which the IN and ANY/ALL
    // translations depend on.
    if (!inner.query(q, &scope, out, true)) {
        error = inner.error;
        return false;
    }
    aliasCounter_ = inner.aliasCounter_;
    return true;
}

bool Translator::function(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const std::string& name = f.name;
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };

    if (name == "count" || name == "sum" || name == "avg" || name == "min" || name == "max") {
        out.aggregate = true;
        // Over no rows, count gives 0 while the other aggregates give NULL.
        out.nullable = name != "count";
        if (name == "count" && f.star) {
            out.sql = "count(*)";
            out.type = types::intType();
            return true;
        }
        if (f.args.size() != 1)
            return fail(174, 15, "The function '" + name + "' requires 1 arguments.");
        TypedSql a;
        if (!arg(0, a)) return false;
        // With ANSI_WARNINGS on, T-SQL warns when an aggregate skips NULLs, so an argument that
        // can be NULL goes through a noting function. Columns declared NOT NULL avoid the extra
        // call. The wrapper changes only the SQL; the type used below is still the argument's own.
        if (s_.options().ansiWarnings && a.nullable && !a.nullLiteral)
            a.sql = "tsql_nullnote(" + a.sql + ")";
        types::Aggregate agg = name == "count" ? types::Aggregate::Count
                               : name == "sum" ? types::Aggregate::Sum
                               : name == "avg" ? types::Aggregate::Avg
                               : name == "min" ? types::Aggregate::Min
                                               : types::Aggregate::Max;
        if (!types::aggregateResultType(agg, a.type, out.type, error)) return false;
        std::string d = f.distinct ? "DISTINCT " : "";
        // SQLite accepts DISTINCT only in an aggregate with a single argument, so the type code
        // cannot be passed along. The distinct forms carry the type in the function's name
        // instead, and approximate numbers can use SQLite's own sum and avg.
        if (name == "sum" || name == "avg") {
            if (f.distinct && types::isApproxType(a.type.type))
                out.sql = name + "(DISTINCT " + a.sql + ")";
            else if (f.distinct)
                out.sql = types::distinctAggregateName(agg, a.type) + "(DISTINCT " + a.sql + ")";
            else
                out.sql = "tsql_" + name + "(" + a.sql + ", " + code(a.type) + ")";
        } else {
            out.sql = name + "(" + d + a.sql + ")";
        }
        return true;
    }
    if (name == "textptr") {
        if (f.args.size() != 1)
            return fail(174, 15, "The textptr function requires 1 argument(s).");
        TypedSql v;
        if (!expr(*f.args[0], scope, v)) return false;
        // pointerSql is filled by column for a text or image column of a user table; a literal, a
        // function result or a view's column arrives without it and is refused.
        if (v.pointerSql.empty())
            return fail(8116, 16,
                        "Argument data type is invalid for argument 1 of textptr function.");
        out.sql = v.pointerSql;
        out.type = types::varbinaryType(16);
        out.nullable = true;
        return true;
    }
    if (name == "textvalid") return textValid(f, scope, out);
    if (name == "convert") {
        if (!f.typeArg || f.args.empty()) return fail(174, 15, "CONVERT needs a type and a value.");
        // Copied because a default length may be written into it below.
        TypeName tn = *f.typeArg;
        types::DeclaredType dt;
        // CONVERT without a length means 30, so convert(varchar, x) yields varchar(30).
        if (!tn.length && (tn.name == "char" || tn.name == "varchar" || tn.name == "binary" ||
                           tn.name == "varbinary"))
            tn.length = 30;
        if (!types::resolveTypeName(tn, dt, error)) return false;
        TypedSql a;
        if (!arg(0, a)) return false;
        std::string style = "-1";
        if (f.args.size() > 1) {
            TypedSql st;
            if (!arg(1, st)) return false;
            // The style is kept as SQL and not as a number, so it can also be a variable or an
            // expression.
            style = st.sql;
        }
        // Tests explicit convertibility, which is wider than the implicit rule in convertTo. A
        // NULL literal has no source type to check.
        if (!a.nullLiteral && !types::isExplicitlyConvertible(a.type.type, dt.type.type)) {
            error = types::explicitConversionError(a.type.type, dt.type.type);
            return false;
        }
        out.type = dt.type;
        out.aggregate = a.aggregate;
        out.sql = a.nullLiteral ? "NULL"
                                : "tsql_convert(" + a.sql + ", " + code(a.type) + ", " +
                                      code(dt.type) + ", " + style + ")";
        return true;
    }
    if (name == "isnull" || name == "coalesce") {
        if (f.args.size() < 2)
            return fail(174, 15, "The function '" + name + "' requires 2 arguments.");
        std::vector<TypedSql> a(f.args.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!arg(i, a[i])) return false;
        // The first argument sets the result type, unless it is a bare NULL, in which case the
        // second does. For isnull with a varchar(3) column and 'unknown', the replacement is
        // converted to varchar(3) and arrives as 'unk'.
        ColumnType t = a[0].nullLiteral ? a[1].type : a[0].type;
        out.type = t;
        out.sql = "coalesce(";
        out.nullable = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            std::string c;
            if (!convertTo(a[i], t, c)) return false;
            out.sql += (i ? ", " : "") + c;
            out.aggregate = out.aggregate || a[i].aggregate;
            // One argument that cannot be NULL is enough to make the whole result not nullable.
            if (!a[i].nullable && !a[i].nullLiteral) out.nullable = false;
        }
        out.sql += ")";
        return true;
    }
    if (name == "nullif") {
        if (f.args.size() != 2) return fail(174, 15, "The function 'nullif' requires 2 arguments.");
        TypedSql a, b;
        if (!arg(0, a) || !arg(1, b)) return false;
        std::string cmp;
        // The equality goes through comparison, so the arguments may differ in type, while the
        // result keeps the first one's type and value. That value's SQL is written twice, in the
        // test and in the ELSE.
        if (!comparison(BinaryOp::Eq, a, b, cmp)) return false;
        out.type = a.type;
        out.sql = "(CASE WHEN " + cmp + " THEN NULL ELSE " + a.sql + " END)";
        return true;
    }
    // Everything else is a scalar function of the types library.
    std::vector<TypedSql> a(f.args.size());
    std::size_t first = 0;
    // Looking the part name up as a column would fail, so datepart(month, d) receives 'month' as
    // its first argument and the loop below starts at the second.
    if (isDatePartFunction(name) && !f.args.empty() && f.args[0]->kind == ExprKind::Column) {
        a[0].sql = quoteText(f.args[0]->as<ColumnExpr>().column);
        a[0].type = types::varcharType(int32_t(f.args[0]->as<ColumnExpr>().column.size()));
        first = 1;
    }
    for (std::size_t i = first; i < a.size(); ++i)
        if (!arg(i, a[i])) return false;
    std::vector<ColumnType> argTypes;
    for (auto& t : a) argTypes.push_back(t.type);
    // The result type is worked out from the arguments as written, before the conversions in the
    // loop below.
    if (!types::functionResultType(name, argTypes, out.type, error)) return false;
    out.sql = "tsql_" + name + "(";
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string v = a[i].sql;
        // substring(12345, 2, 3) works on the text 12345 and returns 234. Numbers and dates get
        // varchar(255); a binary value keeps its own length, or the LOB length when it is
        // unbounded.
        if (takesStrings(name) && i == 0 && !a[i].nullLiteral && !isChar(a[i].type)) {
            // Bytes become as many characters: a binary value is not cut on the way.
            const ColumnType text = !types::isBinaryType(a[i].type.type) ? types::varcharType(255)
                                    : types::isUnbounded(a[i].type)
                                        ? types::varcharType(types::kLobLength)
                                        : types::varcharType(a[i].type.length);
            if (!convertTo(a[i], text, v)) return false;
        }
        // A number as a date counts days from 1900-01-01, as CONVERT reads it; the function
        // itself sees datetimes as ticks.
        if (isDatePartFunction(name) && i > 0 &&
            (isChar(a[i].type) || types::isNumericType(a[i].type.type)) &&
            !(name == "dateadd" && i == 1) && !(name == "datediff" && i == 0)) {
            // The number of units in dateadd is exempt: in dateadd(day, 7, '1996-01-01') the 7
            // stays a number and only the date text becomes a datetime.
            if (!convertTo(a[i], types::dateTimeType(), v)) return false;
        }
        out.sql += (i ? ", " : "") + v;
        // Passes the code of the argument's own type, even where v has just been turned into text,
        // as happens with len.
        if (i == 0 && takesArgType(name)) out.sql += ", " + code(a[i].type);
        out.aggregate = out.aggregate || a[i].aggregate;
    }
    // A (max) result has no 255-character bound.
    if ((name == "replicate" || name == "stuff") && types::isUnbounded(out.type)) out.sql += ", -1";
    out.sql += ")";
    return true;
}

bool Translator::expr(const Expr& e, const Scope& scope, TypedSql& out) {
    // Results start from a clean state, nullable and with no flags set; the branches below change
    // only what differs.
    out = TypedSql{};
    if (!roomToGoDeeper()) return false;
    switch (e.kind) {
        case ExprKind::Literal: {
            const auto& l = e.as<LiteralExpr>();
            // A literal is known to have a value; the Null case below takes this back.
            out.nullable = false;
            out.type = types::literalType(l);
            switch (l.literalKind) {
                case LiteralKind::Null:
                    out.sql = "NULL";
                    out.nullLiteral = true;
                    out.nullable = true;
                    return true;
                case LiteralKind::Integer:
                    out.sql = std::to_string(std::get<int64_t>(l.value));
                    return true;
                case LiteralKind::Float: {
                    char buf[64];
                    // Seventeen significant digits are enough to read back exactly the same
                    // double.
                    std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(l.value));
                    out.sql = buf;
                    // 1e2 prints as 100, which SQLite would read as an integer, so it becomes
                    // 100.0. A point or an exponent already marks a real, and the n leaves inf and
                    // nan alone.
                    if (out.sql.find_first_of(".en") == std::string::npos) out.sql += ".0";
                    return true;
                }
                case LiteralKind::Numeric:
                case LiteralKind::Money: {
                    // Written in the storage form: the unscaled integer, or its 16 bytes.
                    const Decimal d = types::rescale(
                        std::get<Decimal>(l.value),
                        l.literalKind == LiteralKind::Money ? uint8_t{4} : out.type.scale);
                    // The form chosen here has to match that of columns of the same type, because
                    // comparison puts two values of one family side by side without converting
                    // them.
                    if (types::storesWideExact(out.type))
                        out.sql = "X'" + hex(types::wideExactBytes(d.unscaled)) + "'";
                    else
                        out.sql = types::int128ToString(d.unscaled);
                    return true;
                }
                case LiteralKind::String:
                    // A plain string holds the code page's characters only, as in SQL Server.
                    out.sql = quoteText(
                        l.unicode ? std::get<std::string>(l.value)
                                  : types::foldToCodePage(std::get<std::string>(l.value)));
                    return true;
                case LiteralKind::Binary:
                    out.sql = "X'" + hex(std::get<Bytes>(l.value).data) + "'";
                    return true;
            }
            return true;
        }
        case ExprKind::Column:
            return column(e.as<ColumnExpr>(), scope, out);
        case ExprKind::Variable: {
            const auto& v = e.as<VariableExpr>();
            Variable* var = s_.findVariable(v.name);
            if (!var) return fail(137, 15, "Must declare the variable '" + v.name + "'.");
            out.type = var->type;
            // The current value is copied into the parameter list now, so a later assignment does
            // not change this statement. Each mention of the variable adds a parameter of its own.
            out.sql = param(var->value, var->type);
            return true;
        }
        case ExprKind::GlobalVariable: {
            const auto& g = e.as<GlobalVariableExpr>();
            // The lookup also fills in the type, and the nullability comes from the value actually
            // found.
            const std::optional<Value> v = s_.globalVariable(g.name, out.type);
            // An unknown name is an undeclared variable, as SQL Server reports it (a NULL
            // there makes CT-Library clients give up).
            if (!v) return fail(137, 15, "Must declare the variable '" + g.name + "'.");
            out.nullable = isNull(*v);
            out.sql = param(*v, out.type);
            return true;
        }
        case ExprKind::Unary: {
            const auto& u = e.as<UnaryExpr>();
            if (u.op == UnaryOp::Not) {
                std::string c;
                // Going through condition means that NOT can also be applied to a plain value.
                if (!condition(*u.operand, scope, c)) return false;
                out.sql = "(NOT " + c + ")";
                out.boolean = true;
                out.type = types::bitType();
                return true;
            }
            TypedSql a;
            if (!expr(*u.operand, scope, a)) return false;
            out.aggregate = a.aggregate;
            if (u.op == UnaryOp::Plus) {
                // Unary plus changes nothing, so the whole result is copied, including the column
                // name and text pointer.
                out = a;
                return true;
            }
            // This applies to ~ as well: an operand that cannot be negated fails here. For ~ on an
            // integer the type found here is replaced below.
            if (!types::negateResultType(a.type, out.type, error)) return false;
            if (u.op == UnaryOp::Minus) {
                out.sql = "tsql_neg(" + a.sql + ", " + code(a.type) + ")";
                return true;
            }
            // ~ keeps an integer's own type: ~convert(tinyint, 0) is 255.
            if (types::isIntegerType(a.type.type)) {
                out.type = a.type;
                out.sql = "tsql_bitnot(" + a.sql + ", " + code(a.type) + ")";
                return true;
            }
            out.sql = "tsql_bitnot(" + a.sql + ")";
            return true;
        }
        case ExprKind::Binary:
            return binary(e.as<BinaryExpr>(), scope, out);
        case ExprKind::IsNull: {
            const auto& n = e.as<IsNullExpr>();
            TypedSql a;
            if (!expr(*n.operand, scope, a)) return false;
            out.sql = "(" + a.sql + (n.negated ? " IS NOT NULL)" : " IS NULL)");
            out.boolean = true;
            return true;
        }
        case ExprKind::Like: {
            const auto& l = e.as<LikeExpr>();
            TypedSql a, p, esc;
            if (!expr(*l.operand, scope, a) || !expr(*l.pattern, scope, p)) return false;
            std::string left = a.sql;
            // Numbers and dates are matched as text. A NULL literal stays as it is.
            if (!a.nullLiteral && !isChar(a.type) && !convertTo(a, types::varcharType(255), left))
                return false;
            out.sql = "tsql_like(" + left + ", " + p.sql;
            if (l.escape) {
                // The escape is a third argument only when one was written; without it the call
                // has two.
                if (!expr(*l.escape, scope, esc)) return false;
                out.sql += ", " + esc.sql;
            }
            out.sql += ")";
            out.sql = l.negated ? "(NOT " + out.sql + ")" : "(" + out.sql + ")";
            out.boolean = true;
            return true;
        }
        // Each bound gets a comparison of its own, so the two may have different types and be
        // converted separately. x between 1 and 5 becomes (x >= 1) AND (x <= 5). Bounds in the
        // wrong order are not swapped, so between 5 and 1 matches nothing.
        case ExprKind::Between: {
            const auto& b = e.as<BetweenExpr>();
            TypedSql a, lo, hi;
            if (!expr(*b.operand, scope, a) || !expr(*b.low, scope, lo) ||
                !expr(*b.high, scope, hi))
                return false;
            std::string c1, c2;
            if (!comparison(BinaryOp::Ge, a, lo, c1) || !comparison(BinaryOp::Le, a, hi, c2))
                return false;
            out.sql = "(" + std::string(b.negated ? "NOT " : "") + "(" + c1 + " AND " + c2 + "))";
            out.boolean = true;
            return true;
        }
        case ExprKind::InList: {
            const auto& in = e.as<InListExpr>();
            TypedSql a;
            if (!expr(*in.operand, scope, a)) return false;
            std::vector<std::string> terms;
            // Every item becomes a separate equality instead of a native IN, since each may need a
            // different conversion.
            for (const auto& item : in.items) {
                TypedSql v;
                if (!expr(*item, scope, v)) return false;
                std::string c;
                if (!comparison(BinaryOp::Eq, a, v, c)) return false;
                terms.push_back(std::move(c));
            }
            const std::string parts = balancedOr(terms);
            // With ANSI_NULLS on, a NULL in the list becomes a term that is NULL. x NOT IN (1,
            // NULL) is then false for 1 and unknown for everything else, so it selects no row, as
            // T-SQL defines it.
            out.sql = in.negated ? "(NOT (" + parts + "))" : "(" + parts + ")";
            out.boolean = true;
            return true;
        }
        case ExprKind::InSubquery: {
            const auto& in = e.as<InSubqueryExpr>();
            TypedSql a;
            if (!expr(*in.operand, scope, a)) return false;
            QueryPlan q;
            if (!subquery(*in.query, scope, q)) return false;
            std::string left = a.sql;
            std::string right = q.sql;
            if (!q.columns.empty()) {
                const ColumnType& qt = q.columns[0].type;
                const int fa = family(a.type), fq = family(qt);
                // These are the families whose values are numbers: 1 for integers and floats, 100
                // and above for exact numbers by scale.
                const auto numeric = [](int f) { return f == 1 || f >= 100; };
                if (isChar(a.type) && isChar(qt)) {
                    // For IN, SQLite takes the collation from the left operand, so it has to stand
                    // on that side.
                    left += " COLLATE TSQL";
                } else if (fa != fq && numeric(fa) && numeric(fq)) {
                    // Numbers of different storage meet in their common type.
                    const ColumnType both[] = {a.type, qt};
                    ColumnType common;
                    if (!types::commonType(both, common, error)) return false;
                    TypedSql c;
                    // The subquery is wrapped so that its column can be converted row by row:
                    // SELECT tsql_convert("_q1"."c1", ...) FROM (...) AS "_q1". The name c1 is
                    // there because subquery asks for positional names.
                    const std::string al = alias();
                    c.sql = al + ".\"c1\"";
                    c.type = qt;
                    std::string converted;
                    if (!convertTo(a, common, left) || !convertTo(c, common, converted))
                        return false;
                    right = "SELECT " + converted + " FROM (" + q.sql + ") AS " + al;
                } else if (fa != fq && isChar(a.type) && !convertTo(a, qt, left)) {
                    // Reached only if the conversion failed. When it succeeds, the test above has
                    // already replaced left with the character operand converted to the column's
                    // type.
                    return false;
                }
            }
            out.sql = "(" + left + (in.negated ? " NOT IN (" : " IN (") + right + "))";
            out.boolean = true;
            return true;
        }
        case ExprKind::Exists: {
            QueryPlan q;
            if (!subquery(*e.as<ExistsExpr>().query, scope, q)) return false;
            out.sql = "(EXISTS (" + q.sql + "))";
            out.boolean = true;
            return true;
        }
        case ExprKind::Subquery: {
            QueryPlan q;
            if (!subquery(*e.as<SubqueryExpr>().query, scope, q)) return false;
            if (q.columns.size() != 1)
                return fail(116, 16,
                            "Only one expression can be specified in the select list when the "
                            "subquery is not introduced with EXISTS.");
            out.sql = "(" + q.sql + ")";
            // nullable keeps its default of true, because a subquery that returns no row gives
            // NULL.
            out.type = q.columns[0].type;
            return true;
        }
        case ExprKind::Quantified: {
            const auto& qe = e.as<QuantifiedExpr>();
            TypedSql a;
            if (!expr(*qe.left, scope, a)) return false;
            QueryPlan q;
            if (!subquery(*qe.query, scope, q)) return false;
            if (q.columns.empty()) return fail(116, 16, "The subquery has no columns.");
            TypedSql c;
            // The subquery becomes a derived table under a fresh alias, and its column c1 is
            // compared like any other operand, conversions included.
            std::string al = alias();
            c.sql = al + ".\"c1\"";
            c.type = q.columns[0].type;
            std::string cmp;
            if (!comparison(qe.op, a, c, cmp)) return false;
            // ANY looks for one row that passes; ALL looks for a row that does not pass and
            // negates. coalesce counts an unknown comparison as not passing, so 5 > ALL (3, NULL)
            // is false. Over an empty subquery ANY is false and ALL is true.
            if (qe.quantifier == Quantifier::Any)
                out.sql =
                    "(EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + al + " WHERE " + cmp + "))";
            else
                out.sql = "(NOT EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + al +
                          " WHERE NOT coalesce(" + cmp + ", 0)))";
            out.boolean = true;
            return true;
        }
        case ExprKind::Case: {
            const auto& c = e.as<CaseExpr>();
            TypedSql operand;
            if (c.operand && !expr(*c.operand, scope, operand)) return false;
            std::vector<std::string> whens;
            std::vector<TypedSql> results;
            for (const auto& w : c.whens) {
                std::string cond;
                // With an operand, each WHEN is a value tested for equality, and the operand's SQL
                // is repeated in every test. Without one, each WHEN is a condition.
                if (c.operand) {
                    TypedSql v;
                    if (!expr(*w.when, scope, v) || !comparison(BinaryOp::Eq, operand, v, cond))
                        return false;
                } else if (!condition(*w.when, scope, cond)) {
                    return false;
                }
                whens.push_back(cond);
                TypedSql r;
                if (!expr(*w.then, scope, r)) return false;
                results.push_back(r);
            }
            if (c.elseResult) {
                TypedSql r;
                if (!expr(*c.elseResult, scope, r)) return false;
                results.push_back(r);
            }
            // NULL literals have no say in the type. If every branch is a bare NULL, the result is
            // int.
            std::vector<ColumnType> ts;
            for (const auto& r : results)
                if (!r.nullLiteral) ts.push_back(r.type);
            if (ts.empty()) ts.push_back(types::intType());
            // SQLite would return each branch in its own storage, so all of them are converted to
            // one type. Beside 2.5, stored as 25 at scale 1, an integer 1 has to be delivered as
            // 10.
            if (!types::commonType(ts, out.type, error)) return false;
            out.sql = "(CASE";
            for (std::size_t i = 0; i < whens.size(); ++i) {
                std::string v;
                if (!convertTo(results[i], out.type, v)) return false;
                out.sql += " WHEN " + whens[i] + " THEN " + v;
                out.aggregate = out.aggregate || results[i].aggregate;
            }
            if (c.elseResult) {
                std::string v;
                // The ELSE result was added last, after one result per WHEN, so the indexes above
                // line up and back() is the ELSE.
                if (!convertTo(results.back(), out.type, v)) return false;
                out.sql += " ELSE " + v;
            }
            out.sql += " END)";
            return true;
        }
        case ExprKind::Function:
            return function(e.as<FunctionExpr>(), scope, out);
        case ExprKind::Default:
            return fail(156, 15, "Incorrect syntax near the keyword 'DEFAULT'.");
    }
    return fail(40000, 16, "Expression not supported.");
}

// Appends the source's SQL to sql and its tables to scope from left to right. Select * lists
// columns in the order of the scope, so the order of these additions shows in the result.
bool Translator::tableSource(const TableSource& t, const Scope* outer, Scope& scope,
                             std::string& sql, std::vector<ObjectInfo>* tables) {
    if (!roomToGoDeeper()) return false;
    switch (t.kind) {
        case TableSourceKind::Named: {
            const auto& n = t.as<NamedTable>();
            const Frame& fr = s_.frame();
            // The two names are special only without owner or database and only while the frame
            // has such a table; otherwise an ordinary table of that name is looked up. Both read
            // from the temp schema with the same column list.
            if (n.name.database.empty() && n.name.owner.empty() &&
                ((sameName(n.name.name, "inserted") && !fr.insertedTable.empty()) ||
                 (sameName(n.name.name, "deleted") && !fr.deletedTable.empty()))) {
                bool ins = sameName(n.name.name, "inserted");
                BoundTable b;
                b.exposedName = n.alias.empty() ? n.name.name : n.alias;
                b.sqlAlias = quoteIdent(b.exposedName);
                for (const auto& c : fr.triggerColumns)
                    b.columns.push_back({c.name, c.type, c.nullable, c.identity});
                sql += "\"temp\"." + quoteIdent(ins ? fr.insertedTable : fr.deletedTable) + " AS " +
                       b.sqlAlias;
                scope.tables.push_back(std::move(b));
                return true;
            }
            // Counted before the lookup, so every table or view reference uses up some of the
            // limit before any view is expanded.
            if (!countTable()) return false;
            ObjectInfo obj;
            if (!s_.resolveObject(n.name, obj, error)) return false;
            if (obj.type == "V") {
                std::string viewSql;
                std::vector<Column> cols;
                // The view's query is placed in the FROM as a parenthesized subquery, and its
                // parameters join the same lists. The bound table gets no object, so its columns
                // carry neither a table name nor a text pointer.
                if (!translateView(s_, obj, params_, paramTypes_, viewSql, cols, error, this))
                    return false;
                BoundTable b;
                b.exposedName = n.alias.empty() ? obj.name : n.alias;
                b.sqlAlias = quoteIdent(b.exposedName);
                for (const auto& c : cols) b.columns.push_back({c.name, c.type, c.nullable, false});
                sql += "(" + viewSql + ") AS " + b.sqlAlias;
                scope.tables.push_back(std::move(b));
                return true;
            }
            // Any other kind of object cannot be read from and is reported as if the name did not
            // exist.
            if (obj.type != "U" && obj.type != "S")
                return fail(208, 16, "Invalid object name '" + n.name.name + "'.");
            BoundTable b = bindTable(obj, n.alias);
            sql += quoteIdent(obj.schema) + "." + quoteIdent(obj.name) + " AS " + b.sqlAlias;
            // Records the object in the plan's table list; callers that do not need it pass null.
            if (tables) tables->push_back(obj);
            scope.tables.push_back(std::move(b));
            return true;
        }
        case TableSourceKind::Derived: {
            const auto& d = t.as<DerivedTable>();
            QueryPlan q;
            Translator inner(s_, params_, paramTypes_);
            inner.tables_ = tables_;
            inner.aliasCounter_ = aliasCounter_ + 100;
            // A null outer scope is passed because a derived table cannot see columns of the query
            // around it, in contrast to subquery.
            if (!inner.query(*d.query, nullptr, q)) {
                error = inner.error;
                return false;
            }
            aliasCounter_ = inner.aliasCounter_;
            BoundTable b;
            b.exposedName = d.alias;
            // A derived table without a name still needs an SQLite alias, so one is generated.
            b.sqlAlias = d.alias.empty() ? alias() : quoteIdent(d.alias);
            for (const auto& c : q.columns)
                b.columns.push_back({c.name, c.type, c.nullable, false});
            sql += "(" + q.sql + ") AS " + b.sqlAlias;
            if (tables) tables->insert(tables->end(), q.tables.begin(), q.tables.end());
            scope.tables.push_back(std::move(b));
            return true;
        }
        case TableSourceKind::Join: {
            const auto& j = t.as<JoinedTable>();
            if (!tableSource(*j.left, outer, scope, sql, tables)) return false;
            // Marks where the right side's tables begin. In a LEFT JOIN b as the first source, a
            // is at 0, leftCount is 1 and b is at 1.
            std::size_t leftCount = scope.tables.size();
            switch (j.joinType) {
                case JoinType::Inner:
                    sql += " JOIN ";
                    break;
                case JoinType::Left:
                    sql += " LEFT JOIN ";
                    break;
                case JoinType::Right:
                    sql += " RIGHT JOIN ";
                    break;
                case JoinType::Full:
                    sql += " FULL JOIN ";
                    break;
                case JoinType::Cross:
                    sql += " CROSS JOIN ";
                    break;
            }
            if (!tableSource(*j.right, outer, scope, sql, tables)) return false;
            auto markNullable = [&](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i)
                    for (auto& c : scope.tables[i].columns) c.nullable = true;
            };
            // The side that may be filled with NULLs becomes nullable: the right side's tables for
            // LEFT, the ones before it for RIGHT, both for FULL.
            if (j.joinType == JoinType::Left || j.joinType == JoinType::Full)
                markNullable(leftCount, scope.tables.size());
            if (j.joinType == JoinType::Right || j.joinType == JoinType::Full)
                markNullable(0, leftCount);
            // Translated after both sides are in the scope, as the condition names columns of
            // either one.
            if (j.on) {
                std::string cond;
                if (!condition(*j.on, scope, cond)) return false;
                sql += " ON " + cond;
            }
            return true;
        }
    }
    return false;
}

bool Translator::fromClause(const std::vector<TableSourcePtr>& from, const Scope* outer,
                            Scope& scope, std::string& sql, std::vector<ObjectInfo>* tables) {
    // Set before any source is translated, so that a column in an ON clause can already be looked
    // up in the enclosing query. With no sources sql stays empty, and querySpec leaves FROM out.
    scope.outer = outer;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (i) sql += ", ";
        if (!tableSource(*from[i], outer, scope, sql, tables)) return false;
    }
    return true;
}

namespace {

// Splits a WHERE tree on its top-level ANDs.
void conjuncts(const Expr* e, std::vector<const Expr*>& out) {
    // a = 1 AND (b = 2 OR c = 3) AND d = 4 yields three terms in written order; an OR stays whole.
    // Terms point into the parsed tree and do not own anything.
    if (e->kind == ExprKind::Binary && e->as<BinaryExpr>().op == BinaryOp::And) {
        conjuncts(e->as<BinaryExpr>().left.get(), out);
        conjuncts(e->as<BinaryExpr>().right.get(), out);
    } else {
        out.push_back(e);
    }
}

bool isOuterJoinTerm(const Expr* e) {
    return e->kind == ExprKind::Binary && (e->as<BinaryExpr>().op == BinaryOp::LeftOuterEq ||
                                           e->as<BinaryExpr>().op == BinaryOp::RightOuterEq);
}

}  // namespace

bool Translator::querySpec(const QuerySpec& q, const Scope* outer, QueryPlan& out, Scope& scope,
                           bool positionalNames, const SelectStmt* whole) {
    if (!roomToGoDeeper()) return false;
    // Only this part's own select list takes the UNION's types, not its derived tables.
    const std::vector<ColumnType>* targets = std::exchange(unionTargets_, nullptr);
    // Subqueries and derived tables are translated inside: only the outermost gets pointers.
    struct Depth {
        // A guard object, so that the many early returns below restore the depth as well.
        int& d;
        explicit Depth(int& depth) : d(++depth) {}
        ~Depth() { --d; }
    } depth(specDepth_);
    const bool outermost = specDepth_ == 1;
    std::string fromSql;
    std::vector<const Expr*> terms;
    if (q.where) conjuncts(q.where.get(), terms);
    bool oldOuter = false;
    for (auto* t : terms) oldOuter = oldOuter || isOuterJoinTerm(t);
    if (oldOuter) {
        // a.x *= b.y: every row of a, b joined where it matches. Rebuild the sources
        // with the inner tables LEFT JOINed on their outer-join terms.
        Scope all;
        all.outer = outer;
        std::vector<std::string> sqls;
        for (const auto& src : q.from) {
            // Each source is written to its own string. sqls runs parallel to all.tables: the
            // first table of a source holds its whole SQL and the others are empty. FROM a JOIN b
            // ON ..., c gives the join's SQL, an empty string and c.
            std::string s1;
            std::size_t before = all.tables.size();
            if (!tableSource(*src, outer, all, s1, &out.tables)) return false;
            for (std::size_t i = before; i < all.tables.size(); ++i)
                sqls.push_back(i == before ? s1 : "");
        }
        std::vector<std::string> joinConds(all.tables.size());
        std::vector<bool> inner(all.tables.size(), false);
        std::vector<const Expr*> rest;
        for (auto* t : terms) {
            if (!isOuterJoinTerm(t)) {
                rest.push_back(t);
                continue;
            }
            const auto& b = t->as<BinaryExpr>();
            // In a.x *= b.y every row of a is kept, so b is the inner side; with =* it is the left
            // operand.
            const Expr* innerSide = b.op == BinaryOp::LeftOuterEq ? b.right.get() : b.left.get();
            TypedSql is;
            if (!expr(*innerSide, all, is)) return false;
            // The inner table is recognized by its quoted alias at the start of the translated
            // operand. Anything but a plain column, such as a function call, does not begin that
            // way and leaves idx at the end, which gives error 301.
            std::size_t idx = all.tables.size();
            for (std::size_t i = 0; i < all.tables.size(); ++i)
                if (is.sql.rfind(all.tables[i].sqlAlias + ".", 0) == 0) idx = i;
            if (idx == all.tables.size())
                return fail(301, 16, "Query contains an outer-join request that is not permitted.");
            TypedSql l, r;
            if (!expr(*b.left, all, l) || !expr(*b.right, all, r)) return false;
            std::string c;
            if (!comparison(BinaryOp::Eq, l, r, c)) return false;
            // Several outer-join terms on the same table are joined with AND into one ON
            // condition.
            joinConds[idx] += (joinConds[idx].empty() ? "" : " AND ") + c;
            inner[idx] = true;
        }
        // Restrictions on an inner table alone belong to its join, as the server applies
        // them before it fills in the missing rows with NULLs.
        std::vector<const Expr*> outerTerms;
        for (auto* t : rest) {
            std::string c;
            // This translation serves to find which tables the term mentions. A term that stays in
            // WHERE is translated again further down, which binds its parameters a second time
            // under new numbers.
            if (!condition(*t, all, c)) return false;
            int only = -1;
            bool other = false;
            for (std::size_t i = 0; i < all.tables.size(); ++i) {
                if (c.find(all.tables[i].sqlAlias + ".") == std::string::npos) continue;
                if (inner[i] && only < 0)
                    only = int(i);
                else
                    other = true;
            }
            // For where a.x *= b.y and b.z = 1, the second term goes into the ON clause, so rows
            // of a without a match survive with NULLs; in WHERE it would remove them. A term that
            // also mentions another table stays in WHERE. inner[only] implies a condition is
            // already there, so AND can be added untested.
            if (only >= 0 && !other)
                joinConds[only] += " AND " + c;
            else
                outerTerms.push_back(t);
        }
        rest = outerTerms;
        bool firstSrc = true;
        // Sources that keep all their rows come first, then the LEFT JOINs, so that an ON clause
        // can refer to tables on its left.
        for (std::size_t i = 0; i < all.tables.size(); ++i)
            if (!inner[i] && !sqls[i].empty()) {
                fromSql += (firstSrc ? "" : ", ") + sqls[i];
                firstSrc = false;
            }
        for (std::size_t i = 0; i < all.tables.size(); ++i)
            if (inner[i]) {
                fromSql += " LEFT JOIN " + sqls[i] + " ON " + joinConds[i];
                for (auto& c : all.tables[i].columns) c.nullable = true;
            }
        // The scope keeps the order of the FROM clause even though the SQL above was rearranged,
        // so select * still lists columns as written.
        scope = std::move(all);
        terms = rest;
    } else if (!fromClause(q.from, outer, scope, fromSql, &out.tables)) {
        return false;
    }
    scope.outer = outer;

    std::string items;
    int index = 0;
    bool itemFailed = false;
    auto addItem = [&](const std::string& rawSql, Column col, const std::string& assign,
                       bool nullItem = false) {
        // Counts result columns and not written items, as a star adds several; positions start at
        // 1.
        ++index;
        // The SQL alias may be c1, c2 and so on, while the plan's column keeps its real name,
        // empty if it has none. The client's names therefore come from out.columns and not from
        // SQLite.
        std::string as = positionalNames
                             ? "c" + std::to_string(index)
                             : (col.name.empty() ? "c" + std::to_string(index) : col.name);
        std::string sql = rawSql;
        // A UNION's parts deliver their columns in the common type, so values of every part
        // are stored alike (exact numbers: same scale and width).
        if (targets && static_cast<std::size_t>(index) <= targets->size()) {
            TypedSql v;
            v.sql = rawSql;
            v.type = col.type;
            v.nullLiteral = nullItem;
            const ColumnType& target = (*targets)[static_cast<std::size_t>(index) - 1];
            // The lambda returns nothing, so a failed conversion is remembered and turned into a
            // failure before the block reports success.
            if (!convertTo(v, target, sql)) itemFailed = true;
            col.type = target;
        }
        items += (items.empty() ? "" : ", ") + sql + " AS " + quoteIdent(as);
        out.columns.push_back(std::move(col));
        out.assignTo.push_back(assign);
        out.nullItems.push_back(nullItem);
    };
    // One entry per result column, empty where there is no pointer, so its indexes match
    // out.columns.
    std::vector<std::string> pointers;  // per item, the text pointer's SQL or empty
    bool anyAggregate = false;
    auto addTable = [&](const BoundTable& t) {
        for (const auto& c : t.columns) {
            Column col;
            col.name = c.name;
            col.type = c.type;
            col.nullable = c.nullable;
            col.identity = c.identity;
            if (t.object) col.tableName = t.object->name;
            addItem(t.sqlAlias + "." + quoteIdent(c.name), col, "");
            out.sources.emplace_back(t.object ? t.object->name : "", c.name);
            pointers.push_back(types::isLobType(c.type.type) && t.object && t.object->type == "U"
                                   ? textPointerSql(t, c.name)
                                   : std::string());
        }
    };
    for (const auto& item : q.items) {
        switch (item.kind) {
            case SelectItemKind::Star:
                if (scope.tables.empty())
                    return fail(263, 16, "Must specify table to select from.");
                for (const auto& t : scope.tables) addTable(t);
                break;
            case SelectItemKind::TableStar: {
                const BoundTable* found = nullptr;
                for (const auto& t : scope.tables)
                    if (sameName(t.exposedName, item.qualifier.name) ||
                        (t.object && sameName(t.object->name, item.qualifier.name)))
                        found = &t;
                if (!found)
                    return fail(107, 16,
                                "The column prefix '" + item.qualifier.name +
                                    "' does not match with a table name or alias name "
                                    "used in the query.");
                addTable(*found);
                break;
            }
            case SelectItemKind::Expr:
            case SelectItemKind::Assign: {
                TypedSql v;
                if (!expr(*item.expr, scope, v)) return false;
                // SQLite has no separate type for conditions. As an item one becomes 1 or 0, and
                // an unknown result becomes 0, since CASE takes the ELSE for NULL.
                if (v.boolean) v.sql = "(CASE WHEN " + v.sql + " THEN 1 ELSE 0 END)";
                Column col;
                // An assignment returns no named column; otherwise an alias comes before the name
                // of a plain column.
                col.name = item.kind == SelectItemKind::Assign ? ""
                           : item.hasAlias                     ? item.alias
                                                               : v.columnName;
                col.type = types::normalized(v.type);
                col.nullable = v.nullable || v.nullLiteral;
                if (types::isLobType(col.type.type)) col.tableName = v.tableName;
                // A plain column reference passes on its identity property, looked up through the
                // table and column names the expression kept.
                if (!v.columnName.empty() && !v.tableName.empty())
                    for (const auto& t : scope.tables)
                        if (t.object && sameName(t.object->name, v.tableName))
                            for (const auto& c : t.columns)
                                if (sameName(c.name, v.columnName)) col.identity = c.identity;
                addItem(v.sql, col, item.kind == SelectItemKind::Assign ? item.variable : "",
                        v.nullLiteral);
                pointers.push_back(v.pointerSql);
                out.sources.emplace_back(v.tableName, v.tableName.empty() ? "" : v.columnName);
                anyAggregate = anyAggregate || v.aggregate;
                break;
            }
        }
    }
    // Pointers only where each row is one table row: no grouping, DISTINCT or UNION.
    const bool grouped = !q.groupBy.empty() || q.having || anyAggregate;
    out.pointerColumns.assign(out.columns.size(), -1);
    if (textPointers && outermost && !grouped && !q.distinct && !q.into && whole &&
        whole->unions.empty() && !positionalNames) {
        // Hidden pointer items follow the visible ones. With three visible columns and a pointer
        // for the second, pointerColumns is -1, 3, -1. out.columns is not extended, which keeps
        // the extra item out of the typed result columns.
        int hidden = int(out.columns.size());
        for (std::size_t i = 0; i < pointers.size() && i < out.columns.size(); ++i) {
            if (pointers[i].empty()) continue;
            items += ", " + pointers[i] + " AS " + quoteIdent("qsrv_ptr" + std::to_string(i));
            out.pointerColumns[i] = hidden++;
        }
    }
    out.sql = std::string("SELECT ") + (q.distinct ? "DISTINCT " : "") + items;
    if (!fromSql.empty()) out.sql += " FROM " + fromSql;
    std::string where;
    // WHERE is put together from its terms, so after an old-style outer join only those not moved
    // into an ON clause appear.
    for (auto* t : terms) {
        std::string c;
        if (!condition(*t, scope, c)) return false;
        where += (where.empty() ? "" : " AND ") + c;
    }
    if (!where.empty()) out.sql += " WHERE " + where;
    if (!q.groupBy.empty()) {
        std::string g;
        for (const auto& e : q.groupBy) {
            TypedSql v;
            if (!expr(*e, scope, v)) return false;
            // Character keys are grouped under the same collation that comparisons and ORDER BY
            // use, so values that compare equal fall into one group.
            g += (g.empty() ? "" : ", ") + v.sql + (isChar(v.type) ? " COLLATE TSQL" : "");
        }
        out.sql += " GROUP BY " + g;
    }
    if (q.having) {
        std::string h;
        if (!condition(*q.having, scope, h)) return false;
        out.sql += " HAVING " + h;
    }
    if (itemFailed) return false;
    if (q.into) out.into = q.into;
    return true;
}

bool Translator::query(const SelectStmt& q, const Scope* outer, QueryPlan& out,
                       bool positionalNames) {
    Scope scope;
    unionTargets_ = nullptr;
    if (!querySpec(q.query, outer, out, scope, positionalNames, &q)) return false;
    if (!q.unions.empty()) {
        // First the common type of each column, then every part again delivering it.
        std::vector<Column> columns = out.columns;
        for (const auto& u : q.unions) {
            QueryPlan part;
            Scope partScope;
            if (!querySpec(u.query, outer, part, partScope, positionalNames, nullptr)) return false;
            if (part.columns.size() != columns.size())
                return fail(205, 16,
                            "All queries in a SQL statement containing a UNION operator must have "
                            "an equal number of expressions in their target lists.");
            for (std::size_t i = 0; i < columns.size(); ++i) {
                ColumnType both[2] = {columns[i].type, part.columns[i].type};
                ColumnType common;
                if (!types::commonType(both, common, error)) return false;
                columns[i].type = common;
                columns[i].nullable = columns[i].nullable || part.columns[i].nullable;
            }
        }
        std::vector<ColumnType> common;
        for (const auto& c : columns) common.push_back(c.type);
        // The SQL of the first pass is dropped and everything is translated again. Its parameters
        // remain in the lists unused, which does no harm as the new text refers to its own
        // numbers. Table references count in both passes.
        out = QueryPlan{};
        scope = Scope{};
        // Points to a local vector. querySpec takes the pointer and clears it at once, so it has
        // to be set again before each part.
        unionTargets_ = &common;
        if (!querySpec(q.query, outer, out, scope, positionalNames, &q)) return false;
        for (const auto& u : q.unions) {
            QueryPlan part;
            Scope partScope;
            unionTargets_ = &common;
            if (!querySpec(u.query, outer, part, partScope, positionalNames, nullptr)) return false;
            out.sql += (u.all ? " UNION ALL " : " UNION ") + part.sql;
            out.tables.insert(out.tables.end(), part.tables.begin(), part.tables.end());
        }
        unionTargets_ = nullptr;
        // Restores the merged description, since nullability was combined over all parts and the
        // second pass of the first SELECT knows only its own.
        for (std::size_t i = 0; i < columns.size() && i < out.columns.size(); ++i)
            out.columns[i] = columns[i];
    }
    if (!q.orderBy.empty()) {
        std::string o;
        for (const auto& item : q.orderBy) {
            std::string term;
            const Expr& e = *item.expr;
            if (e.kind == ExprKind::Literal &&
                e.as<LiteralExpr>().literalKind == LiteralKind::Integer) {
                // A bare integer names a result column, counted from 1. Only visible columns
                // count, so a hidden pointer item cannot be addressed.
                int64_t n = std::get<int64_t>(e.as<LiteralExpr>().value);
                if (n < 1 || n > int64_t(out.columns.size()))
                    return fail(108, 16,
                                "The ORDER BY position number " + std::to_string(n) +
                                    " is out of range of the number of items in the "
                                    "select list.");
                term = std::to_string(n);
                out.orderColumns.push_back(uint16_t(n));
            } else {
                // Zero means that the term is not a plain name of a result column; the first
                // matching column wins.
                int position = 0;
                if (e.kind == ExprKind::Column && e.as<ColumnExpr>().table.empty())
                    for (std::size_t i = 0; i < out.columns.size() && !position; ++i)
                        if (sameName(out.columns[i].name, e.as<ColumnExpr>().column) &&
                            (!q.unions.empty() || positionalNames || q.query.items.size() > i))
                            position = int(i + 1);
                TypedSql v;
                if (position) out.orderColumns.push_back(uint16_t(position));
                if (position && (!q.unions.empty() || positionalNames)) {
                    // The ORDER BY of a UNION refers to the combined result, where source columns
                    // are out of reach, and with positional names the SQL alias differs from the
                    // name. The column number works in both cases.
                    term = std::to_string(position);
                } else if (position && !expr(e, scope, v)) {
                    // The name is no source column, as in select price * 2 as p ... order by p, so
                    // the quoted SQL alias is used.
                    term = quoteIdent(out.columns[position - 1].name);
                    if (isChar(out.columns[position - 1].type)) term += " COLLATE TSQL";
                } else if (position) {
                    term = v.sql + (isChar(v.type) ? " COLLATE TSQL" : "");
                } else {
                    if (!expr(e, scope, v)) return false;
                    term = v.sql + (isChar(v.type) ? " COLLATE TSQL" : "");
                }
                // The attempt above may have left a message although the term was then resolved by
                // its alias; clearing it keeps a successful query from carrying an error.
                error = {};
            }
            o += (o.empty() ? "" : ", ") + term + (item.descending ? " DESC" : "");
        }
        out.sql += " ORDER BY " + o;
    }
    // SQLite requires LIMIT after ORDER BY, so TOP is written last and cuts the sorted rows.
    if (q.query.top) {
        TypedSql t;
        if (!expr(*q.query.top, scope, t)) return false;
        out.sql += " LIMIT " + t.sql;
    }
    return true;
}

}  // namespace qsrv
