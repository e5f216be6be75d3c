#include <algorithm>
#include <optional>

#include "convert.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "type_names.h"
#include "utf8_text.h"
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
                if (equalsNoCase(c.name, bc.name)) found = &c;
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

// Returns a copy, so the list stays usable after bulkLoad has emptied bulk_; with nothing pending
// it is empty.
std::vector<Column> SessionImpl::pendingBulkColumns() const {
    return bulk_ ? bulk_->columns : std::vector<Column>{};
}

namespace {

// Rows per INSERT statement; past some dozens the statement's own cost no longer shows.
constexpr std::size_t kBulkGroupRows = 32;

// How one wire column reaches its parameter of the prepared INSERT, worked out once per load.
struct BulkSlot {
    int param = 0;    // 1-based parameter, 0 when the column is not stored
    ColumnType from;  // as the client sends it (Unicode kinds as their 8-bit kin)
    ColumnType to;    // the table column's type
    // When true the value is bound as it arrived, without a call to types::convert.
    bool sameType = false;
    bool checkChars = false;  // character data into a char/varchar column: length checked
    bool checkBytes = false;  // binary data into a binary/varbinary column: length checked
};

// Only the type tag changes: character values are already UTF-8 inside the server, whichever kind
// the client declared.
ColumnType eightBit(ColumnType t) {
    if (t.type == SqlType::NChar) t.type = SqlType::Char;
    if (t.type == SqlType::NVarChar) t.type = SqlType::VarChar;
    if (t.type == SqlType::NText) t.type = SqlType::Text;
    return t;
}

// Exact numbers are held unscaled, so a different scale needs a conversion: 1.50 is 150 at scale 2
// but 15000 at scale 4.
bool sameStorage(const ColumnType& a, const ColumnType& b) {
    if (a.type != b.type) return false;
    if (a.type == SqlType::Decimal || a.type == SqlType::Numeric)
        return a.precision == b.precision && a.scale == b.scale;
    // Lengths of character and binary values are checked value by value.
    return true;
}

}  // namespace

