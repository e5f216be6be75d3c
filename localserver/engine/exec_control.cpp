/*
 * Runs the T-SQL statements that steer a session: USE, SET, DECLARE, IF, WHILE, RETURN, PRINT,
 * RAISERROR, WAITFOR and the transaction statements. A handler takes a parsed statement, works on
 * the session's state (options_, the variables of the current frame(), tx_) and hands back a Flow
 * that tells the caller whether to go on, leave a loop or end the batch. IF and WHILE call
 * runStatement for their bodies and pass such a Flow outward. BEGIN, COMMIT, ROLLBACK and SAVE
 * meet in runTransactionOp, whether they come as statements or as requests through transaction().
 * There tx_ counts the nesting, while the SQLite transaction behind it may not be open yet.
 */
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "convert.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "text_case.h"
#include "translator.h"
#include "type_names.h"

namespace qsrv {

using namespace tsql;

// Switches database_ only after attachDatabase has succeeded, so a failed USE leaves the session
// in the database it was in.
Flow SessionImpl::runUse(const UseStmt& s) {
    Message err;
    if (!attachDatabase(s.database, err)) {
        Flow f = fail(err);
        return f == Flow::Abort ? f : Flow::Abort;  // USE of a missing database ends the batch
    }
    // The old name is copied before database_ is overwritten because the environment change
    // reports both. The new name is taken from the server's own entry, not from the text of the
    // statement.
    std::string old = database_;
    database_ = server_.findDatabase(std::string_view(s.database))->name;
    sink_.envChange(EnvChangeType::Database, database_, old);
    message(makeError(5701, 0, "Changed database context to '" + database_ + "'.", 2));
    updateProcess("USE");
    return Flow::Next;
}

namespace {

// Options that have one state here: true for ON, false for OFF.
std::optional<bool> fixedSetting(std::string_view opt) {
    if (opt == "concat_null_yields_null") return true;
    if (opt == "numeric_roundabort" || opt == "cursor_close_on_commit" || opt == "xact_abort" ||
        opt == "ansi_defaults" || opt == "forceplan" || opt == "nocount_on_proc" ||
        opt == "fipsflagger" || opt == "remote_proc_transactions")
        return false;
    // An empty result means the option is not one of these, which runSetOption then refuses as
    // unsupported; it is different from false, which means fixed at OFF.
    return std::nullopt;
}

}  // namespace

Message SessionImpl::unsupportedSetting(const std::string& what) const {
    // Refused rather than accepted and ignored: a client must not believe it is in effect.
    return makeError(40001, 16, "SET " + what + " is not supported by this server.");
}

namespace {

// The SET options that only switch one flag of the session.
bool* onOffFlag(SessionOptions& o, const std::string& name) {
    // Maps an option name to a pointer to member, so one loop can reach the flag in whichever
    // SessionOptions is passed. Names are compared exactly, in lower case and with a single space
    // in the two-word ones. A new plain ON/OFF option needs just a row here.
    static constexpr std::pair<std::string_view, bool SessionOptions::*> kFlags[] = {
        {"nocount", &SessionOptions::nocount},
        {"arithabort", &SessionOptions::arithabort},
        {"arithignore", &SessionOptions::arithignore},
        {"fmtonly", &SessionOptions::fmtonly},
        {"quoted_identifier", &SessionOptions::quotedIdentifier},
        {"statistics io", &SessionOptions::statisticsIo},
        {"statistics time", &SessionOptions::statisticsTime},
        {"showplan", &SessionOptions::showplan},
        {"ansi_nulls", &SessionOptions::ansiNulls},
        {"ansi_null_dflt_on", &SessionOptions::ansiNullDefault},
        {"ansi_padding", &SessionOptions::ansiPadding},
        {"ansi_warnings", &SessionOptions::ansiWarnings},
        {"implicit_transactions", &SessionOptions::implicitTransactions},
    };
    for (const auto& [flagName, member] : kFlags)
        if (flagName == name) return &(o.*member);
    // Null tells runSetOption that the option is no simple flag and has to be tried against its
    // later branches.
    return nullptr;
}

}  // namespace

// Keeps failure and NULL apart: false means that the expression could not be evaluated or
// converted to int, while true with an empty `out` means that its value is NULL.
bool SessionImpl::evaluateInt(const tsql::Expr& e, std::optional<int64_t>& out) {
    out.reset();
    Value v, conv;
    ColumnType t;
    if (!evaluate(e, v, t) || !convertValue(v, t, types::intType(), conv)) return false;
    if (!isNull(conv)) out = std::get<int64_t>(conv);
    return true;
}

// Applies the options of one SET in order and stops at the first that fails, so the ones before it
// stay changed.
Flow SessionImpl::runSetOption(const SetOptionStmt& s) {
    const bool on = s.valueKind == SetValueKind::On;
    // Reads the numeric operand. A NULL counts as 0; a missing operand or a failed evaluation
    // gives false and leaves `out` alone.
    auto number = [&](int64_t& out) {
        std::optional<int64_t> n;
        if (!s.value || !evaluateInt(*s.value, n)) return false;
        out = n.value_or(0);
        return true;
    };
    for (const auto& opt : s.options) {
        // The order of these first tests matters. While parseonly is on, the other options are
        // skipped, yet parseonly itself is still handled, or it could not be switched off again.
        // noexec works the same way one step later, so it too can be cleared while it is on.
        if (opt == "parseonly")
            options_.parseonly = on;
        else if (options_.parseonly)
            continue;
        else if (opt == "noexec")
            options_.noexec = on;
        else if (options_.noexec)
            continue;
        else if (bool* flag = onOffFlag(options_, opt))
            *flag = on;
        else if (opt == "rowcount") {
            int64_t n = 0;
            if (!number(n)) return Flow::Next;
            // Negative counts become 0, so later code has no negative rowcount to deal with.
            options_.rowcount = std::max<int64_t>(0, n);
        } else if (opt == "textsize") {
            int64_t n = 0;
            if (!number(n)) return Flow::Next;
            // 0 is the default back; -1 (and any other negative) no limit, as SQL Server's.
            options_.textsize = n == 0 ? 4096 : n < 0 ? INT32_MAX : std::min<int64_t>(n, INT32_MAX);
        } else if (opt == "lock_timeout") {
            int64_t n = 0;
            if (!number(n)) return Flow::Next;
            // Everything below -1 is stored as -1; 0 and positive values are kept as given.
            options_.lockTimeout = std::max<int64_t>(-1, n);
        } else if (opt == "transaction isolation level")
            options_.isolation = s.word == "read uncommitted"  ? 1
                                 : s.word == "repeatable read" ? 3
                                 : s.word == "serializable"    ? 4
                                 : s.word == "snapshot"        ? 5
                                                               : 2;
        else if (opt == "identity_insert") {
            // At most one table per session can have IDENTITY_INSERT on, held as a single key in
            // options_. The table must exist and have an identity column even for OFF.
            ObjectInfo obj;
            Message err;
            if (!resolveObject(s.table, obj, err, true)) return fail(err);
            bool hasIdentity = false;
            for (const auto& c : obj.columns) hasIdentity = hasIdentity || c.identity;
            if (!hasIdentity)
                return fail(makeError(8106, 16,
                                      "Table '" + obj.name +
                                          "' does not have the identity property. "
                                          "Cannot perform SET operation."));
            // The key joins schema and object id, so tables with the same id in two schemas stay
            // distinct and the spelling used in the statement does not matter.
            std::string key = obj.schema + "." + std::to_string(obj.id);
            if (on) {
                // ON for the table that already holds the setting passes; only a different key is
                // an error.
                if (!options_.identityInsert.empty() && options_.identityInsert != key)
                    return fail(makeError(8107, 16,
                                          "IDENTITY_INSERT is already ON for another table. "
                                          "Cannot perform SET operation for table '" +
                                              obj.name + "'."));
                options_.identityInsert = key;
            } else if (options_.identityInsert == key) {
                // OFF clears the key just when it belongs to this table. OFF for some other table
                // is accepted and changes nothing.
                options_.identityInsert.clear();
            }
        } else if (opt == "ansi_null_dflt_off") {
            // Shares its flag with ansi_null_dflt_on: ON here clears that flag, while OFF leaves
            // it as it was and does not set it.
            if (on) options_.ansiNullDefault = false;
        } else if (opt == "datefirst") {
            int64_t n = 0;
            if (!number(n)) return Flow::Next;
            // Checked before the store, so a bad value keeps the old dateFirst. NULL arrives here
            // as 0 and is refused too.
            if (n < 1 || n > 7)
                return fail(makeError(40002, 16,
                                      "The DATEFIRST value " + std::to_string(n) +
                                          " is out of range. Valid values are 1 through 7."));
            options_.dateFirst = n;
        } else if (opt == "language") {
            if (s.word != "us_english" && s.word != "english")
                return fail(makeError(40003, 16,
                                      "The language '" + s.word +
                                          "' is not installed: this server has us_english only."));
            message(makeError(5703, 0, "Changed language setting to us_english.", 1));
        } else if (opt == "dateformat") {
            // An unknown order gives an empty result, and the previous dateFormat then stays in
            // force.
            const auto order = types::dateOrderFromName(s.word);
            if (!order)
                return fail(
                    makeError(2741, 16, "SET DATEFORMAT date order '" + s.word + "' is invalid."));
            options_.dateFormat = *order;
        } else if (const auto fixed = fixedSetting(opt)) {
            // Options whose one state is how this server always works.
            if (s.valueKind != (*fixed ? SetValueKind::On : SetValueKind::Off))
                return fail(unsupportedSetting(upperCopy(opt) + (on ? " ON" : " OFF")));
        } else {
            return fail(unsupportedSetting(upperCopy(opt)));
        }
    }
    return Flow::Next;
}

// Resolves a declared type as types::resolveTypeName does, then replaces Text and Image with
// varchar(8000) and varbinary(8000) when the length was given as -1. Variables thus get an
// ordinary string or binary type; other types and lengths pass unchanged.
bool SessionImpl::resolveVariableType(const TypeName& name, types::DeclaredType& out,
                                      Message& error) {
    if (!types::resolveTypeName(name, out, error)) return false;
    if (name.length && *name.length == -1) {
        if (out.type.type == SqlType::Text) out.type = types::varcharType(8000);
        if (out.type.type == SqlType::Image) out.type = types::varbinaryType(8000);
    }
    return true;
}

// Variables are handled left to right, so an initial value can use a variable declared earlier in
// the same DECLARE. An error leaves the ones before it declared.
Flow SessionImpl::runDeclare(const DeclareStmt& s) {
    for (const auto& d : s.variables) {
        // Names are matched without regard to case by using the lower-case form as the key in both
        // maps. Scalar and table variables share one set of names, hence the two lookups.
        std::string key = lowerCopy(d.name);
        auto& vars = frame().variables;
        const auto existing = vars.find(key);
        const auto tv = frame().tableVariables.find(key);
        // A DECLARE inside a loop runs more than once. The variable remembers the address of the
        // declaration that made it: the same address means the same statement again and is
        // allowed, another address means a real duplicate and raises 134. This relies on the
        // parsed statement staying at its place between runs.
        const bool again = (existing != vars.end() && existing->second.declaredBy == &d) ||
                           (tv != frame().tableVariables.end() && tv->second.declaration == &d);
        if ((existing != vars.end() || tv != frame().tableVariables.end()) && !again)
            return fail(makeError(134, 15,
                                  "The variable name '" + d.name +
                                      "' has already been declared. Variable names must "
                                      "be unique within a query batch or stored "
                                      "procedure."));
        if (d.table) {
            if (again) continue;
            // The Flow of a failed table declaration is returned as it is, so the variables after
            // it are not declared.
            if (Flow f = declareTableVariable(d); f != Flow::Next) return f;
            continue;
        }
        if (!again) {
            types::DeclaredType dt;
            Message err;
            if (!resolveVariableType(d.type, dt, err)) {
                // The unknown-type error is rebuilt to carry the variable's position, counted from
                // 1: for the third variable, the address difference is 2 and the number reported
                // is 3.
                if (err.number == 2715)
                    err = types::unknownTypeError(int(&d - s.variables.data()) + 1, d.type.name);
                return fail(err);
            }
            // A new variable starts as NULL and records its declaration for the check above. It
            // must be in the map before the initial value is evaluated, since assignVariable looks
            // it up by name.
            vars[key] = Variable{dt.type, Null{}, &d};
        }
        // Without an initial value a DECLARE run again keeps the value, as SQL Server's.
        if (d.init) {
            Value v;
            ColumnType t;
            if (!evaluate(*d.init, v, t)) return abortIfFatal();
            if (!assignVariable(d.name, v, t)) return abortIfFatal();
        }
    }
    return Flow::Next;
}

// Converts the value to the variable's declared type before storing it. When the conversion fails
// the variable keeps its old value, and false tells the caller to stop.
bool SessionImpl::assignVariable(const std::string& name, const Value& v, const ColumnType& t) {
    Variable* var = findVariable(name);
    if (!var) {
        message(makeError(137, 15, "Must declare the variable '" + name + "'."));
        return false;
    }
    Value conv;
    if (!convertValue(v, t, var->type, conv)) return false;
    var->value = conv;
    return true;
}

Flow SessionImpl::runSetVariable(const SetVariableStmt& s) {
    // Tested before the expression is evaluated, so an undeclared target is reported without
    // running the right-hand side.
    if (!findVariable(s.variable))
        return fail(makeError(137, 15, "Must declare the variable '" + s.variable + "'."));
    Value v;
    ColumnType t;
    if (!evaluate(*s.value, v, t)) return abortIfFatal();
    if (!assignVariable(s.variable, v, t)) return abortIfFatal();
    rowcount_ = 1;
    // Counted as the one row it assigns, as SQL Server does (output parameters' callers
    // read the count).
    sendDone(0, cur_cmd::kSelect, 1, true);
    return Flow::Next;
}

// The Flow of the chosen branch is returned untouched; that is how a BREAK or RETURN inside an IF
// reaches the loop or procedure around it.
Flow SessionImpl::runIf(const IfStmt& s) {
    bool cond = false;
    if (!evaluateCondition(*s.condition, cond)) return abortIfFatal();
    if (cond) return runStatement(*s.thenStmt);
    if (s.elseStmt) return runStatement(*s.elseStmt);
    return Flow::Next;
}

Flow SessionImpl::runWhile(const WhileStmt& s) {
    for (;;) {
        // Tested on every pass, so a cancel also ends a loop whose body is short or does nothing
        // that waits.
        if (cancelled()) return Flow::Abort;
        bool cond = false;
        if (!evaluateCondition(*s.condition, cond)) return abortIfFatal();
        if (!cond) return Flow::Next;
        Flow f = runStatement(*s.body);
        // Break is used up here, so it leaves only the innermost loop. Return and Abort go on
        // outward, and any other result starts the next pass with a fresh test of the condition.
        if (f == Flow::Break) return Flow::Next;
        if (f == Flow::Return || f == Flow::Abort) return f;
    }
}

// The status is set only if the expression gives a number; when it is missing, NULL or fails,
// returnStatus stays as it was. The procedure or batch is left in every case.
Flow SessionImpl::runReturn(const ReturnStmt& s) {
    std::optional<int64_t> n;
    if (s.value && evaluateInt(*s.value, n) && n) frame().returnStatus = int32_t(*n);
    return Flow::Return;
}

Flow SessionImpl::runPrint(const PrintStmt& s) {
    Value v;
    ColumnType t;
    if (!evaluate(*s.value, v, t)) return abortIfFatal();
    Value text;
    // PRINT shows at most 8000 bytes: 8000 characters, or 4000 of Unicode text, kept as they are.
    const ColumnType shown = types::isUnicodeType(t.type)
                                 ? ColumnType{SqlType::NVarChar, 4000, 0, 0}
                                 : types::varcharType(8000);
    if (!convertValue(v, t, shown, text)) return abortIfFatal();
    // A NULL prints as an empty line of text; std::get would throw on it, hence the test first.
    Message m = makeError(0, 0, isNull(text) ? "" : std::get<std::string>(text));
    message(m);
    return Flow::Next;
}

namespace {

// printf-style substitution of RAISERROR: %s %d %i %u %x %X %o %c with flags and width.
std::string formatRaiserror(const std::string& fmt, const std::vector<Value>& args) {
    std::string out;
    // Index of the next argument to use. It moves on once for each conversion, also when the
    // arguments have run out.
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out.push_back(fmt[i]);
            continue;
        }
        // "%%" prints one percent sign and uses no argument.
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string flags = "%";
        // No '*': it would make snprintf read a width argument that is not there.
        while (j < fmt.size() &&
               std::string_view("-+ #0123456789.").find(fmt[j]) != std::string::npos)
            flags.push_back(fmt[j++]);
        // A single l or h is dropped, because integers are formatted as long long below and get
        // their own "ll".
        if (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h')) ++j;
        // The text ended within a conversion, as in "50%" or "%-5": the rest is copied as it
        // stands.
        if (j >= fmt.size()) {
            out += fmt.substr(i);
            break;
        }
        char conv = fmt[j];
        // A missing argument becomes a null pointer, which prints as "(null)" just as a NULL value
        // does.
        const Value* arg = next < args.size() ? &args[next] : nullptr;
        ++next;
        // Bounds one converted argument: snprintf cuts it at 511 bytes and ends it with a zero.
        char buf[512];
        if (conv == 's') {
            std::string text =
                !arg || isNull(*arg)                        ? "(null)"
                : std::holds_alternative<std::string>(*arg) ? std::get<std::string>(*arg)
                : std::holds_alternative<int64_t>(*arg) ? std::to_string(std::get<int64_t>(*arg))
                                                        : "";
            std::snprintf(buf, sizeof buf, (flags + "s").c_str(), text.c_str());
            out += buf;
        } else if (std::string_view("diuxXoc").find(conv) != std::string::npos) {
            long long n = 0;
            if (arg && std::holds_alternative<int64_t>(*arg)) n = std::get<int64_t>(*arg);
            if (!arg || isNull(*arg)) {
                out += "(null)";
            } else {
                // Rebuilds the conversion for a long long, with i turned into d. "%05d" with 42
                // has the flags "%05", becomes "%05lld" and prints 00042. A c takes no "ll" and is
                // passed as int, since the type given to snprintf must match the format.
                std::string f =
                    flags + (conv == 'c' ? "c" : std::string("ll") + (conv == 'i' ? 'd' : conv));
                if (conv == 'c')
                    std::snprintf(buf, sizeof buf, f.c_str(), int(n));
                else
                    std::snprintf(buf, sizeof buf, f.c_str(), n);
                out += buf;
            }
        } else {
            // An unknown conversion letter is copied with its percent sign and flags.
            out += fmt.substr(i, j - i + 1);
        }
        // Leaves i on the conversion letter; the loop's own step then moves past it.
        i = j;
    }
    return out;
}

}  // namespace

