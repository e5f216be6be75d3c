#pragma once

#include "result_sink.h"
#include "result_types.h"
#include "sql_value.h"

// T-SQL arithmetic on values: what tsql_add and its kin compute, also usable for
// folding constants.
namespace qsrv::types {

// a op b with the result of type `result` (from arithmeticResultType). Division by zero
// gives 8134, results out of range 8115, '+' on strings concatenates.
bool arithmetic(ArithOp op, const Value& a, const ColumnType& ta, const Value& b,
                const ColumnType& tb, const ColumnType& result, Value& out, Message& error);
// -a in a's type.
bool negate(const Value& a, const ColumnType& ta, Value& out, Message& error);
// Orders two values after converting both to their common type: <0, 0, >0.
bool compareValues(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                   int& result, Message& error);
// Whether the message is one that ARITHABORT/ARITHIGNORE govern (overflow, divide by zero).
bool isArithmeticError(int number);

}  // namespace qsrv::types
