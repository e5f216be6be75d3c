// CHECK constraints: the stored condition of each one, evaluated over the rows a statement
// wrote. A row passes unless its condition is false: NULL (unknown) passes.
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"

namespace qsrv {

using namespace tsql;
using system::Query;

namespace {

struct CheckConstraint {
    int64_t id = 0;
    std::string name;
    std::string column;  // empty for a table constraint
    std::string source;  // "(condition)"
};

std::vector<CheckConstraint> checksOf(sqlite3* db, CatalogQueries& queries,
                                      const ObjectInfo& table) {
    const std::string s = quoteIdent(table.schema);
    const std::string sql = "select o.id, o.name, (select c.name from " + s +
                            ".syscolumns c where c.id = o.parent_obj and c.domain = o.id) from " +
                            s +
                            ".sysobjects o where o.parent_obj = ?1 and rtrim(o.type) = 'C'"
                            " order by o.id";
    std::vector<CheckConstraint> out;
    sqlite3_stmt* q = queries.get(db, sql);
    if (!q) return out;
    sqlite3_bind_int64(q, 1, table.id);
    const auto text = [&](int col) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
        return std::string(t ? t : "");
    };
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW)
        out.push_back({sqlite3_column_int64(q, 0), text(1), text(2), ""});
    sqlite3_reset(q);
    if (rc != SQLITE_DONE) queries.forget(sql);
    for (auto& c : out) c.source = objectSource(db, table.schema, c.id);
    return out;
}

// What a condition refers to: its columns, and whether it holds a subquery.
void collect(const Expr& e, std::vector<std::string>& columns, bool& subquery) {
    auto walk = [&](const ExprPtr& child) {
        if (child) collect(*child, columns, subquery);
    };
    switch (e.kind) {
        case ExprKind::Column:
            columns.push_back(e.as<ColumnExpr>().column);
            break;
        case ExprKind::Unary:
            walk(e.as<UnaryExpr>().operand);
            break;
        case ExprKind::Binary:
            walk(e.as<BinaryExpr>().left);
            walk(e.as<BinaryExpr>().right);
            break;
        case ExprKind::IsNull:
            walk(e.as<IsNullExpr>().operand);
            break;
        case ExprKind::Like:
            walk(e.as<LikeExpr>().operand);
            walk(e.as<LikeExpr>().pattern);
            walk(e.as<LikeExpr>().escape);
            break;
        case ExprKind::Between:
            walk(e.as<BetweenExpr>().operand);
            walk(e.as<BetweenExpr>().low);
            walk(e.as<BetweenExpr>().high);
            break;
        case ExprKind::InList:
            walk(e.as<InListExpr>().operand);
            for (const auto& item : e.as<InListExpr>().items) walk(item);
            break;
        case ExprKind::Case:
            walk(e.as<CaseExpr>().operand);
            for (const auto& w : e.as<CaseExpr>().whens) {
                walk(w.when);
                walk(w.then);
            }
            walk(e.as<CaseExpr>().elseResult);
            break;
        case ExprKind::Function:
            for (const auto& arg : e.as<FunctionExpr>().args) walk(arg);
            break;
        case ExprKind::Collate:
            walk(e.as<CollateExpr>().operand);
            break;
        case ExprKind::InSubquery:
        case ExprKind::Exists:
        case ExprKind::Subquery:
        case ExprKind::Quantified:
            subquery = true;
            break;
        default:
            break;
    }
}

}  // namespace

bool SessionImpl::checkConditionAllowed(const ObjectInfo& table, const Expr& condition,
                                        const std::string& ofColumn) {
    std::vector<std::string> columns;
    bool subquery = false;
    collect(condition, columns, subquery);
    if (subquery) {
        message(makeError(1046, 15,
                          "Subqueries are not allowed in this context. Only scalar expressions "
                          "are allowed."));
        return false;
    }
    if (!ofColumn.empty())
        for (const auto& c : columns)
            if (!equalsNoCase(c, ofColumn)) {
                message(makeError(8141, 16,
                                  "Column CHECK constraint for column '" + ofColumn +
                                      "' references another column, table '" + table.name + "'."));
                return false;
            }
    // Names and types are checked now, not at the first row.
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    Scope scope;
    scope.tables.push_back(t.bindTable(table, ""));
    std::string sql;
    if (!t.condition(condition, scope, sql)) {
        message(t.error);
        return false;
    }
    return true;
}

bool SessionImpl::hasCheckConstraints(const ObjectInfo& table) {
    sqlite3_stmt* q = catalogQueries_.get(
        db_.get(), "select 1 from " + quoteIdent(table.schema) +
                       ".sysobjects where parent_obj = ?1 and rtrim(type) = 'C' limit 1");
    if (!q) return false;
    sqlite3_bind_int64(q, 1, table.id);
    const bool found = sqlite3_step(q) == SQLITE_ROW;
    sqlite3_reset(q);
    return found;
}

SessionImpl::RowCheck SessionImpl::someRowBreaks(const ObjectInfo& table, const std::string& rows,
                                                 const tsql::Expr& condition,
                                                 const std::string& statement) {
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    Scope scope;
    const BoundTable bound = t.bindTable(table, "");
    scope.tables.push_back(bound);
    std::string sqlCondition;
    if (!t.condition(condition, scope, sqlCondition)) {
        message(t.error);
        return RowCheck::Failed;
    }
    const std::string sql = "SELECT 1 FROM " + quoteIdent(table.schema) + "." +
                            quoteIdent(table.name) + " AS " + bound.sqlAlias + " WHERE " +
                            (rows.empty() ? "" : "(" + rows + ") AND ") + "NOT (" + sqlCondition +
                            ") LIMIT 1";
    system::StmtPtr stmt(prepare(sql));
    if (!stmt || !bindAll(stmt.get(), params, ptypes)) return RowCheck::Failed;
    const int rc = step(stmt.get());
    if (rc == SQLITE_DONE) return RowCheck::Hold;
    if (rc != SQLITE_ROW) {
        Message m = sqliteError(rc, statement);
        if (m.number) message(m);
        return RowCheck::Failed;
    }
    return RowCheck::Broken;
}

bool SessionImpl::checkConstraintsHold(const ObjectInfo& table, const std::string& rows,
                                       const std::string& statement, int64_t onlyId) {
    for (const auto& c : checksOf(db_.get(), catalogQueries_, table)) {
        if (onlyId && c.id != onlyId) continue;
        auto parsed = parseBatch("select 1 where " + c.source);
        if (!parsed.ok() || parsed.statements.empty() ||
            parsed.statements[0]->kind != StmtKind::Select)
            continue;
        const auto& sel = parsed.statements[0]->as<SelectStmt>();
        if (!sel.query.where) continue;
        const RowCheck found = someRowBreaks(table, rows, *sel.query.where, statement);
        if (found == RowCheck::Failed) return false;
        if (found == RowCheck::Hold) continue;
        message(makeError(547, 16,
                          statement + " statement conflicted with " +
                              (c.column.empty() ? "TABLE" : "COLUMN") + " CHECK constraint '" +
                              c.name + "'. The conflict occurred in database '" + table.database +
                              "', table '" + table.name + "'" +
                              (c.column.empty() ? "" : ", column '" + c.column + "'") + "."));
        return false;
    }
    return true;
}

}  // namespace qsrv
