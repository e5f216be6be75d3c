#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "functions.h"
#include "result_sink.h"
#include "sql_value.h"

// What the tsql_* SQLite functions share: argument access and error reporting.
namespace qsrv::types::detail {

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

FunctionContext* contextOf(sqlite3_context* ctx);
ColumnType typeArg(sqlite3_value* v);
bool isNullArg(sqlite3_value* v);
// Text of an argument (numbers as SQLite renders them); empty for NULL.
std::string_view textArg(sqlite3_value* v);
int64_t intArg(sqlite3_value* v);
double doubleArg(sqlite3_value* v);

// Fails the statement with `m` (stored in the context for the engine).
void fail(sqlite3_context* ctx, const Message& m);
// Overflow and divide by zero: fail, NULL, or NULL plus warning, by the session's mode.
void failArithmetic(sqlite3_context* ctx, const Message& m);
// Either of the two, by the message number.
void report(sqlite3_context* ctx, const Message& m);
Message makeMessage(int number, std::string text, uint8_t severity = 16);

void resultText(sqlite3_context* ctx, std::string_view s);

// Registers a scalar function; nArg -1 for any count.
bool addScalar(sqlite3* db, const char* name, int nArg, ScalarFunction fn, FunctionContext* fc,
               bool deterministic = true);

bool registerCoreFunctions(sqlite3* db, FunctionContext* fc);
bool registerStringFunctions(sqlite3* db, FunctionContext* fc);
bool registerMathFunctions(sqlite3* db, FunctionContext* fc);
bool registerDateFunctions(sqlite3* db, FunctionContext* fc);
bool registerTemporalFunctions(sqlite3* db, FunctionContext* fc);
bool registerSessionFunctions(sqlite3* db, FunctionContext* fc);
bool registerAggregates(sqlite3* db, FunctionContext* fc);
bool registerVariantFunctions(sqlite3* db, FunctionContext* fc);

// Bytes a value of `t` takes, as DATALENGTH counts them.
int64_t dataBytes(const Value& v, const ColumnType& t);

}  // namespace qsrv::types::detail
