// When a session's transaction takes its locks: the SQLite transaction opens at the first
// write, file write locks are taken per database, and reads at READ COMMITTED after a
// write run apart from the transaction.
#include <strings.h>

#include <algorithm>

#include "connection_setup.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "value_codec.h"

namespace qsrv {

namespace {

bool isSavepoint(sqlite3_stmt* stmt) {
    const char* sql = sqlite3_sql(stmt);
    return sql && strncasecmp(sql, "SAVEPOINT", 9) == 0;
}

// The object a statement writes into (its database is what matters), or nullptr.
const tsql::ObjectName* writeTarget(const tsql::Statement& s) {
    using namespace tsql;
    switch (s.kind) {
        case StmtKind::Insert:
            return &s.as<InsertStmt>().table;
        case StmtKind::InsertBulk:
            return &s.as<InsertBulkStmt>().table;
        case StmtKind::Update:
            return &s.as<UpdateStmt>().table;
        case StmtKind::Delete:
            return &s.as<DeleteStmt>().table;
        case StmtKind::Truncate:
            return &s.as<TruncateStmt>().table;
        case StmtKind::AlterTable:
            return &s.as<AlterTableStmt>().table;
        case StmtKind::CreateIndex:
            return &s.as<CreateIndexStmt>().table;
        case StmtKind::CreateTrigger:
            return &s.as<CreateTriggerStmt>().table;
        case StmtKind::CreateTable:
            return &s.as<CreateTableStmt>().name;
        case StmtKind::CreateView:
            return &s.as<CreateViewStmt>().name;
        case StmtKind::CreateProcedure:
            return &s.as<CreateProcedureStmt>().name;
        case StmtKind::CreateDefault:
            return &s.as<CreateDefaultStmt>().name;
        case StmtKind::Drop: {
            const auto& d = s.as<DropStmt>();
            if (d.objectType == ObjectType::Database || d.names.empty()) return nullptr;
            return &d.names.front();
        }
        case StmtKind::DropIndex: {
            const auto& d = s.as<DropIndexStmt>();
            return d.indexes.empty() ? nullptr : &d.indexes.front().table;
        }
        default:
            return nullptr;
    }
}

}  // namespace

bool SessionImpl::ensureTransaction() {
    if (!tx_.active() || !sqlite3_get_autocommit(db_.get())) return true;
    if (!execSql("BEGIN")) return false;
    for (const auto& name : tx_.unopenedSavepoints())
        if (!execSql("SAVEPOINT " + quoteIdent("sp_" + name))) return false;
    tx_.unopenedSavepoints().clear();
    return true;
}

void SessionImpl::beforeStep(sqlite3_stmt* stmt) {
    // Whatever writes inside the transaction belongs to it, also the engine's own catalog
    // changes and the savepoints of statements.
    if (!tx_.active() || !sqlite3_get_autocommit(db_.get())) return;
    if (sqlite3_db_handle(stmt) != db_.get()) return;
    if (sqlite3_stmt_readonly(stmt) && !isSavepoint(stmt)) return;
    ensureTransaction();
}

bool SessionImpl::beginStatement(const std::string& schema) {
    if (!ensureTransaction()) return false;
    if (server_.usesFiles() && sqlite3_get_autocommit(db_.get())) {
        if (!execSql("BEGIN")) return false;
        tx_.setOwnsTransaction(true);
    }
    if (lockForWrite(schema) && execSql("SAVEPOINT qsrv_stmt")) return true;
    if (tx_.ownsTransaction()) {
        std::string ignored;
        system::execute(db_.get(), "ROLLBACK", ignored);
        tx_.setOwnsTransaction(false);
        syncWriteLocks();
    }
    return false;
}

bool SessionImpl::lockWriteTarget(const tsql::Statement& s) {
    const tsql::ObjectName* target = writeTarget(s);
    // A transaction that can only be rolled back writes nothing more (table variables are
    // none of its business).
    if (transactionDoomed_ && tx_.active() && target &&
        (target->name.empty() || target->name[0] != '@')) {
        message(uncommittableError());
        return false;
    }
    if (!server_.usesFiles() || !tx_.active()) return true;
    // Temporary tables and table variables take no lock.
    if (!target || (!target->name.empty() && (target->name[0] == '#' || target->name[0] == '@')))
        return true;
    // A database that is not there, or not to be used, is the statement's own error to tell.
    Message ignored;
    const auto schema =
        attachDatabase(target->database.empty() ? database_ : target->database, ignored);
    if (!schema || sqlite3_txn_state(db_.get(), schema->c_str()) == SQLITE_TXN_WRITE) return true;
    return ensureTransaction() && lockForWrite(*schema);
}

bool SessionImpl::lockForWrite(const std::string& schema) {
    if (schema == "temp" || schema.empty()) return true;
    if (!server_.usesFiles()) return takeWriteTurn(schema);
    // A statement outside a transaction holds its lock only while it runs.
    if (!tx_.active() && sqlite3_get_autocommit(db_.get())) return true;
    if (sqlite3_txn_state(db_.get(), schema.c_str()) == SQLITE_TXN_WRITE) return true;
    syncWriteLocks();
    // A write that changes nothing takes the lock of this one database (BEGIN IMMEDIATE
    // would take every attached one's).
    const std::string take = "DELETE FROM " + quoteIdent(schema) + ".sysobjects WHERE 0";
    // A single statement holds nothing while it waits, so it closes no cycle; nor need it
    // queue, as it lets go at once.
    if (!tx_.active()) {
        const bool ok = execSql(take);
        syncWriteLocks();
        return ok;
    }
    auto& graph = server_.writeLocks();
    if (!graph.startWait(this, schema)) {
        message(deadlockVictimError());
        becomeDeadlockVictim();
        return false;
    }
    tx_.setWatchedWait(true);
    // Once those waiting longer have had it.
    const bool ok = awaitTurnInLine() && execSql(take);
    tx_.setWatchedWait(false);
    graph.endWait(this);
    syncWriteLocks();
    return ok;
}

bool SessionImpl::takeWriteTurn(const std::string& schema) {
    // A shared cache has one writer at a time, and SQLite only lets the others retry: the
    // turn is taken here in line instead, and a released one goes to the next in line. A
    // connection that has written, or read above READ COMMITTED, may hold what others wait
    // for: its waits stay where SQLite sees a deadlock.
    if (!sqlite3_get_autocommit(db_.get())) {
        if (options_.isolation >= 3) return true;
        for (const auto& [key, attached] : attached_)
            if (sqlite3_txn_state(db_.get(), attached.c_str()) == SQLITE_TXN_WRITE) return true;
    }
    auto& graph = server_.writeLocks();
    if (!graph.tryTake(this, schema)) {
        if (!graph.startWait(this, schema)) {
            message(deadlockVictimError());
            becomeDeadlockVictim();
            return false;
        }
        using namespace std::chrono;
        const auto start = steady_clock::now();
        while (!graph.awaitHandOver(this, milliseconds(50))) {
            const bool timedOut = options_.lockTimeout >= 0 &&
                                  steady_clock::now() - start >= milliseconds(options_.lockTimeout);
            if (cancelled() || timedOut) {
                graph.endWait(this);
                if (timedOut && !cancelled())
                    message(makeError(1222, 16, "Lock request time out period exceeded."));
                return false;
            }
        }
    }
    // Held until the statement or transaction lets go of the database (syncWriteLocks).
    auto& held = tx_.heldWriteLocks();
    if (std::find(held.begin(), held.end(), schema) == held.end()) held.push_back(schema);
    return true;
}

bool SessionImpl::awaitTurnInLine() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    while (!server_.writeLocks().awaitTurn(this, milliseconds(10))) {
        if (cancelled()) return false;
        if (options_.lockTimeout >= 0 &&
            steady_clock::now() - start >= milliseconds(options_.lockTimeout)) {
            message(makeError(1222, 16, "Lock request time out period exceeded."));
            return false;
        }
    }
    return true;
}

