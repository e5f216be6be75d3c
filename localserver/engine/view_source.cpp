/*
 * Gets a view's SELECT by parsing its stored source anew and translating the query inside the
 * view's own database. If the view has a column list, the translated SQL is wrapped in a CTE that
 * renames the columns. On failure `error` is set and `sql` and `columns` stay as they were.
 * SessionImpl::expandView is the same work reached through the session.
 */
#include "view_source.h"

#include "parser.h"
#include "session_impl.h"
#include "translator.h"

namespace qsrv {

bool translateView(SessionImpl& session, const ObjectInfo& view, std::vector<Value>& params,
                   std::vector<ColumnType>& paramTypes, std::string& sql,
                   std::vector<Column>& columns, Message& error, Translator* within) {
    std::string source = objectSource(session.connection(), view.schema, view.id);
    auto parsed = tsql::parseBatch(source);
    // Read inside a deep chain of views, the source may be too deep for what stack is left.
    if (parsed.error && parsed.error->number == 191) {
        // Passed on with its own number and text, since the test below would report the view as an
        // invalid name.
        error = session.makeError(191, 15, parsed.error->text);
        return false;
    }
    if (!parsed.ok() || parsed.statements.empty() ||
        parsed.statements[0]->kind != tsql::StmtKind::CreateView) {
        error = session.makeError(208, 16, "Invalid object name '" + view.name + "'.");
        return false;
    }
    const auto& cv = parsed.statements[0]->as<tsql::CreateViewStmt>();
    QueryPlan plan;
    // The lambda's result becomes withDatabase's, and `plan` and `error` are filled by reference,
    // so they outlast the switch of database.
    bool ok = session.withDatabase(view.database, [&] {
        Translator t(session, params, paramTypes);
        if (within) t.countTablesWith(*within);
        if (!t.query(*cv.query, nullptr, plan)) {
            error = t.error;
            return false;
        }
        return true;
    });
    if (!ok) return false;
    // Re-alias the columns with the view's own column names.
    if (!cv.columns.empty()) {
        // Checked before the loop, which indexes the plan's columns by the view's list.
        if (cv.columns.size() != plan.columns.size()) {
            error = session.makeError(
                8158, 16,
                "'" + view.name +
                    "' has more or fewer columns than were specified in the column list.");
            return false;
        }
        std::string items;
        for (std::size_t i = 0; i < cv.columns.size(); ++i) {
            plan.columns[i].name = cv.columns[i];
            // A column without a name gets one by position in the SQL, c2 for the second, while
            // the name reported in `columns` stays empty.
            items += (i ? ", " : "") + quoteIdent(plan.columns[i].name.empty()
                                                      ? "c" + std::to_string(i + 1)
                                                      : plan.columns[i].name);
        }
        sql = "WITH _v(" + items + ") AS (" + plan.sql + ") SELECT * FROM _v";
    } else {
        sql = plan.sql;
    }
    columns = plan.columns;
    return true;
}

bool SessionImpl::expandView(const ObjectInfo& view, std::vector<Value>& params,
                             std::vector<ColumnType>& paramTypes, std::string& sql,
                             std::vector<Column>& columns, Message& error, Translator* within) {
    return translateView(*this, view, params, paramTypes, sql, columns, error, within);
}

}  // namespace qsrv
