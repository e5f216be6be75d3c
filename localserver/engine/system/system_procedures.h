#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result_sink.h"
#include "session_info.h"
#include "sql_value.h"

struct sqlite3;

// System objects and system procedures of a T-SQL database, as a SQL Server 6.5
// client expects to find them. The engine creates its own core catalog tables
// (sysobjects, syscolumns, sysindexes, sysindexkeys, syscomments, sysreferences,
// sysidentity, syslogins) and calls in here
// for the rest; it calls the procedures through ProcContext, which its session
// implements.
namespace qsrv::system {

// One argument as the caller gave it: by name ("@objname") or by position (empty name).
struct ProcArgument {
    std::string name;
    Value value;
    ColumnType type;
    bool output = false;
};

// One connected client, for sp_who and master..sysprocesses.
struct ProcessInfo {
    SessionInfo info;       // spid, login, host and program as sent at login
    std::string database;   // current database name
    int32_t dbid = 0;       // its dbid in master..sysdatabases
    std::string status;     // "runnable" while a request runs, else "sleeping"
    std::string command;    // "AWAITING COMMAND" when idle, else "SELECT", "INSERT", ...
    int32_t blockedBy = 0;  // spid holding a lock this one waits for, 0 when none
};

class ProcContext {
public:
    virtual ~ProcContext() = default;

    // --- the call ---
    virtual const std::vector<ProcArgument>& arguments() const = 0;
    // Sets the value an OUTPUT parameter returns (name with '@'); ignored when the
    // caller did not pass that parameter as OUTPUT.
    virtual void setOutput(std::string_view name, const Value& value) = 0;

    // --- databases ---
    virtual std::string currentDatabase() const = 0;
    // The session's connection; every T-SQL database is attached to it.
    virtual sqlite3* connection() = 0;
    // The schema name under which a T-SQL database is attached ("main", "db_sales", ...);
    // nullopt when there is no such database. Case-insensitive.
    virtual std::optional<std::string> schemaOf(std::string_view database) const = 0;

    // --- running things; results go to the client as part of this procedure ---
    // Runs a T-SQL batch in this session (its results, messages and DONEINPROC are
    // sent as the batch would send them). False when it raised an error of severity > 10.
    virtual bool executeBatch(std::string_view tsql) = 0;
    // Runs a SQLite query on connection() and streams its rows as one result set with
    // the given T-SQL columns (values read from SQLite's storage form as stored for
    // that type), then DONEINPROC with the row count. Parameters bind to ?1, ?2, ...
    // False (with a message already sent) when SQLite reports an error.
    virtual bool streamQuery(std::string_view sqliteSql, const std::vector<Value>& params,
                             const std::vector<Column>& columns) = 0;
    // Direct access for results built in code (COLMETADATA/ROW/DONEINPROC).
    virtual ResultSink& sink() = 0;
    // Sends one result set built in code, then DONEINPROC with its row count. The
    // default writes to sink() with the count bit set; a session with NOCOUNT overrides.
    virtual void sendResult(const std::vector<Column>& columns, const std::vector<Row>& rows);
    // Sends an INFO or ERROR; the engine fills in server name and keeps @@error.
    virtual void message(const Message& m) = 0;
    virtual bool cancelled() const = 0;

    // --- the catalog ---
    // The key columns of index `indid` of table `tableId` in `database`, in key order
    // (what index_col() gives); empty when there is no such index.
    virtual std::vector<std::string> indexKeys(std::string_view database, int64_t tableId,
                                               int indid) = 0;
    // Seed and increment of the identity column of table `tableId`; nullopt when it has
    // none or the engine does not know.
    virtual std::optional<std::pair<int64_t, int64_t>> identitySeedIncrement(
        std::string_view database, int64_t tableId);

    // --- the server ---
    virtual const SessionInfo& session() const = 0;
    // The database user of this session in the current database ("dbo" for sa).
    virtual std::string userName() const = 0;
    virtual std::vector<ProcessInfo> processes() const = 0;
    virtual const std::string& serverName() const = 0;

