/*
 * Runs T-SQL for one client session on a SQLite connection of its own. executeBatch parses the
 * text and sends the statements through runStatements to runStatement, which dispatches by kind
 * and afterwards settles errors, locks and DONE messages. Results leave through a TrackingSink,
 * which remembers whether a DONE was sent last. attachDatabase brings in databases on demand,
 * checks access and places a hold at the server against a DROP. Translated SQL goes through
 * prepare, step and execSql, which wait for other sessions' locks, and sqliteError turns failures
 * into T-SQL messages. init must succeed before a batch is run, and endRequest clears variables
 * and frames after each one.
 */
#include "session_impl.h"

#include "server_version.h"

#include <algorithm>
#include <climits>
#include <thread>

#include "catalog_schema.h"
#include "collecting_sink.h"
#include "connection_setup.h"
#include "convert.h"
#include "error_message.h"
#include "implicit_transaction.h"
#include "lock_wait.h"
#include "parser.h"
#include "read_uncommitted.h"
#include "sqlite_util.h"
#include "temporal.h"
#include "translator.h"
#include "type_names.h"
#include "utf8_text.h"
#include "value_codec.h"

namespace qsrv {

using namespace tsql;

// ---------------------------------------------------------------- TrackingSink

void TrackingSink::message(const Message& m) {
    // A message sent after a DONE clears the flag, so that executeBatch knows the client is still
    // owed a closing DONE.
    lastWasDone = false;
    target->message(m);
}

namespace {

// A LOB column without a table name comes from an expression. Its declared length is adapted to
// TEXTSIZE by described, while streamRows cuts the values of LOB columns that do have a table
// name.
bool describesExpressionLob(const Column& c) {
    return types::isLobType(c.type.type) && c.tableName.empty();
}

}  // namespace

// Returns a copy in which expression LOBs report TEXTSIZE as their length: -1 gives INT32_MAX, 0
// is raised to 1 and 4096 stays 4096. textsize is dereferenced, so callers test the pointer first.
std::vector<Column> TrackingSink::described(const std::vector<Column>& cols) const {
    std::vector<Column> out = cols;
    for (auto& c : out)
        if (describesExpressionLob(c))
            c.type.length =
                *textsize < 0 ? INT32_MAX
                              : static_cast<int32_t>(std::clamp<int64_t>(*textsize, 1, INT32_MAX));
    return out;
}

void TrackingSink::columns(const std::vector<Column>& cols, const std::vector<ComputeInfo>& c) {
    lastWasDone = false;
    // The copy is made just when some column needs the new length; otherwise the caller's vector
    // goes on as it is.
    if (textsize && std::any_of(cols.begin(), cols.end(), describesExpressionLob))
        target->columns(described(cols), c);
    else
        target->columns(cols, c);
}
void TrackingSink::row(const Row& values) {
    target->row(values);
}
void TrackingSink::browseInfo(const std::vector<std::pair<std::string, std::string>>& tables,
                              const std::vector<BrowseColumn>& columns) {
    target->browseInfo(tables, columns);
}
void TrackingSink::knownColumns(const std::vector<Column>& cols) {
    lastWasDone = false;
    if (textsize && std::any_of(cols.begin(), cols.end(), describesExpressionLob))
        target->knownColumns(described(cols));
    else
        target->knownColumns(cols);
}
void TrackingSink::order(const std::vector<uint16_t>& columns) {
    target->order(columns);
}
void TrackingSink::textPointers(const std::vector<std::string>& pointers) {
    target->textPointers(pointers);
}
void TrackingSink::computeRow(uint16_t id, const Row& values) {
    target->computeRow(id, values);
}
void TrackingSink::done(DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t rowCount) {
    // Removed before the counting below, so that errorDoneCount agrees with what the client sees.
    if (errorBitHidden) status &= uint16_t(~done_status::kError);
    lastWasDone = true;
    // runStatement compares this count before and after a statement to learn whether the statement
    // answered for itself.
    ++doneCount;
    if (status & done_status::kError) ++errorDoneCount;
    target->done(kind, status, curCmd, rowCount);
}
void TrackingSink::returnStatus(int32_t status) {
    lastWasDone = false;
    target->returnStatus(status);
}
void TrackingSink::returnValue(uint16_t ordinal, const std::string& name, const Column& type,
                               const Value& value, bool output) {
    lastWasDone = false;
    target->returnValue(ordinal, name, type, value, output);
}
void TrackingSink::envChange(EnvChangeType type, const std::string& n, const std::string& o) {
    lastWasDone = false;
    target->envChange(type, n, o);
}

// ---------------------------------------------------------------- lifetime

namespace {

// Waits for another session's lock on a file as SQLite's busy timeout would, but ends at
// a cancel or at the session's LOCK_TIMEOUT.
int busyHandler(void* arg, int calls) {
    // SQLite tries the lock again on a nonzero result and returns SQLITE_BUSY on 0. calls is the
    // number of earlier calls for the same wait, so 0 marks its beginning.
    auto* s = static_cast<SessionImpl*>(arg);
    if (!s->keepWaitingWhileBusy(calls)) return 0;
    s->pauseWhileBusy(calls);
    return 1;
}

// SQLite calls this about every 1000 virtual machine instructions, and a nonzero result ends the
// statement with SQLITE_INTERRUPT. This is how a cancel reaches a query that runs long without
// returning a row.
int progressHandler(void* arg) {
    auto* s = static_cast<SessionImpl*>(arg);
    return s->cancelled() ? 1 : 0;
}

// Hands out the next value of the counter that identityFor gives for the optional argument and
// then moves the counter on. A value outside low to high fails the statement with 8115. The
// message is raised in the session as well, because SQLite's error carries a text but no T-SQL
// number or severity.
void identityFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* s = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
    auto& st = s->identityFor(argc > 0 ? std::optional<int64_t>(sqlite3_value_int64(argv[0]))
                                       : std::nullopt);
    st.used = true;
    if (st.exhausted || st.next < st.low || st.next > st.high) {
        const Message m = errorMessage(
            8115, 16,
            "Arithmetic overflow error converting IDENTITY to data type " + st.typeName + ".");
        s->raise(m);
        sqlite3_result_error(ctx, m.text.c_str(), -1);
        return;
    }
    sqlite3_result_int64(ctx, st.next);
    // The value just handed out was valid, so running out shows at the following call. With high
    // at 255 and an increment of 1, 255 is returned, next becomes 256 and the next call fails the
    // range test. exhausted covers the case where the sum leaves int64 and next can no longer be
    // trusted.
    st.exhausted = __builtin_add_overflow(st.next, st.increment, &st.next);
}

// Packs four numbers into 16 bytes, low byte first: dbid in bytes 0 and 1, objid in 2 to 5, colid
// in 6 and 7, rowid in 8 to 15. Objid 1000, or 0x3e8, is written as e8 03 00 00. Bits that do not
// fit the field are cut off.
std::string textPointer(int64_t dbid, int64_t objid, int64_t colid, int64_t rowid) {
    std::string p(16, '\0');
    auto put = [&](std::size_t at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) p[at + i] = char((v >> (8 * i)) & 0xff);
    };
    put(0, uint64_t(dbid), 2);
    put(2, uint64_t(objid), 4);
    put(6, uint64_t(colid), 2);
    put(8, uint64_t(rowid), 8);
    return p;
}

// qsrv_textptr(dbid, objid, colid, rowid, value): NULL for a NULL value.
void textPointerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[4]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string p = textPointer(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]),
                                      sqlite3_value_int64(argv[2]), sqlite3_value_int64(argv[3]));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since p is gone once this function returns.
    sqlite3_result_blob(ctx, p.data(), int(p.size()), SQLITE_TRANSIENT);
}

// qsrv_textptr_row(pointer): the rowid it names, NULL for anything not a pointer.
void textPointerRowFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != 16) {
        sqlite3_result_null(ctx);
        return;
    }
    // Reads bytes 15 down to 8, so the highest byte goes in first and is shifted up by the others,
    // the reverse of what textPointer wrote.
    const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[8 + i];
    sqlite3_result_int64(ctx, int64_t(v));
}

}  // namespace

SessionImpl::SessionImpl(ServerImpl& server, const SessionInfo& info)
    : server_(server), info_(info) {
    // The outermost frame exists from the start, because message, globalVariable and sendDone use
    // frames_.back() without a test.
    frames_.push_back(std::make_unique<Frame>());
    // The sink reads the option through this pointer, so a change of TEXTSIZE applies from the
    // next result on.
    sink_.textsize = &options_.textsize;
    if (info.odbc) {
        options_.ansiNulls = true;
        options_.ansiWarnings = true;
        options_.ansiNullDefault = true;
        options_.ansiPadding = true;
        options_.quotedIdentifier = true;
        // ODBC's login asks for text and image in full: no limit from TDS 7.3 on, the
        // largest size before.
        options_.textsize = info.tdsVersion >= 0x73000000 ? -1 : INT32_MAX;
    }
    loginOptions_ = options_;
}

// The write locks are released after the rollback, so that a session waiting for them does not
// find the transaction still open in SQLite. The result of the rollback is ignored, as nobody is
// left to tell.
SessionImpl::~SessionImpl() {
    server_.removeProcess(info_.spid);
    server_.releaseDatabases(this);
    if (db_ && !sqlite3_get_autocommit(db_.get())) {
        std::string ignored;
        system::execute(db_.get(), "ROLLBACK", ignored);
    }
    server_.writeLocks().releaseAll(this);
}