// Builds the message from one of three forms: a number with separate text (oldForm), a format
// string with arguments, or a bare number, which ends in an error here. Severity and state are
// evaluated before the arguments.
Flow SessionImpl::runRaiserror(const RaiserrorStmt& s) {
    Value msg;
    ColumnType mt;
    if (!evaluate(*s.message, msg, mt)) return abortIfFatal();
    int64_t severity = 16, state = 1;
    // A missing or NULL operand keeps the default, severity 16 or state 1. Only a failed
    // evaluation gives false.
    auto intOf = [&](const ExprPtr& e, int64_t& out) {
        std::optional<int64_t> n;
        if (e && !evaluateInt(*e, n)) return false;
        if (n) out = *n;
        return true;
    };
    if (!intOf(s.severity, severity) || !intOf(s.state, state)) return abortIfFatal();
    std::vector<Value> args;
    for (const auto& a : s.args) {
        Value v;
        ColumnType t;
        if (!evaluate(*a, v, t)) return abortIfFatal();
        // formatRaiserror prints strings and integers only, so these types are turned into text
        // first and can be used with %s.
        if (std::holds_alternative<double>(v) || std::holds_alternative<Decimal>(v) ||
            std::holds_alternative<DateTime>(v) || std::holds_alternative<Timestamp>(v)) {
            Value conv;
            convertValue(v, t, types::varcharType(255), conv);
            v = conv;
        }
        args.push_back(v);
    }
    int32_t number = 50000;
    std::string text;
    if (s.oldForm) {
        Value conv;
        convertValue(msg, mt, types::intType(), conv);
        number = isNull(conv) ? 50000 : int32_t(std::get<int64_t>(conv));
        if (s.oldText) {
            Value t;
            ColumnType tt;
            if (!evaluate(*s.oldText, t, tt)) return abortIfFatal();
            // A text that is not a string leaves the message empty, but the error is still raised
            // with its number.
            if (auto* str = std::get_if<std::string>(&t)) text = *str;
        }
    } else if (auto* str = std::get_if<std::string>(&msg)) {
        text = formatRaiserror(*str, args);
    } else {
        Value conv;
        convertValue(msg, mt, types::intType(), conv);
        number = isNull(conv) ? 50000 : int32_t(std::get<int64_t>(conv));
        // Numbers below 50000 are refused as invalid; the rest pass this check but have no stored
        // text to show, so both paths fail with an error of their own.
        if (number < 50000)
            return fail(
                makeError(2732, 16,
                          "Error number " + std::to_string(number) +
                              " is invalid. The number must be from 50000 through 2147483647."));
        // No user messages are stored (sp_addmessage is not offered).
        return fail(makeError(2758, 16,
                              "RAISERROR could not locate entry for error " +
                                  std::to_string(number) + " in Sysmessages."));
    }
    // Clamped before the cast to uint8_t, which would wrap: 300 would turn into 44. The state is
    // clamped to 0 through 255 for the same reason.
    if (severity > 25) severity = 25;
    if (severity < 0) severity = 0;
    Message m =
        makeError(number, uint8_t(severity), text, uint8_t(std::clamp<int64_t>(state, 0, 255)));
    message(m);
    if (severity <= 10) {
        // Informational RAISERROR leaves @@error alone.
    }
    // Severity 20 and above ends the batch; below that the next statement runs.
    return severity >= 20 ? Flow::Abort : Flow::Next;
}

