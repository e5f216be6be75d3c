/*
 * Maps numeric RPC ids to procedure names and carries out the prepared-statement procedures for a
 * session. A prepared statement is kept as text, its parameter definitions plus the statement,
 * under an integer handle in prepared_. Whichever procedure asks for execution, the work ends in
 * runParameterized, which receives that text together with the RPC parameters left over as values.
 * A handle has to come from sp_prepare or sp_prepexec before sp_execute or sp_unprepare can find
 * it.
 */
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"

namespace qsrv {

// The id is the index into the table, so the order of the names matters: 13 gives sp_prepexec and
// 15 gives sp_unprepare. Slot 0 is only a filler that keeps the indexes aligned.
std::string procedureForRpcId(uint16_t id) {
    // The numbering every TDS 7.1+ client uses for RPCs sent by id.
    static const char* const kNames[] = {"",
                                         "sp_cursor",
                                         "sp_cursoropen",
                                         "sp_cursorprepare",
                                         "sp_cursorexecute",
                                         "sp_cursorprepexec",
                                         "sp_cursorunprepare",
                                         "sp_cursorfetch",
                                         "sp_cursoroption",
                                         "sp_cursorclose",
                                         "sp_executesql",
                                         "sp_prepare",
                                         "sp_execute",
                                         "sp_prepexec",
                                         "sp_prepexecrpc",
                                         "sp_unprepare"};
    // The table has 16 entries, so id 16 gives "proc id 16", a name that runPreparedRpc does not
    // recognise.
    if (id == 0 || id >= std::size(kNames)) return "proc id " + std::to_string(id);
    return kNames[id];
}

namespace {

std::optional<std::string> textOf(const RpcParam& p) {
    if (auto* s = std::get_if<std::string>(&p.value)) return *s;
    return std::nullopt;
}

// There is no conversion: a number sent as text yields nullopt, just like a missing value.
std::optional<int32_t> intOf(const RpcParam& p) {
    if (auto* i = std::get_if<int64_t>(&p.value)) return int32_t(*i);
    return std::nullopt;
}

}  // namespace

// Returns true when the name is one handled here, even if the call failed, and false when the
// caller must deal with it some other way. Failures raised here are sent as messages and set
// status to -6; otherwise status is left as it came in.
bool SessionImpl::runPreparedRpc(const std::string& name, const RpcRequest& rpc,
                                 std::vector<std::pair<std::string, Variable>>& outputs,
                                 std::vector<const RpcParam*>& outputParams, int32_t& status) {
    const auto& params = rpc.params;
    // Errors are reported as coming from the procedure the client called.
    auto fromProc = [&](const Message& m) {
        auto frame = std::make_unique<Frame>();
        frame->inProc = true;
        frame->procName = name;
        frame->nesting = 1;
        frames_.push_back(std::move(frame));
        message(m);
        frames_.pop_back();
        status = -6;
    };
    auto missing = [&](const char* param) {
        fromProc(makeError(
            201, 16,
            "Procedure '" + name + "' expects parameter '" + param + "', which was not supplied.",
            4));
    };
    // The handle goes back in the first parameter, the one the client marks OUTPUT.
    auto returnHandle = [&](int32_t handle) {
        // The key is the address of the element inside rpc.params, and outputParams holds the same
        // address, so the request must outlive both uses. Callers have already checked that params
        // is not empty.
        named_[&params[0]] = "@handle";
        outputs.emplace_back("@handle", Variable{types::intType(), int64_t{handle}});
        if (params[0].output) outputParams.push_back(&params[0]);
    };
    auto prepare = [&](const RpcParam& defs, const RpcParam& stmt) -> std::optional<int32_t> {
        const auto text = textOf(stmt);
        if (!text) {
            missing("@stmt");
            return std::nullopt;
        }
        // The limit counts the bytes of both texts, with absent definitions counting as 0, and is
        // tested before any parsing is done.
        if (!prepared_.roomFor(text->size() + textOf(defs).value_or("").size())) {
            fromProc(makeError(701, 17,
                               "There is insufficient system memory to run this query: a session "
                               "keeps at most " +
                                   std::to_string(PreparedStatements::kMaxCount) +
                                   " prepared statements of " +
                                   std::to_string(PreparedStatements::kMaxBytes / (1024 * 1024)) +
                                   " MB in all. sp_unprepare releases them."));
            return std::nullopt;
        }
        tsql::ParseOptions po;
        po.quotedIdentifier = options_.quotedIdentifier;
        auto parsed = tsql::parseBatch(*text, po);
        if (!parsed.ok()) {
            fromProc(*parsed.error);
            return std::nullopt;
        }
        // The parse above serves as a syntax check and supplies the statement kinds below; only
        // text is stored. A statement that fails to parse therefore never takes up a handle.
        const int32_t handle = prepared_.add(PreparedStatement{textOf(defs), *text});
        // @options 1 (what FreeTDS and tedious send): the SELECTs describe their results at
        // once, as under FMTONLY, for clients that describe a prepared statement
        // (CS_DESCRIBE_OUTPUT). Only batches of SELECTs and DECLAREs: FMTONLY here does not
        // keep other statements from changing data.
        const auto& stmts = parsed.statements;
        // Only the lowest bit counts: 1 and 3 ask for a description, while 0, 2 and NULL do not.
        const bool describe = params.size() > 3 && (intOf(params[3]).value_or(0) & 1);
        // Starts false so that an empty batch, or one with nothing but DECLAREs, is not run.
        // DECLARE followed by SELECT qualifies; SELECT followed by an UPDATE or a SELECT INTO
        // stops the loop at false.
        bool describable = false;
        for (const auto& st : stmts) {
            if (st->kind == tsql::StmtKind::Declare) continue;
            describable = st->kind == tsql::StmtKind::Select &&
                          !st->as<tsql::SelectStmt>().query.into;
            if (!describable) break;
        }
        // For sp_prepexec the fourth parameter is the first statement value, not an options word,
        // so the name must be tested too.
        if (name == "sp_prepare" && describe && describable) {
            const bool saved = options_.fmtonly;
            options_.fmtonly = true;
            // This run has no parameter values, and its outputs go into throwaway vectors so that
            // they do not mix with those of the RPC itself.
            std::vector<std::pair<std::string, Variable>> ignoredOutputs;
            std::vector<const RpcParam*> ignoredParams;
            runParameterized(name, *text, textOf(defs), nullptr, 0, ignoredOutputs, ignoredParams);
            options_.fmtonly = saved;
        }
        return handle;
    };
    auto execute = [&](const PreparedStatement& ps, std::size_t firstValue) {
        // Comparing first keeps the unsigned subtraction from wrapping. With 4 parameters and
        // firstValue 2 the count is 2; with 1 parameter it is 0, and a null pointer is passed
        // instead of indexing past the end.
        const std::size_t count = params.size() > firstValue ? params.size() - firstValue : 0;
        runParameterized(name, ps.statement, ps.definitions, count ? &params[firstValue] : nullptr,
                         count, outputs, outputParams);
    };

    if (name == "sp_executesql") {
        if (params.empty() || !textOf(params[0])) {
            missing("@statement");
            return true;
        }
        // The definitions are optional here and nothing is added to prepared_, so no handle
        // results. Values begin at index 2, after the statement and the definitions.
        PreparedStatement ps{params.size() > 1 ? textOf(params[1]) : std::nullopt,
                             *textOf(params[0])};
        execute(ps, 2);
        return true;
    }
    if (name == "sp_prepare" || name == "sp_prepexec") {
        if (params.size() < 3) {
            missing(params.size() < 2 ? "@params" : "@stmt");
            return true;
        }
        const auto handle = prepare(params[1], params[2]);
        if (!handle) return true;
        // Done before execution, so the handle precedes whatever the statement itself adds to
        // outputs.
        returnHandle(*handle);
        if (name == "sp_prepexec") {
            const PreparedStatement ps = *prepared_.find(*handle);  // it may unprepare itself
            execute(ps, 3);
        }
        return true;
    }
    if (name == "sp_execute" || name == "sp_unprepare") {
        if (params.empty()) {
            missing("@handle");
            return true;
        }
        const auto handle = intOf(params[0]);
        // A NULL or non-integer handle skips the lookup and is reported as "NULL" in the same
        // error as an unknown number.
        const PreparedStatement* found = handle ? prepared_.find(*handle) : nullptr;
        if (!found) {
            fromProc(makeError(8179, 16,
                               "Could not find prepared statement with handle " +
                                   (handle ? std::to_string(*handle) : std::string("NULL")) + ".",
                               4));
            return true;
        }
        if (name == "sp_unprepare") {
            prepared_.remove(*handle);
            return true;
        }
        const PreparedStatement ps = *found;  // the statement may unprepare itself
        execute(ps, 1);
        return true;
    }
    return false;
}

}  // namespace qsrv
