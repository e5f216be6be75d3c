#include <cctype>
#include <cstring>
#include <memory>
#include <set>

#include "convert.h"
#include "forwarding_sink.h"
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "type_names.h"

namespace qsrv {

using namespace tsql;

namespace {

// A parameter's wire type as the engine keeps it; lengths count characters.
ColumnType narrowType(ColumnType t) {
    // A character type without a usable length gets the largest one: NVarChar with length 0
    // becomes 4000, VarChar 8000, while a length of 20 stays 20. LOB types are left as they are.
    const bool wide = t.type == SqlType::NChar || t.type == SqlType::NVarChar;
    const int32_t most = wide ? 4000 : 8000;
    if (types::isCharType(t.type) && !types::isLobType(t.type) && t.length <= 0) t.length = most;
    return t;
}

// A database with no owner keeps both dots, so "master" and "sp_who" join as "master..sp_who".
std::string joinedName(const ObjectName& n) {
    std::string out;
    if (!n.database.empty())
        out = n.database + "." + n.owner + ".";
    else if (!n.owner.empty())
        out = n.owner + ".";
    return out + n.name;
}

// The server's procedure a name calls, under any database prefix (vault..sp_help runs it in
// vault) and no owner but dbo.
const system::SystemProcedure* systemProcedureNamed(const ObjectName& n) {
    ObjectName bare = n;
    bare.database.clear();
    return system::findSystemProcedure(joinedName(bare));
}

}  // namespace

void SessionImpl::endStatement(bool ok) {
    std::string ignored;
    if (ok) {
        system::execute(db_.get(), "RELEASE qsrv_stmt", ignored);
    } else {
        system::execute(db_.get(), "ROLLBACK TO qsrv_stmt", ignored);
        system::execute(db_.get(), "RELEASE qsrv_stmt", ignored);
    }
    if (tx_.ownsTransaction()) {
        tx_.setOwnsTransaction(false);
        Message failed;
        if (!sqlite3_get_autocommit(db_.get()) && !execSql("COMMIT", failed)) {
            message(failed);
            system::execute(db_.get(), "ROLLBACK", ignored);
        }
    }
    if (sqlite3_get_autocommit(db_.get())) {
        // A ROLLBACK inside a trigger or procedure ended the user's transaction.
        tx_.setCount(0);
        syncWriteLocks();
    }
}

Flow SessionImpl::callProcedure(const ObjectInfo& proc, const ExecStmt* exec,
                                const std::vector<system::ProcArgument>& args,
                                std::vector<std::pair<std::string, Variable>>* outputs,
                                int32_t& status) {
    (void)exec;
    status = 0;
    std::string source = objectSource(db_.get(), proc.schema, proc.id);
    auto& kept = keptBatches_.emplace_back();
    auto parsed = parseBatch(source);
    if (!parsed.ok() || parsed.statements.empty() ||
        parsed.statements[0]->kind != StmtKind::CreateProcedure)
        return fail(makeError(2812, 16, "Could not find stored procedure '" + proc.name + "'."));
    kept = std::move(parsed.statements);
    const auto& cp = kept[0]->as<CreateProcedureStmt>();
    if (frames_.size() > 16)
        return fail(
            makeError(217, 16, "Maximum stored procedure nesting level exceeded (limit 16)."));
    auto frame = std::make_unique<Frame>();
    frame->inProc = true;
    frame->procName = proc.name;
    frame->nesting = frames_.back()->nesting + 1;
    std::vector<bool> used(args.size(), false);
    auto marker = [](const system::ProcArgument& a) {
        return a.name ==
               "\x01"
               "default";
    };
    for (std::size_t i = 0; i < cp.params.size(); ++i) {
        const auto& p = cp.params[i];
        types::DeclaredType dt;
        Message err;
        if (!resolveVariableType(p.type, dt, err)) return fail(err);
        const system::ProcArgument* arg = nullptr;
        for (std::size_t k = 0; k < args.size(); ++k)
            if (!used[k] && !marker(args[k]) && !args[k].name.empty() &&
                equalsNoCase(args[k].name, p.name)) {
                arg = &args[k];
                used[k] = true;
            }
        // Positional arguments come first and map to the parameters in order.
        if (!arg && i < args.size() && !used[i] && (args[i].name.empty() || marker(args[i]))) {
            arg = &args[i];
            used[i] = true;
        }
        if (arg && marker(*arg)) arg = nullptr;
        Variable var{dt.type, Null{}};
        if (arg) {
            Value conv;
            if (!convertValue(arg->value, narrowType(arg->type), dt.type, conv))
                return abortIfFatal();
            var.value = conv;
        } else if (p.defaultValue) {
            Value v;
            ColumnType t;
            if (!evaluate(*p.defaultValue, v, t)) return abortIfFatal();
            Value conv;
            if (!convertValue(v, t, dt.type, conv)) return abortIfFatal();
            var.value = conv;
        } else {
            {
                status = -6;
                return fail(makeError(201, 16,
                                      "Procedure '" + proc.name + "' expects parameter '" + p.name +
                                          "', which was not supplied.",
                                      4));
            }
        }
        frame->variables[lowerCopy(p.name)] = var;
    }
    for (std::size_t k = 0; k < args.size(); ++k)
        if (!used[k]) {
            status = -6;
            if (!args[k].name.empty())
                return fail(makeError(
                    8145, 16,
                    args[k].name + " is not a parameter for procedure " + proc.name + "."));
            return fail(makeError(8144, 16,
                                  "Procedure " + proc.name + " has too many arguments specified."));
        }
    frames_.push_back(std::move(frame));
    const RestoredOptions restored(options_);
    const int savedOffset = lineOffset_;
    lineOffset_ = 0;
    Flow f = Flow::Next;
    const std::set<int64_t> tempBefore = tempTableIds();
    withDatabase(proc.database, [&] {
        f = runStatements(cp.body);
        return true;
    });
    dropTempTablesSince(tempBefore);
    lineOffset_ = savedOffset;
    status = frames_.back()->returnStatus;
    if (outputs)
        for (const auto& p : cp.params)
            if (p.output)
                outputs->emplace_back(p.name, frames_.back()->variables[lowerCopy(p.name)]);
    frames_.pop_back();
    return f == Flow::Abort ? Flow::Abort : Flow::Next;
}

// A system procedure receives nothing but the session, so its arguments and output slots are
// passed through procArgs_ and procOutputs_. Both are saved and restored so that a nested call
// does not disturb the outer one. The result is true if no error was counted during the run,
// whatever the status says.
bool SessionImpl::runSystemProcedure(const system::SystemProcedure& proc, const std::string& name,
                                     std::vector<system::ProcArgument> args,
                                     std::vector<std::pair<std::string, Value>>* outputs,
                                     int32_t& status) {
    auto savedArgs = std::move(procArgs_);
    auto* savedOutputs = procOutputs_;
    procArgs_ = std::move(args);
    procOutputs_ = outputs;
    auto frame = std::make_unique<Frame>();
    frame->inProc = true;
    frame->procName = name;
    frame->nesting = frames_.back()->nesting + 1;
    frames_.push_back(std::move(frame));
    int32_t before = errorCount_;
    status = proc(*this);
    frames_.pop_back();
    procArgs_ = std::move(savedArgs);
    procOutputs_ = savedOutputs;
    return errorCount_ == before;
}

std::optional<std::string> SessionImpl::procedureDatabase(const ObjectName& name) {
    if (name.database.empty()) return database_;
    Message err;
    if (!attachDatabase(name.database, err)) {
        message(err);
        return std::nullopt;
    }
    return server_.findDatabase(std::string_view(name.database))->name;
}

Flow SessionImpl::runExec(const ExecStmt& s) {
    ObjectName name = s.procedure;
    if (!s.procedureVariable.empty()) {
        Variable* v = findVariable(s.procedureVariable);
        if (!v)
            return fail(
                makeError(137, 15, "Must declare the variable '" + s.procedureVariable + "'."));
        if (auto* text = std::get_if<std::string>(&v->value)) {
            ObjectName n;
            std::string t = system::trimRight(*text);
            auto dot = t.rfind('.');
            n.name = dot == std::string::npos ? t : t.substr(dot + 1);
            if (dot != std::string::npos) {
                std::string head = t.substr(0, dot);
                auto d2 = head.find('.');
                if (d2 != std::string::npos) {
                    n.database = head.substr(0, d2);
                    n.owner = head.substr(d2 + 1);
                } else {
                    n.owner = head;
                }
            }
            name = n;
        }
    }
    // Arguments are evaluated in the caller.
    std::vector<system::ProcArgument> args;
    for (const auto& a : s.args) {
        system::ProcArgument pa;
        pa.name = a.name;
        pa.output = a.output;
        if (a.isDefault || !a.value) {
            // DEFAULT: a named one is simply left out; a positional one keeps its place.
            if (a.name.empty()) {
                pa.name =
                    "\x01"
                    "default";
                args.push_back(pa);
            }
            continue;
        }
        ColumnType t;
        if (!evaluate(*a.value, pa.value, t)) return abortIfFatal();
        pa.type = t;
        args.push_back(std::move(pa));
    }
    const bool top = !frames_.back()->inProc;
    int32_t status = 0;
    ObjectInfo proc;
    Message err;
    const std::string bare = lowerCopy(name.name);
    // sp_executesql and the prepared-statement procedures, called from T-SQL: as RPCs.
    const bool rpcProc = (name.owner.empty() || equalsNoCase(name.owner, "dbo")) &&
                         (bare == "sp_executesql" || bare == "sp_prepare" || bare == "sp_execute" ||
                          bare == "sp_prepexec" || bare == "sp_unprepare");
    // The server's own procedures come before anyone's of the same name, as SQL Server looks
    // for sp_ names in master first: else a login's sp_password would hear sa's passwords.
    const system::SystemProcedure* sp = rpcProc ? nullptr : systemProcedureNamed(name);
    bool isUser = false;
    if (!rpcProc && !sp && !name.name.empty()) {
        Message ignored;
        isUser = resolveObject(name, proc, ignored, false) && proc.type == "P";
        if (!isUser && ignored.number == 911) return fail(ignored);
    }
    Flow f = Flow::Next;
    std::vector<std::pair<std::string, Variable>> outputs;
    const uint64_t errorDonesBefore = sink_.errorDoneCount;
    const uint64_t loneErrorsBefore = loneErrors_;
    RpcRequest rpc;
    std::vector<int> rpcIndex(s.args.size(), -1);  // s.args -> rpc.params
    std::vector<std::pair<std::string, Variable>> rpcOutputs;
    if (rpcProc) {
        rpc.procName = bare;
        rpc.params.reserve(args.size());
        std::size_t k = 0;
        for (std::size_t i = 0; i < s.args.size(); ++i) {
            if ((s.args[i].isDefault || !s.args[i].value) && !s.args[i].name.empty()) continue;
            rpcIndex[i] = int(k);
            const auto& a = args[k++];
            RpcParam p;
            p.isDefault = a.name ==
                          "\x01"
                          "default";
            if (!p.isDefault) p.name = a.name;
            p.type.type = a.type;
            p.value = a.value;
            p.output = a.output;
            rpc.params.push_back(std::move(p));
        }
        std::vector<const RpcParam*> outputParams;
        if (auto db = procedureDatabase(name))
            withDatabase(
                *db, [&] { return runPreparedRpc(bare, rpc, rpcOutputs, outputParams, status); });
        for (const auto* p : outputParams) {
            const std::string key = named_.count(p) ? named_[p] : p->name;
            for (const auto& [n, v] : rpcOutputs)
                if (equalsNoCase(n, key) && !p->name.empty()) outputs.emplace_back(p->name, v);
        }
    } else if (isUser) {
        f = callProcedure(proc, &s, args, &outputs, status);
    } else if (sp) {
        std::vector<std::pair<std::string, Value>> sysOut;
        for (const auto& a : args)
            if (a.output && !a.name.empty()) sysOut.emplace_back(a.name, Null{});
        if (auto db = procedureDatabase(name))
            withDatabase(*db, [&] {
                return runSystemProcedure(*sp, lowerCopy(name.name), args, &sysOut, status);
            });
        for (auto& [n, v] : sysOut) {
            Variable var{types::varcharType(255), v};
            outputs.emplace_back(n, var);
        }
    } else {
        Flow ff = fail(
            makeError(2812, 16, "Could not find stored procedure '" + joinedName(name) + "'.", 62));
        if (top) sendDone(done_status::kError, cur_cmd::kExecute, 0, false);
        return ff;
    }
    // OUTPUT arguments take the procedure's values back into the caller's variables.
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const auto& a = s.args[i];
        if (!a.output || !a.value || a.value->kind != ExprKind::Variable) continue;
        const std::string& var = a.value->as<VariableExpr>().name;
        if (!a.name.empty()) {
            for (const auto& [pname, pv] : outputs)
                if (equalsNoCase(pname, a.name)) assignVariable(var, pv.value, pv.type);
        } else if (isUser) {
            positionalOutput(proc, i, var, outputs);
        } else if (rpcProc && rpcIndex[i] >= 0) {
            const RpcParam* p = &rpc.params[std::size_t(rpcIndex[i])];
            if (!named_.count(p)) continue;
            for (const auto& [pname, pv] : rpcOutputs)
                if (equalsNoCase(pname, named_[p])) assignVariable(var, pv.value, pv.type);
        }
    }
    for (const auto& p : rpc.params) named_.erase(&p);
    if (!s.returnVariable.empty())
        assignVariable(s.returnVariable, int64_t{status}, types::intType());
    if (f == Flow::Abort) return f;
    if (top) {
        sink_.returnStatus(status);
        // An error a statement's DONEINPROC already carried is not reported again.
        const bool unreported = (statementFailed_ && sink_.errorDoneCount == errorDonesBefore) ||
                                loneErrors_ != loneErrorsBefore;
        sink_.done(DoneKind::DoneProc,
                   (unreported ? done_status::kError : 0) |
                       (tx_.active() ? done_status::kInTransaction : 0),
                   cur_cmd::kExecute, 0);
    }
    return Flow::Next;
}