// Only the outermost call sets up a transaction; a nested one just raises the count through
// nest(). With sendEnv the client is told of the new transaction.
void SessionImpl::beginTransaction(bool sendEnv) {
    if (!tx_.active()) {
        tx_.unopenedSavepoints().clear();
        // Above READ COMMITTED what the transaction reads stays locked from the start; below,
        // nothing is locked before the first write (ensureTransaction).
        if (options_.isolation >= 3 && sqlite3_get_autocommit(db_.get())) execSql("BEGIN");
        // The new id must be set before descriptor() is called, as the descriptor is made from it.
        tx_.newId();
        if (sendEnv) sink_.envChange(EnvChangeType::BeginTransaction, descriptor(), "");
    }
    tx_.nest();
}

// Writes the transaction id as 8 bytes, lowest first: id 258 gives the bytes 2, 1 and then six
// zeros.
std::string SessionImpl::descriptor() const {
    std::string d(8, '\0');
    for (int i = 0; i < 8; ++i) d[i] = char((tx_.id() >> (8 * i)) & 0xff);
    return d;
}

// Statements report transaction changes to the client only from this protocol version on;
// transaction() asks for them itself.
Flow SessionImpl::runTransaction(const TransactionStmt& s) {
    return runTransactionOp(s, info_.tdsVersion >= 0x72000000);
}