void SessionImpl::becomeDeadlockVictim() {
    tx_.setDeadlockVictim(true);
    // The locks go at once, not at the statement's end: until then the other session could
    // meet the same cycle and give up too. The client hears of the rollback before the
    // statement's DONE, where DB-API clients stop reading.
    rollbackDeadlockVictim();
    tx_.setDeadlockVictim(true);  // the statement still ends the batch
}

void SessionImpl::syncWriteLocks() {
    std::vector<std::string> held;
    if (!sqlite3_get_autocommit(db_.get()))
        for (const auto& [key, schema] : attached_)
            if (sqlite3_txn_state(db_.get(), schema.c_str()) == SQLITE_TXN_WRITE)
                held.push_back(schema);
    // Most statements change nothing here: the server's table is left alone then.
    if (held == tx_.heldWriteLocks()) return;
    server_.writeLocks().holdOnly(this, held);
    tx_.heldWriteLocks() = std::move(held);
}

bool SessionImpl::readsApart(const std::string& sql) const {
    if (!tx_.active() || options_.isolation != 2 || sqlite3_get_autocommit(db_.get())) return false;
    // Names as the translator writes them: a false match only keeps the read in the
    // transaction.
    if (sql.find(quoteIdent("temp")) != std::string::npos ||
        sql.find(quoteIdent(kSharedTempdbSchema)) != std::string::npos)
        return false;
    for (const auto& [key, schema] : attached_)
        if (sqlite3_txn_state(db_.get(), schema.c_str()) == SQLITE_TXN_WRITE &&
            sql.find(quoteIdent(schema)) != std::string::npos)
            return false;
    return true;
}