// Opens the connection, registers the functions, builds the temporary catalog and attaches master
// and the login's default database. suid_ is set first because attachDatabase checks access by it;
// a login the server does not know gets -3, which does not match sa's 1.
bool SessionImpl::init(std::string& error) {
    // Internal sessions (no login name) act as sa.
    suid_ = info_.login.empty() ? 1 : server_.suidOf(info_.login).value_or(-3);
    db_ = server_.openConnection(error);
    if (!db_) return false;
    if (!registerConnectionExtensions(db_.get(), this)) {
        error = "cannot register the T-SQL functions";
        return false;
    }
    registerStorageFunctions(db_.get());
    sqlite3_progress_handler(db_.get(), 1000, progressHandler, this);
    sqlite3_busy_handler(db_.get(), busyHandler, this);
    // The engine's own catalog reads never wait; statements turn locking reads on for
    // themselves (setLockingReads).
    if (!system::execute(db_.get(), "PRAGMA read_uncommitted = 1", error)) return false;
    tx_.setReadUncommitted(true);
    readFlagCompiles_ = compilingSetsFlag(db_.get());
    // The connection's temporary schema gets a complete catalog, because it serves as this
    // session's tempdb.
    if (!createCoreCatalog(db_.get(), "temp", false, error) ||
        !system::installSystemObjects(db_.get(), "temp", "tempdb", false, error))
        return false;
    Message m;
    if (!attachDatabase("master", m)) {
        error = m.text;
        return false;
    }
    database_ = "master";
    // A login starts in its default database when that still exists.
    if (!equalsNoCase(info_.login, "sa") && !info_.login.empty()) {
        std::string def = server_.defaultDatabase(info_.login);
        Message ignored;
        // A default database that is gone or refused is no error: the session stays in master.
        // After a successful attach the entry is sure to exist, since the hold taken there blocks
        // a DROP, and it supplies the name as it was created, whatever case the login row has.
        if (!equalsNoCase(def, "master") && attachDatabase(def, ignored))
            database_ = server_.findDatabase(std::string_view(def))->name;
    }
    // resetConnection goes back to this database.
    loginDatabase_ = database_;
    updateProcess("AWAITING COMMAND");
    return true;
}

// For a connection other than the session's own, so that a cancel also stops what runs there.
void SessionImpl::watchProgress(sqlite3* db) {
    sqlite3_progress_handler(db, 1000, progressHandler, this);
}

void SessionImpl::registerStorageFunctions(sqlite3* db) {
    // Not marked deterministic, because each call moves a counter and SQLite must not reuse an
    // earlier result. The two text pointer functions depend on their arguments alone and may be
    // marked so. The -1 accepts a varying number of arguments.
    sqlite3_create_function(db, "qsrv_identity", -1, SQLITE_UTF8, this, identityFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "qsrv_textptr", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textPointerFunction, nullptr, nullptr);
    sqlite3_create_function(db, "qsrv_textptr_row", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textPointerRowFunction, nullptr, nullptr);
    registerVariableFunction(db, this);
}

// dropDatabase reads the published entry to see which databases are in use, so this has to be
// called again after database_ changes. An unknown database is shown with dbid 1.
void SessionImpl::updateProcess(const std::string& command) {
    system::ProcessInfo p;
    p.info = info_;
    p.database = database_;
    auto d = server_.findDatabase(std::string_view(database_));
    p.dbid = d ? d->dbid : 1;
    p.command = command;
    p.status = command == "AWAITING COMMAND" ? "sleeping" : "runnable";
    server_.updateProcess(p);
}

// An empty name keeps the database init chose. Otherwise the named one also becomes the database
// that resetConnection returns to, and on failure nothing changes.
bool SessionImpl::useDatabaseAtLogin(const std::string& name, Message& error) {
    if (name.empty()) return true;
    if (!attachDatabase(name, error)) return false;
    database_ = server_.findDatabase(std::string_view(name))->name;
    loginDatabase_ = database_;
    updateProcess("AWAITING COMMAND");
    return true;
}

// Puts the session back to its state after login: transaction rolled back unless it is to be kept,
// temporary objects dropped, options restored, and the login's database made current again.
void SessionImpl::resetConnection(bool keepTransaction, ResultSink& sink) {
    system::LockWaiterScope waits(db_.get(), *this);
    sink_.target = &sink;
    if (!keepTransaction && tx_.active()) {
        // Taken before the transaction's state is cleared, since the client is told which
        // transaction ended.
        const std::string old = descriptor();
        std::string ignored;
        if (!sqlite3_get_autocommit(db_.get())) system::execute(db_.get(), "ROLLBACK", ignored);
        tx_.setCount(0);
        tx_.forgetSavepoints();
        tx_.setBeginName({});
        syncWriteLocks();
        sink_.envChange(EnvChangeType::RollbackTransaction, "", old);
    }
    // The temporary objects go the way DROP takes them, quietly.
    std::vector<std::pair<std::string, std::string>> temps;
    {
        // The names are collected first and the query is closed at the end of this block, because
        // each DROP changes the very table being read here.
        system::Query q(db_.get(),
                        "select name, trim(type) from temp.sysobjects"
                        " where trim(type) in ('U', 'V', 'P')");
        while (q.step()) temps.emplace_back(q.text(0), q.text(1));
    }
    CollectingSink quiet;
    sink_.target = &quiet;
    for (const auto& [name, type] : temps) {
        const char* kind = type == "U" ? "table" : type == "V" ? "view" : "procedure";
        // The overload with a single argument does not set the sink's target, so whatever the
        // drops report ends in quiet and the client sees none of it.
        executeBatch("drop " + std::string(kind) + " " + tsqlIdent(name));
    }
    sink_.target = &sink;
    // Back to what the login asked for (an ODBC login's ANSI settings), not the bare defaults.
    options_ = loginOptions_;
    rowcount_ = 0;
    error_ = 0;
    identity_ = Null{};
    bulk_.reset();
    pendingText_.reset();
    prepared_.clear();
    cursors_.clear();
    endRequest();
    if (!equalsNoCase(database_, loginDatabase_)) {
        Message ignored;
        if (attachDatabase(loginDatabase_, ignored)) {
            const std::string old = database_;
            database_ = server_.findDatabase(std::string_view(loginDatabase_))->name;
            sink_.envChange(EnvChangeType::Database, database_, old);
        }
    }
    updateProcess("AWAITING COMMAND");
}

// ---------------------------------------------------------------- databases and objects

std::optional<std::string> SessionImpl::attachDatabase(std::string_view name, Message& error) {
    // Returns the schema name under which the database can be used, attaching it if needed, or
    // nothing with error set. The lower-cased name is the key into attached_, held_,
    // attachedIncarnation_, accessChecked_ and lastUse_, so Sales and SALES share one entry.
    std::string key = lowerCopy(name);
    // tempdb is the session's own temporary schema, with the shared tables beside it.
    if (key == "tempdb") {
        if (!attachSharedTempdb(error)) return std::nullopt;
        return std::string("temp");
    }
    // Held before it is looked up: a DROP either sees the hold or is over before the lookup.
    if (key != "master" && held_.insert(key).second) server_.holdDatabase(this, key);
    auto entry = server_.findDatabase(name);
    auto it = attached_.find(key);
    if (!entry) {
        // The server no longer knows the database, so the attachment left over from earlier goes
        // too. Whether the DETACH works does not matter, since 911 is reported in either case.
        if (it != attached_.end()) {
            std::string ignored;
            system::execute(db_.get(), "DETACH DATABASE " + quoteIdent(it->second), ignored);
            attached_.erase(it);
        }
        error =
            makeError(911, 16,
                      "Attempt to locate entry in Sysdatabases for database '" + std::string(name) +
                          "' by name. No entry found with that name. Make sure that the name "
                          "is entered correctly.");
        return std::nullopt;
    }
    if (!entry->refusal.empty()) {
        error =
            makeError(40000, 16, "Cannot open database '" + entry->name + "': " + entry->refusal);
        return std::nullopt;
    }
    if (it != attached_.end()) {
        // The name alone does not prove that this is still the same database. After a DROP and a
        // new CREATE the numbers differ, say 4 and 7, and the old attachment would go on showing
        // the old contents.
        if (attachedIncarnation_[key] == entry->incarnation) {
            // A user dropped meanwhile loses the database at the next statement that uses it.
            const uint64_t generation = server_.accessGeneration();
            // Access is checked again just when the server's counter has moved since the last
            // check, so the usual case costs no query.
            if (accessChecked_[key] != generation) {
                if (!mayUse(entry->name, it->second, error)) return std::nullopt;
                accessChecked_[key] = generation;
            }
            // useClock_ counts uses, not time. makeRoomToAttach takes the lowest number as the
            // database unused for longest, and compares it with statementUseStart_ to spot those
            // the running statement needs.
            lastUse_[key] = ++useClock_;
            return it->second;
        }
        // Dropped and made again meanwhile: let go of the old one.
        std::string ignored;
        system::execute(db_.get(), "DETACH DATABASE " + quoteIdent(it->second), ignored);
        attached_.erase(it);
    }
    if (!makeRoomToAttach()) {
        error =
            makeError(40000, 16,
                      "Cannot open database '" + entry->name + "': one statement may use at most " +
                          std::to_string(sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1)) +
                          " databases, master and the current database included.");
        return std::nullopt;
    }
    // Read before mayUse: if a user is dropped during the check, the stored number is already
    // behind and the next use checks again. Read afterwards, that change would be missed.
    const uint64_t generation = server_.accessGeneration();
    std::string schema = schemaForDatabase(entry->name);
    std::string err;
    if (!system::execute(
            db_.get(),
            "ATTACH DATABASE " + quoteText(entry->location) + " AS " + quoteIdent(schema), err)) {
        error = makeError(40000, 16, "Cannot open database '" + entry->name + "': " + err);
        return std::nullopt;
    }
    // Comes after ATTACH because the check can read sysusers in the attached schema. A refused
    // database is detached at once, so that its tables do not stay reachable by schema name.
    if (!mayUse(entry->name, schema, error)) {
        system::execute(db_.get(), "DETACH DATABASE " + quoteIdent(schema), err);
        return std::nullopt;
    }
    // WAL with NORMAL sync keeps the files consistent and makes small commits cheap.
    system::execute(db_.get(), "PRAGMA " + quoteIdent(schema) + ".synchronous = NORMAL", err);
    // Recorded at the very end, so that a failure above leaves no entry for a schema that is not
    // attached.
    attached_[key] = schema;
    attachedIncarnation_[key] = entry->incarnation;
    accessChecked_[key] = generation;
    lastUse_[key] = ++useClock_;
    return schema;
}