// tx_.active() tells whether the session is in a transaction, sqlite3_get_autocommit whether
// SQLite has none open. Both can be true at once, before the first write, so the cases below check
// the two separately and skip the SQL when there is nothing to end.
Flow SessionImpl::runTransactionOp(const TransactionStmt& s, bool env) {
    switch (s.op) {
        case TransactionOp::Begin:
            // Must come before beginTransaction, which makes tx_ active. Only the outermost name
            // is kept, and a later ROLLBACK is checked against it.
            if (!tx_.active()) tx_.setBeginName(s.name);
            beginTransaction(env);
            break;
        case TransactionOp::Commit:
            if (!tx_.active())
                return fail(makeError(3902, 16,
                                      "The COMMIT TRANSACTION request has no corresponding BEGIN "
                                      "TRANSACTION."));
            if (transactionDoomed_) return fail(uncommittableError());
            // With a count of 2 this COMMIT only lowers it to 1 and nothing is written; the one
            // that reaches 0 commits in SQLite.
            if (tx_.unnest() == 0) {
                std::string old = descriptor();
                if (!sqlite3_get_autocommit(db_.get()) && !execSql("COMMIT")) {
                    // SQLite refused the commit, so its transaction is still open. The count goes
                    // back to 1 to match, and a later COMMIT or ROLLBACK can still end it.
                    tx_.setCount(1);
                    return Flow::Next;
                }
                tx_.forgetSavepoints();
                syncWriteLocks();
                forgetDroppedTableVariables(false);
                if (env && !tx_.takeImplicit())
                    sink_.envChange(EnvChangeType::CommitTransaction, "", old);
            }
            break;
        case TransactionOp::Rollback:
            if (!tx_.active())
                return fail(makeError(3903, 16,
                                      "The ROLLBACK TRANSACTION request has no corresponding "
                                      "BEGIN TRANSACTION."));
            // Savepoint names are looked up first, so a name that is both a savepoint and the
            // transaction's name rolls back to the savepoint.
            if (!s.name.empty() && tx_.savepoints().count(lowerCopy(s.name))) {
                if (transactionDoomed_)
                    return fail(makeError(3931, 16,
                                          "The current transaction cannot be committed and cannot "
                                          "be rolled back to a savepoint. Roll back the entire "
                                          "transaction."));
                const std::string name = lowerCopy(s.name);
                if (sqlite3_get_autocommit(db_.get())) {
                    // Nothing written since: only the later savepoints go.
                    auto& later = tx_.unopenedSavepoints();
                    // Searches from the back for the latest savepoint of that name; at.base()
                    // points just after it, so the savepoint itself stays. With a, b, a, c a
                    // rollback to a leaves a, b, a.
                    const auto at = std::find(later.rbegin(), later.rend(), name);
                    if (at != later.rend()) later.erase(at.base(), later.end());
                } else {
                    const auto kept = keepTableVariables();
                    execSql("ROLLBACK TO " + quoteIdent("sp_" + name));
                    restoreTableVariables(kept);
                }
                break;
            }
            // A name is compared only if the transaction was begun with one; otherwise it is
            // ignored and the whole transaction is rolled back.
            if (!s.name.empty() && !tx_.beginName().empty() &&
                !equalsNoCase(s.name, tx_.beginName()))
                return fail(makeError(6401, 16,
                                      "Cannot roll back " + s.name +
                                          ". No transaction or savepoint of that name was found."));
            {
                // Taken before the state is reset, as it names the transaction that the change
                // reports as ended.
                std::string old = descriptor();
                // In a trigger it undoes the firing statement too, and ends the batch.
                const bool trigger = inTrigger();
                // Table variables are no part of the transaction.
                const auto kept = keepTableVariables();
                if (!sqlite3_get_autocommit(db_.get())) {
                    if (trigger)
                        rollbackKeepingTriggerRows();
                    else
                        execSql("ROLLBACK");
                }
                if (trigger) tx_.setTriggerRollback(true);
                // A full rollback ends every nesting level at once, unlike COMMIT, which takes off
                // one. The doomed mark goes with it, so new work can start.
                tx_.setCount(0);
                transactionDoomed_ = false;
                tx_.forgetSavepoints();
                syncWriteLocks();
                restoreTableVariables(kept);
                forgetDroppedTableVariables(true);
                if (env && !tx_.takeImplicit())
                    sink_.envChange(EnvChangeType::RollbackTransaction, "", old);
            }
            break;
        case TransactionOp::Save:
            if (!tx_.active())
                return fail(makeError(628, 16,
                                      "Cannot issue SAVE TRANSACTION when there is no active "
                                      "transaction."));
            // Without an open SQLite transaction the name is only queued; a SAVEPOINT now would
            // open one. In both cases it is entered in savepoints(), where ROLLBACK looks for it.
            if (sqlite3_get_autocommit(db_.get()))
                tx_.unopenedSavepoints().push_back(lowerCopy(s.name));
            else
                execSql("SAVEPOINT " + quoteIdent("sp_" + lowerCopy(s.name)));
            tx_.savepoints().insert(lowerCopy(s.name));
            break;
    }
    return Flow::Next;
}

