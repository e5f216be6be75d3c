#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql_value.h"

// Exact arithmetic on scaled 128-bit integers, shared by conversion and the functions.
namespace qsrv::types {

__extension__ using Int128 = __int128;

// 10^n for n in 0..38.
Int128 pow10i(int n);
// Number of decimal digits of |v| (0 has 1).
int digitCount(Int128 v);
// v / 10^n rounded half away from zero (n >= 0).
Int128 divRound(Int128 v, Int128 divisor);
// v * 10^n, std::nullopt on overflow.
std::optional<Int128> mulPow10(Int128 v, int n);
// a * b / 10^n rounded half away from zero, through a 256-bit product so that only the
// result need fit; nullopt when it does not fit 127 bits (n >= 0).
std::optional<Int128> mulScaledDown(Int128 a, Int128 b, int n);
// Scale change with rounding (or truncation) when digits are dropped; nullopt on overflow.
std::optional<Decimal> rescaleChecked(const Decimal& d, uint8_t scale, bool truncate = false);
// Whether |d| fits precision p (digits before the point + scale <= p).
bool fitsPrecision(const Decimal& d, int precision);
// Whether d (at the type's scale) fits money, smallmoney or the decimal's precision.
bool fitsExactType(const Decimal& d, const ColumnType& t);
std::string int128ToString(Int128 v);

}  // namespace qsrv::types
