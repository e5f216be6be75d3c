/*
 * Runs a SELECT from its syntax tree to the final done message. runSelect has the Translator turn
 * the statement into a QueryPlan and then takes one of four ways with it: selectInto fills a new
 * table, a loop assigns variables, runCompute handles COMPUTE clauses, and streamRows sends plain
 * rows. The SQL, parameters and types come from one translation and have to be used together.
 * Failures end in abortIfFatal, which decides from the last recorded error whether the batch goes
 * on.
 */
#include "compute.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "statistics.h"
#include "translator.h"
#include "type_names.h"
#include "value_codec.h"

namespace qsrv {

using namespace tsql;

Flow SessionImpl::runSelect(const SelectStmt& s) {
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    t.textPointers = true;
    QueryPlan plan;
    StatementTimer timer(*this);
    if (!t.query(s, nullptr, plan)) {
        Flow f = fail(t.error);
        sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
        return f;
    }
    timer.compiled();
    if (options_.showplan) showPlan(plan.sql, params, ptypes, "SELECT", plan.into.has_value());
    if (plan.into) return selectInto(plan, params, ptypes);

    bool assigning = false, retrieving = false;
    // An empty entry in assignTo stands for a column that is returned, a filled one for a
    // variable. SELECT @a = x, y gives one of each, sets both flags and ends in error 141.
    for (const auto& a : plan.assignTo) (a.empty() ? retrieving : assigning) = true;
    if (assigning && retrieving) {
        Flow f = fail(makeError(141, 15,
                                "A SELECT statement that assigns a value to a variable must not "
                                "be combined with data-retrieval operations."));
        sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
        return f;
    }
    // Only the column descriptions go out and nothing is prepared. Assignments return no columns,
    // so they still run.
    if (options_.fmtonly && !assigning) {
        sink_.columns(plan.columns, {});
        sendDone(0, cur_cmd::kSelect, 0, false);
        return Flow::Next;
    }
    std::string sql = plan.sql;
    int64_t limit = options_.rowcount;
    // prepareApart takes the parameters itself, so bindAll is needed only for a statement that
    // came from prepare.
    system::StmtPtr stmt(readsApart(sql) ? prepareApart(sql, params, ptypes) : nullptr);
    const bool apart = stmt != nullptr;
    if (!apart) stmt.reset(prepare(sql));
    if (!stmt || (!apart && !bindAll(stmt.get(), params, ptypes))) {
        sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
        return abortIfFatal();
    }
    // A statement prepared apart may belong to another connection, so its errors have to be looked
    // up there. Null is the state for statements from prepare, and it is restored once the rows
    // are read.
    errorsFrom_ = apart ? sqlite3_db_handle(stmt.get()) : nullptr;
    IoCounter io(*this, plan.tables);
    uint64_t count = 0;
    bool ok = true;
    if (assigning) {
        for (;;) {
            if (cancelled()) break;
            int rc = step(stmt.get());
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                Message m = sqliteError(rc);
                // A number of 0 means there is nothing to send, but the statement still counts as
                // failed.
                if (m.number) message(m);
                ok = false;
                break;
            }
            ++count;
            for (std::size_t i = 0; i < plan.assignTo.size(); ++i) {
                Variable* v = findVariable(plan.assignTo[i]);
                if (!v) {
                    message(makeError(137, 15,
                                      "Must declare the variable '" + plan.assignTo[i] + "'."));
                    ok = false;
                    break;
                }
                Value raw = types::readColumn(stmt.get(), int(i), plan.columns[i].type);
                Value conv;
                if (!convertValue(raw, plan.columns[i].type, v->type, conv)) {
                    ok = false;
                    break;
                }
                // Each row overwrites the variable, so rows 1 and 2 leave it at 2, and a result
                // without rows leaves it unchanged.
                v->value = conv;
                keepLiveValue(plan.assignTo[i], conv, v->type);
            }
            // The test follows the assignment: with a limit of 2 the second row is still assigned
            // and a third is never fetched. A limit of 0 means no limit.
            if (!ok || (limit > 0 && int64_t(count) >= limit)) break;
        }
        liveValues_.clear();
    } else if (!s.computes.empty()) {
        ok = runCompute(*this, s, plan, stmt.get(), count, limit);
    } else {
        // The column descriptions go first, then the browse and order information about them, and
        // only then the rows.
        sink_.columns(plan.columns, {});
        if (s.forBrowse && info_.supportsBrowseTokens()) sendBrowseInfo(plan);
        if (!plan.orderColumns.empty()) sink_.order(plan.orderColumns);
        ok = streamRows(stmt.get(), plan.columns, count, limit, &plan.pointerColumns);
    }
    errorsFrom_ = nullptr;
    firstStepOf_ = nullptr;
    rowcount_ = int64_t(count);
    io.report(count);
    timer.finished();
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kSelect, count, ok || count > 0);
    return ok ? Flow::Next : abortIfFatal();
}

