#pragma once

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ast.h"
#include "catalog.h"
#include "catalog_access.h"
#include "catalog_queries.h"
#include "cursor_fetch.h"
#include "engine.h"
#include "functions.h"
#include "lock_wait.h"
#include "prepared_statements.h"
#include "server_cursors.h"
#include "server_impl.h"
#include "session_options.h"
#include "session_pending.h"
#include "session_transactions.h"
#include "system_procedures.h"
#include "translation_context.h"
#include "type_names.h"
#include "variable.h"

namespace qsrv {

class Translator;

// The procedure an RPC names by number (sp_cursor 1 ... sp_unprepare 15).
std::string procedureForRpcId(uint16_t id);
struct QueryPlan;
struct Scope;

// How a statement ended: go on, leave a loop, leave the procedure or the whole batch.
enum class Flow : uint8_t { Next, Break, Continue, Return, Abort };

// One level of execution: the batch, or a procedure/trigger call inside it.
struct Frame {
    std::map<std::string, Variable> variables;  // lower-cased names
    bool inProc = false;
    std::string procName;
    int32_t returnStatus = 0;
    int nesting = 0;
    // Triggers see the rows of the firing statement: temp tables shaped like triggerTable.
    std::string insertedTable, deletedTable;
    std::vector<TableColumn> triggerColumns;
    bool inTrigger = false;
    // DECLARE @t TABLE: the temporary table that holds each (lower-cased name).
    struct TableVariable {
        std::string table;
        const tsql::VariableDecl* declaration = nullptr;
    };
    std::map<std::string, TableVariable> tableVariables;
};

// A column for a table being created.
struct NewColumn {
    std::string name;
    ColumnType type;
    int16_t usertype = 0;
    bool nullable = true;
    bool identity = false;
    int64_t seed = 1, increment = 1;
    std::string defaultText;  // T-SQL expression, empty when none
    std::string collation;    // the SQLite collation of a COLLATE clause, empty for the default
};

// A constraint for a table being created; `column` names the column it was written on.
struct NewConstraint {
    const tsql::Constraint* def = nullptr;
    std::string column;
};

// A ResultSink wrapper that remembers whether the last thing sent was a DONE.
class TrackingSink : public ResultSink {
public:
    ResultSink* target = nullptr;
    bool lastWasDone = false;
    uint64_t doneCount = 0;
    uint64_t errorDoneCount = 0;  // DONE tokens that carried the error bit
    // A CATCH block takes the error: the DONE tokens on the way there do not show it.
    bool errorBitHidden = false;
    // text, ntext and image that belong to no table are described with @@TEXTSIZE.
    const int64_t* textsize = nullptr;

