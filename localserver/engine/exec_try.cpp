// TRY...CATCH, THROW and the functions that describe the error being handled.
#include <optional>
#include <string_view>
#include <utility>

#include "session_impl.h"
#include "type_names.h"

namespace qsrv {

using namespace tsql;

// Only records the error. Control reaches the CATCH block when the TRY body has returned and
// runTryCatch finds caught_ set.
void SessionImpl::catchError(const Message& m, bool abortsBatch) {
    // Only the first error of the TRY block reaches its CATCH block.
    if (caught_) return;
    caught_ = m;
    // An error that would end the batch leaves the transaction unable to commit.
    if (abortsBatch && tx_.active()) transactionDoomed_ = true;
    // The client hears of the error no more than of its message.
    sink_.errorBitHidden = true;
}

// Runs the TRY body and, if an error was recorded, the CATCH body. Without an error the body's own
// flow is passed on; with one that flow is dropped, so an Abort from the failed statement does not
// end the batch, and the CATCH body's flow counts instead.
Flow SessionImpl::runTryCatch(const TryCatchStmt& s) {
    // Records how deep the frame stack was when the block began. The entry is removed before the
    // CATCH body runs, so this block is no longer on the list for errors raised there.
    tryFrames_.push_back(frames_.size());
    const Flow f = runStatements(s.tryBody);
    tryFrames_.pop_back();
    if (!caught_) return f;
    // caught_ must be empty before the CATCH body runs: catchError ignores an error while it is
    // set, and one raised in the CATCH body could not reach an outer block.
    Message handled = *std::exchange(caught_, std::nullopt);
    sink_.errorBitHidden = false;
    // Handled: what called the block hears of no error.
    statementFailed_ = false;
    error_ = handled.number;
    // A stack, because a CATCH body can contain another TRY...CATCH. Popping the inner error makes
    // the outer one current again.
    handling_.push_back(std::move(handled));
    const Flow g = runStatements(s.catchBody);
    handling_.pop_back();
    return g;
}

Flow SessionImpl::runThrow(const ThrowStmt& s) {
    if (!s.number) {
        // The parser admits THROW without arguments only inside a CATCH block.
        if (handling_.empty()) return Flow::Abort;
        // Sends a copy, so the entry that the error functions read stays as it was caught.
        Message again = handling_.back();
        message(again);
        return Flow::Abort;
    }
    std::optional<int64_t> number, state;
    if (!evaluateInt(*s.number, number) || !evaluateInt(*s.state, state)) return abortIfFatal();
    Value text;
    ColumnType textType;
    Value converted;
    if (!evaluate(*s.message, text, textType) ||
        !convertValue(text, textType, types::normalized({SqlType::NVarChar, 2048, 0, 0}),
                      converted))
        return abortIfFatal();
    // The value is empty when the argument is NULL. The upper bounds here and for the state also
    // make the casts to int32_t and uint8_t below exact.
    if (!number || *number < 50000 || *number > INT32_MAX)
        return fail(makeError(35100, 16,
                              "Error number " + (number ? std::to_string(*number) : "NULL") +
                                  " in the THROW statement is outside the valid range. Specify "
                                  "an error number in the valid range of 50000 to 2147483647."));
    if (!state || *state < 0 || *state > 255)
        return fail(makeError(35101, 16,
                              "State " + (state ? std::to_string(*state) : "NULL") +
                                  " in the THROW statement is outside the valid range. Specify "
                                  "a state in the valid range of 0 to 255."));
    const auto* body = std::get_if<std::string>(&converted);
    // A NULL message is sent as an empty text.
    message(makeError(int32_t(*number), 16, body ? *body : "", uint8_t(*state)));
    // THROW ends the batch when no CATCH block takes it.
    return Flow::Abort;
}

// Answers for the innermost error being handled; outside a CATCH block the error functions give
// NULL, though their type is still set. Names are compared exactly and must come in lower case. An
// empty optional means the name is none of these functions.
std::optional<Value> SessionImpl::sessionFunction(std::string_view name, ColumnType& type) const {
    const Message* e = handling_.empty() ? nullptr : &handling_.back();
    auto number = [&](int64_t v) -> Value {
        type = types::intType();
        return e ? Value{v} : Value{Null{}};
    };
    if (name == "error_number") return number(e ? e->number : 0);
    if (name == "error_severity") return number(e ? e->severity : 0);
    if (name == "error_state") return number(e ? e->state : 0);
    if (name == "error_line") return number(e ? e->line : 0);
    if (name == "error_message") {
        type = types::normalized({SqlType::NVarChar, 4000, 0, 0});
        return e ? Value{e->text} : Value{Null{}};
    }
    if (name == "error_procedure") {
        type = types::normalized({SqlType::NVarChar, 128, 0, 0});
        return e && !e->procedure.empty() ? Value{e->procedure} : Value{Null{}};
    }
    if (name == "xact_state") {
        type = types::normalized({SqlType::SmallInt, 2, 0, 0});
        // Gives 0 without a transaction, -1 for one that can only be rolled back and 1 otherwise.
        // The active test comes first, so a leftover doomed flag has no effect.
        return Value{int64_t{!tx_.active() ? 0 : transactionDoomed_ ? -1 : 1}};
    }
    return std::nullopt;
}

Message SessionImpl::uncommittableError() const {
    return makeError(3930, 16,
                     "The current transaction cannot be committed and cannot support operations "
                     "that write to the log file. Roll back the transaction.");
}

// With no transaction active, only a leftover flag is cleared, so that it cannot doom the next
// transaction. Otherwise the rollback takes the same path as a ROLLBACK statement and comes before
// the message that announces it.
Flow SessionImpl::endDoomedTransaction() {
    if (!transactionDoomed_ || !tx_.active()) {
        transactionDoomed_ = false;
        return Flow::Next;
    }
    TransactionStmt rollback;
    rollback.op = TransactionOp::Rollback;
    runTransaction(rollback);
    message(makeError(3998, 16,
                      "Uncommittable transaction is detected at the end of the batch. The "
                      "transaction is rolled back."));
    sendDone(done_status::kError, cur_cmd::kNone, 0, false);
    return Flow::Abort;
}

}  // namespace qsrv