// The requests follow the T-SQL statements' rules: a commit inside a nested transaction
// only lowers @@trancount, a rollback to a savepoint keeps the transaction.
void SessionImpl::transaction(const TransactionManagerRequest& req, ResultSink& sink) {
    system::LockWaiterScope waits(db_.get(), *this);
    sink_.target = &sink;
    sink_.lastWasDone = false;
    // Cleared first because it is read twice below: to decide whether the next transaction may
    // begin and to set the error bit of the reply.
    statementFailed_ = false;
    TransactionStmt stmt;
    stmt.name = req.name;
    switch (req.request) {
        case TransactionRequest::Begin:
            // Set before the transaction begins, since beginTransaction reads the level to decide
            // on an early BEGIN. A level of 0 leaves the session's own in place.
            if (req.isolation) options_.isolation = req.isolation;
            stmt.op = TransactionOp::Begin;
            break;
        case TransactionRequest::Commit:
            stmt.op = TransactionOp::Commit;
            break;
        case TransactionRequest::Rollback:
            stmt.op = TransactionOp::Rollback;
            break;
        case TransactionRequest::Save:
            stmt.op = TransactionOp::Save;
            break;
    }
    // The request always reports its changes, whatever the negotiated version.
    runTransactionOp(stmt, true);
    // The databases the ended transaction used are free again, also when the next begins now.
    if (!tx_.active()) releaseHeldDatabases();
    // The follow-up transaction starts only if this one has really ended without error. After a
    // COMMIT that lowered the count from 2 to 1, none is begun.
    if (req.beginNext && !tx_.active() && !statementFailed_) {
        if (req.nextIsolation) options_.isolation = req.nextIsolation;
        beginTransaction(true);
    }
    if (tx_.deadlockVictim()) rollbackDeadlockVictim();
    syncWriteLocks();
    sink_.done(DoneKind::Done,
               (statementFailed_ ? done_status::kError : 0) |
                   (tx_.active() ? done_status::kInTransaction : 0),
               cur_cmd::kNone, 0);
}

