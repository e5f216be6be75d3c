// Rules bound to columns (sp_bindrule): syscolumns.domain names the rule, whose condition
// over its @variable holds for the column's value. As a CHECK, NULL (unknown) passes.
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"

namespace qsrv {

using namespace tsql;
using system::Query;

namespace {

bool wanted(const std::string& column, const std::vector<std::string>* changed) {
    if (!changed) return true;
    for (const auto& c : *changed)
        if (equalsNoCase(c, column)) return true;
    return false;
}

// The rule's @variable becomes the column.
void substitute(ExprPtr& e, const std::string& column) {
    if (!e) return;
    switch (e->kind) {
        case ExprKind::Variable: {
            auto c = std::make_unique<ColumnExpr>();
            c->line = e->line;
            c->column = column;
            e = std::move(c);
            break;
        }
        case ExprKind::Unary:
            substitute(e->as<UnaryExpr>().operand, column);
            break;
        case ExprKind::Binary:
            substitute(e->as<BinaryExpr>().left, column);
            substitute(e->as<BinaryExpr>().right, column);
            break;
        case ExprKind::IsNull:
            substitute(e->as<IsNullExpr>().operand, column);
            break;
        case ExprKind::Like: {
            auto& l = e->as<LikeExpr>();
            substitute(l.operand, column);
            substitute(l.pattern, column);
            substitute(l.escape, column);
            break;
        }
        case ExprKind::Between: {
            auto& b = e->as<BetweenExpr>();
            substitute(b.operand, column);
            substitute(b.low, column);
            substitute(b.high, column);
            break;
        }
        case ExprKind::InList: {
            auto& l = e->as<InListExpr>();
            substitute(l.operand, column);
            for (auto& item : l.items) substitute(item, column);
            break;
        }
        case ExprKind::Case: {
            auto& c = e->as<CaseExpr>();
            substitute(c.operand, column);
            for (auto& w : c.whens) {
                substitute(w.when, column);
                substitute(w.then, column);
            }
            substitute(c.elseResult, column);
            break;
        }
        case ExprKind::Function:
            for (auto& arg : e->as<FunctionExpr>().args) substitute(arg, column);
            break;
        default:
            break;
    }
}

}  // namespace

std::vector<SessionImpl::BoundRule> SessionImpl::rulesOf(const ObjectInfo& table) {
    const std::string s = quoteIdent(table.schema);
    const std::string sql = "select c.name, o.id from " + s + ".syscolumns c join " + s +
                            ".sysobjects o on o.id = c.domain where c.id = ?1 and c.domain <> 0"
                            " and rtrim(o.type) = 'R' order by c.colid";
    sqlite3_stmt* q = catalogQueries_.get(db_.get(), sql);
    if (!q) return {};
    sqlite3_bind_int64(q, 1, table.id);
    std::vector<BoundRule> out;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        out.push_back({name ? name : "", sqlite3_column_int64(q, 1)});
    }
    sqlite3_reset(q);
    if (rc != SQLITE_DONE) catalogQueries_.forget(sql);
    return out;
}

bool SessionImpl::hasRules(const ObjectInfo& table, const std::vector<std::string>* changed) {
    for (const auto& r : rulesOf(table))
        if (wanted(r.column, changed)) return true;
    return false;
}

bool SessionImpl::rulesHold(const ObjectInfo& table, const std::string& rows,
                            const std::vector<std::string>* changed) {
    for (const auto& r : rulesOf(table)) {
        if (!wanted(r.column, changed)) continue;
        auto parsed = parseBatch(objectSource(db_.get(), table.schema, r.ruleId));
        if (!parsed.ok() || parsed.statements.empty() ||
            parsed.statements[0]->kind != StmtKind::CreateRule)
            continue;
        auto& condition = parsed.statements[0]->as<CreateRuleStmt>().condition;
        substitute(condition, r.column);
        if (!condition) return false;
        const RowCheck found = someRowBreaks(table, rows, *condition);
        if (found == RowCheck::Failed) return false;
        if (found == RowCheck::Hold) continue;
        message(makeError(513, 16,
                          "A column insert or update conflicts with a rule imposed by a previous "
                          "CREATE RULE command. The conflict occurred in database '" +
                              table.database + "', table '" + table.name + "', column '" +
                              r.column + "'."));
        return false;
    }
    return true;
}

}  // namespace qsrv
