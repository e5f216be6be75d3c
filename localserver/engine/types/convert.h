#pragma once

#include <string>
#include <string_view>

#include "calendar.h"
#include "decimal_text.h"
#include "result_sink.h"
#include "sql_value.h"

// SQL Server 6.5's conversions between types, explicit (CONVERT) and implicit.
namespace qsrv::types {

// Converts `in` (a value of type `from`) to type `to`. `style` is CONVERT's third
// argument (-1 when absent) and matters for datetime, float and money to character.
// Character targets are cut to their length; an integer, money or decimal target that
// cannot hold the value gives 8115/220/232; unparsable text gives 241/245/8114/...;
// pairs that never convert give 529.
bool convert(const Value& in, const ColumnType& from, const ColumnType& to, int style, Value& out,
             Message& error);

// Whether the server converts `from` to `to` without CONVERT (assignment, comparison,
// arithmetic). Implicit conversions that are not allowed give 257.
bool isImplicitlyConvertible(SqlType from, SqlType to);
// Whether CONVERT may convert at all (else 529).
bool isExplicitlyConvertible(SqlType from, SqlType to);
Message implicitConversionError(SqlType from, SqlType to);  // 257
Message explicitConversionError(SqlType from, SqlType to);  // 529

// Data type precedence: the operand of higher precedence decides the type of an
// expression of mixed types. Larger is higher (datetime highest, binary lowest).
int typePrecedence(SqlType t);

// Text forms.
std::string formatDateTime(const DateTime& d, int style);  // style -1 = 0
bool parseDateTime(std::string_view text, DateTime& out);  // the literal forms T-SQL takes
std::string formatFloat(double v);                         // up to 6 significant digits
std::string formatMoney(const Decimal& m, int style);      // 0: 2 decimals, 1: commas, 2: 4
std::string formatBinary(const Bytes& b);                  // "0x0a1b" as select prints it
// Exact parse of "[+-]digits[.digits]" (and the money form with '$' and commas).
bool parseDecimal(std::string_view text, Decimal& out, uint8_t& precision);

// Rounds a datetime to smalldatetime's minute (29.998 s rounds down, 29.999 s up).
DateTime roundToMinute(const DateTime& d);

}  // namespace qsrv::types