// The key starts with a control character to keep it apart from the plain name tempdb, which
// attachDatabase maps to the session's own temporary schema.
bool SessionImpl::attachSharedTempdb(Message& error) {
    // Attached as the databases are, so that it gives its place up when unused for long.
    static const std::string key = "\x01tempdb";
    if (attached_.count(key)) {
        lastUse_[key] = ++useClock_;
        return true;
    }
    // Stays empty when makeRoomToAttach refuses, since ATTACH is then not run; the message below
    // tells the two failures apart by this.
    std::string err;
    if (!makeRoomToAttach() ||
        !system::execute(db_.get(),
                         "ATTACH DATABASE " + quoteText(server_.sharedTempdbLocation()) + " AS " +
                             quoteIdent(kSharedTempdbSchema),
                         err)) {
        error = makeError(40000, 16,
                          "Cannot open database 'tempdb': " +
                              (err.empty() ? std::string("too many databases in use") : err));
        return false;
    }
    attached_[key] = kSharedTempdbSchema;
    lastUse_[key] = ++useClock_;
    return true;
}

// Goes from cheap to costly: sa and master pass without a query, then the owner is looked up at
// the server, and last the database's own user table is read. On a refusal error is set to 916.
bool SessionImpl::mayUse(const std::string& database, const std::string& schema, Message& error) {
    // sa, the database's owner, its users and, where it has one, its guest user.
    if (isSa() || equalsNoCase(database, "master")) return true;
    if (server_.databaseOwner(database) == suid_) return true;
    if (server_.usesFiles() && !sqlite3_get_autocommit(db_.get())) {
        // This transaction reads the file as it began; a user dropped since counts.
        auto entry = server_.findDatabase(std::string_view(database));
        if (entry && server_.committedUserOrGuest(*entry, suid_)) return true;
    } else {
        system::Query q(db_.get(), "select 1 from " + quoteIdent(schema) +
                                       ".sysusers where suid = ?1 or name = 'guest'");
        q.bind(1, suid_);
        if (q.step()) return true;
    }
    error = makeError(916, 14,
                      "Server user id " + std::to_string(suid_) +
                          " is not a valid user in database '" + database + "'.");
    return false;
}

Message SessionImpl::systemCatalogError() const {
    return makeError(259, 16,
                     "Ad hoc updates to system catalogs are not enabled. The system administrator "
                     "must reconfigure SQL Server to allow this.");
}

// Detaches databases until a place is free, and returns false when none may go. With last uses of
// 4, 9 and 6 the one at 4 is taken. Inside a transaction the loop does not run and the result is
// true, so an ATTACH over the limit then fails with SQLite's own message.
bool SessionImpl::makeRoomToAttach() {
    // SQLite holds few databases per connection (10 as built): the one used longest ago goes,
    // never master or the current one. In a transaction nothing can be let go of.
    const auto limit =
        static_cast<std::size_t>(sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1));
    while (attached_.size() >= limit && sqlite3_get_autocommit(db_.get())) {
        std::string victim;
        uint64_t oldest = UINT64_MAX;
        for (const auto& [key, schema] : attached_) {
            if (key == "master" || equalsNoCase(key, database_)) continue;
            // runStatements sets statementUseStart_ to the clock plus one, so an equal or higher
            // number was given out during the statement now running.
            if (lastUse_[key] >= statementUseStart_) continue;  // the statement reads it
            const uint64_t used = lastUse_[key];
            if (used < oldest) {
                oldest = used;
                victim = key;
            }
        }
        if (victim.empty()) return false;
        std::string err;
        if (!system::execute(db_.get(), "DETACH DATABASE " + quoteIdent(attached_[victim]), err))
            return true;
        attached_.erase(victim);
        attachedIncarnation_.erase(victim);
        accessChecked_.erase(victim);
        lastUse_.erase(victim);
    }
    return true;
}

// Asking for the schema can attach the database and so changes the session's bookkeeping, which is
// why const is cast away. The reason for a failure is lost here; the caller sees just an empty
// result.
std::optional<std::string> SessionImpl::schemaOf(std::string_view database) const {
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    return self->attachDatabase(database, ignored);
}

bool SessionImpl::targetSchema(const ObjectName& name, std::string& schema, std::string& database,
                               Message& error) {
    // Names with # go to the temporary schema whatever database is written before them, and need
    // no lookup.
    if (!name.name.empty() && name.name[0] == '#') {
        schema = "temp";
        database = "tempdb";
        return true;
    }
    // An unqualified name belongs to the current database. Further down the name is replaced by
    // the one the database was created with, so that messages show it in that form.
    database = name.database.empty() ? database_ : name.database;
    auto s = attachDatabase(database, error);
    if (!s) return false;
    schema = *s;
    // In tempdb the session's own schema holds the catalog (listing its # objects too);
    // any other name is a shared table.
    if (schema == "temp" && !name.name.empty() && name.name[0] != '@' &&
        !findObject(db_.get(), "temp", name.name))
        schema = kSharedTempdbSchema;
    if (auto d = server_.findDatabase(std::string_view(database))) database = d->name;
    return true;
}

bool SessionImpl::resolveObject(const ObjectName& name, ObjectInfo& out, Message& error,
                                bool loadCols) {
    // A table variable lives in a table of another name, which tableVariable supplies. The lookup
    // is then repeated with that name, while the line is kept for messages.
    if (!name.name.empty() && name.name[0] == '@') {
        const std::string* table = tableVariable(name.name);
        if (!table) {
            error = makeError(1087, 15, "Must declare the table variable \"" + name.name + "\".");
            return false;
        }
        ObjectName held;
        held.name = *table;
        held.line = name.line;
        return resolveObject(held, out, error, loadCols);
    }
    std::string schema, database;
    if (!targetSchema(name, schema, database, error)) return false;
    auto obj = findObject(db_.get(), schema, name.name);
    if (!obj) {
        // Rebuilds the name as the user wrote it. Table t in sales without an owner becomes
        // sales..t, where the second dot stands for the missing owner; with owner dbo it becomes
        // sales.dbo.t.
        std::string written = name.name;
        if (!name.owner.empty()) written = name.owner + "." + written;
        if (!name.database.empty())
            written = name.database + "." + (name.owner.empty() ? "." : "") + written;
        error = makeError(208, 16, "Invalid object name '" + written + "'.");
        return false;
    }
    out = std::move(*obj);
    out.database = database;
    if (loadCols) loadColumns(db_.get(), out);
    return true;
}

// Looks in the current frame alone, so a procedure does not see its caller's variables. The
// pointer is good no longer than the frame, and it is null for an undeclared name.
Variable* SessionImpl::findVariable(std::string_view name) {
    auto& vars = frame().variables;
    auto it = vars.find(lowerCopy(name));
    return it == vars.end() ? nullptr : &it->second;
}

// type starts as int, and branches with another type set it before they return. Names are compared
// exactly, so they have to come in lower case; an empty result means the name is not known.
std::optional<Value> SessionImpl::globalVariable(std::string_view name, ColumnType& type) const {
    type = types::intType();
    if (name == "@@rowcount") return int64_t{rowcount_};
    if (name == "@@error") return int64_t{error_};
    if (name == "@@spid") {
        type = types::normalized({SqlType::SmallInt, 2});
        return int64_t{info_.spid};
    }
    if (name == "@@trancount") return int64_t{tx_.count()};
    if (name == "@@identity") {
        type = types::normalized({SqlType::Numeric, 17, 38, 0});
        // identity_ holds either NULL or an int64. The value is presented as numeric with 38
        // digits and scale 0.
        if (isNull(identity_)) return Null{};
        return Decimal{std::get<int64_t>(identity_), 0};
    }
    if (name == "@@servername") {
        type = types::varcharType(30);
        return server_.serverName();
    }
    if (name == "@@version") {
        type = types::varcharType(255);
        return std::string("Microsoft SQL Server  ") + server_version::kShort + " - " +
               server_version::kText + " (Quillon local server on SQLite " SQLITE_VERSION ")";
    }
    if (name == "@@nestlevel") return int64_t{frames_.back()->nesting};
    if (name == "@@textsize") return int64_t{options_.textsize};
    if (name == "@@language") {
        type = types::varcharType(30);
        return std::string("us_english");
    }
    if (name == "@@max_connections") return int64_t{32767};
    if (name == "@@procid") return int64_t{0};
    if (name == "@@options") return options_.bits();
    if (name == "@@datefirst") {
        type = types::normalized({SqlType::TinyInt, 1});
        return options_.dateFirst;
    }
    if (name == "@@langid") {
        type = types::normalized({SqlType::SmallInt, 2});
        return int64_t{0};
    }
    if (name == "@@sqlstatus" || name == "@@fetch_status" || name == "@@cursor_rows")
        return int64_t{0};
    if (name == "@@lock_timeout") return options_.lockTimeout;
    if (name == "@@timeticks") return int64_t{31250};
    if (name == "@@servicename") {
        type = types::varcharType(30);
        return std::string("MSSQLSERVER");
    }
    // Server statistics this server does not count.
    for (const char* counter :
         {"@@connections", "@@cpu_busy", "@@idle", "@@io_busy", "@@pack_received", "@@pack_sent",
          "@@packet_errors", "@@total_errors", "@@total_read", "@@total_write"})
        if (name == counter) return int64_t{0};
    return std::nullopt;
}

// ---------------------------------------------------------------- messages

Message SessionImpl::makeError(int32_t number, uint8_t severity, std::string text,
                               uint8_t state) const {
    return errorMessage(number, severity, std::move(text), state);
}

namespace {
bool abortsBatch(const Message& m, const SessionOptions& o);
}  // namespace

