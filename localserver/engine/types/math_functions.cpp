/*
 * Implements T-SQL's numeric functions as SQLite scalar functions that compute in the argument's
 * declared SQL type. The type-sensitive ones take a type code as their second argument, which
 * numericArg uses to build a Value holding int64_t, double or Decimal, and they branch on those
 * three. Most results leave through resultInteger, resultDouble or resultExact, which turn an
 * out-of-range value into a SQL error. Functions of a float alone need no type code and share
 * floatFunction. A null argument gives null, except for the seed of rand and the truncation flag
 * of round.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "decimal_math.h"
#include "function_support.h"
#include "type_error.h"
#include "type_names.h"
#include "value_codec.h"

// abs, round, floor, ceiling, sign, power and the float functions.
namespace qsrv::types::detail {

namespace {

// The argument as a value of its declared type; strings count as float.
bool numericArg(sqlite3_value* v, sqlite3_value* typeCode, Value& out, ColumnType& t) {
    // False means the value is null and the caller returns null. Bit is widened to int here, so
    // the callers never see it, and any non-numeric type has become float by then.
    t = typeArg(typeCode);
    if (!isNumericType(t.type)) t = floatType();
    if (t.type == SqlType::Bit) t = intType();
    out = fromSqliteValue(v, t);
    return !isNull(out);
}

// The test is done in 128 bits so that a result just past the bigint range can still be
// represented and refused. The default case is int.
bool integerFits(Int128 v, SqlType t) {
    switch (t) {
        case SqlType::TinyInt:
            return v >= 0 && v <= 255;
        case SqlType::SmallInt:
            return v >= -32768 && v <= 32767;
        case SqlType::BigInt:
            return v >= std::numeric_limits<int64_t>::min() &&
                   v <= std::numeric_limits<int64_t>::max();
        default:
            return v >= std::numeric_limits<int32_t>::min() &&
                   v <= std::numeric_limits<int32_t>::max();
    }
}

// The shared exit for integer results: the range check must come before the cast to int64_t, which
// would otherwise drop the high bits.
void resultInteger(sqlite3_context* ctx, Int128 v, const ColumnType& t) {
    if (!integerFits(v, t.type)) {
        failArithmetic(ctx, overflowError(t));
        return;
    }
    sqlite3_result_int64(ctx, static_cast<int64_t>(v));
}

void resultDouble(sqlite3_context* ctx, double v) {
    // SQLite turns a NaN result into NULL, so it has to be caught here to surface as an error.
    // This is also what reports arguments such as asin(2), which the C library answers with NaN.
    if (std::isnan(v)) {
        failArithmetic(ctx, makeMessage(3623, "A domain error occurred."));
        return;
    }
    if (std::isinf(v)) {
        failArithmetic(ctx, overflowError(floatType()));
        return;
    }
    sqlite3_result_double(ctx, v);
}

// An exact result, or 8115 when it does not fit its type (money would wrap around).
void resultExact(sqlite3_context* ctx, const Decimal& d, const ColumnType& t) {
    if (!fitsExactType(d, t)) return failArithmetic(ctx, overflowError(t));
    setSqliteResult(ctx, d, t);
}

void absFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Value v;
    ColumnType t;
    if (!numericArg(argv[0], argv[1], v, t)) return sqlite3_result_null(ctx);
    // Negating as Int128 keeps the smallest bigint from overflowing. The result is then checked
    // against the declared type, so abs of smallint -32768 gives 32768, which does not fit and
    // fails.
    if (const auto* i = std::get_if<int64_t>(&v))
        return resultInteger(ctx, *i < 0 ? -static_cast<Int128>(*i) : *i, t);
    if (const auto* d = std::get_if<double>(&v)) return resultDouble(ctx, std::fabs(*d));
    const auto& d = std::get<Decimal>(v);
    resultExact(ctx, Decimal{d.unscaled < 0 ? -d.unscaled : d.unscaled, d.scale}, t);
}

// Clears the last `drop` decimal digits of u but keeps its scale: u = 1260 with drop = 2 becomes
// 13 * 100 = 1300, or 1200 when truncating. Nothing is dropped for zero or less, and beyond 38
// digits the answer is 0, since 10^39 does not fit in an Int128.
Int128 roundUnscaled(Int128 u, int drop, bool truncate) {
    if (drop <= 0) return u;
    if (drop > 38) return 0;
    const Int128 p = pow10i(drop);
    return (truncate ? u / p : divRound(u, p)) * p;
}

void roundFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Value v;
    ColumnType t;
    if (isNullArg(argv[2]) || !numericArg(argv[0], argv[1], v, t)) return sqlite3_result_null(ctx);
    // Clamping before the cast keeps huge lengths from wrapping in int. Forty places either way go
    // beyond the 38 digits an exact value can have.
    const int n = static_cast<int>(std::clamp<int64_t>(intArg(argv[2]), -40, 40));
    // A missing, null or zero fourth argument rounds; any other value truncates.
    const bool truncate = argc > 3 && !isNullArg(argv[3]) && intArg(argv[3]) != 0;
    // Only a negative length changes an integer. Rounding can leave the type's range: int
    // 2147483647 at -1 becomes 2147483650 and raises overflow.
    if (const auto* i = std::get_if<int64_t>(&v))
        return resultInteger(ctx, roundUnscaled(*i, -n, truncate), t);
    if (const auto* d = std::get_if<double>(&v)) {
        const double p = std::pow(10.0, n);
        const double scaled = *d * p;
        const double r = (truncate ? std::trunc(scaled) : std::round(scaled)) / p;
        // If multiplying by the power of ten overflowed, r is meaningless, so the input is
        // returned unchanged.
        return resultDouble(ctx, std::isfinite(scaled) ? r : *d);
    }
    const auto& d = std::get<Decimal>(v);
    // The digits to drop are those beyond place n: 123.456 has scale 3, so n = 1 drops two and
    // 123456 becomes 123500, still at scale 3, which reads 123.500.
    resultExact(ctx, Decimal{roundUnscaled(d.unscaled, d.scale - n, truncate), d.scale}, t);
}

template <bool Ceiling>
void floorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Value v;
    ColumnType t;
    if (!numericArg(argv[0], argv[1], v, t)) return sqlite3_result_null(ctx);
    if (const auto* i = std::get_if<int64_t>(&v)) return sqlite3_result_int64(ctx, *i);
    if (const auto* d = std::get_if<double>(&v))
        return resultDouble(ctx, Ceiling ? std::ceil(*d) : std::floor(*d));
    const auto& d = std::get<Decimal>(v);
    const Int128 p = pow10i(d.scale);
    // Integer division truncates toward zero, so the quotient is adjusted only when a remainder
    // lies on the wrong side. For -1.5 (unscaled -15, p = 10) q is -1 and r is -5: floor steps
    // down to -2 and ceiling stays at -1.
    Int128 q = d.unscaled / p;
    const Int128 r = d.unscaled % p;
    if (Ceiling && r > 0) ++q;
    if (!Ceiling && r < 0) --q;
    const bool money = t.type == SqlType::Money || t.type == SqlType::SmallMoney;
    ColumnType rt = t;
    if (!money) rt.scale = 0;
    // Money keeps its fixed scale, so the whole number is scaled back up by p; decimal results
    // drop to scale 0 instead.
    resultExact(ctx, money ? Decimal{q * p, d.scale} : Decimal{q, 0}, rt);
}

void signFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Value v;
    ColumnType t;
    if (!numericArg(argv[0], argv[1], v, t)) return sqlite3_result_null(ctx);
    auto sign = [](auto x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); };
    if (const auto* i = std::get_if<int64_t>(&v)) return sqlite3_result_int64(ctx, sign(*i));
    if (const auto* d = std::get_if<double>(&v)) return sqlite3_result_double(ctx, sign(*d));
    const auto& d = std::get<Decimal>(v);
    // The sign keeps the argument's scale, so 1 at scale 2 is stored as unscaled 100.
    setSqliteResult(ctx, Decimal{sign(d.unscaled) * pow10i(d.scale), d.scale}, t);
}

void powerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Value v;
    ColumnType t;
    if (isNullArg(argv[2]) || !numericArg(argv[0], argv[1], v, t)) return sqlite3_result_null(ctx);
    const double y = doubleArg(argv[2]);
    if (const auto* i = std::get_if<int64_t>(&v)) {
        // Integer bases give integer results, so the fraction is cut off: power(2, -1) is 0.5 and
        // returns 0.
        const double r = std::trunc(std::pow(static_cast<double>(*i), y));
        if (std::isnan(r))
            return failArithmetic(ctx, makeMessage(3623, "A domain error occurred."));
        // The bound lies just below 2^63, about 9.22e18, because converting a larger double to
        // int64_t is undefined. Narrower types are checked afterwards by resultInteger, so int
        // power(2, 31) is an overflow.
        if (!std::isfinite(r) || std::fabs(r) > 9.2e18)
            return failArithmetic(ctx, overflowError(t));
        return resultInteger(ctx, static_cast<int64_t>(r), t);
    }
    if (const auto* d = std::get_if<double>(&v)) return resultDouble(ctx, std::pow(*d, y));
    const auto& d = std::get<Decimal>(v);
    const double r = std::pow(decimalToDouble(d), y);
    if (std::isnan(r)) return failArithmetic(ctx, makeMessage(3623, "A domain error occurred."));
    // At this scale 38 digits leave 38 - d.scale of them before the point, so scale 2 allows
    // results below 10^36. Checking first keeps decimalFromDouble within range.
    if (!std::isfinite(r) || std::fabs(r) >= std::pow(10.0, 38 - d.scale))
        return failArithmetic(ctx, overflowError(t));
    ColumnType rt = t;
    // A power soon outgrows the precision of its base, so decimals are widened to 38 digits; money
    // keeps its own type and limits.
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) rt = decimalType(38, d.scale);
    resultExact(ctx, decimalFromDouble(r, d.scale), rt);
}

// Wraps a double(double) function with null handling and an optional domain check made before the
// call: Positive refuses zero and below, NonNegative only values below zero. The check matters for
// log(0), which would otherwise give minus infinity and be reported as overflow.
template <double (*F)(double), bool Positive = false, bool NonNegative = false>
void floatFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) return sqlite3_result_null(ctx);
    const double x = doubleArg(argv[0]);
    if ((Positive && x <= 0) || (NonNegative && x < 0))
        return failArithmetic(ctx, makeMessage(3623, "A domain error occurred."));
    resultDouble(ctx, F(x));
}

// cot(0) divides by zero and gives infinity, which resultDouble reports as overflow.
double cot(double x) {
    return 1.0 / std::tan(x);
}
double degrees(double x) {
    return x * 180.0 / std::numbers::pi;
}
double radians(double x) {
    return x * std::numbers::pi / 180.0;
}
// This and the wrappers below give floatFunction one plain double(double) to take as a template
// argument, where the std names are overload sets.
double sqrtOf(double x) {
    return std::sqrt(x);
}
double expOf(double x) {
    return std::exp(x);
}
double logOf(double x) {
    return std::log(x);
}
double log10Of(double x) {
    return std::log10(x);
}
double sinOf(double x) {
    return std::sin(x);
}
double cosOf(double x) {
    return std::cos(x);
}
double tanOf(double x) {
    return std::tan(x);
}
double asinOf(double x) {
    return std::asin(x);
}
double acosOf(double x) {
    return std::acos(x);
}
double atanOf(double x) {
    return std::atan(x);
}

void atn2Function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) return sqlite3_result_null(ctx);
    resultDouble(ctx, std::atan2(doubleArg(argv[0]), doubleArg(argv[1])));
}

void piFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, std::numbers::pi);
}

void randFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    uint64_t bits = 0;
    if (argc > 0 && !isNullArg(argv[0])) {
        // A seed gives the same number every time.
        bits = static_cast<uint64_t>(intArg(argv[0])) * 6364136223846793005ULL +
               1442695040888963407ULL;
        // The unsigned arithmetic wraps by definition, so these steps give the same bits for a
        // seed on every run.
        bits ^= bits >> 29;
        bits *= 0xBF58476D1CE4E5B9ULL;
        bits ^= bits >> 32;
    } else {
        sqlite3_randomness(sizeof bits, &bits);
    }
    // Keeping the top 53 bits, as many as a double holds exactly, and dividing by 2^53 gives a
    // value from 0 up to but not including 1.
    sqlite3_result_double(ctx, static_cast<double>(bits >> 11) / static_cast<double>(1ULL << 53));
}

}  // namespace

// Using &= without short-circuiting tries every registration even after one fails. The names and
// argument counts are what generated SQL must match; round is registered twice because its
// truncation flag is optional.
bool registerMathFunctions(sqlite3* db, FunctionContext* fc) {
    bool ok = true;
    ok &= addScalar(db, "tsql_abs", 2, absFunction, fc);
    ok &= addScalar(db, "tsql_round", 3, roundFunction, fc);
    ok &= addScalar(db, "tsql_round", 4, roundFunction, fc);
    ok &= addScalar(db, "tsql_floor", 2, floorFunction<false>, fc);
    ok &= addScalar(db, "tsql_ceiling", 2, floorFunction<true>, fc);
    ok &= addScalar(db, "tsql_sign", 2, signFunction, fc);
    ok &= addScalar(db, "tsql_power", 3, powerFunction, fc);
    ok &= addScalar(db, "tsql_sqrt", 1, floatFunction<sqrtOf, false, true>, fc);
    ok &= addScalar(db, "tsql_exp", 1, floatFunction<expOf>, fc);
    ok &= addScalar(db, "tsql_log", 1, floatFunction<logOf, true>, fc);
    ok &= addScalar(db, "tsql_log10", 1, floatFunction<log10Of, true>, fc);
    ok &= addScalar(db, "tsql_sin", 1, floatFunction<sinOf>, fc);
    ok &= addScalar(db, "tsql_cos", 1, floatFunction<cosOf>, fc);
    ok &= addScalar(db, "tsql_tan", 1, floatFunction<tanOf>, fc);
    ok &= addScalar(db, "tsql_cot", 1, floatFunction<cot>, fc);
    ok &= addScalar(db, "tsql_asin", 1, floatFunction<asinOf>, fc);
    ok &= addScalar(db, "tsql_acos", 1, floatFunction<acosOf>, fc);
    ok &= addScalar(db, "tsql_atan", 1, floatFunction<atanOf>, fc);
    ok &= addScalar(db, "tsql_degrees", 1, floatFunction<degrees>, fc);
    ok &= addScalar(db, "tsql_radians", 1, floatFunction<radians>, fc);
    ok &= addScalar(db, "tsql_atn2", 2, atn2Function, fc);
    ok &= addScalar(db, "tsql_pi", 0, piFunction, fc);
    // The form without a seed draws new random bits at each call, so unlike the others its result
    // does not follow from its arguments.
    ok &= addScalar(db, "tsql_rand", 0, randFunction, fc, false);
    ok &= addScalar(db, "tsql_rand", 1, randFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