sqlite3* SessionImpl::readerConnection() {
    if (!reader_) {
        std::string error;
        reader_ = server_.openConnection(error);
        if (!reader_) return nullptr;
        if (!registerConnectionExtensions(reader_.get(), this)) {
            reader_.reset();
            return nullptr;
        }
        registerStorageFunctions(reader_.get());
        watchProgress(reader_.get());
        // A busy file is no reason to wait here: the statement then runs as usual.
        sqlite3_busy_timeout(reader_.get(), 0);
        readerAttached_.clear();
    }
    sqlite3* r = reader_.get();
    // The same databases under the same schema names as the session's own connection.
    for (auto it = readerAttached_.begin(); it != readerAttached_.end();) {
        bool kept = false;
        for (const auto& [key, schema] : attached_)
            kept = kept || (schema == it->first && attachedIncarnation_[key] == it->second);
        std::string ignored;
        if (kept || !system::execute(r, "DETACH DATABASE " + quoteIdent(it->first), ignored))
            ++it;
        else
            it = readerAttached_.erase(it);
    }
    for (const auto& [key, schema] : attached_) {
        if (readerAttached_.count(schema)) continue;
        // One dropped (and perhaps made again) since is not read here.
        const auto entry = server_.findDatabase(std::string_view(key));
        if (!entry || entry->incarnation != attachedIncarnation_[key]) continue;
        // Not waited for: the schema this session's own transaction changed stays locked
        // until it ends, and the read then runs in the transaction.
        const std::string attach =
            "ATTACH DATABASE " + quoteText(entry->location) + " AS " + quoteIdent(schema);
        if (sqlite3_exec(r, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
        readerAttached_[schema] = entry->incarnation;
    }
    return r;
}

sqlite3_stmt* SessionImpl::prepareApart(const std::string& sql, const std::vector<Value>& params,
                                        const std::vector<ColumnType>& ptypes) {
    sqlite3* r = readerConnection();
    if (!r) return nullptr;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(r, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    system::StmtPtr stmt(raw);
    for (std::size_t i = 0; i < params.size(); ++i) {
        Message ignored;
        if (!types::bindValue(raw, int(i + 1), params[i], ptypes[i], ignored)) return nullptr;
    }
    // A table another transaction wrote: the read waits where the session's waits are
    // watched for deadlocks, in the transaction.
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        takeError();
        takeWarnings();
        return nullptr;
    }
    firstStepOf_ = raw;
    firstStep_ = rc;
    return stmt.release();
}

}  // namespace qsrv