void SessionImpl::positionalOutput(const ObjectInfo& proc, std::size_t position,
                                   const std::string& var,
                                   const std::vector<std::pair<std::string, Variable>>& outputs) {
    ObjectInfo p = proc;
    loadColumns(db_.get(), p);
    if (position >= p.columns.size()) return;
    for (const auto& [pname, pv] : outputs)
        if (equalsNoCase(pname, p.columns[position].name)) assignVariable(var, pv.value, pv.type);
}

Flow SessionImpl::runExecDynamic(const ExecDynamicStmt& s) {
    std::string text;
    for (const auto& part : s.parts) {
        Value v, conv;
        ColumnType t;
        // The whole text, Unicode kept: a (max) string is not cut at 8000.
        if (!evaluate(*part, v, t) ||
            !convertValue(v, t, ColumnType{SqlType::NVarChar, kLobLength, 0, 0}, conv))
            return abortIfFatal();
        if (auto* str = std::get_if<std::string>(&conv)) text += *str;
    }
    auto frame = std::make_unique<Frame>();
    frame->inProc = frames_.back()->inProc;
    frame->procName = frames_.back()->procName;
    frame->nesting = frames_.back()->nesting;
    frames_.push_back(std::move(frame));
    const int savedLine = currentLine_;
    currentLine_ = 0;
    const std::set<int64_t> tempBefore = tempTableIds();
    const RestoredOptions restored(options_);
    executeBatch(std::string_view(text));
    dropTempTablesSince(tempBefore);
    currentLine_ = savedLine;
    frames_.pop_back();
    return Flow::Next;
}