// Fills in procedure and line, records the error state that runStatement and @@error rely on, and
// then either sends the message to the client or hands it to the CATCH block. Messages of severity
// 10 or less are information and leave the error state alone.
void SessionImpl::message(const Message& m) {
    if (m.number == 0 && m.text.empty()) return;  // an interrupted statement says nothing
    Message out = m;
    if (out.procedure.empty()) out.procedure = frames_.back()->procName;
    // A line up to 1 is replaced by that of the running statement; a larger one was set on purpose
    // and is kept.
    if (out.line <= 1 && currentLine_ > 0) out.line = currentLine_;
    out.text = withTableVariableNames(std::move(out.text));
    // Severity 11 to 19 inside a TRY block goes to its CATCH block, not to the client.
    bool caught = !tryFrames_.empty() && out.severity > 10 && out.severity < 20;
    // But a missing object that a statement of the TRY block's own level names (found
    // missing when the statement is compiled, as SQL Server resolves names late) ends the
    // batch instead; from a procedure or dynamic batch it is caught.
    if (caught && out.number == 208 && frames_.size() == tryFrames_.back()) {
        caught = false;
        nameErrorEndedBatch_ = true;
    }
    if (out.severity > 10) {
        error_ = out.number;
        lastError_ = out.number;
        lastErrorSeverity_ = out.severity;
        // Counts errors that go to the client. The inner executeBatch compares the count before
        // and after, so an error dealt with by a CATCH block does not make its batch fail.
        if (!caught) ++errorCount_;
        statementFailed_ = true;
    }
    if (caught) {
        // catchError is also told whether this error would have ended the batch outside a TRY
        // block.
        catchError(out, abortsBatch(out, options_));
        return;
    }
    sink_.message(out);
}

namespace {

// Errors that end the whole batch, not just their statement.
bool abortsBatch(const Message& m, const SessionOptions& o) {
    // Severity decides first, then the number. 1205 ends the batch in any case, because the
    // victim's transaction is rolled back and the rest would run outside it. The last group, to
    // which overflow 8115 belongs, does so just with ARITHABORT on.
    if (m.severity >= 20) return true;
    switch (m.number) {
        case 241:
        case 245:
        case 8114:
        case 266:
        case 1205:
            return true;
        case 8134:
        case 8115:
        case 220:
        case 232:
            return o.arithabort;
        default:
            return false;
    }
}

}  // namespace

// Reports the error and tells the caller how to go on: Abort ends the batch, while Next lets the
// following statement run, as T-SQL does after many errors.
Flow SessionImpl::fail(const Message& m) {
    message(m);
    return abortsBatch(m, options_) ? Flow::Abort : Flow::Next;
}

// Tries the sources from the most exact to the least: a lock error noted while waiting, an error
// kept by the session, then SQLite's own text and code. It has to be called before the connection
// is used again, since another call replaces the text of sqlite3_errmsg.
Message SessionImpl::sqliteError(int rc, const std::string& context) {
    if (tx_.lockError()) {
        // Copied and cleared, because runStatement reports a lock error that is still set and
        // would send this one a second time.
        Message m = *tx_.lockError();
        tx_.lockError().reset();
        return m;
    }
    if (auto e = takeError()) return *e;
    std::string text = sqlite3_errmsg(errorsFrom_ ? errorsFrom_ : db_.get());
    int primary = rc & 0xff;
    // Number 0 with an empty text marks an interrupted statement. Callers test for the number, and
    // message drops it as well, so a cancel produces no error text.
    if (primary == SQLITE_INTERRUPT) return makeError(0, 0, "");
    if (text.rfind("NOT NULL constraint failed: ", 0) == 0) {
        // 28 is the length of the prefix just tested. For a failure on orders.qty the rest is
        // "orders.qty", split at the last dot into table orders and column qty; without a dot the
        // same text serves as both.
        std::string rest = text.substr(28);
        auto dot = rest.rfind('.');
        std::string table = dot == std::string::npos ? rest : rest.substr(0, dot);
        std::string col = dot == std::string::npos ? rest : rest.substr(dot + 1);
        return makeError(515, 16,
                         "Attempt to insert the value NULL into column '" + col + "', table '" +
                             database_ + ".dbo." + table + "'; column does not allow nulls. " +
                             (context.empty() ? "INSERT" : context) + " fails.",
                         2);
    }
    if (text.rfind("UNIQUE constraint failed: ", 0) == 0) return uniqueViolation(text.substr(26));
    // The waiting was done in prepare, stepWaiting or the busy handler before the error came here.
    // A conflict that is still there is treated as a deadlock, so that the session gives way to
    // the others.
    if (primary == SQLITE_LOCKED || primary == SQLITE_BUSY) {
        becomeDeadlockVictim();  // as every 1205
        return deadlockVictimError();
    }
    // SQLite's own limits, in the words SQL Server uses for the same trouble.
    if (text.rfind("parser stack overflow", 0) == 0 ||
        text.rfind("Expression tree is too large", 0) == 0)
        return makeError(191, 15,
                         "Some part of your SQL statement is nested too deeply. Rewrite the query "
                         "or break it up into smaller queries.");
    if (text.rfind("too many terms in compound SELECT", 0) == 0 ||
        text.rfind("too many SQL variables", 0) == 0 ||
        text.find("tables in a join") != std::string::npos ||
        text.rfind("too many FROM clause terms", 0) == 0 ||
        text.rfind("too many columns", 0) == 0 || text.rfind("too many arguments", 0) == 0)
        return makeError(
            8623, 16,
            "The query processor ran out of internal resources and could not produce a "
            "query plan. This is a rare event and only expected for extremely complex "
            "queries or queries that reference a very large number of tables or "
            "partitions. Please simplify the query.");
    if (primary == SQLITE_NOMEM)
        return makeError(701, 19, "There is insufficient system memory to run this query.");
    // What is not recognised above keeps SQLite's own wording, so that the cause is not lost.
    return makeError(40000, 16, "The statement could not be run: " + text);
}

Message SessionImpl::deadlockVictimError() const {
    // 6.5's words, as the server's version; later servers say "Transaction (Process ID %d)".
    return makeError(1205, 13,
                     "Your server command (process id " + std::to_string(info_.spid) +
                         ") was deadlocked with another process and has been chosen as "
                         "deadlock victim. Re-run your command");
}

// Calls 0 to 9 return at once, so a lock held for a moment is retried without delay. From the
// tenth on each round waits up to a millisecond.
void SessionImpl::pauseWhileBusy(int calls) {
    if (calls < 10) return;
    // The holder the deadlock graph knows wakes this one as it lets go.
    if (tx_.watchedWait())
        server_.writeLocks().awaitRelease(this, std::chrono::milliseconds(1));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Decides for busyHandler whether the wait goes on. The start time is noted at call 0 and must
// stay for the rest of the wait, since the limit is measured from it.
bool SessionImpl::keepWaitingWhileBusy(int calls) {
    using namespace std::chrono;
    if (cancelled()) return false;
    const auto now = steady_clock::now();
    if (calls == 0) tx_.busySince() = now;
    // Where the deadlock graph watches the wait it may last as long as the client wants;
    // elsewhere a deadlock could go unseen, and the wait ends as a busy timeout would.
    if (options_.lockTimeout < 0 && tx_.watchedWait()) return true;
    // A LOCK_TIMEOUT of 500 ends the wait after half a second and leaves 1222 in tx_ for
    // sqliteError, and 0 gives up at the first conflict. With no timeout set, 30 seconds apply.
    const auto limit = options_.lockTimeout >= 0 ? milliseconds(options_.lockTimeout) : 30s;
    if (now - tx_.busySince() < limit) return true;
    if (options_.lockTimeout >= 0)
        tx_.lockError() = makeError(1222, 16, "Lock request time out period exceeded.");
    return false;
}

// For shared-cache table locks, where SQLite does not call the busy handler. The caller loops and
// passes the same LockWaitState each time, so that deadline and attempts carry over. True means
// try again; false means a cancel, a timeout or a deadlock, the last two with lockError set.
bool SessionImpl::awaitLock(system::LockWaitState& wait) {
    using namespace std::chrono;
    if (cancelled()) return false;
    const auto now = steady_clock::now();
    auto& deadline = wait.deadline;
    // Fixed at the first call that finds none, so that repeated tries do not push the end further
    // away.
    if (!deadline && options_.lockTimeout >= 0) deadline = now + milliseconds(options_.lockTimeout);
    if (deadline && now >= *deadline) {
        tx_.lockError() = makeError(1222, 16, "Lock request time out period exceeded.");
        return false;
    }
    // A writer holds its database's turn (takeWriteTurn) and mostly waits for a reader's
    // statement, done within microseconds: it waits to be told. A reader mostly waits for
    // a short write: trying again soon hands the lock on faster than waking every reader
    // at each commit would.
    if (++wait.attempts <= (wait.writes ? 2 : 20)) {
        // A reader merely yields at attempts 1 to 4 and sleeps a millisecond at 5 to 20, about 16
        // ms in all, before it waits to be woken. A writer retries twice without sleeping and
        // waits from the third attempt on.
        if (!wait.writes) std::this_thread::sleep_for(milliseconds(wait.attempts < 5 ? 0 : 1));
        return !cancelled();
    }
    // Then until the holder is done, in slices so that a cancel is seen while waiting.
    auto slice = milliseconds(100);
    // The cast rounds down, so with 0.4 ms left the slice would be zero and the loop would spin;
    // the added millisecond prevents that.
    if (deadline) slice = std::min(slice, duration_cast<milliseconds>(*deadline - now) + 1ms);
    if (system::waitForUnlock(db_.get(), slice) == system::LockWait::Deadlock) {
        tx_.lockError() = deadlockVictimError();
        becomeDeadlockVictim();
        return false;
    }
    return !cancelled();
}

// A statement's reads take shared-cache read locks unless it runs at READ UNCOMMITTED;
// the engine's own reads of its catalog are dirty, as before, so that they neither wait
// nor hold locks that make writers deadlock. So it is switched around statements: on
// before one is prepared and stepped first, off when it is done. Databases in files have
// no shared cache and no table locks: there the flag means nothing.
void SessionImpl::setLockingReads(bool locking) {
    if (server_.usesFiles()) return;
    // Reads are dirty for the engine's own queries and at isolation level 1; otherwise they take
    // locks.
    const bool dirty = !locking || options_.isolation == 1;
    if (dirty == tx_.readUncommitted()) return;
    // A statement under way when it is switched would end with "abort due to ROLLBACK":
    // then the switch waits for the next statement.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_.get(), nullptr); s;
         s = sqlite3_next_stmt(db_.get(), s))
        if (sqlite3_stmt_busy(s)) return;
    // The remembered state follows just a switch that worked, so a failed one is tried again at
    // the next call.
    if (setReadUncommitted(db_.get(), dirty, readFlagCompiles_)) tx_.setReadUncommitted(dirty);
}

