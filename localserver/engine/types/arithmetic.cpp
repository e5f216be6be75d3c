/*
 * Evaluates binary operators, unary minus and comparison on SQL values under SQL Server's type
 * rules. arithmetic settles NULLs first, then lets the result type choose the path: concatenation,
 * dates, integers, floating point or exact decimals. Each path brings its operands to one working
 * form, computes, and checks the answer against the result type. compareValues instead derives a
 * common type from both operands and compares there. Failures return false with the reason in
 * error, and no state is kept between calls.
 */
#include "arithmetic.h"

#include "temporal.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "convert.h"
#include "decimal_math.h"
#include "functions.h"
#include "temporal.h"
#include "type_error.h"
#include "type_names.h"
#include "value_codec.h"
#include "variant_compare.h"

namespace qsrv::types {

namespace {

Message divideByZero() {
    return typeError(8134, "Divide by zero error encountered.");
}

// Computes in 128 bits and checks the range afterwards. The callers pass 64-bit operands, whose
// sum, difference and product cannot overflow Int128, so one test at the end covers each operator.
// The smallest bigint divided by -1 gives 2^63, which that test reports as overflow.
bool integerOp(ArithOp op, Int128 a, Int128 b, const ColumnType& rt, Value& out, Message& error) {
    Int128 r = 0;
    switch (op) {
        case ArithOp::Add:
            r = a + b;
            break;
        case ArithOp::Subtract:
            r = a - b;
            break;
        case ArithOp::Multiply:
            r = a * b;
            break;
        case ArithOp::Divide:
        case ArithOp::Modulo:
            if (b == 0) {
                error = divideByZero();
                return false;
            }
            // Both operators follow C++: the quotient truncates toward zero and the remainder
            // takes the sign of a, so -7 / 2 is -3 and -7 % 2 is -1.
            r = op == ArithOp::Divide ? a / b : a % b;
            break;
    }
    // The int range is the default for any result type not named below. A tinyint 200 + 100 gives
    // 300, above 255, and fails.
    Int128 lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (rt.type == SqlType::TinyInt) {
        lo = 0;
        hi = 255;
    } else if (rt.type == SqlType::SmallInt) {
        lo = -32768;
        hi = 32767;
    } else if (rt.type == SqlType::BigInt) {
        lo = std::numeric_limits<int64_t>::min();
        hi = std::numeric_limits<int64_t>::max();
    }
    if (r < lo || r > hi) {
        error = overflowError(rt);
        return false;
    }
    out = static_cast<int64_t>(r);
    return true;
}

// Works in double even for a real result and narrows only at the end. Zero divisors are caught
// before the operation, so they report a divide error and not an overflow.
bool approxOp(ArithOp op, double a, double b, const ColumnType& rt, Value& out, Message& error) {
    double r = 0;
    switch (op) {
        case ArithOp::Add:
            r = a + b;
            break;
        case ArithOp::Subtract:
            r = a - b;
            break;
        case ArithOp::Multiply:
            r = a * b;
            break;
        case ArithOp::Divide:
            if (b == 0) {
                error = divideByZero();
                return false;
            }
            r = a / b;
            break;
        case ArithOp::Modulo:
            if (b == 0) {
                error = divideByZero();
                return false;
            }
            // fmod keeps the sign of a, in line with the integer remainder.
            r = std::fmod(a, b);
            break;
    }
    // The real limit is tested before the cast, because converting a double beyond the float range
    // is undefined in C++.
    if (!std::isfinite(r) || (rt.type == SqlType::Real && std::fabs(r) > FLT_MAX)) {
        error = overflowError(rt);
        return false;
    }
    // Rounding through float drops the digits a real cannot hold, although the value is still
    // carried as a double.
    out = rt.type == SqlType::Real ? static_cast<double>(static_cast<float>(r)) : r;
    return true;
}

// The exact value of an operand: integers at scale 0, decimals and money as they are.
bool exactOperand(const Value& v, const ColumnType& t, uint8_t fallbackScale, Decimal& out,
                  Message& error) {
    if (const auto* d = std::get_if<Decimal>(&v)) {
        out = *d;
        return true;
    }
    if (const auto* i = std::get_if<int64_t>(&v)) {
        out = Decimal{*i, 0};
        return true;
    }
    // Operands of other kinds, such as floats or strings, have no exact scale of their own and are
    // converted at fallbackScale.
    Value c;
    if (!convert(v, t, decimalType(38, fallbackScale), -1, c, error)) return false;
    out = std::get<Decimal>(c);
    return true;
}

// a * 10^e / b by long division, so no intermediate needs more than 128 bits;
// std::nullopt when the quotient has more than 38 digits.
std::optional<Int128> scaledQuotient(Int128 a, int e, Int128 b, bool round) {
    using U = UInt128;
    // The sign is set aside and the division runs on magnitudes, so truncation goes toward zero
    // and rounding goes away from zero for both signs.
    const bool negative = (a < 0) != (b < 0);
    // Negating as unsigned is defined even for the smallest Int128, which has no positive
    // counterpart.
    auto magnitude = [](Int128 v) { return v < 0 ? U(0) - static_cast<U>(v) : static_cast<U>(v); };
    U num = magnitude(a);
    const U den = magnitude(b);
    // A negative e drops digits from the numerator before the division; a truncated quotient comes
    // out the same either way. No 128-bit magnitude reaches 10^39, so with more than 38 digits to
    // drop nothing is left, and the clamp keeps the power of ten representable.
    if (e < 0) {
        num /= static_cast<U>(pow10i(std::min(-e, 38)));
        if (-e > 38) num = 0;
        e = 0;
    }
    const U limit = static_cast<U>(pow10i(38));
    U q = num / den;
    U rest = num % den;
    // Rounding needs one digit beyond the wanted scale, which is folded back in after the loop.
    const int digits = e + (round ? 1 : 0);
    // Each turn brings down one decimal digit, as on paper. For 10.00 / 3 at scale 6, a is 1000, b
    // is 3 and e is 4: q starts at 333 with rest 1, and four turns append a 3 each, giving
    // 3333333, or 3.333333.
    for (int i = 0; i < digits; ++i) {
        if (q >= limit || rest > ~U(0) / 10) return std::nullopt;
        rest *= 10;
        q = q * 10 + rest / den;
        rest %= den;
    }
    // For money 2.0000 / 3, a is 20000 and e is 0: q is 6666 with rest 2, the extra digit makes it
    // 66666, and the final 6 rounds it up to 6667, or 0.6667.
    if (round) q = q / 10 + (q % 10 >= 5 ? 1 : 0);
    if (q >= limit) return std::nullopt;
    const auto v = static_cast<Int128>(q);
    return negative ? -v : v;
}

// Computes on unscaled integers and delivers the result at the scale of rt, or at 4 for money.
bool exactOp(ArithOp op, const Decimal& a, const Decimal& b, const ColumnType& rt, Value& out,
             Message& error) {
    const bool money = rt.type == SqlType::Money || rt.type == SqlType::SmallMoney;
    const uint8_t rs = money ? 4 : rt.scale;
    // Stays empty when a step does not fit, and an empty r ends in the overflow error at the
    // bottom, as does a result outside the range of rt.
    std::optional<Decimal> r;
    switch (op) {
        case ArithOp::Add:
        case ArithOp::Subtract: {
            // Unscaled values can be added only at one scale, so the smaller scale is raised: 1.5
            // + 2.25 becomes 150 + 225 = 375 at scale 2.
            const uint8_t s = std::max(a.scale, b.scale);
            auto x = rescaleChecked(a, s);
            auto y = rescaleChecked(b, s);
            if (x && y) {
                Int128 sum = 0;
                const bool over = op == ArithOp::Add
                                      ? __builtin_add_overflow(x->unscaled, y->unscaled, &sum)
                                      : __builtin_sub_overflow(x->unscaled, y->unscaled, &sum);
                if (!over) r = rescaleChecked(Decimal{sum, s}, rs);
            }
            break;
        }
        case ArithOp::Multiply: {
            // The product is scaled to the result before it is checked: its own 128 bits
            // may overflow where the result fits.
            const int s = a.scale + b.scale;
            if (s >= rs) {
                if (auto p = mulScaledDown(a.unscaled, b.unscaled, s - rs)) r = Decimal{*p, rs};
            } else if (Int128 p = 0; !__builtin_mul_overflow(a.unscaled, b.unscaled, &p)) {
                r = rescaleChecked(Decimal{p, static_cast<uint8_t>(s)}, rs);
            }
            break;
        }
        case ArithOp::Divide:
        case ArithOp::Modulo: {
            if (b.unscaled == 0) {
                error = divideByZero();
                return false;
            }
            if (op == ArithOp::Modulo) {
                // The remainder also needs one common scale: 7.5 % 2 becomes 75 % 20 = 15 at scale
                // 1, which is 1.5, with the sign of the dividend.
                const uint8_t s = std::max(a.scale, b.scale);
                auto x = rescaleChecked(a, s);
                auto y = rescaleChecked(b, s);
                if (x && y) r = rescaleChecked(Decimal{x->unscaled % y->unscaled, s}, rs);
                break;
            }
            // q = a / b at scale rs: a.u * 10^(rs + b.s - a.s) / b.u. Money rounds;
            // decimal division truncates as SQL Server's does.
            const int e = rs + b.scale - a.scale;
            if (auto q = scaledQuotient(a.unscaled, e, b.unscaled, money)) r = Decimal{*q, rs};
            break;
        }
    }
    if (r) {
        bool fits = true;
        // Money is a 64-bit and smallmoney a 32-bit integer of ten-thousandths, so they are
        // limited by integer range and not by digit count. The largest smallmoney is 2147483647
        // unscaled, or 214748.3647.
        if (rt.type == SqlType::Money) {
            fits = r->unscaled <= std::numeric_limits<int64_t>::max() &&
                   r->unscaled >= std::numeric_limits<int64_t>::min();
        } else if (rt.type == SqlType::SmallMoney) {
            fits = r->unscaled <= std::numeric_limits<int32_t>::max() &&
                   r->unscaled >= std::numeric_limits<int32_t>::min();
        } else {
            // A precision of 0 counts as not given and allows the full 38 digits.
            fits = fitsPrecision(*r, rt.precision == 0 ? 38 : rt.precision);
        }
        if (fits) {
            out = *r;
            return true;
        }
    }
    error = overflowError(rt);
    return false;
}

// Turns both operands into ticks, adds or subtracts them, and reads the total back as a date.
// Either side may be the date, and both may be.
bool dateOp(ArithOp op, const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
            const ColumnType& rt, Value& out, Message& error) {
    // Dates count in ticks, numbers in days.
    auto ticksOf = [&](const Value& v, const ColumnType& t, int64_t& ticks) {
        if (const auto* d = std::get_if<DateTime>(&v)) {
            ticks = toStorageTicks(*d);
            return true;
        }
        Value c;
        // A string is read as a date and not as a number of days, so this test has to come before
        // the conversion to float.
        if (isCharType(t.type)) {
            if (!convert(v, t, dateTimeType(), -1, c, error)) return false;
            ticks = toStorageTicks(std::get<DateTime>(c));
            return true;
        }
        if (!convert(v, t, floatType(), -1, c, error)) return false;
        const double days = std::get<double>(c);
        // Rejects absurd day counts before they are multiplied into ticks.
        if (std::fabs(days) > 1e7) {
            error = typeError(517, "Adding a value to a 'datetime' column caused overflow.");
            return false;
        }
        // Fractions of a day count too: 1.5 adds one and a half times kTicksPerDay, rounded to the
        // nearest tick.
        ticks = std::llround(days * kTicksPerDay);
        return true;
    };
    int64_t x = 0, y = 0;
    if (!ticksOf(a, ta, x) || !ticksOf(b, tb, y)) return false;
    const int64_t r = op == ArithOp::Add ? x + y : x - y;
    DateTime d = fromStorageTicks(r);
    // Rounding comes before the range check, since it can carry a value past the last valid tick.
    if (rt.type == SqlType::SmallDateTime) d = roundToMinute(d);
    const DateTime lo = DateTime{kFirstDateTimeDay, 0};
    // The upper bound is the last tick of the last day, so any time on that day is accepted.
    const DateTime hi = DateTime{kLastDateTimeDay, kTicksPerDay - 1};
    if (toStorageTicks(d) < toStorageTicks(lo) || toStorageTicks(d) > toStorageTicks(hi)) {
        error = typeError(517, "Adding a value to a 'datetime' column caused overflow.");
        return false;
    }
    out = d;
    return true;
}

}  // namespace

// Tells arithmetic failures apart from other errors by number. The divide error 8134 and the date
// overflow 517 raised here are in the list; the wrong-type error 403 from negate is not.
bool isArithmeticError(int number) {
    return number == 8134 || number == 8115 || number == 220 || number == 232 || number == 517 ||
           number == 535 || number == 3623;
}

// Applies op to two values whose result type rt has already been decided. The order of the tests
// matters: exact decimals and money have no test of their own and are what remains at the end.
bool arithmetic(ArithOp op, const Value& a, const ColumnType& ta, const Value& b,
                const ColumnType& tb, const ColumnType& rt, Value& out, Message& error) {
    // NULL wins before any conversion or zero check, so NULL / 0 is NULL and not an error.
    if (isNull(a) || isNull(b)) {
        out = Null{};
        return true;
    }
    // For character and binary results the operands are joined and op is not consulted. Both sides
    // go through an unbounded type of the same family, and the joined value is not cut to the
    // length of rt here.
    if (isCharType(rt.type) || isBinaryType(rt.type)) {
        const ColumnType wide = isUnicodeType(rt.type) ? ColumnType{SqlType::NText, 0, 0, 0}
                                : isCharType(rt.type)  ? ColumnType{SqlType::Text, 0, 0, 0}
                                                       : ColumnType{SqlType::Image, 0, 0, 0};
        Value x, y;
        if (!convert(a, ta, wide, -1, x, error) || !convert(b, tb, wide, -1, y, error))
            return false;
        if (isCharType(rt.type)) {
            out = std::get<std::string>(x) + std::get<std::string>(y);
        } else {
            out = Bytes{std::get<Bytes>(x).data + std::get<Bytes>(y).data};
        }
        return true;
    }
    if (isDateType(rt.type)) return dateOp(op, a, ta, b, tb, rt, out, error);
    if (isIntegerType(rt.type)) {
        // Operands are widened to bigint whatever rt is, so one that does not fit rt is judged
        // only by its result: for a smallint result, 40000 - 10000 passes as 30000.
        const ColumnType big{SqlType::BigInt, 8, 0, 0};
        Value x, y;
        if (!convert(a, ta, big, -1, x, error) || !convert(b, tb, big, -1, y, error)) return false;
        return integerOp(op, std::get<int64_t>(x), std::get<int64_t>(y), rt, out, error);
    }
    if (isApproxType(rt.type)) {
        Value x, y;
        if (!convert(a, ta, floatType(), -1, x, error) ||
            !convert(b, tb, floatType(), -1, y, error))
            return false;
        return approxOp(op, std::get<double>(x), std::get<double>(y), rt, out, error);
    }
    // Used only for operands that are neither integers nor decimals; money gets its fixed four
    // places.
    const uint8_t fallback =
        (rt.type == SqlType::Money || rt.type == SqlType::SmallMoney) ? 4 : rt.scale;
    Decimal x, y;
    if (!exactOperand(a, ta, fallback, x, error) || !exactOperand(b, tb, fallback, y, error))
        return false;
    return exactOp(op, x, y, rt, out, error);
}

// Negates by the kind of value held. NULL stays NULL, and a value that is not numeric ends in the
// invalid operator error.
bool negate(const Value& a, const ColumnType& ta, Value& out, Message& error) {
    if (isNull(a)) {
        out = Null{};
        return true;
    }
    if (const auto* i = std::get_if<int64_t>(&a)) {
        ColumnType rt = ta;
        // Neither bit nor tinyint has negative values, so the result becomes an int; otherwise
        // minus 5 would fail the 0 to 255 range.
        if (rt.type == SqlType::Bit || rt.type == SqlType::TinyInt) rt = intType();
        // Subtracting from 0 reuses the range check, which catches the one int without a
        // counterpart: -2147483648 would become 2147483648 and overflows.
        return integerOp(ArithOp::Subtract, 0, *i, rt, out, error);
    }
    if (const auto* d = std::get_if<double>(&a)) {
        out = -*d;
        return true;
    }
    if (const auto* d = std::get_if<Decimal>(&a)) {
        // The smallest money and smallmoney have no positive counterpart.
        const Decimal r{-d->unscaled, d->scale};
        if (!fitsExactType(r, ta)) {
            error = overflowError(ta);
            return false;
        }
        out = r;
        return true;
    }
    error = typeError(403, "Invalid operator for datatype op: MINUS type: " +
                               std::string(baseTypeName(ta.type)) + ".");
    return false;
}

// Sets result to -1, 0 or 1. Outside the special pairs, which compareSpecial decides alone, a NULL
// on either side returns true with result 0, the same as equality, so a caller must test for NULL
// itself.
bool compareValues(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                   int& result, Message& error) {
    if (comparesSpecially(ta.type, tb.type)) return compareSpecial(a, ta, b, tb, result, error);
    const ColumnType both[] = {ta, tb};
    ColumnType common;
    if (!commonType(both, common, error)) return false;
    // The common type is replaced by an unbounded one of its family, so that no operand is
    // shortened to a declared length before the comparison.
    if (isCharType(common.type))
        common = ColumnType{isUnicodeType(common.type) ? SqlType::NText : SqlType::Text, 0, 0, 0};
    if (isBinaryType(common.type)) common = ColumnType{SqlType::Image, 0, 0, 0};
    // Uses full precision and at least four decimals, so money keeps its digits. 1.5 and 1.50 both
    // become 15000 at scale 4 and compare equal.
    if (isExactType(common.type)) common = decimalType(38, std::max(common.scale, uint8_t{4}));
    Value x, y;
    if (!convert(a, ta, common, -1, x, error) || !convert(b, tb, common, -1, y, error))
        return false;
    // Reduces the outcome of a text or byte comparison, which may be any positive or negative
    // number, to -1, 0 or 1.
    auto sign = [](auto d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
    result = 0;
    if (isNull(x) || isNull(y)) return true;
    if (const auto* s = std::get_if<std::string>(&x)) {
        result = sign(compareText(*s, std::get<std::string>(y)));
    } else if (const auto* bx = std::get_if<Bytes>(&x)) {
        // Bytes compare from left to right, and a value sorts before a longer one that starts with
        // it.
        result = sign(bx->data.compare(std::get<Bytes>(y).data));
    } else if (const auto* i = std::get_if<int64_t>(&x)) {
        const int64_t j = std::get<int64_t>(y);
        // Compares directly because the difference of two 64-bit values may overflow.
        result = *i < j ? -1 : (*i > j ? 1 : 0);
    } else if (const auto* d = std::get_if<double>(&x)) {
        const double e = std::get<double>(y);
        result = *d < e ? -1 : (*d > e ? 1 : 0);
    } else if (const auto* m = std::get_if<Decimal>(&x)) {
        const auto& n = std::get<Decimal>(y);
        const uint8_t s = std::max(m->scale, n.scale);
        const auto p = rescaleChecked(*m, s);
        const auto q = rescaleChecked(n, s);
        if (p && q) result = p->unscaled < q->unscaled ? -1 : (p->unscaled > q->unscaled ? 1 : 0);
    } else if (const auto* t = std::get_if<DateTime>(&x)) {
        const int64_t u = toStorageTicks(*t);
        const int64_t v = toStorageTicks(std::get<DateTime>(y));
        result = u < v ? -1 : (u > v ? 1 : 0);
    } else if (const auto* p = std::get_if<Timestamp>(&x)) {
        // Timestamps are compared by their utcUnits and not field by field, so two that give the
        // same units are equal.
        const int64_t u = utcUnits(*p);
        const int64_t v = utcUnits(std::get<Timestamp>(y));
        result = u < v ? -1 : (u > v ? 1 : 0);
    }
    return true;
}

}  // namespace qsrv::types