// Lists the temporary user tables by id. Ids are compared rather than names, because a table
// dropped and created again under the same name is a new one.
std::set<int64_t> SessionImpl::tempTableIds() {
    std::set<int64_t> ids;
    system::Query q(db_.get(), "select id from temp.sysobjects where type = 'U'");
    while (q.step()) ids.insert(q.integer(0));
    return ids;
}

// A temporary table lives as long as the procedure or EXEC() that made it.
void SessionImpl::dropTempTablesSince(const std::set<int64_t>& before) {
    // With ids 5 and 7 before and 5, 7 and 9 now, just 9 is dropped. The names are gathered first,
    // and the inner block ends the query before the first DROP, because SQLite refuses to drop a
    // table while a read on the connection is still open.
    std::vector<std::pair<int64_t, std::string>> made;
    {
        system::Query q(db_.get(), "select id, name from temp.sysobjects where type = 'U'");
        while (q.step())
            if (!before.count(q.integer(0))) made.emplace_back(q.integer(0), q.text(1));
    }
    for (const auto& [id, name] : made) {
        std::string ignored;
        // The catalog rows go once the drop has worked, so a table that could not be dropped is
        // still listed.
        if (system::execute(db_.get(), "DROP TABLE temp." + quoteIdent(name), ignored))
            dropObjectRows("temp", id);
    }
}