// As on SQL Server, the victim's transaction is rolled back so that the others go on.
void SessionImpl::rollbackDeadlockVictim() {
    // The flag is cleared first, so that the statements after this rollback are not taken for a
    // victim's again. Whether a transaction was active is noted before the reset, because just
    // then the client has to hear of its end.
    tx_.setDeadlockVictim(false);
    const bool inTransaction = tx_.active();
    // Both have to be tested: T-SQL may count a transaction for which SQLite has none open, and
    // SQLite may have one open that T-SQL does not count.
    if (sqlite3_get_autocommit(db_.get()) && !inTransaction) return;
    const std::string old = descriptor();
    std::string ignored;
    if (!sqlite3_get_autocommit(db_.get())) system::execute(db_.get(), "ROLLBACK", ignored);
    tx_.setOwnsTransaction(false);
    tx_.forgetSavepoints();
    tx_.setBeginName({});
    syncWriteLocks();
    if (inTransaction) {
        tx_.setCount(0);
        // A trigger's implicit transaction was never announced to the client.
        if (info_.tdsVersion >= 0x72000000 && !tx_.takeImplicit())
            sink_.envChange(EnvChangeType::RollbackTransaction, "", old);
    }
}

// SQLite names the columns of the violated key but not the index, while the T-SQL message needs
// its name. The index is therefore found by comparing its keys with the columns in the same order,
// ignoring case.
Message SessionImpl::uniqueViolation(const std::string& columns) {
    // "t.a, t.b": find the index with exactly these keys.
    std::vector<std::string> cols;
    std::string table;
    std::size_t start = 0;
    // For "t.a, t.b" the first comma is at 3, which gives part t.a and moves start to 5. The
    // second search finds none, so t.b is taken to the end and the loop stops with the columns a
    // and b.
    while (start < columns.size()) {
        std::size_t end = columns.find(", ", start);
        std::string part = columns.substr(start, end == std::string::npos ? end : end - start);
        auto dot = part.find('.');
        table = part.substr(0, dot);
        cols.push_back(part.substr(dot + 1));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (uniqueContext_) {
        // uniqueContext_ supplies the table whose indexes are searched. Without it, or with no
        // matching index, the general message at the end is used.
        for (const auto& ix : loadIndexes(db_.get(), uniqueContext_->schema, uniqueContext_->id)) {
            if (ix.keys.size() != cols.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < cols.size(); ++i)
                same = same && equalsNoCase(ix.keys[i], cols[i]);
            if (!same) continue;
            // Bit 2048 marks a primary key and 4096 a unique constraint, both reported as 2627. A
            // plain unique index has neither and gives 2601.
            if (ix.status & (2048 | 4096))
                return makeError(2627, 14,
                                 "Violation of " +
                                     std::string(ix.status & 2048 ? "PRIMARY KEY" : "UNIQUE KEY") +
                                     " constraint '" + ix.name +
                                     "': Attempt to insert duplicate key in object '" +
                                     uniqueContext_->name + "'.",
                                 2);
            return makeError(2601, 14,
                             "Attempt to insert duplicate key row in object '" +
                                 uniqueContext_->name + "' with unique index '" + ix.name + "'",
                             3);
        }
    }
    // Falls back to the table name out of SQLite's text, with no index to name.
    return makeError(2601, 14, "Attempt to insert duplicate key row in object '" + table + "'", 3);
}

void SessionImpl::sendDone(uint16_t status, uint16_t curCmd, uint64_t count, bool countValid) {
    // A statement's warnings come before its DONE, so clients give them to that statement.
    for (const auto& w : takeWarnings()) message(w);
    // NOCOUNT holds back just the flag that declares the count valid; the number itself is still
    // passed on.
    if (countValid && !options_.nocount) status |= done_status::kCount;
    if (tx_.active()) status |= done_status::kInTransaction;
    sink_.done(frames_.back()->inProc ? DoneKind::DoneInProc : DoneKind::Done, status, curCmd,
               countValid ? count : 0);
}

// ---------------------------------------------------------------- SQLite access

sqlite3_stmt* SessionImpl::prepare(const std::string& sql) {
    // Returns a compiled statement that the caller has to finalize, or null once the error has
    // been sent. Lock conflicts are waited out here too, because compiling reads the schema and
    // can meet another session's lock.
    sqlite3_stmt* stmt = nullptr;
    system::LockWaitState wait;
    // Prepared with locking reads already on, so that step() need not prepare it again.
    setLockingReads(true);
    for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), int(sql.size()), &stmt, nullptr);
        if (rc == SQLITE_OK) return stmt;
        // Another session changed a schema in its open transaction.
        if (system::isLockConflict(rc) && awaitLock(wait)) continue;
        if ((rc & 0xff) == SQLITE_BUSY && attempt < 20000 && !cancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A wait that ended through a cancel is turned into an interrupt, so that no lock error is
        // shown to a client that asked to stop.
        if (cancelled()) rc = SQLITE_INTERRUPT;
        Message m = sqliteError(rc);
        if (m.number != 0) message(m);
        return nullptr;
    }
}

// SQLite numbers parameters from 1 and the vectors count from 0. ptypes must be at least as long
// as params. On failure the error has been sent already.
bool SessionImpl::bindAll(sqlite3_stmt* stmt, const std::vector<Value>& params,
                          const std::vector<ColumnType>& ptypes) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        Message err;
        if (!types::bindValue(stmt, int(i + 1), params[i], ptypes[i], err)) {
            message(err);
            return false;
        }
    }
    return true;
}

int SessionImpl::step(sqlite3_stmt* stmt) {
    // The result of a first step taken earlier is kept in firstStep_. The next call for that
    // statement hands it back once instead of stepping again, which would skip a row.
    if (stmt == firstStepOf_) {
        firstStepOf_ = nullptr;
        return firstStep_;
    }
    // Reads apart from the transaction: the locks were taken at the first step.
    if (sqlite3_db_handle(stmt) != db_.get()) return sqlite3_step(stmt);
    // Above READ COMMITTED what is read stays locked: the transaction holds it from here.
    if (options_.isolation >= 3 && !ensureTransaction()) return SQLITE_ERROR;
    // Locking reads are on for the step that takes the locks. streamRows comes through here for
    // the first row and calls sqlite3_step directly for the rest.
    setLockingReads(true);
    const int rc = stepWaiting(stmt);
    // Locks are taken at the start: the rest of the rows come without them switched on.
    // After an error the PRAGMA would wipe the message the caller is about to read; the
    // next statement switches back.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) setLockingReads(false);
    return rc;
}

// On a lock conflict the statement is reset and stepped again. A reset starts it over from the
// beginning, so this is meant for a first step, before rows have been handed out.
int SessionImpl::stepWaiting(sqlite3_stmt* stmt) {
    beforeStep(stmt);
    system::LockWaitState wait;
    // Picks the writer's or the reader's way of waiting in awaitLock.
    wait.writes = !sqlite3_stmt_readonly(stmt);
    for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_step(stmt);
        if (system::isLockConflict(rc)) {
            // Another session's table lock (shared cache): wait until its transaction ends.
            sqlite3_reset(stmt);
            if (awaitLock(wait)) continue;
            return cancelled() ? SQLITE_INTERRUPT : rc;
        }
        // A stale snapshot stays stale however often the step is tried again.
        if ((rc & 0xff) == SQLITE_BUSY && rc != SQLITE_BUSY_SNAPSHOT && attempt < 30000 &&
            !cancelled() && !tx_.lockError()) {
            sqlite3_reset(stmt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if ((rc & 0xff) == SQLITE_BUSY && cancelled()) return SQLITE_INTERRUPT;
        return rc;
    }
}

// Runs a text of several statements: each prepare compiles the first one left and sets tail to the
// start of the next. Statements that ran before an error keep their effect unless the caller has a
// transaction around them to roll back. Each is stepped once, so rows are not wanted here.
bool SessionImpl::execSql(const std::string& sql, Message& error) {
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    while (tail < end) {
        sqlite3_stmt* raw = nullptr;
        const char* from = tail;
        system::LockWaitState wait;
        int rc = sqlite3_prepare_v2(db_.get(), from, int(end - from), &raw, &tail);
        while (system::isLockConflict(rc) && awaitLock(wait))
            rc = sqlite3_prepare_v2(db_.get(), from, int(end - from), &raw, &tail);
        if (rc != SQLITE_OK && cancelled()) rc = SQLITE_INTERRUPT;
        system::StmtPtr stmt(raw);
        if (rc != SQLITE_OK) {
            error = sqliteError(rc);
            return false;
        }
        // White space or a comment compiles to no statement at all; tail has moved past it, so the
        // loop simply goes on.
        if (!raw) continue;
        rc = stepWaiting(raw);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            error = sqliteError(rc);
            return false;
        }
    }
    return true;
}

// Sends the error instead of returning it, and keeps quiet for number 0, an interrupted statement.
bool SessionImpl::execSql(const std::string& sql) {
    Message m;
    if (execSql(sql, m)) return true;
    if (m.number != 0) message(m);
    return false;
}

