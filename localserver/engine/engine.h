#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cancel_token.h"
#include "result_sink.h"
#include "session_info.h"
#include "sql_value.h"

// The T-SQL engine behind quillon-server: databases on SQLite, logins, sessions.
// The TDS layer owns one Session per connection and calls it from that
// connection's thread only; Server is shared and thread-safe.
namespace qsrv {

struct ServerOptions {
    std::optional<std::filesystem::path> dataDir;  // empty: everything in memory
    bool sample = false;                           // create the sample database "sales"
    std::string saPassword;                        // required, never logged
    std::string serverName = "QUILLON";
};

struct RpcParam {
    std::string name;  // with '@', may be empty for positional
    Column type;
    Value value;
    bool output = false;
    bool isDefault = false;  // sent as "use the procedure's default"
};

struct RpcRequest {
    std::string procName;  // empty when procId is used
    uint16_t procId = 0;   // 10 = sp_executesql
    std::vector<RpcParam> params;
};

enum class TransactionRequest : uint8_t { Begin = 5, Commit = 7, Rollback = 8, Save = 9 };

// A transaction-manager request (TDS 7.2+). Isolation levels as the protocol numbers
// them: 0 unchanged, 1 read uncommitted, 2 read committed, 3 repeatable read,
// 4 serializable, 5 snapshot.
struct TransactionManagerRequest {
    TransactionRequest request = TransactionRequest::Begin;
    std::string name;        // transaction or savepoint name, may be empty
    uint8_t isolation = 0;   // begin
    bool beginNext = false;  // commit/rollback: begin a new transaction at once
    uint8_t nextIsolation = 0;
};

// Yields the rows of a BULK LOAD message one at a time (streamed off the wire).
using BulkRowSource = std::function<bool(Row& out)>;

class Session {
public:
    virtual ~Session() = default;

    // Switches to the database named at login; false with the message to send.
    virtual bool useDatabaseAtLogin(const std::string& name, Message& error) = 0;
    virtual std::string currentDatabase() const = 0;

    // Every call ends with a final DONE/DONEPROC sent to the sink. A cancel seen
    // meanwhile stops the work early; the TDS layer sends the attention DONE.
    virtual void executeBatch(std::string_view sql, ResultSink& sink, CancelToken& cancel) = 0;
    virtual void executeRpc(const RpcRequest& rpc, ResultSink& sink, CancelToken& cancel) = 0;
    virtual void transaction(const TransactionManagerRequest& req, ResultSink& sink) = 0;
    // Puts the session back as it was after login (a pooled connection handed to its
    // next user): open transaction rolled back, temporary tables, prepared statements
    // and options dropped. keepTransaction leaves an open transaction alone. Sends no
    // DONE; the reset acknowledgement of the header bit is the TDS layer's.
    virtual void resetConnection(bool keepTransaction, ResultSink& sink) = 0;

    // After a WRITETEXT BULK batch (dbwritetext, ct_send_data): the type of the column
    // whose data the next bulk-load message holds; then writeTextData with that data
    // (text as UTF-8). Ends with a DONE.
    virtual std::optional<SqlType> pendingWriteText() const = 0;
    virtual void writeTextData(std::string data, ResultSink& sink) = 0;

    // After an `insert bulk` batch: the target's columns as the client must send them,
    // or empty when no bulk insert is pending.
    virtual std::vector<Column> pendingBulkColumns() const = 0;
    virtual void bulkLoad(const std::vector<Column>& wireColumns, const BulkRowSource& rows,
                          ResultSink& sink, CancelToken& cancel) = 0;

    // The passwords sp_addlogin and sp_password received since the last call, for the
    // --log entry of the batch that passed them.
    virtual std::vector<std::string> takePasswordsReceived() { return {}; }
};

class Server {
public:
    virtual ~Server() = default;
    static std::unique_ptr<Server> open(const ServerOptions& options, std::string& error);

    virtual bool checkLogin(const std::string& login, const std::string& password) = 0;
    virtual std::unique_ptr<Session> createSession(const SessionInfo& info) = 0;
    virtual const std::string& serverName() const = 0;
};

// The batch text with every password argument of sp_addlogin/sp_password masked, and
// whatever spelled a password those procedures received, for the --log file.
std::string redactPasswords(std::string_view sql, const std::vector<std::string>& received);
bool passwordsShowOnlyWhenRun(std::string_view sql);

}  // namespace qsrv
