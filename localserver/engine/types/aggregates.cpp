/*
 * Computes SUM and AVG as SQLite aggregates with SQL Server's types and limits. SQLite calls a
 * step function for each row and then a final function, and the two share one SumState that lives
 * in SQLite's aggregate memory. The two-argument functions take the column type as an argument.
 * The one-argument functions carry it in their name, because SQLite allows DISTINCT only on
 * aggregates with a single argument. distinctAggregateName spells those names and
 * registerAggregates creates them, so the two must stay in step.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "decimal_math.h"
#include "function_support.h"
#include "result_types.h"
#include "type_error.h"
#include "type_names.h"
#include "value_codec.h"

// tsql_sum and tsql_avg: exact over money and decimal, overflow-checked over integers.
namespace qsrv::types::detail {

namespace {

// Lives in SQLite's zero-filled aggregate memory: all-zero is the empty state. That
// memory is aligned for 8 bytes only, so the 128-bit sum is kept as two halves.
struct SumState {
    // Counts the values that were not NULL, so it is also the divisor for the average; 0 makes the
    // result NULL.
    int64_t count;
    uint64_t exactLow;  // integers, or unscaled money/decimal
    int64_t exactHigh;
    double approx;
    // Set by the first row and used to decode every later one, and again in finish to choose the
    // result type.
    ColumnType type;
    bool started;

    // Joins the halves as unsigned values, so the low half is not sign-extended and a negative
    // high half is not shifted. A sum of -1 is stored as all one bits in both halves and comes
    // back as -1.
    Int128 exact() const {
        return static_cast<Int128>((static_cast<UInt128>(static_cast<uint64_t>(exactHigh)) << 64) |
                                   exactLow);
    }
    void setExact(Int128 v) {
        exactLow = static_cast<uint64_t>(static_cast<UInt128>(v));
        exactHigh = static_cast<int64_t>(static_cast<uint64_t>(static_cast<UInt128>(v) >> 64));
    }
};

// With create false the size is 0, and SQLite then returns null if no step ever ran for the group
// instead of allocating a state.
SumState* stateOf(sqlite3_context* ctx, bool create) {
    return static_cast<SumState*>(sqlite3_aggregate_context(ctx, create ? sizeof(SumState) : 0));
}

// Adds one row to the group. The type is fixed before the NULL test, so a first row that is NULL
// still sets it. NULL values leave the count and the sums alone, as SQL's SUM and AVG require.
void step(sqlite3_context* ctx, sqlite3_value* v, const ColumnType& t) {
    SumState* s = stateOf(ctx, true);
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (!s->started) {
        s->type = t;
        s->started = true;
    }
    if (isNullArg(v)) return;
    const Value x = fromSqliteValue(v, s->type);
    if (isNull(x)) return;
    ++s->count;
    if (const auto* i = std::get_if<int64_t>(&x)) {
        // Needs no overflow check: a 64-bit value is at most 2^63 in size, so it would take about
        // 2^64 rows to leave 128 bits.
        s->setExact(s->exact() + *i);
    } else if (const auto* d = std::get_if<double>(&x)) {
        s->approx += *d;
    } else if (const auto* m = std::get_if<Decimal>(&x)) {
        // Values come at the type's scale; guard against 128-bit overflow anyway.
        Int128 sum = 0;
        if (__builtin_add_overflow(s->exact(), m->unscaled, &sum)) {
            s->count = -1;
            return;
        }
        s->setExact(sum);
    }
}

// Turns the state into the SQL result. The argument type selects the branch, while rt, derived
// from it by aggregateResultType, sets the limits or the scale of the answer.
template <bool Avg>
void finish(sqlite3_context* ctx) {
    SumState* s = stateOf(ctx, false);
    // No rows at all gives a null state, and only NULL rows give a zero count; SUM and AVG are
    // NULL in both cases.
    if (!s || s->count == 0) return sqlite3_result_null(ctx);
    ColumnType rt;
    Message error;
    if (!aggregateResultType(Avg ? Aggregate::Avg : Aggregate::Sum, s->type, rt, error))
        return fail(ctx, error);
    const Message overflow = overflowError(rt);
    if (s->count < 0) return failArithmetic(ctx, overflow);
    if (isIntegerType(s->type.type)) {
        // The range is tested after the division, so an average can succeed where the sum would
        // not fit. Two int values of 1500000000 add up to 3000000000, yet average 1500000000. The
        // division truncates toward zero: -7 over 2 rows gives -3.
        const Int128 r = Avg ? s->exact() / s->count : s->exact();
        const Int128 lo = rt.type == SqlType::BigInt ? std::numeric_limits<int64_t>::min()
                                                     : std::numeric_limits<int32_t>::min();
        const Int128 hi = rt.type == SqlType::BigInt ? std::numeric_limits<int64_t>::max()
                                                     : std::numeric_limits<int32_t>::max();
        if (r < lo || r > hi) return failArithmetic(ctx, overflow);
        return sqlite3_result_int64(ctx, static_cast<int64_t>(r));
    }
    if (isApproxType(s->type.type)) {
        // The sum passes the float range before it is divided: SQL Server stops there too.
        if (!std::isfinite(s->approx)) return failArithmetic(ctx, overflowError(floatType()));
        return sqlite3_result_double(ctx,
                                     Avg ? s->approx / static_cast<double>(s->count) : s->approx);
    }
    const bool money = s->type.type == SqlType::Money || s->type.type == SqlType::SmallMoney;
    const uint8_t scale = money ? 4 : s->type.scale;
    Decimal r{s->exact(), scale};
    if (Avg) {
        if (money) {
            r.unscaled = divRound(s->exact(), s->count);
        } else {
            // Divide before widening the scale, so a sum near 38 digits still averages.
            const Int128 q = s->exact() / s->count;
            const Int128 rest = s->exact() % s->count;
            const int extra = rt.scale - scale;
            auto whole = mulPow10(q, extra);
            auto part = mulPow10(rest, extra);
            if (!whole || !part) return failArithmetic(ctx, overflow);
            r = Decimal{*whole + *part / s->count, rt.scale};
        }
    }
    if (money && (r.unscaled > std::numeric_limits<int64_t>::max() ||
                  r.unscaled < std::numeric_limits<int64_t>::min()))
        return failArithmetic(ctx, overflow);
    if (!money && !fitsPrecision(r, kMaxPrecision)) return failArithmetic(ctx, overflow);
    setSqliteResult(ctx, r, rt);
}

void stepTyped(sqlite3_context* ctx, int, sqlite3_value** argv) {
    step(ctx, argv[0], typeArg(argv[1]));
}

// The type comes from the template arguments, so the SQL function needs only the value. Precision
// is 38 whatever the column declares; only the scale has to match for decimals.
template <SqlType T, int Scale>
void stepFixed(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ColumnType t{T, 0, 38, static_cast<uint8_t>(Scale)};
    step(ctx, argv[0], normalized(t));
}

void finishSum(sqlite3_context* ctx) {
    finish<false>(ctx);
}
void finishAvg(sqlite3_context* ctx) {
    finish<true>(ctx);
}

// SQLite gets fc without a destructor, so it does not free it; fc must stay valid as long as the
// functions are registered.
bool addAggregate(sqlite3* db, const std::string& name, int nArg,
                  void (*stepFn)(sqlite3_context*, int, sqlite3_value**),
                  void (*finalFn)(sqlite3_context*), FunctionContext* fc) {
    return sqlite3_create_function_v2(db, name.c_str(), nArg, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      fc, nullptr, stepFn, finalFn, nullptr) == SQLITE_OK;
}

bool addBoth(sqlite3* db, const std::string& suffix,
             void (*stepFn)(sqlite3_context*, int, sqlite3_value**), FunctionContext* fc) {
    return addAggregate(db, "tsql_sum_" + suffix, 1, stepFn, finishSum, fc) &&
           addAggregate(db, "tsql_avg_" + suffix, 1, stepFn, finishAvg, fc);
}

// The fold stops at the first registration that fails.
template <size_t... Scales>
bool addDecimalScales(sqlite3* db, FunctionContext* fc, std::index_sequence<Scales...>) {
    return (
        addBoth(db, "decimal_" + std::to_string(Scales), stepFixed<SqlType::Decimal, Scales>, fc) &&
        ...);
}

}  // namespace

}  // namespace qsrv::types::detail

namespace qsrv::types {

// Returns an empty string when no one-argument aggregate exists for the function or the type.
// Narrower types share the function of their family, and a decimal is told apart by scale alone:
// Sum over a decimal with scale 2 gives tsql_sum_decimal_2.
std::string distinctAggregateName(Aggregate agg, const ColumnType& arg) {
    if (agg != Aggregate::Sum && agg != Aggregate::Avg) return {};
    std::string family;
    switch (arg.type) {
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
            family = "int";
            break;
        case SqlType::BigInt:
            family = "bigint";
            break;
        case SqlType::Real:
        case SqlType::Float:
            family = "float";
            break;
        case SqlType::Money:
        case SqlType::SmallMoney:
            family = "money";
            break;
        case SqlType::Decimal:
        case SqlType::Numeric:
            family = "decimal_" + std::to_string(arg.scale);
            break;
        default:
            return {};
    }
    return std::string(agg == Aggregate::Sum ? "tsql_sum_" : "tsql_avg_") + family;
}

}  // namespace qsrv::types

namespace qsrv::types::detail {

// Returns false at the first failure and leaves the functions registered before it in place. The
// index sequence runs from 0 to 38, one pair of functions for each possible decimal scale.
bool registerAggregates(sqlite3* db, FunctionContext* fc) {
    bool ok = addAggregate(db, "tsql_sum", 2, stepTyped, finishSum, fc) &&
              addAggregate(db, "tsql_avg", 2, stepTyped, finishAvg, fc);
    ok = ok && addBoth(db, "int", stepFixed<SqlType::Int, 0>, fc);
    ok = ok && addBoth(db, "bigint", stepFixed<SqlType::BigInt, 0>, fc);
    ok = ok && addBoth(db, "float", stepFixed<SqlType::Float, 0>, fc);
    ok = ok && addBoth(db, "money", stepFixed<SqlType::Money, 4>, fc);
    return ok && addDecimalScales(db, fc, std::make_index_sequence<39>{});
}

}  // namespace qsrv::types::detail
