#include "convert.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "type_names.h"
#include "value_codec.h"

namespace qsrv {

using namespace tsql;

Flow SessionImpl::runInsertBulk(const InsertBulkStmt& s) {
    ObjectInfo table;
    Message err;
    if (!resolveObject(s.table, table, err)) return fail(err);
    if (table.type != "U")
        return fail(makeError(208, 16, "Invalid object name '" + s.table.name + "'."));
    PendingBulk b;
    b.table = table;
    for (const auto& o : s.options) {
        if (o == "keep_identity" || o == "keepidentity") b.keepIdentity = true;
        if (o == "check_constraints") b.checkConstraints = true;
    }
    if (s.columns.empty()) {
        for (const auto& c : table.columns) {
            Column col;
            col.name = c.name;
            col.type = c.type;
            col.nullable = c.nullable;
            col.identity = c.identity;
            col.tableName = table.name;
            b.columns.push_back(col);
        }
    } else {
        for (const auto& bc : s.columns) {
            const TableColumn* found = nullptr;
            for (const auto& c : table.columns)
                if (system::equalsNoCase(c.name, bc.name)) found = &c;
            if (!found) return fail(makeError(207, 16, "Invalid column name '" + bc.name + "'."));
            Column col;
            col.name = found->name;
            col.type = found->type;
            col.nullable = found->nullable;
            col.identity = found->identity;
            col.tableName = table.name;
            b.columns.push_back(col);
        }
    }
    bulk_ = std::move(b);
    return Flow::Next;
}

std::vector<Column> SessionImpl::pendingBulkColumns() const {
    return bulk_ ? bulk_->columns : std::vector<Column>{};
}

void SessionImpl::bulkLoad(const std::vector<Column>& wireColumns, const BulkRowSource& rows,
                           ResultSink& sink, CancelToken& cancel) {
    sink_.target = &sink;
    sink_.lastWasDone = false;
    cancel_ = &cancel;
    updateProcess("BULK INSERT");
    if (!bulk_) {
        message(makeError(
            4804, 16,
            "While reading current row from host, a premature end-of-message was encountered."));
        sendDone(done_status::kError, cur_cmd::kBulkInsert, 0, false);
        cancel_ = nullptr;
        return;
    }
    PendingBulk b = std::move(*bulk_);
    bulk_.reset();
    const ObjectInfo& table = b.table;
    const bool keepIdentity =
        b.keepIdentity || options_.identityInsert == table.schema + "." + std::to_string(table.id);
    // Wire column i feeds target column i.
    std::vector<int> target;
    std::string names, marks;
    int n = 0;
    const TableColumn* identityCol = nullptr;
    for (std::size_t i = 0; i < b.columns.size() && i < wireColumns.size(); ++i) {
        const TableColumn* tc = nullptr;
        for (const auto& c : table.columns)
            if (system::equalsNoCase(c.name, b.columns[i].name)) tc = &c;
        if (!tc || (tc->identity && !keepIdentity)) {
            if (tc && tc->identity) identityCol = tc;
            target.push_back(-1);
            continue;
        }
        target.push_back(n++);
        names += (names.empty() ? "" : ", ") + quoteIdent(tc->name);
        marks += (marks.empty() ? "?" : ", ?") + std::to_string(n);
    }
    for (const auto& c : table.columns)
        if (c.identity && !keepIdentity) identityCol = &c;
    std::vector<Value> defaults;
    if (identityCol) {
        names += (names.empty() ? "" : ", ") + quoteIdent(identityCol->name);
        marks += (marks.empty() ? "" : ", ") + std::string("qsrv_identity(") +
                 std::to_string(table.id) + ")";
        system::Query q(db_.get(), "select seed, increment, last from " + quoteIdent(table.schema) +
                                       ".sysidentity where id = ?1");
        q.bind(1, table.id);
        IdentityState st;
        if (q.step()) {
            st.increment = q.integer(1) ? q.integer(1) : 1;
            st.next = q.isNull(2) ? q.integer(0) : q.integer(2) + st.increment;
        }
        identities_[table.id] = st;
    }
    std::string sql = "INSERT INTO " + quoteIdent(table.schema) + "." + quoteIdent(table.name) +
                      " (" + names + ") VALUES (" + marks + ")";
    bool began = execSql("SAVEPOINT qsrv_bulk");
    system::StmtPtr stmt(prepare(sql));
    uint64_t count = 0;
    bool ok = stmt != nullptr;
    Row row;
    uniqueContext_ = &table;
    while (ok && !cancelled() && rows(row)) {
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
        bool rowOk = true;
        for (std::size_t i = 0; i < target.size() && i < row.size(); ++i) {
            if (target[i] < 0) continue;
            const ColumnType& to = b.columns[i].type;
            Value v = row[i];
            if (!isNull(v)) {
                ColumnType from = wireColumns[i].type;
                if (from.type == SqlType::NChar) from.type = SqlType::Char;
                if (from.type == SqlType::NVarChar) from.type = SqlType::VarChar;
                if (from.type == SqlType::NText) from.type = SqlType::Text;
                Value conv;
                Message e;
                if (from.type != to.type || from.length != to.length || from.scale != to.scale) {
                    if (!types::convert(v, from, to, -1, conv, e)) {
                        message(e);
                        rowOk = false;
                        break;
                    }
                    v = conv;
                }
            }
            Message e;
            if (!types::bindValue(stmt.get(), target[i] + 1, v, to, e)) {
                message(e);
                rowOk = false;
                break;
            }
        }
        if (!rowOk) continue;
        int rc = step(stmt.get());
        if (rc == SQLITE_DONE) {
            ++count;
        } else {
            // The row is rejected; the rest of the load goes on.
            Message m = sqliteError(rc, "INSERT");
            if (m.number) message(m);
        }
    }
    uniqueContext_ = nullptr;
    if (identityCol && identities_[table.id].used) {
        const auto& st = identities_[table.id];
        execSql("update " + quoteIdent(table.schema) + ".sysidentity set last = " +
                std::to_string(st.next - st.increment) + " where id = " + std::to_string(table.id));
    } else if (keepIdentity) {
        for (const auto& c : table.columns)
            if (c.identity)
                execSql("update " + quoteIdent(table.schema) +
                        ".sysidentity set last = (select max(" + quoteIdent(c.name) + ") from " +
                        quoteIdent(table.schema) + "." + quoteIdent(table.name) +
                        ") where id = " + std::to_string(table.id));
    }
    adjustRowCount(table, int64_t(count));
    if (began) execSql("RELEASE qsrv_bulk");
    rowcount_ = int64_t(count);
    sink_.done(DoneKind::Done, done_status::kCount, cur_cmd::kBulkInsert, count);
    cancel_ = nullptr;
    updateProcess("AWAITING COMMAND");
}

}  // namespace qsrv