namespace {

// Keeps the rows a procedure returns for INSERT ... EXECUTE; passes its messages on.
class CaptureSink : public ForwardingSink {
public:
    using ForwardingSink::ForwardingSink;
    std::vector<Column> resultColumns;
    std::vector<Row> rows;
    bool mismatch = false;

    // The first result set fixes the columns, and later ones of the same width add their rows to
    // the same list. Two SELECTs of three columns are merged; one of three followed by one of two
    // sets mismatch.
    void columns(const std::vector<Column>& cols, const std::vector<ComputeInfo>&) override {
        if (resultColumns.empty())
            resultColumns = cols;
        else if (cols.size() != resultColumns.size())
            mismatch = true;
    }
    void row(const Row& values) override { rows.push_back(values); }
};

}  // namespace

// Diverts the procedure's rows into a CaptureSink, and inserts them once the procedure has ended,
// so its own queries on the target table do not see the new rows. Returns false if the call or an
// insert failed; count grows by the rows inserted.
bool SessionImpl::insertFromExec(const ObjectInfo& table, const std::vector<std::string>& cols,
                                 const ExecStmt& exec, bool explicitIdentity, int64_t& count) {
    ResultSink* real = sink_.target;
    CaptureSink capture(*real);
    sink_.target = &capture;
    // Run as nested, so the call sends no RETURNSTATUS/DONEPROC of its own.
    const bool savedInProc = frames_.back()->inProc;
    frames_.back()->inProc = true;
    // An error counted during the call cancels the insert, even if the procedure carried on and
    // returned rows afterwards.
    const int32_t before = errorCount_;
    Flow f = runExec(exec);
    frames_.back()->inProc = savedInProc;
    // Must happen before any return, since capture is a local, and before the message below, which
    // should go to the real sink.
    sink_.target = real;
    if (f == Flow::Abort || errorCount_ != before) return false;
    // No rows means success with nothing inserted. The column check is skipped too, so a procedure
    // that returns no result set at all is accepted.
    if (capture.rows.empty()) return true;
    if (capture.mismatch || capture.resultColumns.size() != cols.size()) {
        message(makeError(213, 16,
                          "Insert error: column name or number of supplied values does not match "
                          "table definition."));
        return false;
    }
    std::vector<ColumnType> types;
    std::string items;
    for (std::size_t i = 0; i < capture.resultColumns.size(); ++i) {
        types.push_back(capture.resultColumns[i].type);
        // Two columns build ?1 AS "c1", ?2 AS "c2", so the same SELECT serves all rows, with the
        // row's values bound by number.
        items +=
            (i ? ", ?" : "?") + std::to_string(i + 1) + " AS \"c" + std::to_string(i + 1) + "\"";
    }
    for (const auto& row : capture.rows) {
        int64_t n = insertRows(table, cols, "SELECT " + items, capture.resultColumns, row, types,
                               explicitIdentity);
        // A negative result signals failure. Rows inserted before it are not undone here.
        if (n < 0) return false;
        count += n;
    }
    return true;
}