    void message(const Message& m) override;
    void columns(const std::vector<Column>& cols, const std::vector<ComputeInfo>& c) override;
    void row(const Row& values) override;
    void textPointers(const std::vector<std::string>& pointers) override;
    void order(const std::vector<uint16_t>& columns) override;
    void knownColumns(const std::vector<Column>& cols) override;
    void browseInfo(const std::vector<std::pair<std::string, std::string>>& tables,
                    const std::vector<BrowseColumn>& columns) override;
    void computeRow(uint16_t id, const Row& values) override;
    void done(DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t rowCount) override;
    void returnStatus(int32_t status) override;
    void returnValue(uint16_t ordinal, const std::string& name, const Column& type,
                     const Value& value, bool output) override;
    void envChange(EnvChangeType type, const std::string& n, const std::string& o) override;

private:
    std::vector<Column> described(const std::vector<Column>& cols) const;
};

class SessionImpl;
// qsrv_variable(name, value): the variable as an assignment SELECT's rows left it.
void registerVariableFunction(sqlite3* db, SessionImpl* session);

class SessionImpl : public Session,
                    public system::ProcContext,
                    public types::FunctionContext,
                    public system::LockWaiter,
                    public TranslationContext,
                    public CatalogAccess {
public:
    using IdentityState = qsrv::IdentityState;

    SessionImpl(ServerImpl& server, const SessionInfo& info);
    ~SessionImpl() override;
    bool init(std::string& error);

    // Session
    bool useDatabaseAtLogin(const std::string& name, Message& error) override;
    std::string currentDatabase() const override { return database_; }
    void executeBatch(std::string_view sql, ResultSink& sink, CancelToken& cancel) override;
    void executeRpc(const RpcRequest& rpc, ResultSink& sink, CancelToken& cancel) override;
    void transaction(const TransactionManagerRequest& req, ResultSink& sink) override;
    void resetConnection(bool keepTransaction, ResultSink& sink) override;
    std::optional<SqlType> pendingWriteText() const override;
    void writeTextData(std::string data, ResultSink& sink) override;
    std::vector<Column> pendingBulkColumns() const override;
    void bulkLoad(const std::vector<Column>& wireColumns, const BulkRowSource& rows,
                  ResultSink& sink, CancelToken& cancel) override;

    // ProcContext
    const std::vector<system::ProcArgument>& arguments() const override { return procArgs_; }
    void setOutput(std::string_view name, const Value& value) override;
    sqlite3* connection() override { return db_.get(); }
    std::optional<std::string> schemaOf(std::string_view database) const override;
    bool executeBatch(std::string_view tsql) override;
    bool streamQuery(std::string_view sqliteSql, const std::vector<Value>& params,
                     const std::vector<Column>& columns) override;
    ResultSink& sink() override { return sink_; }
    void message(const Message& m) override;
    bool cancelled() const override { return cancel_ && cancel_->cancelled(); }
    std::vector<std::string> indexKeys(std::string_view database, int64_t tableId,
                                       int indid) override;
    const SessionInfo& session() const override { return info_; }
    std::string userName() const override;
    std::vector<system::ProcessInfo> processes() const override { return server_.processes(); }
    const std::string& serverName() const override { return server_.serverName(); }
    bool loginExists(std::string_view login) const override { return server_.loginExists(login); }
    void passwordReceived(const std::string& password) override {
        // Enough for any script; a loop of thousands of calls is masked for its first ones.
        if (!password.empty() && passwordsReceived_.size() < 256)
            passwordsReceived_.push_back(password);
    }
    std::vector<std::string> takePasswordsReceived() override {
        return std::exchange(passwordsReceived_, {});
    }
    bool addLogin(const std::string& login, const std::string& password,
                  const std::string& defaultDatabase, Message& error) override;
    bool changePassword(const std::string& login, const std::optional<std::string>& oldPassword,
                        const std::string& newPassword, Message& error) override;
    void usersChanged() override { server_.accessChanged(); }

    // FunctionContext
    std::optional<std::string> databaseName(int32_t dbid) const override;
    std::optional<int32_t> databaseId(std::string_view name) const override;
    std::optional<std::string> userNameById(int32_t uid) const override;
    std::optional<int32_t> userId(std::string_view name) const override;
    std::string loginName() const override { return info_.login; }
    std::optional<std::string> loginNameById(int32_t suid) const override;
    std::optional<int32_t> loginId(std::string_view name) const override;
    std::string hostName() const override { return info_.hostName; }
    std::string appName() const override { return info_.appName; }
    std::optional<int32_t> objectId(std::string_view name) const override;
    std::optional<std::string> objectName(int32_t id) const override;
    types::ArithErrorMode arithErrorMode() const override;
    int64_t dateFirst() const override { return options_.dateFirst; }
    types::DateOrder dateOrder() const override { return options_.dateFormat; }
    DateTime now() const override;

    // TranslationContext (with cancelled, databaseId and the ones below)
    bool ansiNulls() const override { return options_.ansiNulls; }
    bool ansiWarnings() const override { return options_.ansiWarnings; }
    bool expandView(const ObjectInfo& view, std::vector<Value>& params,
                    std::vector<ColumnType>& paramTypes, std::string& sql,
                    std::vector<Column>& columns, Message& error, Translator* within) override;
    const std::string& transitionTable(bool inserted) override {
        return inserted ? frame().insertedTable : frame().deletedTable;
    }
    const std::vector<TableColumn>& transitionColumns() override { return frame().triggerColumns; }
    // The value an assignment SELECT's rows gave the variable so far, nullptr before any.
    sqlite3_value* liveValue(std::string_view name) const;
    // ERROR_NUMBER() and the others of a CATCH block, XACT_STATE().
    std::optional<Value> sessionFunction(std::string_view name, ColumnType& type) const override;

    // CatalogAccess (resolveObject also for the translator)
    std::optional<std::string> attachDatabase(std::string_view name, Message& error) override;
    bool resolveObject(const tsql::ObjectName& name, ObjectInfo& out, Message& error,
                       bool loadCols = true) override;
    bool targetSchema(const tsql::ObjectName& name, std::string& schema, std::string& database,
                      Message& error) override;

    // --- used by the translator and the statement executors ---
    Variable* findVariable(std::string_view name) override;
    Message unsupportedSetting(const std::string& what) const;
    // std::nullopt for a name the server does not know.
    std::optional<Value> globalVariable(std::string_view name, ColumnType& type) const override;
    const SessionOptions& options() const { return options_; }
    // Runs f with `db` as the database unqualified names resolve in.
    template <class F>
    bool withDatabase(const std::string& db, F&& f) {
        std::string saved = database_;
        database_ = db;
        bool ok = f();
        database_ = saved;
        return ok;
    }

private:
    // statements
    Flow runStatements(const std::vector<tsql::StmtPtr>& stmts);
    Flow runStatement(const tsql::Statement& s);
    Flow runSelect(const tsql::SelectStmt& s);
    Flow runInsert(const tsql::InsertStmt& s);
    Flow runUpdate(const tsql::UpdateStmt& s);
    Flow runDelete(const tsql::DeleteStmt& s);
    Flow runTruncate(const tsql::TruncateStmt& s);
    Flow runCreateTable(const tsql::CreateTableStmt& s);
    Flow runAlterTable(const tsql::AlterTableStmt& s);
    Flow runCreateIndex(const tsql::CreateIndexStmt& s);
    Flow runCreateDatabase(const tsql::CreateDatabaseStmt& s);
    Flow runCreateView(const tsql::CreateViewStmt& s);
    Flow runCreateProcedure(const tsql::CreateProcedureStmt& s);
    Flow runCreateTrigger(const tsql::CreateTriggerStmt& s);
    Flow runCreateDefault(const tsql::CreateDefaultStmt& s);
    Flow runCreateRule(const tsql::CreateRuleStmt& s);
    Flow runDbcc(const tsql::DbccStmt& s);
    Flow runDrop(const tsql::DropStmt& s);
    Flow runDropIndex(const tsql::DropIndexStmt& s);
    Flow runUse(const tsql::UseStmt& s);
    Flow runSetOption(const tsql::SetOptionStmt& s);
    Flow runSetVariable(const tsql::SetVariableStmt& s);
    Flow runDeclare(const tsql::DeclareStmt& s);
    Flow runIf(const tsql::IfStmt& s);
    Flow runWhile(const tsql::WhileStmt& s);
    Flow runReturn(const tsql::ReturnStmt& s);
    Flow runPrint(const tsql::PrintStmt& s);
    Flow runRaiserror(const tsql::RaiserrorStmt& s);
    Flow runTransaction(const tsql::TransactionStmt& s);
    // env: report the change with ENVCHANGE tokens.
    Flow runTransactionOp(const tsql::TransactionStmt& s, bool env);
    Flow runWaitfor(const tsql::WaitforStmt& s);
    Flow runExec(const tsql::ExecStmt& s);
    Flow runExecDynamic(const tsql::ExecDynamicStmt& s);
    Flow runInsertBulk(const tsql::InsertBulkStmt& s);
    Flow runText(const tsql::TextStmt& s);
    Flow runPermission(const tsql::PermissionStmt& s);
    Flow runDumpLoad(const tsql::DumpLoadStmt& s);
    Flow runTryCatch(const tsql::TryCatchStmt& s);
    Flow runThrow(const tsql::ThrowStmt& s);
    void sendBrowseInfo(const QueryPlan& plan);
    bool copyModel(const std::string& database);

    // helpers
public:
    Flow abortIfFatal();
    Flow selectInto(const QueryPlan& plan, const std::vector<Value>& params,
                    const std::vector<ColumnType>& ptypes);
    bool createTableObject(const std::string& schema, const std::string& database,
                           const std::string& name, const std::vector<NewColumn>& cols,
                           const std::vector<NewConstraint>& constraints, ObjectInfo& out);
    void adjustRowCount(const ObjectInfo& table, int64_t delta);
    void showPlan(const std::string& sql, const std::vector<Value>& params,
                  const std::vector<ColumnType>& ptypes, const std::string& kind, bool into);
    bool insertObjectRow(const std::string& schema, int64_t id, const std::string& name,
                         const std::string& type, int64_t parent);
    bool insertColumnRow(const std::string& schema, int64_t id, int colid, const std::string& name,
                         const ColumnType& type, int16_t usertype, int status, int64_t cdefault,
                         int number);
    bool createIndexObject(const ObjectInfo& table, const std::string& name,
                           const std::vector<std::string>& columns, bool unique, bool clustered,
                           int extraStatus);
    bool addConstraint(const ObjectInfo& table, const tsql::Constraint& c,
                       const std::string& ofColumn = {}, bool checkExisting = true);
    // CHECK constraints of `table` (only `onlyId` when given) against the rows the SQL
    // condition `rows` picks (on rowid; all rows when empty); the first one broken is
    // reported as error 547 for `statement`.
    bool checkConstraintsHold(const ObjectInfo& table, const std::string& rows,
                              const std::string& statement, int64_t onlyId = 0);
    // Whether some row that `rows` picks (all when empty) makes `condition` false; Failed when
    // an error stopped the test, reported here (for `statement`).
    enum class RowCheck { Hold, Broken, Failed };
    RowCheck someRowBreaks(const ObjectInfo& table, const std::string& rows,
                           const tsql::Expr& condition, const std::string& statement = {});
    bool hasCheckConstraints(const ObjectInfo& table);
    // FOREIGN KEY constraints (foreign_keys.cpp). `changed`: the columns an UPDATE sets;
    // null for every column.
    struct ForeignKey {
        int64_t id = 0;
        std::string name;
        std::string table, refTable;  // referencing and referenced table
        std::vector<std::string> columns, refColumns;
    };
    // The keys `table` holds (referencing) or the keys that point at it.
    std::vector<ForeignKey> foreignKeysOf(const ObjectInfo& table, bool referencing);
    bool hasForeignKeys(const ObjectInfo& table, const std::vector<std::string>* changed,
                        bool referencing);
    // The rows `rows` picks (all when empty) hold keys of their referenced rows.
    bool foreignKeysHold(const ObjectInfo& table, const std::string& rows,
                         const std::string& statement, const std::vector<std::string>* changed,
                         int64_t onlyId = 0);
    // No row refers to a key of the old rows (a temporary table copied before a DELETE or
    // UPDATE of `table`) that the table does not hold any more.
    bool referencesHold(const ObjectInfo& table, const std::string& oldRows,
                        const std::string& statement, const std::vector<std::string>* changed);
    Message foreignKeyConflict(const std::string& statement, const ForeignKey& k, bool referenced,
                               const ObjectInfo& table);
    // Rules bound to the columns of `table` (column_rules.cpp), over the rows `rows` picks.
    bool rulesHold(const ObjectInfo& table, const std::string& rows,
                   const std::vector<std::string>* changed);
    bool hasRules(const ObjectInfo& table, const std::vector<std::string>* changed);
    struct BoundRule {
        std::string column;
        int64_t ruleId = 0;
    };
    std::vector<BoundRule> rulesOf(const ObjectInfo& table);
    // 1 when the query finds a row, 0 when not, -1 after sending its error.
    int findsRow(const std::string& sql, const std::string& statement);
    // A CHECK condition refers to its table's columns only (its own column's alone for a
    // column constraint) and holds no subquery.
    bool checkConditionAllowed(const ObjectInfo& table, const tsql::Expr& condition,
                               const std::string& ofColumn);
    bool columnFromDef(const tsql::ColumnDef& d, NewColumn& out, int position = 1);
    bool inheritTypeRule(const std::string& schema, int64_t table, int colid, int usertype);
    bool dropIndexObject(const ObjectInfo& table, const IndexInfo& ix);
    bool dropObjectRows(const std::string& schema, int64_t id);
    std::set<int64_t> tempTableIds();
    void dropTempTablesSince(const std::set<int64_t>& before);
    // INSERT rows into `table` from a SELECT (or VALUES) whose result columns c1..cn feed
    // `targetCols`; defaults and identity fill the rest. Returns the row count or -1.
    int64_t insertRows(const ObjectInfo& table, const std::vector<std::string>& targetCols,
                       const std::string& sourceSql, const std::vector<Column>& sourceCols,
                       const std::vector<Value>& params, const std::vector<ColumnType>& ptypes,
                       bool explicitIdentity);
    bool defaultSql(const ObjectInfo& table, const TableColumn& col, Translator& t,
                    std::string& out);
    bool insertFromExec(const ObjectInfo& table, const std::vector<std::string>& cols,
                        const tsql::ExecStmt& exec, bool explicitIdentity, int64_t& count);
    bool translateSource(Translator& t, const tsql::TableSource& src, Scope& scope,
                         std::string& sql, std::vector<ObjectInfo>& read);
    // Opens the savepoint of a statement that writes into `schema`, opening the session's
    // transaction first when it has not written yet.
    bool beginStatement(const std::string& schema);
    // Databases in files: takes the write lock of `schema` before anything of it is read in
    // the transaction, so that the write never meets a stale snapshot; waits for another
    // writer (1205 when that one waits for this session). True at once with memory.
    bool lockForWrite(const std::string& schema);
    // With databases in memory: the database's turn to write, in line.
    bool takeWriteTurn(const std::string& schema);
    // In a transaction with databases in files, a statement that writes takes the lock of
    // its database before it reads that database's catalog: else another session's commit
    // in between would leave it a snapshot it cannot write (a deadlock victim for nothing).
    bool lockWriteTarget(const tsql::Statement& s);
    // Waits until no session has waited longer for the write lock this one waits for
    // (cancel and LOCK_TIMEOUT end the wait).
    bool awaitTurnInLine();
    // BEGIN TRAN opens no SQLite transaction at READ COMMITTED: what the transaction reads
    // holds no lock past its statement. The first write opens it (with the savepoints made
    // meanwhile); false after sending the error.
    bool ensureTransaction();
    void beforeStep(sqlite3_stmt* stmt) override;
    // Ends the statement's savepoint: kept when ok, undone otherwise.
    void endStatement(bool ok);
    // Keeps a new object's source text, then ends the statement as endStatement does.
    Flow finishCreate(bool ok, const std::string& schema, int64_t id, std::string_view source);
    void positionalOutput(const ObjectInfo& proc, std::size_t position, const std::string& var,
                          const std::vector<std::pair<std::string, Variable>>& outputs);
    std::string emptyCopy(const ObjectInfo& table);
    // Runs `statement` with the variables that `definitions` declares ("@a int, @b
    // varchar(10) output") taken from `values`, by name or by position.
    void runParameterized(const std::string& procName, const std::string& statement,
                          const std::optional<std::string>& definitions, const RpcParam* values,
                          std::size_t valueCount,
                          std::vector<std::pair<std::string, Variable>>& outputs,
                          std::vector<const RpcParam*>& outputParams);
    // sp_cursoropen, sp_cursorfetch, sp_cursorclose, sp_cursoroption (and errors for the
    // other sp_cursor procedures); false when `name` is none of them.
    bool runCursorRpc(const std::string& name, const RpcRequest& rpc,
                      std::vector<std::pair<std::string, Variable>>& outputs,
                      std::vector<const RpcParam*>& outputParams, int32_t& status);
    // sp_executesql, sp_prepare, sp_execute, sp_prepexec, sp_unprepare; false when `name`
    // is none of them.
    bool runPreparedRpc(const std::string& name, const RpcRequest& rpc,
                        std::vector<std::pair<std::string, Variable>>& outputs,
                        std::vector<const RpcParam*>& outputParams, int32_t& status);
    // A variable's or parameter's type; (max) sizes hold up to 8000 bytes in place.
    bool resolveVariableType(const tsql::TypeName& name, types::DeclaredType& out, Message& error);
    bool assignVariable(const std::string& name, const Value& v, const ColumnType& t);
    void beginTransaction(bool sendEnv);
    std::string descriptor() const;
    // Sends an error (or info) for the current statement; returns the flow it causes.
    Flow fail(const Message& m);
    Message makeError(int32_t number, uint8_t severity, std::string text,
                      uint8_t state = 1) const override;
    // Evaluates an expression with no FROM; false after sending the error.
    bool evaluate(const tsql::Expr& e, Value& out, ColumnType& type);
    // `e` as an int: false when it fails to evaluate or convert; NULL leaves `out` empty.
    bool evaluateInt(const tsql::Expr& e, std::optional<int64_t>& out);
    bool evaluateCondition(const tsql::Expr& e, bool& out);
    // Prepares SQLite SQL; false after sending the error.
    sqlite3_stmt* prepare(const std::string& sql);
    bool bindAll(sqlite3_stmt* stmt, const std::vector<Value>& params,
                 const std::vector<ColumnType>& types);
    // Steps, waiting on other sessions' locks; maps failures to SQL Server messages.
    int step(sqlite3_stmt* stmt);
    Message sqliteError(int rc, const std::string& context = {});
    // After SQLITE_LOCKED: waits for the holder (cancel, LOCK_TIMEOUT and deadlocks end
    // the wait, raising 1222/1205); true to try the statement again.
    bool awaitLock(system::LockWaitState& wait) override;
    // The busy handler's question for a file lock (databases in files): go on waiting?
    bool keepWaitingWhileBusy(int calls);
    // Between two tries of a busy file lock.
    void pauseWhileBusy(int calls);
    Message deadlockVictimError() const;
    // Reads see other sessions' uncommitted rows only at READ UNCOMMITTED.
    void setLockingReads(bool locking);
    int stepWaiting(sqlite3_stmt* stmt);  // step() without switching locking reads
    void rollbackDeadlockVictim();
    // Chosen to end a deadlock: the transaction's locks are let go of now.
    void becomeDeadlockVictim();
    // Databases in files: tells the server which write locks the session holds now.
    void syncWriteLocks();
    // A SELECT at READ COMMITTED in a transaction that has written runs on the second
    // connection in autocommit when it reads nothing the transaction wrote (nor temporary
    // objects): its reads then hold no lock past the statement, as SQL Server's.
    bool readsApart(const std::string& sql) const;
    // The statement prepared and stepped once on the second connection, or nullptr when it
    // cannot run there without waiting (the caller runs it as usual).
    sqlite3_stmt* prepareApart(const std::string& sql, const std::vector<Value>& params,
                               const std::vector<ColumnType>& ptypes);
    sqlite3* readerConnection();
    // qsrv_identity and the text pointer functions, on a connection of this session.
    void registerStorageFunctions(sqlite3* db);
    // A cancel interrupts what runs on `db` as on the session's own connection.
    void watchProgress(sqlite3* db);
    Message uniqueViolation(const std::string& columns);
    bool execSql(const std::string& sql, Message& error);
    bool execSql(const std::string& sql);  // sends the error
    void sendDone(uint16_t status, uint16_t curCmd, uint64_t count, bool countValid);
    void setRowcount(int64_t n) { rowcount_ = n; }
    bool convertValue(const Value& in, const ColumnType& from, const ColumnType& to, Value& out);
    // Streams a prepared query's rows; false when it failed (error sent).
    // pointerColumns: per column, the statement's column holding its text pointer, or -1.
    bool streamRows(sqlite3_stmt* stmt, const std::vector<Column>& cols, uint64_t& count,
                    int64_t limit, const std::vector<int>* pointerColumns = nullptr);
    Frame& frame() { return *frames_.back(); }
    void endRequest();
    bool inTransaction() const { return tx_.active(); }
    // Runs the triggers of `table` for `action` ('I', 'U', 'D') over the rows noted.
    bool fireTriggers(const ObjectInfo& table, char action, const std::string& inserted,
                      const std::string& deleted);
    Flow callProcedure(const ObjectInfo& proc, const tsql::ExecStmt* exec,
                       const std::vector<system::ProcArgument>& args,
                       std::vector<std::pair<std::string, Variable>>* outputs, int32_t& status);
    // The database a system procedure called as `name` runs in (after its prefix), or
    // nothing after sending why it cannot be used.
    std::optional<std::string> procedureDatabase(const tsql::ObjectName& name);
    bool runSystemProcedure(const system::SystemProcedure& proc, const std::string& name,
                            std::vector<system::ProcArgument> args,
                            std::vector<std::pair<std::string, Value>>* outputs, int32_t& status);
    void updateProcess(const std::string& command);
    void statsIoMessages(const std::vector<std::pair<std::string, int64_t>>& tables, uint64_t rows);
    // The identity column `key` names (the running statement's when none) for qsrv_identity.
    IdentityState& identityFor(std::optional<int64_t> key) {
        return identities_[key.value_or(identityKey_)];
    }

private:
    ServerImpl& server_;
    SessionInfo info_;
    SqlitePtr db_;
    CatalogQueries catalogQueries_;  // after db_: finalized before it closes
    SqlitePtr reader_;               // reads apart from the transaction (readsApart)
    bool readFlagCompiles_ = false;  // read_uncommitted switches by compiling the pragma
    std::map<std::string, uint64_t> readerAttached_;  // schema -> the database's incarnation
    // A statement prepareApart stepped already: step() hands out that first result.
    sqlite3_stmt* firstStepOf_ = nullptr;
    int firstStep_ = SQLITE_OK;
    sqlite3* errorsFrom_ = nullptr;  // the connection of the statement that failed, if not db_
    std::string database_ = "master";
    std::map<std::string, uint64_t> attachedIncarnation_;
    std::map<std::string, std::string> attached_;    // lower-cased db name -> schema
    std::map<std::string, uint64_t> lastUse_;        // when each was last asked for
    std::map<std::string, uint64_t> accessChecked_;  // accessGeneration when mayUse last held
    std::set<std::string> held_;  // databases held at the server for this request or transaction
    void releaseHeldDatabases();  // at the end of a request outside a transaction
    uint64_t useClock_ = 0;
    // The clock when the running statement began: what it attached since stays attached.
    uint64_t statementUseStart_ = UINT64_MAX;
    // False when every attached database is in use by the running statement.
    bool makeRoomToAttach();
    SessionOptions options_;
    SessionOptions loginOptions_;  // as the login set them; a connection reset returns to these
    std::vector<std::unique_ptr<Frame>> frames_;
    TrackingSink sink_;
    // RAISERRORs in procedures, which send no DONEINPROC: their DONEPROC shows the error.
    uint64_t loneErrors_ = 0;
    CancelToken* cancel_ = nullptr;
    std::string currentSql_;  // the batch text, for procedure sources

    // globals
    int64_t rowcount_ = 0;
    int32_t error_ = 0;
    Value identity_ = Null{};
    bool statementFailed_ = false;
    int32_t lastError_ = 0;   // error of the running statement, for @@error
    int32_t errorCount_ = 0;  // errors of severity > 10 sent so far
    int currentLine_ = 0;
    int lineOffset_ = 0;  // procedures: line of their body within their source
    const ObjectInfo* uniqueContext_ = nullptr;  // the table a key violation concerns
    std::list<std::vector<tsql::StmtPtr>> keptBatches_;
    // the transaction and its locks (session_impl_locks.cpp takes them)
    SessionTransactions tx_;
    std::string loginDatabase_ = "master";  // where a reset connection starts again
    int64_t suid_ = 1;                      // the login's server user id (sa 1)
    bool isSa() const { return suid_ == 1; }
    // 259: system tables change only through the server's own statements.
    Message systemCatalogError() const;
    // Whether this login may use the database just attached as `schema` (916 otherwise).
    bool mayUse(const std::string& database, const std::string& schema, Message& error);
    // tempdb's shared tables (kSharedTempdbSchema): attached when tempdb is first used.
    bool attachSharedTempdb(Message& error);
    // This login's user id in the database attached as `schema`: dbo (1) for sa and the
    // database's owner, else its own entry in sysusers, else guest's.
    int64_t userIdIn(const std::string& database, const std::string& schema);
    // 262 for `statement` ("CREATE TABLE") making an object in master, for all but sa.
    bool mayCreateIn(const std::string& database, const std::string& statement,
                     Message& error) const;
    // Only the object's owner, the database's owner and sa drop or change it (3704).
    bool mayChange(const ObjectInfo& obj, const std::string& kind, Message& error);
    uint8_t lastErrorSeverity_ = 0;
    int tempCounter_ = 0;
    std::string deletedPending_;
    bool inTrigger() const;
    // ROLLBACK inside a trigger: the trigger's inserted and deleted rows outlive it.
    void rollbackKeepingTriggerRows();

    // identity values handed out by the running statement
    std::map<int64_t, IdentityState> identities_;
    int64_t identityKey_ = 0;

    // system procedure calls
    std::vector<system::ProcArgument> procArgs_;
    std::map<const RpcParam*, std::string> named_;  // RPC positional parameter -> name
    std::vector<std::pair<std::string, Value>>* procOutputs_ = nullptr;

    // insert bulk
    std::optional<PendingBulk> bulk_;

    PreparedStatements prepared_;
    std::vector<std::string> passwordsReceived_;  // for the --log entry of this batch

    bool locateText(const tsql::TextStmt& s, const tsql::ObjectName& table,
                    const std::string& column, const tsql::Expr& pointer, TextTarget& out);
    bool storeText(const TextTarget& t, const Value& v);
    std::optional<TextTarget> pendingText_;  // WRITETEXT BULK waiting for its data
    ServerCursors cursors_;                  // sp_cursoropen's
    std::chrono::steady_clock::time_point statementStart_;

    // TRY...CATCH (exec_try.cpp)
    std::vector<std::size_t> tryFrames_;  // per TRY block being run: the frames there were
    // A missing object named at a TRY block's own level ended the batch past its CATCH.
    bool nameErrorEndedBatch_ = false;
    std::optional<Message> caught_;  // the error that ends the innermost TRY block
    std::vector<Message> handling_;  // errors of the CATCH blocks being run, innermost last
    // A batch-ending error was caught in a transaction: it can only be rolled back.
    bool transactionDoomed_ = false;
    // Table variables (exec_table_variable.cpp)
    int tableVariableCounter_ = 0;
    // Dropped while a transaction is open: its rollback would bring them back.
    std::vector<std::string> droppedTableVariables_;
    Flow declareTableVariable(const tsql::VariableDecl& d);
    // The temporary table of the current frame's @name, nullptr when it declares none.
    const std::string* tableVariable(std::string_view name);
    bool dropTableVariable(const std::string& table);
    void dropTableVariables(Frame& f);
    // ROLLBACK leaves table variables as they are: their rows are kept before it and put
    // back after it.
    struct KeptTableVariable {
        std::string table;
        const tsql::VariableDecl* declaration = nullptr;
        std::vector<std::string> columns;
        std::vector<std::vector<Value>> rows;  // rowid first
    };
    std::vector<KeptTableVariable> keepTableVariables();
    void restoreTableVariables(const std::vector<KeptTableVariable>& kept);
    // A message names a table variable as it was declared, not by its table.
    std::string withTableVariableNames(std::string text) const;
    // At the end of a transaction; a rollback drops again what it brought back.
    void forgetDroppedTableVariables(bool rolledBack);
    // CREATE TABLE under `name` (a table variable's table has a name of its own); false
    // after sending the error.
    bool createTable(const tsql::CreateTableStmt& s, const std::string& name);

    // An assignment SELECT's variables as its rows have set them so far (live_variables.cpp).
    struct ValueFree {
        void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
    };
    std::map<std::string, std::unique_ptr<sqlite3_value, ValueFree>> liveValues_;
    struct StatementFinalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    // "SELECT ?1": a value into its stored form.
    std::unique_ptr<sqlite3_stmt, StatementFinalize> liveScratch_;
    void keepLiveValue(const std::string& name, const Value& value, const ColumnType& type);

    // Keeps an error of severity 11-19 raised inside a TRY block for its CATCH block.
    void catchError(const Message& m, bool abortsBatch);
    Message uncommittableError() const;  // 3930
    // At the end of a batch: rolls back a transaction that cannot commit (3998).
    Flow endDoomedTransaction();
};

}  // namespace qsrv