void SessionImpl::bulkLoad(const std::vector<Column>& wireColumns, const BulkRowSource& rows,
                           ResultSink& sink, CancelToken& cancel) {
    // The engine's own statements here wait for locks as the session's do.
    system::LockWaiterScope waits(db_.get(), *this);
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
    // Wire column i feeds the parameter of slots[i]; the catalog is looked at only here.
    std::vector<BulkSlot> slots;
    std::string names;
    int n = 0;
    const TableColumn* identityCol = nullptr;
    for (std::size_t i = 0; i < b.columns.size() && i < wireColumns.size(); ++i) {
        BulkSlot slot;
        const TableColumn* tc = nullptr;
        for (const auto& c : table.columns)
            if (equalsNoCase(c.name, b.columns[i].name)) tc = &c;
        if (tc && !(tc->identity && !keepIdentity)) {
            slot.param = ++n;
            slot.from = eightBit(wireColumns[i].type);
            slot.to = b.columns[i].type;
            slot.sameType = sameStorage(slot.from, slot.to);
            const bool charTarget =
                slot.to.type == SqlType::Char || slot.to.type == SqlType::VarChar;
            const bool binaryTarget =
                slot.to.type == SqlType::Binary || slot.to.type == SqlType::VarBinary;
            slot.checkChars = charTarget && types::isCharType(slot.from.type);
            slot.checkBytes = binaryTarget && types::isBinaryType(slot.from.type);
            names += (names.empty() ? "" : ", ") + quoteIdent(tc->name);
        }
        slots.push_back(slot);
    }
    for (const auto& c : table.columns)
        if (c.identity && !keepIdentity) identityCol = &c;
    std::string identityNext;
    if (identityCol) {
        names += (names.empty() ? "" : ", ") + quoteIdent(identityCol->name);
        std::string next = "qsrv_identity(" + std::to_string(table.id) + ")";
        // numeric/decimal identities are stored like every exact value, unscaled.
        if (types::isExactType(identityCol->type.type))
            next = "tsql_convert(" + next + ", " +
                   std::to_string(types::typeCode(types::normalized({SqlType::BigInt, 8}))) + ", " +
                   std::to_string(types::typeCode(identityCol->type)) + ", -1)";
        identityNext = next;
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
    const std::string insertInto = "INSERT INTO " + quoteIdent(table.schema) + "." +
                                   quoteIdent(table.name) + " (" + names + ") VALUES ";
    // Rows go to SQLite in groups, one INSERT of many rows: ending a statement and finding the
    // table's end again are paid once per group. SQLite inserts a group's rows in order and
    // stops at the first that breaks a rule, so the error is that row's, as row by row.
    const int variableLimit = sqlite3_limit(db_.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const std::size_t groupRows = std::clamp<std::size_t>(
        std::size_t(variableLimit) / std::size_t(std::max(n, 1)), 1, kBulkGroupRows);
    auto rowsSql = [&](std::size_t rowCount) {
        std::string sql = insertInto;
        for (std::size_t r = 0; r < rowCount; ++r) {
            std::string values;
            int param = 0;
            for (const BulkSlot& slot : slots) {
                if (slot.param == 0) continue;
                values += (param++ ? ", ?" : "?") + std::to_string(int(r) * n + slot.param);
            }
            if (identityCol) values += (values.empty() ? "" : ", ") + identityNext;
            sql += (r ? ", (" : "(") + values + ")";
        }
        return sql;
    };
    // The whole batch is one transaction (a savepoint inside the user's own): a row that
    // breaks a rule undoes every row of the batch, as SQL Server does.
    const bool began = lockForWrite(table.schema) && execSql("SAVEPOINT qsrv_bulk");
    // As bcp, CHECK and FOREIGN KEY constraints hold back a load only when the client asks
    // for them; rules never do.
    int64_t rowidBefore = 0;
    if (began && b.checkConstraints) {
        system::Query last(db_.get(), "select coalesce(max(rowid), 0) from " +
                                          quoteIdent(table.schema) + "." + quoteIdent(table.name));
        rowidBefore = last.step() ? last.integer(0) : 0;
    }
    system::StmtPtr single(began ? prepare(rowsSql(1)) : nullptr);
    system::StmtPtr group;  // prepared when the first group is full
    uint64_t count = 0;
    bool ok = single != nullptr;
    // A group's rows and their conversions stay untouched until the group has been stepped,
    // so SQLite may bind the values where they are.
    std::vector<Row> pending(groupRows);
    std::vector<std::vector<Value>> converted(groupRows, std::vector<Value>(slots.size()));
    std::size_t filled = 0;
    std::vector<types::StoredBinder> binders;
    for (const BulkSlot& slot : slots) binders.emplace_back(slot.to);
    auto bindRow = [&](sqlite3_stmt* stmt, std::size_t r, int firstParam) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const BulkSlot& slot = slots[i];
            if (slot.param == 0) continue;
            static const Value kNull;
            const Row& row = pending[r];
            const Value* v = i >= row.size()                   ? &kNull
                             : slot.sameType || isNull(row[i]) ? &row[i]
                                                               : &converted[r][i];
            if (!binders[i].bind(stmt, firstParam + slot.param, *v, true)) {
                message(makeError(
                    8115, 16,
                    std::string("Could not store a value: ") + sqlite3_errmsg(db_.get())));
                return false;
            }
        }
        return true;
    };
    auto stepped = [&](sqlite3_stmt* stmt) {
        // Locking reads stay on for the whole load: switching them per statement would
        // expire the prepared INSERT and make SQLite compile it again.
        const int rc = stepWaiting(stmt);
        if (rc != SQLITE_DONE) {
            Message m = sqliteError(rc, "INSERT");
            if (m.number) message(m);
        }
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };
    // The rows waiting in `pending`, one statement each.
    auto insertOneByOne = [&] {
        for (std::size_t r = 0; r < filled; ++r) {
            if (!bindRow(single.get(), r, 0) || !stepped(single.get())) return false;
            ++count;
        }
        filled = 0;
        return true;
    };
    auto insertGroup = [&] {
        if (!group) {
            group.reset(prepare(rowsSql(groupRows)));
            if (!group) return false;
        }
        for (std::size_t r = 0; r < filled; ++r)
            if (!bindRow(group.get(), r, int(r) * n)) return false;
        if (!stepped(group.get())) return false;
        count += filled;
        filled = 0;
        return true;
    };
    uniqueContext_ = &table;
    while (ok && !cancelled() && rows(pending[filled])) {
        const Row& row = pending[filled];
        // Checked and converted as it arrives; a row that fails here fails after the rows
        // before it have been tried, as when each row was stored as it came.
        std::optional<Message> refusal;
        for (std::size_t i = 0; !refusal && i < slots.size() && i < row.size(); ++i) {
            const BulkSlot& slot = slots[i];
            if (slot.param == 0 || isNull(row[i])) continue;
            const Value& v = row[i];
            const auto* s = std::get_if<std::string>(&v);
            const auto* bytes = std::get_if<Bytes>(&v);
            const bool tooLong =
                (slot.checkChars && s && s->size() > std::size_t(slot.to.length) &&
                 types::utf8Length(*s) > std::size_t(slot.to.length)) ||
                (slot.checkBytes && bytes && bytes->data.size() > std::size_t(slot.to.length));
            if (tooLong) {
                refusal = makeError(4815, 16,
                                    "Received an invalid column length from the bcp client "
                                    "for colid " +
                                        std::to_string(i + 1) + ".");
                break;
            }
            Message e;
            if (!slot.sameType &&
                !types::convert(v, slot.from, slot.to, -1, converted[filled][i], e))
                refusal = e;
        }
        if (refusal) {
            if (insertOneByOne()) message(*refusal);
            ok = false;
            break;
        }
        if (++filled == groupRows) ok = insertGroup();
    }
    if (ok && !cancelled()) ok = insertOneByOne();
    if (ok && !cancelled() && b.checkConstraints && count > 0)
        ok = checkConstraintsHold(table, "rowid > " + std::to_string(rowidBefore), "INSERT") &&
             foreignKeysHold(table, "rowid > " + std::to_string(rowidBefore), "INSERT", nullptr);
    uniqueContext_ = nullptr;
    single.reset();
    group.reset();
    setLockingReads(false);
    // An attention or a broken message ends the load the same way as a bad row.
    if (cancelled()) ok = false;
    if (ok) {
        if (identityCol && identities_[table.id].used) {
            const auto& st = identities_[table.id];
            execSql("update " + quoteIdent(table.schema) +
                    ".sysidentity set last = " + std::to_string(st.next - st.increment) +
                    " where id = " + std::to_string(table.id));
        } else if (keepIdentity) {
            for (const auto& c : table.columns)
                if (c.identity)
                    execSql("update " + quoteIdent(table.schema) +
                            ".sysidentity set last = (select max(" + quoteIdent(c.name) +
                            ") from " + quoteIdent(table.schema) + "." + quoteIdent(table.name) +
                            ") where id = " + std::to_string(table.id));
        }
        adjustRowCount(table, int64_t(count));
        execSql("RELEASE qsrv_bulk");
        rowcount_ = int64_t(count);
        // bcp reads the rows copied from this count, so it is sent even under NOCOUNT.
        sink_.done(DoneKind::Done,
                   done_status::kCount | (tx_.active() ? done_status::kInTransaction : 0),
                   cur_cmd::kBulkInsert, count);
    } else {
        if (began) {
            std::string ignored;
            system::execute(db_.get(), "ROLLBACK TO qsrv_bulk", ignored);
            system::execute(db_.get(), "RELEASE qsrv_bulk", ignored);
            if (sqlite3_get_autocommit(db_.get())) tx_.setCount(0);
        }
        identities_.erase(table.id);
        rowcount_ = 0;
        if (tx_.deadlockVictim()) rollbackDeadlockVictim();
        sendDone(done_status::kError, cur_cmd::kBulkInsert, 0, false);
    }
    syncWriteLocks();
    cancel_ = nullptr;
    releaseHeldDatabases();
    updateProcess("AWAITING COMMAND");
}

}  // namespace qsrv