bool SessionImpl::fireTriggers(const ObjectInfo& table, char action, const std::string& inserted,
                               const std::string& deleted) {
    auto fresh = findObjectById(db_.get(), table.schema, table.id);
    if (!fresh) return true;
    int64_t id = action == 'I' ? fresh->instrig : action == 'U' ? fresh->updtrig : fresh->deltrig;
    if (!id) return true;
    auto trig = findObjectById(db_.get(), table.schema, id);
    if (!trig) return true;
    auto& kept = keptBatches_.emplace_back();
    auto parsed = parseBatch(objectSource(db_.get(), table.schema, id));
    if (!parsed.ok() || parsed.statements.empty() ||
        parsed.statements[0]->kind != StmtKind::CreateTrigger)
        return true;
    kept = std::move(parsed.statements);
    const auto& ct = kept[0]->as<CreateTriggerStmt>();
    if (frames_.size() > 16) {
        message(makeError(217, 16, "Maximum stored procedure nesting level exceeded (limit 16)."));
        return false;
    }
    auto frame = std::make_unique<Frame>();
    frame->inProc = frames_.back()->inProc;
    frame->procName = trig->name;
    frame->nesting = frames_.back()->nesting + 1;
    frame->insertedTable = inserted.empty() ? emptyCopy(table) : inserted;
    frame->deletedTable = deleted.empty() ? emptyCopy(table) : deleted;
    frame->triggerColumns = table.columns;
    frame->inTrigger = true;
    frames_.push_back(std::move(frame));
    const RestoredOptions restored(options_);
    const int64_t savedRowcount = rowcount_;
    Flow f = Flow::Next;
    const bool outerRollback = tx_.takeTriggerRollback();
    // The trigger runs inside its statement's transaction, also in autocommit.
    const bool implicit = !tx_.active();
    if (implicit) {
        tx_.setCount(1);
        tx_.setImplicit(true);
    }
    withDatabase(table.database, [&] {
        f = runStatements(ct.body);
        return true;
    });
    frames_.pop_back();
    if (implicit) {
        tx_.setCount(std::max(0, tx_.count() - 1));
        tx_.setImplicit(false);
    }
    rowcount_ = savedRowcount;
    const bool rolledBack = tx_.triggerRollback();
    tx_.setTriggerRollback(outerRollback || rolledBack);
    // The statement and the transaction are undone; what is left of the batch does not run.
    if (rolledBack) tx_.setTriggerEndedBatch(true);
    return f != Flow::Abort;
}