// Sends rows until the statement ends, a cancel arrives or limit is reached, where 0 means no
// limit. count holds the number of rows sent, also after a failure. pointerColumns gives, for each
// output column, the statement's column with its text pointer, or a negative number for none.
bool SessionImpl::streamRows(sqlite3_stmt* stmt, const std::vector<Column>& cols, uint64_t& count,
                             int64_t limit, const std::vector<int>* pointerColumns) {
    count = 0;
    Row row(cols.size());
    const int n = int(cols.size());
    bool anyPointer = false;
    if (pointerColumns)
        for (int p : *pointerColumns) anyPointer = anyPointer || p >= 0;
    std::vector<std::string> pointers(anyPointer ? cols.size() : 0);
    // TEXTSIZE cuts text/ntext/image table columns, counted in the bytes the client
    // receives (two per ntext character).
    std::vector<bool> cut(cols.size());
    bool anyCut = false;
    for (int i = 0; i < n; ++i) {
        cut[i] = options_.textsize > 0 && types::isLobType(cols[i].type.type) &&
                 !cols[i].tableName.empty();
        anyCut = anyCut || cut[i];
    }
    const types::RowReader reader(cols);
    for (;;) {
        // A cancel returns true because there is no error to report; runStatement tests
        // cancelled() afterwards and ends the batch.
        if (cancelled()) return true;
        // While count is 0 this is the first step, which takes the locks and waits for them. Later
        // rows need neither.
        int rc = count == 0 ? step(stmt) : sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            reader.read(stmt, row);
            for (int i = 0; anyCut && i < n; ++i) {
                if (!cut[i]) continue;
                if (auto* s = std::get_if<std::string>(&row[i]);
                    s && int64_t(s->size()) > options_.textsize) {
                    const bool wide = types::isUnicodeType(cols[i].type.type);
                    // With TEXTSIZE 4097 an ntext value is cut to 2048 characters, as each takes
                    // two bytes at the client and the odd byte is dropped; a text value may keep
                    // 4097.
                    const auto limit = size_t(wide ? options_.textsize / 2 : options_.textsize);
                    *s = std::string(types::typedPrefix(*s, limit, wide));
                }
                if (auto* b = std::get_if<Bytes>(&row[i]);
                    b && int64_t(b->data.size()) > options_.textsize)
                    b->data.resize(options_.textsize);
            }
            if (anyPointer) {
                for (int i = 0; i < n; ++i) {
                    const int p = (*pointerColumns)[i];
                    // The vector is reused from row to row, so without this a row with a NULL
                    // pointer would carry the pointer of the row before.
                    pointers[i].clear();
                    if (p >= 0 && sqlite3_column_type(stmt, p) == SQLITE_BLOB)
                        pointers[i].assign(static_cast<const char*>(sqlite3_column_blob(stmt, p)),
                                           std::size_t(sqlite3_column_bytes(stmt, p)));
                }
                sink_.textPointers(pointers);
            }
            sink_.row(row);
            ++count;
            if (limit > 0 && int64_t(count) >= limit) return true;
        } else if (rc == SQLITE_DONE) {
            // step asked for this after the first row, but setLockingReads leaves the flag alone
            // while a statement is under way. Now that this one is finished, the switch can take
            // effect.
            setLockingReads(false);
            return true;
        } else {
            Message m = sqliteError(rc, "SELECT");
            if (m.number != 0) message(m);
            return false;
        }
    }
}

// NULL stays NULL whatever the two types are, so the conversion is left out. When false is
// returned the error has been sent.
bool SessionImpl::convertValue(const Value& in, const ColumnType& from, const ColumnType& to,
                               Value& out) {
    Message err;
    if (isNull(in)) {
        out = Null{};
        return true;
    }
    if (!types::convert(in, from, to, types::noStyle(options_.dateFormat), out, err)) {
        message(err);
        return false;
    }
    return true;
}

// Has SQLite compute the expression as a SELECT of its translation. The translator fills params
// and ptypes side by side, and they are bound in that order. False means the error was reported,
// or the statement was interrupted, and out was not set.
bool SessionImpl::evaluate(const Expr& e, Value& out, ColumnType& type) {
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    TypedSql v;
    Scope scope;
    if (!t.expr(e, scope, v)) {
        message(t.error);
        return false;
    }
    // A predicate has no value of its own in T-SQL, so it becomes 1 or 0; one that is unknown goes
    // to the ELSE and gives 0.
    if (v.boolean) v.sql = "(CASE WHEN " + v.sql + " THEN 1 ELSE 0 END)";
    type = v.type;
    system::StmtPtr stmt(prepare("SELECT " + v.sql));
    if (!stmt || !bindAll(stmt.get(), params, ptypes)) return false;
    int rc = step(stmt.get());
    if (rc != SQLITE_ROW) {
        Message m = sqliteError(rc);
        if (m.number != 0) message(m);
        return false;
    }
    out = types::readColumn(stmt.get(), 0, v.type);
    for (const auto& w : takeWarnings()) message(w);
    return true;
}

// Works like evaluate but yields a yes or no. A condition that is unknown counts as false: for
// NULL = 1 the CASE takes its ELSE, so 0 comes back. The return value tells whether the test could
// be made at all; the answer is in out.
bool SessionImpl::evaluateCondition(const Expr& e, bool& out) {
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    std::string cond;
    Scope scope;
    if (!t.condition(e, scope, cond)) {
        message(t.error);
        return false;
    }
    system::StmtPtr stmt(prepare("SELECT CASE WHEN " + cond + " THEN 1 ELSE 0 END"));
    if (!stmt || !bindAll(stmt.get(), params, ptypes)) return false;
    int rc = step(stmt.get());
    if (rc != SQLITE_ROW) {
        Message m = sqliteError(rc);
        if (m.number != 0) message(m);
        return false;
    }
    out = sqlite3_column_int64(stmt.get(), 0) != 0;
    return true;
}

// ---------------------------------------------------------------- batches

void SessionImpl::executeBatch(std::string_view sql, ResultSink& sink, CancelToken& cancel) {
    // Entry point for a batch from the client. The flags of the last batch are reset before
    // anything can set them again, and the process shows as running until endRequest is through.
    system::LockWaiterScope waits(db_.get(), *this);
    sink_.target = &sink;
    sink_.lastWasDone = false;
    // Points at the caller's token, so it is set back to null before this method returns.
    cancel_ = &cancel;
    currentLine_ = 0;
    tx_.setTriggerEndedBatch(false);
    sink_.errorBitHidden = false;
    nameErrorEndedBatch_ = false;
    updateProcess("SELECT");
    ParseOptions po;
    po.quotedIdentifier = options_.quotedIdentifier;
    // The whole text is parsed before anything runs, so a syntax error in the last statement keeps
    // the first from running too.
    auto parsed = parseBatch(sql, po);
    if (!parsed.ok()) {
        message(*parsed.error);
        // The client waits for a closing DONE after an error as well; this one carries the error
        // bit.
        sendDone(done_status::kError, cur_cmd::kNone, 0, false);
    } else {
        currentSql_ = std::string(sql);
        runStatements(parsed.statements);
        endDoomedTransaction();
        // A reply has to end in a DONE. One is added when something else was sent last, or when
        // nothing was sent at all, as for a batch of DECLAREs.
        if (!sink_.lastWasDone) sendDone(0, cur_cmd::kNone, 0, false);
    }
    endRequest();
    cancel_ = nullptr;
    updateProcess("AWAITING COMMAND");
}

// Variables live for one batch or RPC; procedure and trigger trees as long as the request.
void SessionImpl::releaseHeldDatabases() {
    // An open transaction keeps them, also one that has not written yet.
    if (!held_.empty() && !tx_.active() && sqlite3_get_autocommit(db_.get())) {
        // From here another session's DROP can succeed. With held_ empty, the next use in
        // attachDatabase takes the hold again.
        server_.releaseDatabases(this);
        held_.clear();
    }
}

// The table variables go first, while the frames that own them are still there. The frames are
// then cut to one and that one is made new, and the parsed trees go last because procedures may
// refer to them.
void SessionImpl::endRequest() {
    for (auto& f : frames_) dropTableVariables(*f);
    releaseHeldDatabases();
    frames_.resize(1);
    frames_.front() = std::make_unique<Frame>();
    keptBatches_.clear();
}

// Stops at the first result other than Next and passes it up, so that a Break or Return travels
// out through nested blocks to whatever handles it.
Flow SessionImpl::runStatements(const std::vector<StmtPtr>& stmts) {
    for (const auto& s : stmts) {
        // Uses of databases by this statement are numbered from useClock_ + 1. The old value is
        // put back afterwards because blocks and procedures run this method again in the middle of
        // a statement.
        const uint64_t outer = std::exchange(statementUseStart_, useClock_ + 1);
        Flow f = runStatement(*s);
        statementUseStart_ = outer;
        if (f != Flow::Next) return f;
        if (tx_.triggerEndedBatch()) {
            // Inside a TRY block the batch a trigger ended is an error for its CATCH block.
            if (!tryFrames_.empty()) {
                tx_.setTriggerEndedBatch(false);
                Message ended = makeError(
                    3609, 16, "The transaction ended in the trigger. The batch has been aborted.");
                ended.line = s->line + lineOffset_;
                message(ended);
            }
            return Flow::Abort;
        }
        if (cancelled()) return Flow::Abort;
    }
    return Flow::Next;
}