    // --- logins (the engine hashes and stores; a password is never logged or shown) ---
    virtual bool loginExists(std::string_view login) const = 0;
    // False with the error to send when the login exists or cannot be stored.
    virtual bool addLogin(const std::string& login, const std::string& password,
                          const std::string& defaultDatabase, Message& error) = 0;
    // oldPassword nullopt: no check (sa changing someone else's). False with the error
    // to send when the old password does not match or the login does not exist.
    virtual bool changePassword(const std::string& login,
                                const std::optional<std::string>& oldPassword,
                                const std::string& newPassword, Message& error) = 0;
    // A database's users changed: every session checks its access again at its next use.
    virtual void usersChanged() {}
    // A password argument as the procedure received it, however the call spelled it
    // (a variable, an expression, dynamic SQL): the --log masks it in the batch.
    virtual void passwordReceived(const std::string&) {}
};

// What the procedures read from the engine's catalog tables (per database schema):
// - sysobjects(id, name, uid, type, crdate, instrig, updtrig, deltrig, parent_obj, ...),
//   type as SQL Server's ('U ', 'V ', 'P ', 'TR', 'S ', 'D ', 'K ', 'F ' or trimmed);
//   crdate in datetime storage form (ticks).
// - syscolumns(id, name, colid, type, usertype, length, prec, scale, status, cdefault):
//   also the parameters of a procedure (name with '@', status bit 64 = OUTPUT), and
//   usertype as in systypes (int 7, varchar 2, ...) so a column joins its systypes row.
// - sysindexes(id, name, indid, keycnt, status, rows): status bit 2 = unique,
//   16 = clustered, 2048 = primary key, 4096 = unique constraint; indid 0 for a heap.
// - syscomments(id, number, colid, text): source in rows of at most 255 characters;
//   a column default (cdefault = its sysobjects id, type 'D ') holds its expression in
//   parentheses as 6.5 stores it: "(0)", "('n/a')", "(getdate())".
// - sysreferences(constid, fkeyid, rkeyid, fkey1.., rkey1.., keycnt) when foreign
//   keys exist; the procedures skip what is missing.

// Returns the return status (0 = success) that the engine sends as RETURNSTATUS.
using SystemProcedure = std::function<int(ProcContext&)>;

// Case-insensitive; accepts "sp_help", "dbo.sp_help", "master..sp_help",
// "master.dbo.sp_help" and bracketed parts. nullptr when not a system procedure.
const SystemProcedure* findSystemProcedure(std::string_view name);

// Registers what the system objects need on a SQLite connection: the module behind
// master..sysprocesses (live from `processes`). Call on every connection the engine
// opens (sessions and the one that creates databases) before installSystemObjects or
// any statement; `processes` must stay callable as long as the connection is open.
void registerConnection(sqlite3* db, std::function<std::vector<ProcessInfo>()> processes);

// Called once when a database is created, after the engine created its core catalog
// tables in `schema`: creates and fills systypes (system types with their usertype
// numbers; user types from sp_addtype get usertype >= 100), sysusers (dbo uid 1,
// guest uid 2), sysprotects (empty) and, when isMaster, sysdatabases, sysprocesses,
// spt_datatype_info and spt_server_info; each is entered in sysobjects ('S' for sys*,
// 'U' owned by dbo for spt_*) and syscolumns so the engine types its columns.
// False with a readable reason in `error`.
bool installSystemObjects(sqlite3* db, const std::string& schema, const std::string& dbName,
                          bool isMaster, std::string& error);
// Compatibility form that ignores the reason.
void installSystemObjects(sqlite3* db, const std::string& schema, const std::string& dbName,
                          bool isMaster);

// master..sysdatabases upkeep: the engine calls these on CREATE/DROP DATABASE (and
// for master and every existing database at start); masterSchema is master's schema.
// ownerSuid: the login that made it (sa is 1), who may drop it and add its users.
bool recordDatabase(sqlite3* db, const std::string& masterSchema, const std::string& dbName,
                    int32_t dbid, std::string& error, int64_t ownerSuid = 1);
bool forgetDatabase(sqlite3* db, const std::string& masterSchema, const std::string& dbName,
                    std::string& error);

// The T-SQL script (batches separated by lines "go") that creates the sample database
// `sales` and fills it; it starts with CREATE DATABASE sales and USE sales.
std::string sampleDatabaseScript();

}  // namespace qsrv::system