bool SessionImpl::inTrigger() const {
    for (const auto& frame : frames_)
        if (frame->inTrigger) return true;
    return false;
}

namespace {

struct ValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using ValuePtr = std::unique_ptr<sqlite3_value, ValueFree>;

}  // namespace

void SessionImpl::rollbackKeepingTriggerRows() {
    // SQLite drops temp tables made in the transaction: the trigger tables are read out
    // first and made again afterwards.
    struct Saved {
        std::string name, create;
        int columns = 0;
        std::vector<ValuePtr> values;
    };
    std::vector<Saved> saved;
    std::set<std::string> seen;
    for (const auto& frame : frames_) {
        if (!frame->inTrigger) continue;
        for (const std::string& name : {frame->insertedTable, frame->deletedTable}) {
            if (name.empty() || !seen.insert(name).second) continue;
            system::Query def(db_.get(), "select sql from temp.sqlite_master where name = ?1");
            def.bind(1, name);
            if (!def.step()) continue;
            // As kept there: "CREATE TABLE name(...)", made again as a temp table.
            std::string create = def.text(0);
            if (create.rfind("CREATE TABLE ", 0) != 0) continue;
            create.insert(7, "TEMP ");
            Saved t{name, create, 0, {}};
            // On this connection: the reading one has no temp tables.
            sqlite3_stmt* raw = nullptr;
            const std::string select = "SELECT * FROM temp." + quoteIdent(name);
            sqlite3_prepare_v2(db_.get(), select.c_str(), -1, &raw, nullptr);
            system::StmtPtr rows(raw);
            if (!rows) continue;
            t.columns = sqlite3_column_count(rows.get());
            while (sqlite3_step(rows.get()) == SQLITE_ROW)
                for (int i = 0; i < t.columns; ++i)
                    t.values.emplace_back(sqlite3_value_dup(sqlite3_column_value(rows.get(), i)));
            saved.push_back(std::move(t));
        }
    }
    execSql("ROLLBACK");
    // Out of the transaction now: making the tables again must not open another.
    tx_.setCount(0);
    for (const auto& t : saved) {
        std::string ignored;
        if (!system::execute(db_.get(), "DROP TABLE IF EXISTS temp." + quoteIdent(t.name),
                             ignored) ||
            !system::execute(db_.get(), t.create, ignored) || t.columns == 0)
            continue;
        std::string marks;
        for (int i = 0; i < t.columns; ++i) marks += i ? ", ?" : "?";
        sqlite3_stmt* raw = nullptr;
        const std::string sql =
            "INSERT INTO temp." + quoteIdent(t.name) + " VALUES (" + marks + ")";
        sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr);
        system::StmtPtr insert(raw);
        if (!insert) continue;
        for (std::size_t at = 0; at + std::size_t(t.columns) <= t.values.size();
             at += std::size_t(t.columns)) {
            for (int i = 0; i < t.columns; ++i)
                sqlite3_bind_value(insert.get(), i + 1, t.values[at + std::size_t(i)].get());
            sqlite3_step(insert.get());
            sqlite3_reset(insert.get());
        }
    }
}

// WHERE 0 copies the columns and no rows. The growing counter keeps names apart when triggers
// nest: after 4 the next table is qsrv_none5.
std::string SessionImpl::emptyCopy(const ObjectInfo& table) {
    std::string name = "qsrv_none" + std::to_string(++tempCounter_);
    execSql("CREATE TEMP TABLE " + quoteIdent(name) + " AS SELECT * FROM " +
            quoteIdent(table.schema) + "." + quoteIdent(table.name) + " WHERE 0");
    return name;
}

// ---------------------------------------------------------------- RPC

