#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ast.h"
#include "result_sink.h"
#include "sql_value.h"

// The types SQL Server gives to the results of operators, aggregates and functions.
namespace qsrv::types {

enum class ArithOp : uint8_t { Add, Subtract, Multiply, Divide, Modulo };
enum class BitOp : uint8_t { And, Or, Xor };
enum class Aggregate : uint8_t { Count, Sum, Avg, Min, Max };

// a op b. String + string concatenates; datetime + number adds days. False with 403
// ("Invalid operator for datatype op: ADD type: DATETIME.") or 257.
bool arithmeticResultType(ArithOp op, const ColumnType& a, const ColumnType& b, ColumnType& out,
                          Message& error);
bool bitwiseResultType(BitOp op, const ColumnType& a, const ColumnType& b, ColumnType& out,
                       Message& error);
// -a, ~a.
bool negateResultType(const ColumnType& a, ColumnType& out, Message& error);

// The type of CASE, UNION columns and the like: the branch of highest precedence,
// widened to hold every branch (lengths, precision and scale).
bool commonType(std::span<const ColumnType> types, ColumnType& out, Message& error);

// count int; sum of tinyint/smallint/int int, of money money, of decimal(p,s)
// decimal(38,s), of float float; avg like sum but decimal avg decimal(38,max(s,6));
// min/max the argument's type. Character, binary and datetime sums give 409.
bool aggregateResultType(Aggregate agg, const ColumnType& arg, ColumnType& out, Message& error);

// The result type of a built-in function (lower-case name, without convert) for
// its argument types; for string functions the length follows SQL Server's rules
// (substring(varchar(n)) varchar(n), replicate varchar(255), ...). False with 195
// ("'x' is not a recognized built-in function name.") or 174 (argument count).
bool functionResultType(std::string_view name, std::span<const ColumnType> args, ColumnType& out,
                        Message& error);
// The same knowing the arguments that are integer constants (std::nullopt for the
// others): str(x, 20) is char(20).
bool functionResultType(std::string_view name, std::span<const ColumnType> args,
                        std::span<const std::optional<int64_t>> constants, ColumnType& out,
                        Message& error);
// Whether `name` is a built-in scalar function the server knows.
bool isBuiltinFunction(std::string_view name);

// Literal types: 1 int, 1.50 numeric(3,2), 1e0 float, $1 money, 'ab' varchar(2),
// 0x0a varbinary(1), NULL int. Whole numbers beyond int are numeric(p,0).
ColumnType literalType(const Value& v, uint8_t precision, uint8_t scale);
ColumnType literalType(const tsql::LiteralExpr& literal);

}  // namespace qsrv::types
