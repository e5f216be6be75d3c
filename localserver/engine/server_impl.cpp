/*
 * Keeps what the sessions share: the connection to master, the list of databases with their
 * locations, the map of running processes and the holds that stop a DROP. Server::open builds a
 * ServerImpl, and init either creates master, tempdb and model afresh or reads sysdatabases from
 * an existing master file and upgrades the files listed there. Sessions come from createSession,
 * ask for a connection and for database entries, and attach the databases themselves. mutex_
 * guards the list, the holds and the work on master_, while processMutex_ guards the process map;
 * where both are needed, mutex_ is taken first. Methods whose names end in Locked expect the
 * caller to hold mutex_ already.
 */
#include "server_impl.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "catalog_schema.h"
#include "collecting_sink.h"
#include "connection_setup.h"
#include "error_message.h"
#include "password_hash.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "storage_format.h"
#include "text_case.h"

namespace qsrv {
namespace {

// Database names become file names: characters that could lead out of the directory
// ('/', '.', '\\') or that are not printable are written as %xx, and so is '%' itself,
// so that different names never share a file.
std::string fileStem(std::string_view name) {
    std::string out;
    // Bytes are taken as unsigned so that those of 0x80 and above are not mistaken for control
    // characters and pass unchanged. Lower-casing comes first, so Sales and SALES give the same
    // stem.
    for (unsigned char c : lowerCopy(name)) {
        if (c == '/' || c == '\\' || c == '.' || c == '%' || c < 0x20 || c == 0x7f) {
            // Room for the percent sign, two hex digits and the closing zero: '.' is 0x2e, so the
            // name a.b becomes a%2eb.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

// A path as the path part of a file: URI, every byte but the unreserved ones encoded, so
// that SQLite decodes it back to exactly this path ('?', '#' and '%' included).
std::string uriPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        // The slash stays because it separates the directories; a space becomes %20. isalnum has
        // no defined result for negative values, hence the unsigned char.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

// The prefix keeps a database called main or temp from clashing with the schema names SQLite
// itself uses on a connection; Main becomes db_main.
std::string schemaForDatabase(std::string_view name) {
    return "db_" + lowerCopy(name);
}

// Hands out a server only after init has succeeded; otherwise the result is null and error holds
// the reason.
std::unique_ptr<Server> Server::open(const ServerOptions& options, std::string& error) {
    // checkLogin compares sa's password with this option directly, so an empty one would open sa
    // to an empty password.
    if (options.saPassword.empty()) {
        error = "no sa password given";
        return nullptr;
    }
    // SQLite's memory statistics take a process-wide lock on every allocation; nothing
    // reads them. Only possible before SQLite's first use in the process.
    static std::once_flag configured;
    // A second server in the same process skips the call, which SQLite refuses once it is
    // initialised.
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    auto server = std::make_unique<ServerImpl>(options);
    if (!server->init(error)) return nullptr;
    return server;
}

ServerImpl::ServerImpl(const ServerOptions& options) : options_(options) {
    static std::atomic<int> instance{0};
    // The prefix goes into the names of shared in-memory databases, so that two servers in one
    // process do not open each other's: with process id 812 they get qsrv812_0_ and qsrv812_1_.
    memoryPrefix_ = "qsrv" + std::to_string(::getpid()) + "_" + std::to_string(instance++) + "_";
}

ServerImpl::~ServerImpl() = default;

void ServerImpl::configureConnection(sqlite3* db) {
    // Milliseconds, so a locked file is retried for up to 30 seconds. A session later puts its own
    // busy handler in place of this one.
    sqlite3_busy_timeout(db, 30000);
    // Lets callers tell SQLITE_BUSY_SNAPSHOT from a plain SQLITE_BUSY; whoever wants the primary
    // code masks with 0xff.
    sqlite3_extended_result_codes(db, 1);
}

std::filesystem::path ServerImpl::fileFor(const std::string& name) const {
    return std::filesystem::absolute(*options_.dataDir) / (fileStem(name) + ".db");
}

// Works on the connection passed in, as init does for master, or on one opened here and closed on
// return when open is null.
std::string ServerImpl::upgradeFile(const std::string& name, sqlite3* open) const {
    const std::string path = fileFor(name).string();
    SqlitePtr owned;
    if (!open) {
        sqlite3* raw = nullptr;
        // No CREATE: a missing file is refused, not replaced by an empty database.
        const int rc = sqlite3_open_v2(locationFor(name).c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        // SQLite can hand back a handle even when opening fails, and that handle must be closed
        // too, so it is owned before the result is tested.
        owned.reset(raw);
        if (rc != SQLITE_OK) return path + ": " + (raw ? sqlite3_errmsg(raw) : "cannot open");
        configureConnection(raw);
        registerConnectionExtensions(raw, nullptr);
        open = raw;
    }
    std::string why;
    if (!upgradeStorage(open, why)) return path + ": " + why;
    return {};
}

// In memory mode two calls for one name give two different locations, since generation_ moves on.
// The result is therefore computed once and kept in the database's entry, and callers hold mutex_
// for the counter.
std::string ServerImpl::locationFor(const std::string& name) const {
    if (options_.dataDir) return "file://" + uriPath(fileFor(name).string());
    // A database made again after a DROP must not meet the old one still held open.
    return "file:" + uriPath(memoryPrefix_ + fileStem(name) + "_" + std::to_string(++generation_)) +
           "?mode=memory&cache=shared";
}

// Databases are attached to this connection later by file: URIs, which is why SQLITE_OPEN_URI is
// set. NOMUTEX leaves out SQLite's locking of the connection, so two threads must not use it at
// the same time.
SqlitePtr ServerImpl::openConnection(std::string& error) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(
        ":memory:", &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
        nullptr);
    SqlitePtr db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "cannot open a connection";
        return nullptr;
    }
    configureConnection(raw);
    // SQLite quietly lowers the request to the limit it was compiled with, so code that needs the
    // real number asks for it again.
    sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 125);
    // The callback captures this, so the server has to outlive the connection.
    system::registerConnection(raw, [this] { return processes(); });
    return db;
}

// The connection stays open in sharedTempdb_, because a shared-cache memory database vanishes when
// its last connection closes.
bool ServerImpl::createSharedTempdb(std::string& error) {
    sharedTempdbLocation_ =
        "file:" + uriPath(memoryPrefix_ + "tempdb_shared") + "?mode=memory&cache=shared";
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(sharedTempdbLocation_.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    sharedTempdb_.reset(raw);
    if (rc != SQLITE_OK) {
        error = "cannot make tempdb: " + std::string(raw ? sqlite3_errmsg(raw) : "");
        return false;
    }
    configureConnection(raw);
    registerConnectionExtensions(raw, nullptr);
    return createCoreCatalog(raw, "main", false, error) &&
           system::installSystemObjects(raw, "main", "tempdb", false, error);
}

// Works in a fixed order: shared tempdb, then master and the databases it lists, then the sample
// script. A user database that cannot be upgraded or an error in the script is printed to stderr
// and does not stop the start.
bool ServerImpl::init(std::string& error) {
    if (!createSharedTempdb(error)) return false;
    bool fresh = true;
    if (options_.dataDir) {
        std::error_code ec;
        std::filesystem::create_directories(*options_.dataDir, ec);
        if (ec) {
            error = "cannot create " + options_.dataDir->string() + ": " + ec.message();
            return false;
        }
        // An existing master.db makes this a restart. Without a data directory fresh stays true,
        // as databases in memory do not outlast the process.
        fresh = !std::filesystem::exists(*options_.dataDir / "master.db");
    }
    // A unique_lock, because it has to be released early, before the startup script.
    std::unique_lock lock(mutex_);
    if (fresh) {
        // As on every SQL Server: tempdb (each session's temporary objects) and model
        // (what CREATE DATABASE copies) with their usual ids.
        if (!createDatabaseLocked("master", 1, error) ||
            !system::recordDatabase(master_.get(), "main", "tempdb", 2, error) ||
            !createDatabaseLocked("model", 3, error))
            return false;
        // master and model were appended above, so tempdb goes between them and the list stays in
        // dbid order 1, 2, 3. It has no location: sessions use their own temporary schema for it.
        databases_.insert(databases_.begin() + 1, {"tempdb", 2, "", ""});
    } else {
        sqlite3* raw = nullptr;
        std::string loc = locationFor("master");
        int rc =
            sqlite3_open_v2(loc.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        master_.reset(raw);
        if (rc != SQLITE_OK) {
            error = "cannot open master: " + std::string(raw ? sqlite3_errmsg(raw) : "");
            return false;
        }
        configureConnection(raw);
        registerConnectionExtensions(raw, nullptr);
        system::registerConnection(raw, [this] { return processes(); });
        // Without master nothing can run: its refusal stops the server.
        if (std::string refusal = upgradeFile("master", raw); !refusal.empty()) {
            error = "cannot open master: " + refusal;
            return false;
        }
        system::Query q(raw, "select name, dbid from sysdatabases order by dbid");
        // Location and refusal stay empty here and are filled by the loop below.
        while (q.step())
            databases_.push_back({q.text(0), int32_t(q.integer(1)), "", "", ++incarnations_});
        if (q.failed()) {
            error = "cannot read sysdatabases: " + q.error();
            return false;
        }
        for (auto& d : databases_) {
            if (d.dbid == 2) continue;
            d.location = locationFor(d.name);
            // master was upgraded above through its open connection. For the others the refusal is
            // kept in the entry, so that a session asking for the database gets the reason.
            if (d.dbid != 1) d.refusal = upgradeFile(d.name);
            if (!d.refusal.empty())
                std::fprintf(stderr, "quillon-server: database '%s' is not opened: %s\n",
                             d.name.c_str(), d.refusal.c_str());
        }
    }
    if (options_.sample || (fresh && options_.dataDir)) {
        if (!findDatabaseLocked(std::string_view("sales"))) {
            // The script's session calls findDatabase and createDatabase, which lock mutex_
            // themselves; a std::mutex is not recursive, so keeping it here would deadlock.
            lock.unlock();
            std::string scriptError;
            bool ok = runStartupScript(system::sampleDatabaseScript(), scriptError);
            if (!ok)
                std::fprintf(stderr, "quillon-server: sample database: %s\n", scriptError.c_str());
        }
    }
    return true;
}

// Builds the catalog in one transaction, records the database in master and adds it to the list.
// For master itself the order matters: master_ has to be set before recordDatabase writes through
// it.
bool ServerImpl::createDatabaseLocked(const std::string& name, int32_t dbid, std::string& error,
                                      int64_t ownerSuid) {
    const bool isMaster = dbid == 1;
    std::string loc = locationFor(name);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(loc.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    SqlitePtr db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "cannot open";
        return false;
    }
    configureConnection(raw);
    registerConnectionExtensions(raw, nullptr);
    system::registerConnection(raw, [this] { return processes(); });
    // Comes before BEGIN, since SQLite cannot switch to WAL inside a transaction.
    if (options_.dataDir)
        system::execute(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", error);
    if (!system::execute(raw, "BEGIN", error)) return false;
    // Format mark, core catalog and system objects are committed together, so a failure leaves no
    // half-built catalog. The rollback writes into its own string to keep the first error.
    if (!markStorageFormat(raw, "main", error) ||
        !createCoreCatalog(raw, "main", isMaster, error) ||
        !system::installSystemObjects(raw, "main", name, isMaster, error)) {
        std::string ignored;
        system::execute(raw, "ROLLBACK", ignored);
        return false;
    }
    if (!system::execute(raw, "COMMIT", error)) return false;
    if (isMaster) {
        master_ = std::move(db);
    } else if (!options_.dataDir) {
        // The open connection is what keeps a memory database in existence. With files nothing
        // needs keeping, and db closes on return.
        keepers_[lowerCopy(name)] = std::move(db);
    }
    if (!system::recordDatabase(master_.get(), "main", name, dbid, error, ownerSuid)) return false;
    databases_.push_back({name, dbid, loc, "", ++incarnations_});
    return true;
}

// Splits the script at lines that hold just GO and runs the batches as sa. An error in one batch
// makes the result false but does not stop the batches after it.
bool ServerImpl::runStartupScript(const std::string& script, std::string& error) {
    SessionInfo info;
    // createSession leaves 0 as it is for this application name, and updateProcess ignores 0, so
    // the script does not appear among the processes.
    info.spid = 0;
    info.login = "sa";
    info.appName = "quillon-server";
    auto session = createSession(info);
    if (!session) {
        error = "cannot open a session";
        return false;
    }
    std::istringstream in(script);
    std::string line, batch;
    bool ok = true;
    auto flush = [&] {
        // Two GO lines in a row leave a batch of white space, which is not worth running.
        if (batch.find_first_not_of(" \t\r\n") == std::string::npos) {
            batch.clear();
            return;
        }
        CollectingSink sink;
        CancelToken cancel;
        session->executeBatch(batch, sink, cancel);
        for (const auto& m : sink.errors) {
            ok = false;
            // Past 2000 bytes further messages are left out, while ok still turns false.
            if (error.size() < 2000)
                error += "\n  " + std::to_string(m.number) + ": " + m.text + " (line " +
                         std::to_string(m.line) + ")";
        }
        batch.clear();
    };
    while (std::getline(in, line)) {
        std::string t = lowerCopy(line);
        // Trims both ends, so a line with spaces around GO still separates. On a blank line the
        // first erase removes everything; the second search then gives npos, which plus one wraps
        // to 0, and erasing from 0 is harmless.
        t.erase(0, t.find_first_not_of(" \t\r"));
        t.erase(t.find_last_not_of(" \t\r") + 1);
        if (t == "go")
            flush();
        else
            batch += line + "\n";
    }
    // The last batch needs no GO after it.
    flush();
    return ok;
}

bool ServerImpl::checkLogin(const std::string& login, const std::string& password) {
    if (lowerCopy(login) == "sa") return constantTimeEquals(password, options_.saPassword);
    std::string stored;
    {
        // The lock covers just the lookup, so that hashing does not hold up other sessions.
        std::lock_guard lock(mutex_);
        system::Query q(master_.get(), "select pwhash from syslogins where name = ?1");
        q.bind(1, login);
        if (q.step() && !q.isNull(0)) stored = q.text(0);
    }
    // A name that does not exist costs the same hashing, so the time taken does not tell.
    static const std::string unknownName = hashPassword("no login has this password");
    const bool known = !stored.empty();
    // verifyPassword stands first, because with known in front the short circuit would skip the
    // hashing. known is still needed, or the text hashed for unknownName would pass for a name
    // that does not exist.
    return verifyPassword(password, known ? stored : unknownName) && known;
}

std::unique_ptr<Session> ServerImpl::createSession(const SessionInfo& info) {
    SessionInfo copy = info;
    if (copy.spid == 0 && info.appName != "quillon-server") copy.spid = allocateSpid();
    std::string error;
    auto session = std::make_unique<SessionImpl>(*this, copy);
    if (!session->init(error)) {
        std::fprintf(stderr, "quillon-server: cannot start a session: %s\n", error.c_str());
        return nullptr;
    }
    return session;
}

// Returns a copy, which stays usable after the lock is gone even if the list changes.
std::optional<DatabaseEntry> ServerImpl::findDatabase(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return findDatabaseLocked(name);
}

std::optional<DatabaseEntry> ServerImpl::findDatabaseLocked(std::string_view name) const {
    for (const auto& d : databases_)
        if (equalsNoCase(d.name, name)) return d;
    return std::nullopt;
}

std::optional<DatabaseEntry> ServerImpl::findDatabase(int32_t dbid) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : databases_)
        if (d.dbid == dbid) return d;
    return std::nullopt;
}

std::vector<DatabaseEntry> ServerImpl::databases() const {
    std::lock_guard lock(mutex_);
    return databases_;
}

std::optional<int64_t> ServerImpl::suidOf(const std::string& login) {
    if (lowerCopy(login) == "sa") return 1;
    std::lock_guard lock(mutex_);
    system::Query q(master_.get(), "select suid from syslogins where name = ?1");
    q.bind(1, login);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

std::optional<int64_t> ServerImpl::databaseOwner(const std::string& name) {
    std::lock_guard lock(mutex_);
    system::Query q(master_.get(), "select suid from sysdatabases where name = ?1 collate nocase");
    q.bind(1, name);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

bool ServerImpl::createDatabase(const std::string& name, Message& error, int64_t ownerSuid) {
    std::lock_guard lock(mutex_);
    for (const auto& d : databases_)
        if (equalsNoCase(d.name, name)) {
            error = errorMessage(1801, 16, "Database '" + name + "' already exists.");
            return false;
        }
    // An empty name gets the same error as one of more than 30 bytes.
    if (name.empty() || name.size() > 30) {
        error = errorMessage(103, 15,
                             "The identifier that starts with '" + name.substr(0, 30) +
                                 "' is too long. Maximum length is 30.");
        return false;
    }
    // Ids 1 to 3 belong to the system databases. One past the highest is taken, so with 1, 2, 3
    // and 5 the new id is 6 and the gap at 4 stays.
    int32_t dbid = 4;
    for (const auto& d : databases_) dbid = std::max(dbid, d.dbid + 1);
    std::string reason;
    if (!createDatabaseLocked(name, dbid, reason, ownerSuid)) {
        error = errorMessage(1802, 16, "CREATE DATABASE failed: " + reason);
        return false;
    }
    return true;
}

// holder serves just as a key, here a session's address, and is not dereferenced. Names are
// lower-cased to match the test in dropDatabase.
void ServerImpl::holdDatabase(const void* holder, const std::string& name) {
    std::lock_guard lock(mutex_);
    holds_[holder].insert(lowerCopy(name));
}

// A connection of its own sees the last commit, while the session's transaction is tied to an
// older snapshot. If the table cannot be read, the answer is false.
bool ServerImpl::committedUserOrGuest(const DatabaseEntry& database, int64_t suid) const {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database.location.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                    nullptr);
    SqlitePtr db(raw);
    if (!db) return false;
    registerConnectionExtensions(raw, nullptr);  // the TSQL collation of sysusers.name
    sqlite3_busy_timeout(raw, 2000);
    system::Query q(raw, "select 1 from sysusers where suid = ?1 or name = 'guest'");
    q.bind(1, suid);
    return q.step();
}

void ServerImpl::releaseDatabases(const void* holder) {
    std::lock_guard lock(mutex_);
    holds_.erase(holder);
}

// mutex_ is held from the first check to the last step, so no session can take a hold between the
// test and the deletion. The row in master goes first, then the files, then the entry.
bool ServerImpl::dropDatabase(const std::string& name, Message& error, const void* dropper) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(databases_.begin(), databases_.end(),
                           [&](const DatabaseEntry& d) { return equalsNoCase(d.name, name); });
    if (it == databases_.end()) {
        error = errorMessage(3701, 11,
                             "Cannot drop the database '" + name +
                                 "', because it does not exist in the system catalogs.");
        return false;
    }
    if (it->dbid <= 3) {
        error = errorMessage(
            3708, 16,
            "Cannot drop the database '" + it->name + "' because it is a system database.");
        return false;
    }
    bool inUse = false;
    // The dropper's own hold does not count. A session that has this database as its current one
    // does block the drop, the dropper's included.
    for (const auto& [holder, names] : holds_)
        inUse = inUse || (holder != dropper && names.count(lowerCopy(it->name)) > 0);
    {
        std::lock_guard plock(processMutex_);
        for (const auto& [spid, p] : processes_)
            inUse = inUse || equalsNoCase(p.database, it->name);
    }
    if (inUse) {
        error = errorMessage(
            3702, 16,
            "Cannot drop the database '" + it->name + "' because it is currently in use.");
        return false;
    }
    std::string reason;
    // With --data another session's open transaction can hold master's write lock past the
    // wait: then the database stays, whole, rather than leaving its row behind its file.
    if (!system::forgetDatabase(master_.get(), "main", it->name, reason)) {
        error = errorMessage(
            3702, 16,
            "Cannot drop the database '" + it->name + "' because it is currently in use.");
        return false;
    }
    // From here the drop counts as done: file errors go into ec and are ignored, since the -wal
    // and -shm files need not exist.
    keepers_.erase(lowerCopy(it->name));
    if (options_.dataDir) {
        std::error_code ec;
        const auto path = fileFor(it->name);
        std::filesystem::remove(path, ec);
        std::filesystem::remove(path.string() + "-wal", ec);
        std::filesystem::remove(path.string() + "-shm", ec);
    }
    databases_.erase(it);
    return true;
}

bool ServerImpl::loginExists(std::string_view login) {
    if (lowerCopy(login) == "sa") return true;
    std::lock_guard lock(mutex_);
    system::Query q(master_.get(), "select 1 from syslogins where name = ?1");
    q.bind(1, login);
    return q.step();
}

std::string ServerImpl::defaultDatabase(const std::string& login) {
    std::lock_guard lock(mutex_);
    system::Query q(master_.get(), "select dbname from syslogins where name = ?1");
    q.bind(1, login);
    if (q.step() && !q.isNull(0)) return q.text(0);
    return "master";
}

bool ServerImpl::addLogin(const std::string& login, const std::string& password,
                          const std::string& defaultDb, Message& error) {
    // loginExists and checkLogin lock mutex_ themselves, so such calls stand before the
    // lock_guard.
    if (loginExists(login)) {
        error = errorMessage(15025, 16, "The login '" + login + "' already exists.");
        return false;
    }
    std::string hash = hashPassword(password);
    std::lock_guard lock(mutex_);
    // On an empty table max gives NULL, coalesce makes it 9 and the first suid is 10; with 14 as
    // the highest the next is 15.
    system::Query id(master_.get(), "select coalesce(max(suid), 9) + 1 from syslogins");
    int64_t suid = id.step() ? id.integer(0) : 10;
    system::Query q(master_.get(),
                    "insert into syslogins (suid, status, accdate, totcpu, totio, spacelimit,"
                    " timelimit, resultlimit, dbname, name, password, language, pwhash)"
                    " values (?1, 0, ?2, 0, 0, 0, 0, 0, ?3, ?4, NULL, 'us_english', ?5)");
    q.bind(1, suid).bind(2, system::nowTicks()).bind(3, defaultDb.empty() ? "master" : defaultDb);
    // The password column is stored as NULL; checkLogin reads the hash from pwhash.
    q.bind(4, login).bind(5, hash);
    if (!q.run()) {
        error = errorMessage(15000, 16, "Cannot store the login: " + q.error());
        return false;
    }
    return true;
}

// Without oldPassword the current password is not checked, so the caller decides who may leave it
// out.
bool ServerImpl::changePassword(const std::string& login,
                                const std::optional<std::string>& oldPassword,
                                const std::string& newPassword, Message& error) {
    if (lowerCopy(login) == "sa") {
        error = errorMessage(
            15000, 16, "The sa password is set when the server starts and cannot be changed here.");
        return false;
    }
    if (!loginExists(login)) {
        error = errorMessage(15007, 16, "The login '" + login + "' does not exist.");
        return false;
    }
    if (oldPassword && !checkLogin(login, *oldPassword)) {
        error = errorMessage(
            15211, 16, "Old (current) password incorrect for user. The password was not changed.");
        return false;
    }
    std::string hash = hashPassword(newPassword);
    std::lock_guard lock(mutex_);
    system::Query q(master_.get(), "update syslogins set pwhash = ?1 where name = ?2");
    q.bind(1, hash).bind(2, login);
    if (!q.run()) {
        error = errorMessage(15000, 16, "Cannot store the password: " + q.error());
        return false;
    }
    return true;
}

// The counter is atomic, so no lock is needed, and a number is not given out again when its
// session ends.
int32_t ServerImpl::allocateSpid() {
    return nextSpid_++;
}

void ServerImpl::updateProcess(const system::ProcessInfo& p) {
    if (p.info.spid == 0) return;
    std::lock_guard lock(processMutex_);
    processes_[p.info.spid] = p;
}

void ServerImpl::removeProcess(int32_t spid) {
    std::lock_guard lock(processMutex_);
    processes_.erase(spid);
}

// Copies the map under the lock, so the caller can walk the result freely; the order is by spid.
std::vector<system::ProcessInfo> ServerImpl::processes() const {
    std::lock_guard lock(processMutex_);
    std::vector<system::ProcessInfo> out;
    for (const auto& [spid, p] : processes_) out.push_back(p);
    return out;
}

}  // namespace qsrv