void SessionImpl::executeRpc(const RpcRequest& rpc, ResultSink& sink, CancelToken& cancel) {
    system::LockWaiterScope waits(db_.get(), *this);
    sink_.target = &sink;
    sink_.lastWasDone = false;
    cancel_ = &cancel;
    currentLine_ = 0;
    statementFailed_ = false;
    tx_.setTriggerEndedBatch(false);
    sink_.errorBitHidden = false;
    nameErrorEndedBatch_ = false;
    updateProcess("EXECUTE");
    const uint64_t errorDonesBefore = sink_.errorDoneCount;
    const uint64_t loneErrorsBefore = loneErrors_;
    int32_t status = 0;
    std::string name = rpc.procName;
    if (rpc.procName.empty()) name = procedureForRpcId(rpc.procId);
    std::vector<std::pair<std::string, Variable>> outputs;
    std::vector<const RpcParam*> outputParams;
    auto frameFor = [&](const std::string& procName) {
        auto frame = std::make_unique<Frame>();
        frame->inProc = true;
        frame->procName = procName;
        frame->nesting = 1;
        return frame;
    };
    std::string lname = lowerCopy(name);
    // The server's own procedures answer under any owner or database prefix.
    const std::string bare =
        lname.substr(lname.rfind('.') == std::string::npos ? 0 : lname.rfind('.') + 1);
    if (bare == "sp_reset_connection") {
        resetConnection(false, sink);
    } else if (runPreparedRpc(bare, rpc, outputs, outputParams, status) ||
               runCursorRpc(bare, rpc, outputs, outputParams, status)) {
    } else {
        std::vector<system::ProcArgument> args;
        for (const auto& p : rpc.params) {
            if (p.isDefault) {
                // "Use the default": a named one is simply left out, a positional one keeps
                // its place.
                if (p.name.empty())
                    args.push_back(
                        system::ProcArgument{"\x01"
                                             "default",
                                             {},
                                             {},
                                             false});
                continue;
            }
            system::ProcArgument a;
            a.name = p.name;
            a.value = p.value;
            a.type = narrowType(p.type.type);
            a.output = p.output;
            args.push_back(a);
            if (p.output) outputParams.push_back(&p);
        }
        ObjectName on;
        {
            std::string t = name;
            auto dot = t.rfind('.');
            on.name = dot == std::string::npos ? t : t.substr(dot + 1);
            if (dot != std::string::npos) {
                std::string head = t.substr(0, dot);
                auto d2 = head.find('.');
                if (d2 != std::string::npos) {
                    on.database = head.substr(0, d2);
                    on.owner = head.substr(d2 + 1);
                } else {
                    on.owner = head;
                }
            }
            for (std::string* part : {&on.name, &on.owner, &on.database})
                if (part->size() >= 2 && part->front() == '[' && part->back() == ']')
                    *part = part->substr(1, part->size() - 2);
        }
        ObjectInfo proc;
        Message ignored;
        const system::SystemProcedure* sp = systemProcedureNamed(on);
        if (!sp && resolveObject(on, proc, ignored, true) && proc.type == "P") {
            // Positional parameters take the names of the procedure's parameters.
            for (std::size_t i = 0; i < rpc.params.size() && i < proc.columns.size(); ++i)
                if (rpc.params[i].name.empty()) named_[&rpc.params[i]] = proc.columns[i].name;
            frames_.push_back(frameFor(proc.name));
            frames_.back()->inProc = true;
            // callProcedure pushes its own frame; this one only marks "inside a procedure".
            callProcedure(proc, nullptr, args, &outputs, status);
            frames_.pop_back();
        } else if (sp) {
            // The system procedures take a positional default as a NULL.
            for (auto& a : args)
                if (a.name ==
                    "\x01"
                    "default")
                    a.name.clear();
            frames_.push_back(frameFor(name));
            std::vector<std::pair<std::string, Value>> sysOut;
            for (const auto& p : rpc.params)
                if (p.output) sysOut.emplace_back(p.name, Null{});
            if (auto db = procedureDatabase(on))
                withDatabase(*db, [&] {
                    return runSystemProcedure(*sp, lowerCopy(on.name), args, &sysOut, status);
                });
            frames_.pop_back();
            for (auto& [n, v] : sysOut) {
                ColumnType t = types::varcharType(255);
                for (const auto* p : outputParams)
                    if (equalsNoCase(p->name, n)) t = narrowType(p->type.type);
                Value conv = v;
                if (!isNull(v)) {
                    Message e;
                    ColumnType from = std::holds_alternative<int64_t>(v) ? types::intType()
                                      : std::holds_alternative<std::string>(v)
                                          ? types::varcharType(8000)
                                          : t;
                    types::convert(v, from, t, -1, conv, e);
                }
                outputs.emplace_back(n, Variable{t, conv});
            }
        } else {
            frames_.push_back(frameFor(name));
            message(makeError(2812, 16, "Could not find stored procedure '" + name + "'.", 62));
            frames_.pop_back();
        }
    }
    sink_.returnStatus(status);
    for (const auto* p : outputParams) {
        // The ordinal is the parameter's position in the request, from 0.
        const auto ordinal = uint16_t(p - rpc.params.data());
        const std::string& pname = named_.count(p) ? named_[p] : p->name;
        for (const auto& [n, v] : outputs)
            if (equalsNoCase(n, pname)) {
                Column c = p->type;
                c.name = p->name;
                Value out = v.value;
                // Values go back in the type the client declared.
                ColumnType want = narrowType(p->type.type);
                if (!isNull(out)) {
                    Value conv;
                    Message e;
                    if (types::convert(out, v.type, want, -1, conv, e)) out = conv;
                }
                sink_.returnValue(ordinal, pname, c, out, true);
            }
    }
    const bool unreported = (statementFailed_ && sink_.errorDoneCount == errorDonesBefore) ||
                            loneErrors_ != loneErrorsBefore;
    sink_.done(
        DoneKind::DoneProc,
        (unreported ? done_status::kError : 0) | (tx_.active() ? done_status::kInTransaction : 0),
        cur_cmd::kExecute, 0);
    endRequest();
    named_.clear();
    cancel_ = nullptr;
    updateProcess("AWAITING COMMAND");
}