namespace {

// The DONE "current command" of a statement that produced no DONE of its own; 0 for
// the statements that end without one (control flow, RETURN).
std::optional<uint16_t> doneCommandOf(StmtKind kind) {
    // No value means that runStatement sends nothing after a success. If a DECLARE or RETURN
    // fails, an error DONE is still sent, with kNone as its command.
    switch (kind) {
        case StmtKind::If:
        case StmtKind::While:
        case StmtKind::Block:
        case StmtKind::TryCatch:
        case StmtKind::Break:
        case StmtKind::Continue:
        case StmtKind::Return:
            return std::nullopt;
        case StmtKind::Select:
        case StmtKind::SetVariable:
            return cur_cmd::kSelect;
        case StmtKind::Insert:
            return cur_cmd::kInsert;
        case StmtKind::InsertBulk:
            return cur_cmd::kBulkInsert;
        case StmtKind::Update:
            return cur_cmd::kUpdate;
        case StmtKind::Delete:
        case StmtKind::Truncate:
            return cur_cmd::kDelete;
        case StmtKind::CreateDatabase:
        case StmtKind::CreateTable:
        case StmtKind::AlterTable:
        case StmtKind::CreateIndex:
        case StmtKind::CreateView:
        case StmtKind::CreateProcedure:
        case StmtKind::CreateTrigger:
        case StmtKind::CreateDefault:
        case StmtKind::CreateRule:
            return cur_cmd::kCreate;
        case StmtKind::Drop:
        case StmtKind::DropIndex:
            return cur_cmd::kDrop;
        // A DECLARE is not executed: it answers nothing, so the next result is the first.
        case StmtKind::Declare:
            return std::nullopt;
        case StmtKind::SetOption:
            return cur_cmd::kSetOption;
        case StmtKind::Exec:
        case StmtKind::ExecDynamic:
            return cur_cmd::kExecute;
        default:
            return cur_cmd::kNone;
    }
}

// The options taken while the batch is compiled: they run as no statement of their own
// and answer no DONE. FMTONLY is one, so that `SET FMTONLY ON select ...` (bcp's way to
// read a table's columns) gives the select as its first result.
bool isParseTimeOption(const SetOptionStmt& s) {
    // One such option in the list is enough to treat the whole SET as handled at compile time.
    for (const auto& opt : s.options)
        if (opt == "parseonly" || opt == "fmtonly" || opt == "noexec" ||
            opt == "quoted_identifier" || opt == "offsets" || opt == "fips_flagger")
            return true;
    return false;
}

}  // namespace

// Surrounds the running of one statement. Beforehand it resets the error state, switches locking
// reads off and starts an implicit transaction where needed; afterwards it sends warnings and
// leftover lock errors, rolls back a deadlock victim and adds the DONE if the statement has not
// sent one.
Flow SessionImpl::runStatement(const Statement& s) {
    if (cancelled()) return Flow::Abort;
    const int savedLine = currentLine_;
    currentLine_ = s.line + lineOffset_;
    statementFailed_ = false;
    lastError_ = 0;
    const bool control = s.kind == StmtKind::If || s.kind == StmtKind::While ||
                         s.kind == StmtKind::Block || s.kind == StmtKind::TryCatch;
    // PARSEONLY and NOEXEC skip everything but turning themselves off again.
    if ((options_.parseonly || options_.noexec) && s.kind != StmtKind::SetOption) return Flow::Next;
    // Noted before the switch, because the statement may turn the option off. A SET that ran while
    // others were being skipped sends no DONE, even if skipping has ended by then.
    const bool wasSkipping = options_.parseonly || options_.noexec;
    setLockingReads(false);
    Flow f = Flow::Next;
    // If the count is unchanged afterwards, the statement has not answered for itself.
    const uint64_t donesBefore = sink_.doneCount;
    if (options_.implicitTransactions && !tx_.active() && opensImplicitTransaction(s))
        beginTransaction(info_.tdsVersion >= 0x72000000);
    if (!lockWriteTarget(s)) {
        // The error is sent; the statement does not run.
    } else
        switch (s.kind) {
            case StmtKind::Select:
                f = runSelect(s.as<SelectStmt>());
                break;
            case StmtKind::Insert:
                f = runInsert(s.as<InsertStmt>());
                break;
            case StmtKind::InsertBulk:
                f = runInsertBulk(s.as<InsertBulkStmt>());
                break;
            case StmtKind::Update:
                f = runUpdate(s.as<UpdateStmt>());
                break;
            case StmtKind::Delete:
                f = runDelete(s.as<DeleteStmt>());
                break;
            case StmtKind::Truncate:
                f = runTruncate(s.as<TruncateStmt>());
                break;
            case StmtKind::CreateDatabase:
                f = runCreateDatabase(s.as<CreateDatabaseStmt>());
                break;
            case StmtKind::CreateTable:
                f = runCreateTable(s.as<CreateTableStmt>());
                break;
            case StmtKind::AlterTable:
                f = runAlterTable(s.as<AlterTableStmt>());
                break;
            case StmtKind::CreateIndex:
                f = runCreateIndex(s.as<CreateIndexStmt>());
                break;
            case StmtKind::CreateView:
                f = runCreateView(s.as<CreateViewStmt>());
                break;
            case StmtKind::CreateProcedure:
                f = runCreateProcedure(s.as<CreateProcedureStmt>());
                break;
            case StmtKind::CreateTrigger:
                f = runCreateTrigger(s.as<CreateTriggerStmt>());
                break;
            case StmtKind::CreateDefault:
                f = runCreateDefault(s.as<CreateDefaultStmt>());
                break;
            case StmtKind::CreateRule:
                f = runCreateRule(s.as<CreateRuleStmt>());
                break;
            case StmtKind::Drop:
                f = runDrop(s.as<DropStmt>());
                break;
            case StmtKind::DropIndex:
                f = runDropIndex(s.as<DropIndexStmt>());
                break;
            case StmtKind::Use:
                f = runUse(s.as<UseStmt>());
                break;
            case StmtKind::SetOption:
                f = runSetOption(s.as<SetOptionStmt>());
                break;
            case StmtKind::SetVariable:
                f = runSetVariable(s.as<SetVariableStmt>());
                break;
            case StmtKind::Declare:
                f = runDeclare(s.as<DeclareStmt>());
                break;
            case StmtKind::If:
                f = runIf(s.as<IfStmt>());
                break;
            case StmtKind::While:
                f = runWhile(s.as<WhileStmt>());
                break;
            case StmtKind::Break:
                // Break and Continue do nothing here but travel up as a result, until the loop
                // around them takes them.
                f = Flow::Break;
                break;
            case StmtKind::Continue:
                f = Flow::Continue;
                break;
            case StmtKind::Block:
                f = runStatements(s.as<BlockStmt>().body);
                break;
            case StmtKind::Return:
                f = runReturn(s.as<ReturnStmt>());
                break;
            case StmtKind::Print:
                f = runPrint(s.as<PrintStmt>());
                break;
            case StmtKind::Raiserror:
                f = runRaiserror(s.as<RaiserrorStmt>());
                break;
            case StmtKind::Transaction:
                f = runTransaction(s.as<TransactionStmt>());
                break;
            case StmtKind::Waitfor:
                f = runWaitfor(s.as<WaitforStmt>());
                break;
            case StmtKind::Exec:
                f = runExec(s.as<ExecStmt>());
                break;
            case StmtKind::ExecDynamic:
                f = runExecDynamic(s.as<ExecDynamicStmt>());
                break;
            case StmtKind::Permission:
                f = runPermission(s.as<PermissionStmt>());
                break;
            case StmtKind::DumpLoad:
                f = runDumpLoad(s.as<DumpLoadStmt>());
                break;
            case StmtKind::Dbcc:
                f = runDbcc(s.as<DbccStmt>());
                break;
            // There is nothing to run for this one; the DONE sent below is the whole answer.
            case StmtKind::Checkpoint:
                break;
            case StmtKind::Text:
                f = runText(s.as<TextStmt>());
                break;
            case StmtKind::TryCatch:
                f = runTryCatch(s.as<TryCatchStmt>());
                break;
            case StmtKind::Throw:
                f = runThrow(s.as<ThrowStmt>());
                break;
        }
    // Warnings that no sendDone has taken along are sent here, before the statement's own DONE.
    for (const auto& w : takeWarnings()) message(w);
    // One of the engine's own reads gave up waiting.
    if (tx_.lockError()) {
        message(*tx_.lockError());
        tx_.lockError().reset();
    }
    // Comes after the error messages, so the client reads the reason before it hears of the
    // rollback. The rest of the batch is given up, as it counted on the transaction that is now
    // gone.
    if (tx_.deadlockVictim()) {
        rollbackDeadlockVictim();
        f = Flow::Abort;
    }
    syncWriteLocks();
    // Every statement ends with its own DONE (DONEINPROC in a procedure), also those
    // without rows; one that failed carries the error bit.
    const bool parseTime =
        s.kind == StmtKind::SetOption && isParseTimeOption(s.as<SetOptionStmt>());
    // A statement that sent a DONE gets no second one here. One that failed without a DONE gets
    // the error bit, and control statements get none, since the statements inside them answer for
    // themselves.
    const auto command = doneCommandOf(s.kind);
    const uint16_t commandCode = command.value_or(cur_cmd::kNone);
    // In a procedure RAISERROR's message is followed by one DONEINPROC, as SQL Server sends
    // it: with the error bit for an error, none for a message under NOCOUNT ON.
    const bool loneMessage = s.kind == StmtKind::Raiserror && frames_.back()->inProc;
    if (loneMessage) {
        // Under NOCOUNT a plain message gets no DONE, but an error still does. A caught error gets
        // none, because its CATCH block takes over.
        const bool sendsDone = !caught_ && sink_.doneCount == donesBefore && f != Flow::Abort &&
                               (statementFailed_ || !options_.nocount);
        if (sendsDone) sendDone(statementFailed_ ? done_status::kError : 0, commandCode, 0, false);
        // An error no DONEINPROC carried shows on the procedure's DONEPROC.
        else if (statementFailed_ && !caught_)
            ++loneErrors_;
    } else if (sink_.doneCount == donesBefore && !control && statementFailed_)
        sendDone(done_status::kError, commandCode, 0, false);
    else if (command.has_value() && !parseTime && sink_.doneCount == donesBefore &&
             f != Flow::Abort && !wasSkipping && !options_.parseonly && !options_.noexec)
        sendDone(0, commandCode, 0, false);
    // A control statement leaves @@error as its last inner statement set it, so a batch can still
    // test it after an IF or a BEGIN block.
    if (!control) error_ = lastError_;
    // Statements nest, so the one around this gets its own line back for messages it sends later.
    currentLine_ = savedLine;
    if (cancelled()) return Flow::Abort;
    // An error inside a TRY block: every statement around it ends, up to its CATCH block.
    if (caught_ || nameErrorEndedBatch_) return Flow::Abort;
    return f;
}

