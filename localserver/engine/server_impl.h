#pragma once

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "lock_wait_graph.h"
#include "system_procedures.h"

namespace qsrv {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;

struct DatabaseEntry {
    std::string name;  // as created
    int32_t dbid = 0;
    std::string location;  // URI for ATTACH (shared-cache memory or file path)
    std::string refusal;   // why its file is not opened (names the file); empty when it is
    // Tells a database from one made again under its name (with --data, at the same path).
    uint64_t incarnation = 0;
};

// The schema name under which a database is attached to a session's connection.
std::string schemaForDatabase(std::string_view name);

class ServerImpl : public Server {
public:
    explicit ServerImpl(const ServerOptions& options);
    ~ServerImpl() override;

    bool init(std::string& error);

    bool checkLogin(const std::string& login, const std::string& password) override;
    std::unique_ptr<Session> createSession(const SessionInfo& info) override;
    const std::string& serverName() const override { return options_.serverName; }
    // Databases in files (--data): sessions then contend through SQLite's file locks.
    bool usesFiles() const { return options_.dataDir.has_value(); }

    // --- for sessions ---
    // A connection with the engine's collation, functions and modules registered by the
    // caller afterwards; opened on a private in-memory main database.
    SqlitePtr openConnection(std::string& error);
    std::optional<DatabaseEntry> findDatabase(std::string_view name) const;
    std::optional<DatabaseEntry> findDatabase(int32_t dbid) const;
    std::vector<DatabaseEntry> databases() const;
    bool createDatabase(const std::string& name, Message& error, int64_t ownerSuid = 1);
    // The server user id of a login (sa 1), or nothing for an unknown one.
    std::optional<int64_t> suidOf(const std::string& login);
    // The suid of the database's owner, or nothing for an unknown database.
    std::optional<int64_t> databaseOwner(const std::string& name);
    // Refused (3702) while another session is in the database or holds it.
    bool dropDatabase(const std::string& name, Message& error, const void* dropper = nullptr);
    // A session holds a database from its first use in a request to the end of the request,
    // or of the transaction then open, so that no DROP deletes it under a write.
    void holdDatabase(const void* holder, const std::string& name);
    void releaseDatabases(const void* holder);
    // Whether the database file as last committed has a user for `suid` or a guest user;
    // for a session whose open transaction still reads an older state of the file.
    bool committedUserOrGuest(const DatabaseEntry& database, int64_t suid) const;

    bool loginExists(std::string_view login);
    bool addLogin(const std::string& login, const std::string& password,
                  const std::string& defaultDatabase, Message& error);
    bool changePassword(const std::string& login, const std::optional<std::string>& oldPassword,
                        const std::string& newPassword, Message& error);
    std::string defaultDatabase(const std::string& login);

    // Counts changes of who may use which database (users dropped, databases dropped).
    uint64_t accessGeneration() const { return accessGeneration_.load(); }
    void accessChanged() { ++accessGeneration_; }

    int32_t allocateSpid();
    void updateProcess(const system::ProcessInfo& p);
    void removeProcess(int32_t spid);
    std::vector<system::ProcessInfo> processes() const;

    // The session's connections are shared-cache; they wait on each other's locks.
    static void configureConnection(sqlite3* db);
    // Databases in files: the sessions' write locks, for finding deadlocks.
    system::WriteLockGraph& writeLocks() { return writeLocks_; }
    // Where tempdb's shared tables live (those not named #...): in memory, made empty at
    // every start, attached by each session as kSharedTempdbSchema.
    const std::string& sharedTempdbLocation() const { return sharedTempdbLocation_; }

private:
    bool createDatabaseLocked(const std::string& name, int32_t dbid, std::string& error,
                              int64_t ownerSuid = 1);
    bool runStartupScript(const std::string& script, std::string& error);
    std::optional<DatabaseEntry> findDatabaseLocked(std::string_view name) const;
    std::string locationFor(const std::string& name) const;
    std::filesystem::path fileFor(const std::string& name) const;  // with --data only
    // Brings a database file of an earlier server to the current layout; the reason
    // (naming the file) when it cannot be opened safely, else empty.
    std::string upgradeFile(const std::string& name, sqlite3* open = nullptr) const;

    ServerOptions options_;
    std::string memoryPrefix_;
    mutable int generation_ = 0;
    uint64_t incarnations_ = 0;
    mutable std::mutex mutex_;
    SqlitePtr master_;                          // master as "main"
    std::map<std::string, SqlitePtr> keepers_;  // memory mode: keeps each database alive
    SqlitePtr sharedTempdb_;                    // keeps tempdb's shared tables alive
    std::string sharedTempdbLocation_;
    bool createSharedTempdb(std::string& error);
    std::vector<DatabaseEntry> databases_;
    std::map<const void*, std::set<std::string>> holds_;  // lower-cased names, under mutex_

    mutable std::mutex processMutex_;
    std::map<int32_t, system::ProcessInfo> processes_;
    std::atomic<int32_t> nextSpid_{51};
    std::atomic<uint64_t> accessGeneration_{0};
    system::WriteLockGraph writeLocks_;
};

}  // namespace qsrv