namespace {

// "hhh:mm[:ss[.fff]]": a delay may have more hours than a time of day.
std::optional<int64_t> delayMilliseconds(const std::string& text) {
    int64_t parts[3] = {0, 0, 0};
    std::size_t i = 0, k = 0;
    // Reads up to `most` digits from position i and moves i past them; false means there was no
    // digit.
    auto digits = [&](int64_t& out, std::size_t most) {
        const std::size_t start = i;
        out = 0;
        while (i < text.size() && i - start < most && std::isdigit(uint8_t(text[i])))
            out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    while (i < text.size() && text[i] == ' ') ++i;
    // k ends as the number of colons passed when no further colon follows: "1:30" stops with k at
    // 1, while a plain "5" stops at 0 and is refused below.
    for (; k < 3; ++k) {
        if (!digits(parts[k], k == 0 ? 4 : 2)) return std::nullopt;
        if (i >= text.size() || text[i] != ':') break;
        ++i;
    }
    if (k == 0 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    int64_t ms = 0;
    // The digits count for 100, 10 and 1 ms, so ".25" gives 250. After the third the scale is 0
    // and further digits add nothing.
    if (i < text.size() && text[i] == '.') {
        ++i;
        int64_t scale = 100;
        while (i < text.size() && std::isdigit(uint8_t(text[i]))) {
            ms += (text[i++] - '0') * scale;
            scale /= 10;
        }
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return std::nullopt;
    // "01:02:03.5" gives (1 * 60 + 2) * 60 + 3 = 3723 seconds, and with the 500 ms of the fraction
    // 3723500.
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + ms;
}

}  // namespace

// A DELAY given as text is tried as hours and minutes first; if that form does not fit, or the
// value is not text, it goes through a datetime conversion. A wait that is cut short by a cancel
// ends the batch.
Flow SessionImpl::runWaitfor(const WaitforStmt& s) {
    Value v;
    ColumnType t;
    if (!evaluate(*s.value, v, t)) return abortIfFatal();
    if (const auto* text = std::get_if<std::string>(&v); text && s.delay) {
        if (const auto ms = delayMilliseconds(*text)) {
            updateProcess("WAITFOR");
            if (cancel_ && cancel_->waitFor(std::chrono::milliseconds(*ms))) return Flow::Abort;
            return Flow::Next;
        }
    }
    Value d;
    if (!convertValue(v, t, types::dateTimeType(), d) || isNull(d)) return abortIfFatal();
    const auto& dt = std::get<DateTime>(d);
    int64_t ms = 0;
    if (s.delay) {
        // A tick is 1/300 of a second, so 300 ticks give 1000 ms. Only the time of day counts; the
        // date part is not used.
        ms = int64_t(dt.ticks) * 10 / 3;
    } else {
        DateTime nowDt = now();
        int64_t diff = int64_t(dt.ticks) - int64_t(nowDt.ticks);
        // A time already past today means tomorrow: at 23:00 a wait for 01:00 gives -22 hours, and
        // adding a day makes it 2.
        if (diff < 0) diff += kTicksPerDay;
        ms = diff * 10 / 3;
    }
    updateProcess("WAITFOR");
    if (cancel_ && cancel_->waitFor(std::chrono::milliseconds(ms))) return Flow::Abort;
    return Flow::Next;
}

}  // namespace qsrv
