/*
 * Translates T-SQL expressions one node at a time: expr switches on the node's kind and hands it
 * to the method for that kind. Queries, FROM lists and single sources go to a temporary
 * QueryTranslator built on this object. A step that fails stores its message in error and returns
 * false, and its caller returns false in turn. Bound values go into two parallel lists and are
 * named in the SQL by their position there.
 */
#include "translator.h"

#include "query_translator.h"
#include "stack_room.h"

namespace qsrv {

using namespace tsql;

bool Translator::fail(int32_t number, uint8_t severity, std::string text) {
    error = s_.makeError(number, severity, std::move(text));
    return false;
}

bool Translator::countTable(int n) {
    // A cancelled statement ends here with number 0 and no text, and the count stays as it was.
    if (s_.cancelled()) return fail(0, 0, "");
    *tables_ += n;
    // The total is tested after adding, so 4096 still passes and 4097 fails; an n above 1 can
    // cross the limit in one step.
    if (*tables_ <= kMaxTables) return true;
    return fail(4414, 16,
                "Could not allocate ancillary table for view or function resolution. The "
                "maximum number of tables in a query (" +
                    std::to_string(kMaxTables) + ") was exceeded.");
}

bool Translator::roomToGoDeeper() {
    if (stackRoomLeft()) return true;
    return fail(191, 15,
                "Some part of your SQL statement is nested too deeply. Rewrite the query or "
                "break it up into smaller queries.");
}

// The number is read after the push, because SQLite counts parameters from 1: the first value
// becomes ?1. Both lists must grow together, or a type would end up beside another value.
std::string Translator::param(const Value& v, const ColumnType& t) {
    params_.push_back(v);
    paramTypes_.push_back(t);
    return "?" + std::to_string(params_.size());
}

std::string Translator::alias() {
    return "\"_q" + std::to_string(++aliasCounter_) + "\"";
}

bool Translator::query(const SelectStmt& q, const Scope* outer, QueryPlan& out,
                       bool positionalNames) {
    return QueryTranslator(*this).query(q, outer, out, positionalNames);
}

bool Translator::fromClause(const std::vector<TableSourcePtr>& from, const Scope* outer,
                            Scope& scope, std::string& sql, std::vector<ObjectInfo>* tables) {
    return QueryTranslator(*this).fromClause(from, outer, scope, sql, tables);
}

bool Translator::source(const TableSource& t, Scope& scope, std::string& sql,
                        std::vector<ObjectInfo>* tables) {
    return QueryTranslator(*this).tableSource(t, scope.outer, scope, sql, tables);
}

// One translation per expression kind, each in its own file under translate/.
bool Translator::expr(const Expr& e, const Scope& scope, TypedSql& out) {
    // A caller may pass a TypedSql that was used before; clearing it keeps old flags such as
    // nullLiteral out of this result.
    out = TypedSql{};
    if (!roomToGoDeeper()) return false;
    switch (e.kind) {
        case ExprKind::Literal:
            return literal(e.as<LiteralExpr>(), out);
        case ExprKind::Column:
            return column(e.as<ColumnExpr>(), scope, out);
        case ExprKind::Variable:
            return variable(e.as<VariableExpr>(), out);
        case ExprKind::GlobalVariable:
            return globalVariable(e.as<GlobalVariableExpr>(), out);
        case ExprKind::Unary:
            return unary(e.as<UnaryExpr>(), scope, out);
        case ExprKind::Binary:
            return binary(e.as<BinaryExpr>(), scope, out);
        case ExprKind::IsNull:
            return nullTest(e.as<IsNullExpr>(), scope, out);
        case ExprKind::Like:
            return like(e.as<LikeExpr>(), scope, out);
        case ExprKind::Between:
            return between(e.as<BetweenExpr>(), scope, out);
        case ExprKind::InList:
            return inList(e.as<InListExpr>(), scope, out);
        case ExprKind::InSubquery:
            return inSubquery(e.as<InSubqueryExpr>(), scope, out);
        case ExprKind::Exists:
            return exists(e.as<ExistsExpr>(), scope, out);
        case ExprKind::Subquery:
            return scalarSubquery(e.as<SubqueryExpr>(), scope, out);
        case ExprKind::Quantified:
            return quantified(e.as<QuantifiedExpr>(), scope, out);
        case ExprKind::Case:
            return caseExpr(e.as<CaseExpr>(), scope, out);
        case ExprKind::Function:
            return function(e.as<FunctionExpr>(), scope, out);
        case ExprKind::Default:
            return fail(156, 15, "Incorrect syntax near the keyword 'DEFAULT'.");
        case ExprKind::Collate:
            return collate(e.as<CollateExpr>(), scope, out);
    }
    return fail(40000, 16, "Expression not supported.");
}

bool Translator::condition(const Expr& e, const Scope& scope, std::string& out) {
    TypedSql t;
    // When the expression fails, out is left untouched. A condition passes as it stands, while a
    // value x becomes (x <> 0), which is NULL, and so not true, for a NULL x.
    if (!expr(e, scope, t)) return false;
    out = t.boolean ? t.sql : "(" + t.sql + " <> 0)";
    return true;
}

}  // namespace qsrv