void SessionImpl::runParameterized(const std::string& procName, const std::string& statement,
                                   const std::optional<std::string>& definitions,
                                   const RpcParam* values, std::size_t valueCount,
                                   std::vector<std::pair<std::string, Variable>>& outputs,
                                   std::vector<const RpcParam*>& outputParams) {
    auto frame = std::make_unique<Frame>();
    frame->inProc = true;
    frame->procName = procName;
    frame->nesting = 1;
    if (definitions) {
        const std::string& defs = *definitions;
        // "@a int, @b varchar(10) output": OUTPUT is not part of a DECLARE.
        std::string cleaned;
        std::vector<std::string> outNames;
        {
            std::string lower = lowerCopy(defs);
            std::size_t i = 0;
            while (i < defs.size()) {
                auto isWord = [&](std::size_t at, const char* w) {
                    std::size_t n = std::strlen(w);
                    return lower.compare(at, n, w) == 0 &&
                           (at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]))) &&
                           (at + n >= lower.size() ||
                            !std::isalnum(static_cast<unsigned char>(lower[at + n])));
                };
                if (isWord(i, "output")) {
                    i += 6;
                    continue;
                }
                if (isWord(i, "out")) {
                    i += 3;
                    continue;
                }
                cleaned.push_back(defs[i++]);
            }
        }
        if (!system::trimRight(cleaned).empty()) {
            auto parsed = parseBatch("declare " + cleaned);
            if (!parsed.ok() || parsed.statements.empty() ||
                parsed.statements[0]->kind != StmtKind::Declare) {
                frames_.push_back(std::move(frame));
                message(parsed.ok() ? makeError(102, 15, "Incorrect syntax near '" + defs + "'.")
                                    : *parsed.error);
                frames_.pop_back();
                return;
            }
            const auto& decl = parsed.statements[0]->as<DeclareStmt>();
            for (std::size_t i = 0; i < decl.variables.size(); ++i) {
                const auto& d = decl.variables[i];
                types::DeclaredType dt;
                Message err;
                if (!resolveVariableType(d.type, dt, err)) {
                    if (err.number == 2715) err = types::unknownTypeError(int(i + 1), d.type.name);
                    frames_.push_back(std::move(frame));
                    message(err);
                    frames_.pop_back();
                    return;
                }
                Variable var{dt.type, Null{}};
                const RpcParam* given = nullptr;
                for (std::size_t k = 0; k < valueCount; ++k)
                    if (equalsNoCase(values[k].name, d.name)) given = &values[k];
                if (!given && i < valueCount && values[i].name.empty()) given = &values[i];
                if (given && given->isDefault) given = nullptr;  // stays NULL
                if (given) {
                    Value conv;
                    Message e;
                    if (!isNull(given->value) &&
                        types::convert(given->value, narrowType(given->type.type), dt.type, -1,
                                       conv, e))
                        var.value = conv;
                    else if (!isNull(given->value)) {
                        frames_.push_back(std::move(frame));
                        message(e);
                        frames_.pop_back();
                        return;
                    }
                    if (given->output) {
                        // A positional OUTPUT value goes back under the name it was given.
                        if (given->name.empty()) named_[given] = d.name;
                        outputParams.push_back(given);
                    }
                }
                frame->variables[lowerCopy(d.name)] = var;
            }
        }
    }
    frames_.push_back(std::move(frame));
    const RestoredOptions restored(options_);
    executeBatch(std::string_view(statement));
    for (const auto* p : outputParams) {
        const std::string& pname = named_.count(p) ? named_[p] : p->name;
        if (Variable* v = findVariable(pname)) outputs.emplace_back(pname, *v);
    }
    frames_.pop_back();
}

}  // namespace qsrv