// Tells the client which table and column each result column came from. Tables are numbered from 1
// in order of first appearance, so columns from a, b and a again get 1, 2 and 1. A column without
// a source table keeps the defaults of BrowseColumn.
void SessionImpl::sendBrowseInfo(const QueryPlan& plan) {
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<BrowseColumn> columns;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        BrowseColumn c;
        // Named members, not a structured binding: clang 14 cannot capture one in a lambda.
        const std::pair<std::string, std::string> source =
            i < plan.sources.size() ? plan.sources[i] : std::pair<std::string, std::string>();
        const std::string& table = source.first;
        const std::string& column = source.second;
        if (!table.empty()) {
            auto it = std::find_if(tables.begin(), tables.end(),
                                   [&](const auto& t) { return equalsNoCase(t.second, table); });
            // insert returns an iterator to the new element, so the index below holds even when
            // the vector has moved its storage.
            if (it == tables.end()) it = tables.insert(tables.end(), {"dbo", table});
            c.table = uint8_t(it - tables.begin() + 1);
            // The real name is sent only where the query renamed the column: for SELECT id AS k it
            // is id.
            if (!equalsNoCase(column, plan.columns[i].name)) c.realName = column;
        }
        columns.push_back(std::move(c));
    }
    sink_.browseInfo(tables, columns);
}

// Call this after a failure has been reported and before another error replaces lastError_. The
// first three numbers end the batch whatever the options are, the next four only under arithabort,
// and others only from severity 20 up.
Flow SessionImpl::abortIfFatal() {
    // The error was sent already; the flow follows from its number.
    Message m;
    m.number = lastError_;
    m.severity = 16;
    if (lastErrorSeverity_ >= 20) m.severity = lastErrorSeverity_;
    switch (m.number) {
        case 241:
        case 245:
        case 8114:
            return Flow::Abort;
        case 8134:
        case 8115:
        case 220:
        case 232:
            return options_.arithabort ? Flow::Abort : Flow::Next;
        default:
            return m.severity >= 20 ? Flow::Abort : Flow::Next;
    }
}

// Creates the target from the plan's column descriptions, then fills it with a single INSERT ...
// SELECT, so no rows go to the client. The checks come before beginStatement and can return
// directly; after it, each path has to reach endStatement, which gets the joint outcome of
// creating and filling.
Flow SessionImpl::selectInto(const QueryPlan& plan, const std::vector<Value>& params,
                             const std::vector<ColumnType>& ptypes) {
    const ObjectName& target = *plan.into;
    std::string schema, database;
    Message err;
    if (!targetSchema(target, schema, database, err) ||
        !mayCreateIn(database, "CREATE TABLE", err)) {
        Flow f = fail(err);
        sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
        return f;
    }
    if (findObject(db_.get(), schema, target.name)) {
        Flow f = fail(makeError(
            2714, 16, "There is already an object named '" + target.name + "' in the database."));
        sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
        return f;
    }
    std::vector<NewColumn> cols;
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const Column& c = plan.columns[i];
        // A table column needs a name. The message counts from 1, so an unnamed second column is
        // reported as column 2.
        if (c.name.empty()) {
            Flow f = fail(makeError(8155, 16,
                                    "No column was specified for column " + std::to_string(i + 1) +
                                        " of '" + target.name + "'."));
            sendDone(done_status::kError, cur_cmd::kSelect, 0, false);
            return f;
        }
        NewColumn nc;
        nc.name = c.name;
        nc.type = c.type;
        nc.usertype = types::userTypeNumber(c.type);
        nc.nullable = c.nullable;
        if (types::isCharType(c.type.type)) nc.collation = c.collation;
        cols.push_back(nc);
    }
    if (!beginStatement(schema)) return Flow::Next;
    ObjectInfo table;
    uint64_t count = 0;
    bool ok = createTableObject(schema, database, target.name, cols, {}, table);
    if (ok) {
        std::string names;
        for (std::size_t i = 0; i < cols.size(); ++i)
            names += (i ? ", " : "") + quoteIdent(cols[i].name);
        // The SELECT's columns match this list by position, which holds because cols was built
        // from plan.columns in order.
        std::string sql = "INSERT INTO " + quoteIdent(schema) + "." + quoteIdent(target.name) +
                          " (" + names + ") " + plan.sql;
        system::StmtPtr stmt(prepare(sql));
        ok = stmt && bindAll(stmt.get(), params, ptypes);
        if (ok) {
            int rc = step(stmt.get());
            // An INSERT yields no rows, so SQLITE_DONE is its only successful result.
            if (rc != SQLITE_DONE) {
                Message m = sqliteError(rc);
                if (m.number) message(m);
                ok = false;
            } else {
                // sqlite3_changes describes the latest completed change on the connection, so it
                // is read before adjustRowCount can run anything else.
                count = uint64_t(sqlite3_changes(db_.get()));
                adjustRowCount(table, int64_t(count));
            }
        }
    }
    endStatement(ok);
    rowcount_ = int64_t(count);
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kSelect, count, ok);
    return ok ? Flow::Next : abortIfFatal();
}

}  // namespace qsrv
