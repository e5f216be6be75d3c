/*
 * Connects SQLite's callback interface to the session's FunctionContext. addScalar hands the
 * context to SQLite as user data, and contextOf gets it back inside a running function. Errors go
 * through report, which picks between failing the statement and the session's arithmetic error
 * mode by message number.
 */
#include "function_support.h"

#include "arithmetic.h"
#include "error_message.h"
#include "type_names.h"

namespace qsrv::types::detail {

FunctionContext* contextOf(sqlite3_context* ctx) {
    return static_cast<FunctionContext*>(sqlite3_user_data(ctx));
}

ColumnType typeArg(sqlite3_value* v) {
    return typeFromCode(sqlite3_value_int64(v));
}

bool isNullArg(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

std::string_view textArg(sqlite3_value* v) {
    // The text call has to come before the byte count, since it may convert the value and so
    // change its length. The view points into SQLite's memory and must not outlive the call or a
    // later conversion of the same value.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!p) return {};
    return std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v)));
}

int64_t intArg(sqlite3_value* v) {
    // A REAL argument loses its fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (sqlite3_value_type(v) == SQLITE_FLOAT) return static_cast<int64_t>(sqlite3_value_double(v));
    return sqlite3_value_int64(v);
}

double doubleArg(sqlite3_value* v) {
    return sqlite3_value_double(v);
}

Message makeMessage(int number, std::string text, uint8_t severity) {
    return errorMessage(number, severity, std::move(text));
}

void fail(sqlite3_context* ctx, const Message& m) {
    if (FunctionContext* fc = contextOf(ctx)) fc->raise(m);
    sqlite3_result_error(ctx, m.text.c_str(), static_cast<int>(m.text.size()));
    // Must follow sqlite3_result_error, which resets the code to SQLITE_ERROR.
    sqlite3_result_error_code(ctx, kFunctionErrorCode);
}

void failArithmetic(sqlite3_context* ctx, const Message& m) {
    FunctionContext* fc = contextOf(ctx);
    // Without a context the mode is Abort, so the Warn branch can use fc without a null test.
    const ArithErrorMode mode = fc ? fc->arithErrorMode() : ArithErrorMode::Abort;
    switch (mode) {
        case ArithErrorMode::Abort:
            fail(ctx, m);
            return;
        case ArithErrorMode::Ignore:
            sqlite3_result_null(ctx);
            return;
        case ArithErrorMode::Warn:
            fc->warn(m);
            sqlite3_result_null(ctx);
            return;
    }
}

void report(sqlite3_context* ctx, const Message& m) {
    if (isArithmeticError(m.number))
        failArithmetic(ctx, m);
    else
        fail(ctx, m);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so s may view a local string of the caller.
void resultText(sqlite3_context* ctx, std::string_view s) {
    // An empty view may have no data pointer, which SQLite would read as NULL.
    sqlite3_result_text64(ctx, s.empty() ? "" : s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool addScalar(sqlite3* db, const char* name, int nArg, ScalarFunction fn, FunctionContext* fc,
               bool deterministic) {
    // The deterministic flag lets SQLite reuse a result for equal arguments, so functions that
    // read the clock or changing session state must not set it.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    return sqlite3_create_function_v2(db, name, nArg, flags, fc, fn, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

}  // namespace qsrv::types::detail

namespace qsrv::types {

bool registerFunctions(sqlite3* db, FunctionContext* ctx) {
    using namespace detail;
    // Stops at the first group that fails; what was registered before it stays on the connection.
    return registerCollation(db) && registerCoreFunctions(db, ctx) &&
           registerStringFunctions(db, ctx) && registerMathFunctions(db, ctx) &&
           registerDateFunctions(db, ctx) && registerTemporalFunctions(db, ctx) &&
           registerSessionFunctions(db, ctx) && registerAggregates(db, ctx) &&
           registerVariantFunctions(db, ctx);
}

}  // namespace qsrv::types
