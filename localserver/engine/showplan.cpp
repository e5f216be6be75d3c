/*
 * Runs a statement through EXPLAIN QUERY PLAN and retells the plan as numbered messages to the
 * session. The plan rows are first gathered into pairs of table and access path, with a flag for
 * any temporary b-tree. The table lines are sent only after that, because the worktable line goes
 * ahead of them while its plan row can arrive behind them.
 */
#include <map>

#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"

namespace qsrv {

// SQL Server 6.5's SHOWPLAN text, one message per line, built from SQLite's own plan.
void SessionImpl::showPlan(const std::string& sql, const std::vector<Value>& params,
                           const std::vector<ColumnType>& ptypes, const std::string& kind,
                           bool into) {
    // Only the plan is stepped here; the statement itself does not run. When preparing or binding
    // fails, not even STEP 1 is sent.
    system::StmtPtr stmt(prepare("EXPLAIN QUERY PLAN " + sql));
    if (!stmt || !bindAll(stmt.get(), params, ptypes)) return;
    // Each line takes the next number: STEP 1 is 6201, the query type 6202.
    int number = 6201;
    auto line = [&](const std::string& text) { message(makeError(number++, 0, text)); };
    line("STEP 1");
    line("The type of query is " + std::string(into ? "TABCREATE" : kind));
    bool worktable = false;
    std::vector<std::pair<std::string, std::string>> scans;
    while (step(stmt.get()) == SQLITE_ROW) {
        std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 3));
        if (detail.find("TEMP B-TREE") != std::string::npos) {
            worktable = true;
            continue;
        }
        bool scan = detail.rfind("SCAN ", 0) == 0;
        bool search = detail.rfind("SEARCH ", 0) == 0;
        if (!scan && !search) continue;
        // The prefix with its blank is 5 or 7 characters, so "SEARCH titles USING INDEX ..."
        // leaves titles as the first word.
        std::string rest = detail.substr(scan ? 5 : 7);
        std::string table = rest.substr(0, rest.find(' '));
        if (table == "CONSTANT") continue;
        std::string how = "Table Scan";
        auto idx = rest.find("INDEX ");
        if (idx != std::string::npos) {
            std::string index = rest.substr(idx + 6);
            index = index.substr(0, index.find(' '));
            // An index stored as titles$ix_type is shown as ix_type; a name without a dollar sign
            // is shown whole.
            auto dollar = index.find('$');
            std::string ixName = dollar == std::string::npos ? index : index.substr(dollar + 1);
            bool clustered = false;
            for (const auto& [lower, schema] : attached_) {
                (void)lower;
                system::Query q(db_.get(), "select 1 from " + quoteIdent(schema) +
                                               ".sysindexes where name = ?1 and indid = 1");
                q.bind(1, ixName);
                if (q.step()) clustered = true;
            }
            how = clustered ? "Using Clustered Index" : "Index : " + ixName;
        } else if (rest.find("INTEGER PRIMARY KEY") != std::string::npos) {
            // A search by INTEGER PRIMARY KEY walks the table's own b-tree, which is kept in key
            // order.
            how = "Using Clustered Index";
        }
        scans.emplace_back(table, how);
    }
    if (worktable) line("Worktable created for ORDER BY");
    for (const auto& [table, how] : scans) {
        line("FROM TABLE");
        line(table);
        line("Nested iteration");
        line(how);
    }
    if (worktable) {
        line("STEP 2");
        line("The type of query is SELECT");
        line("FROM TABLE");
        line("Worktable");
        line("Nested iteration");
    }
}

}  // namespace qsrv