// ---------------------------------------------------------------- FunctionContext

std::optional<std::string> SessionImpl::databaseName(int32_t dbid) const {
    if (auto d = server_.findDatabase(dbid)) return d->name;
    return std::nullopt;
}

std::optional<int32_t> SessionImpl::databaseId(std::string_view name) const {
    if (auto d = server_.findDatabase(name)) return d->dbid;
    return std::nullopt;
}

// Answers guest when the current database cannot be used or the user id has no name there.
std::string SessionImpl::userName() const {
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase(database_, ignored);
    if (!schema) return "guest";
    return userNameById(int32_t(self->userIdIn(database_, *schema))).value_or("guest");
}

std::optional<std::string> SessionImpl::userNameById(int32_t uid) const {
    // User id 1 is dbo whatever the database, so it needs no lookup; userId answers the reverse
    // question in the same way.
    if (uid == 1) return std::string("dbo");
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase(database_, ignored);
    if (!schema) return std::nullopt;
    system::Query q(db_.get(),
                    "select name from " + quoteIdent(*schema) + ".sysusers where uid = ?1");
    q.bind(1, int64_t{uid});
    if (q.step()) return q.text(0);
    return std::nullopt;
}

std::optional<int32_t> SessionImpl::userId(std::string_view name) const {
    if (equalsNoCase(name, "dbo")) return 1;
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase(database_, ignored);
    if (!schema) return std::nullopt;
    system::Query q(db_.get(), "select uid from " + quoteIdent(*schema) +
                                   ".sysusers where name = ?1 collate nocase");
    q.bind(1, std::string(name));
    if (q.step()) return int32_t(q.integer(0));
    return std::nullopt;
}

std::optional<std::string> SessionImpl::loginNameById(int32_t suid) const {
    // sa is answered without a query as suid 1, matching suidOf at the server. Other logins are
    // read from the master attached to this session.
    if (suid == 1) return std::string("sa");
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase("master", ignored);
    if (!schema) return std::nullopt;
    system::Query q(db_.get(),
                    "select name from " + quoteIdent(*schema) + ".syslogins where suid = ?1");
    q.bind(1, int64_t{suid});
    if (q.step()) return q.text(0);
    return std::nullopt;
}

std::optional<int32_t> SessionImpl::loginId(std::string_view name) const {
    if (equalsNoCase(name, "sa")) return 1;
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase("master", ignored);
    if (!schema) return std::nullopt;
    system::Query q(db_.get(),
                    "select suid from " + quoteIdent(*schema) + ".syslogins where name = ?1");
    q.bind(1, name);
    if (q.step()) return int32_t(q.integer(0));
    return std::nullopt;
}

namespace {

// "db.owner.name" / "db..name" / "owner.name" / "name", brackets removed.
ObjectName splitObjectName(std::string_view text) {
    // Cuts at dots that stand outside brackets and quotes. sales..[my.table] gives the parts
    // sales, an empty one and my.table, because the dot between the brackets is taken as a plain
    // character.
    std::vector<std::string> parts(1);
    bool bracket = false, quote = false;
    for (char c : text) {
        if (bracket) {
            if (c == ']')
                bracket = false;
            else
                parts.back().push_back(c);
        } else if (quote) {
            if (c == '"')
                quote = false;
            else
                parts.back().push_back(c);
        } else if (c == '[') {
            bracket = true;
        } else if (c == '"') {
            quote = true;
        } else if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    ObjectName n;
    // The parts are read from the right: name, then owner, then database. Anything further left is
    // ignored.
    n.name = parts.back();
    if (parts.size() >= 2) n.owner = parts[parts.size() - 2];
    if (parts.size() >= 3) n.database = parts[parts.size() - 3];
    return n;
}

}  // namespace

// Goes through resolveObject, so # names, table variables and names in other databases work here
// too. The columns are not loaded, since just the id is wanted.
std::optional<int32_t> SessionImpl::objectId(std::string_view name) const {
    auto* self = const_cast<SessionImpl*>(this);
    ObjectName n = splitObjectName(name);
    ObjectInfo obj;
    Message ignored;
    if (!self->resolveObject(n, obj, ignored, false)) return std::nullopt;
    return int32_t(obj.id);
}

std::optional<std::string> SessionImpl::objectName(int32_t id) const {
    auto* self = const_cast<SessionImpl*>(this);
    Message ignored;
    auto schema = self->attachDatabase(database_, ignored);
    if (!schema) return std::nullopt;
    // The first match wins: the current database, then the session's temporary objects, then
    // tempdb's shared tables.
    if (auto o = findObjectById(db_.get(), *schema, id)) return o->name;
    if (auto o = findObjectById(db_.get(), "temp", id)) return o->name;
    if (auto o = findObjectById(db_.get(), kSharedTempdbSchema, id)) return o->name;
    return std::nullopt;
}

types::ArithErrorMode SessionImpl::arithErrorMode() const {
    // Errors are ignored just when ARITHIGNORE is on and both ARITHABORT and ANSI_WARNINGS are
    // off; either of the two brings the error back.
    if (options_.arithignore && !options_.arithabort && !options_.ansiWarnings)
        return types::ArithErrorMode::Ignore;
    return types::ArithErrorMode::Abort;
}

DateTime SessionImpl::now() const {
    return fromStorageTicks(system::nowTicks());
}

// ---------------------------------------------------------------- ProcContext

void SessionImpl::setOutput(std::string_view name, const Value& value) {
    // Without a list of outputs there is nowhere to put the value. A name that is not in the list
    // is passed over without an error.
    if (!procOutputs_) return;
    for (auto& [n, v] : *procOutputs_)
        if (equalsNoCase(n, name)) v = value;
}

// Runs T-SQL from inside a request, as resetConnection does for its drops. It keeps the current
// sink, cancel token and frames and adds no closing DONE, unlike the overload that serves the
// client. An empty batch counts as success.
bool SessionImpl::executeBatch(std::string_view tsql) {
    ParseOptions po;
    po.quotedIdentifier = options_.quotedIdentifier;
    auto parsed = parseBatch(tsql, po);
    if (!parsed.ok()) {
        message(*parsed.error);
        return false;
    }
    // Keep the parsed tree alive while it runs; nested procedures may refer to it.
    auto& keep = keptBatches_.emplace_back(std::move(parsed.statements));
    // The flag belongs to the statement that made this call, so it is put back at the end and
    // errors of the inner batch do not mark the outer statement through it. Success is judged by
    // the flow and by the number of errors sent.
    bool failedBefore = statementFailed_;
    statementFailed_ = false;
    int32_t errorsBefore = errorCount_;
    Flow f = runStatements(keep);
    bool ok = f != Flow::Abort && errorCount_ == errorsBefore;
    statementFailed_ = failedBefore;
    return ok;
}

bool SessionImpl::streamQuery(std::string_view sqliteSql, const std::vector<Value>& params,
                              const std::vector<Column>& columns) {
    system::StmtPtr stmt(prepare(std::string(sqliteSql)));
    if (!stmt) return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        Message err;
        // The values come without declared types, so the type is taken from what the variant
        // holds. NULL matches none of the cases and is bound as int. Strings and binary values are
        // declared with the length 8000.
        const Value& v = params[i];
        ColumnType t = std::holds_alternative<int64_t>(v)       ? types::intType()
                       : std::holds_alternative<double>(v)      ? types::floatType()
                       : std::holds_alternative<std::string>(v) ? types::varcharType(8000)
                       : std::holds_alternative<Bytes>(v)       ? types::varbinaryType(8000)
                       : std::holds_alternative<DateTime>(v)    ? types::dateTimeType()
                       : std::holds_alternative<Timestamp>(v)
                           ? types::temporalType(std::get<Timestamp>(v).type,
                                                 std::get<Timestamp>(v).scale)
                       : std::holds_alternative<Decimal>(v)
                           ? types::decimalType(38, std::get<Decimal>(v).scale)
                           : types::intType();
        if (!types::bindValue(stmt.get(), int(i + 1), v, t, err)) {
            message(err);
            return false;
        }
    }
    sink_.columns(columns, {});
    uint64_t count = 0;
    bool ok = streamRows(stmt.get(), columns, count, 0);
    // Also sent after a failure, with the error bit and the number of rows that did go out.
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kSelect, count, true);
    return ok;
}

std::vector<std::string> SessionImpl::indexKeys(std::string_view database, int64_t tableId,
                                                int indid) {
    Message ignored;
    auto schema = database == "tempdb" ? std::optional<std::string>("temp")
                                       : attachDatabase(database, ignored);
    if (!schema) return {};
    // Ids from kSharedTempdbFirstId on belong to tempdb's shared tables, which have a schema and a
    // catalog of their own.
    if (*schema == "temp" && tableId >= kSharedTempdbFirstId) schema = kSharedTempdbSchema;
    for (const auto& ix : loadIndexes(db_.get(), *schema, tableId))
        if (ix.indid == indid) return ix.keys;
    return {};
}

bool SessionImpl::addLogin(const std::string& login, const std::string& password,
                           const std::string& defaultDatabase, Message& error) {
    // Logins are written by the server, past the write lock of this session's transaction.
    if (tx_.active()) {
        error = makeError(15002, 16,
                          "The procedure 'sp_addlogin' cannot be executed within a transaction.");
        return false;
    }
    return server_.addLogin(login, password, defaultDatabase, error);
}

bool SessionImpl::changePassword(const std::string& login,
                                 const std::optional<std::string>& oldPassword,
                                 const std::string& newPassword, Message& error) {
    // Refused for the same reason as in addLogin: the update goes through the server's own
    // connection to master, which could end up waiting for a lock that this session's transaction
    // holds.
    if (tx_.active()) {
        error = makeError(15002, 16,
                          "The procedure 'sp_password' cannot be executed within a transaction.");
        return false;
    }
    return server_.changePassword(login, oldPassword, newPassword, error);
}

}  // namespace qsrv
