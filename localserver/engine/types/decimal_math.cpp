/*
 * Does exact decimal arithmetic on an unscaled 128-bit integer whose decimal point is kept
 * separately as a scale. Results that may not fit come back as an empty optional, so callers have
 * to test them before use. Multiplication goes through a 256-bit magnitude and puts the sign back
 * at the end, while rescaling multiplies or divides by a power of ten from a table built at
 * compile time. Rounding is half away from zero on both paths.
 */
#include "decimal_math.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qsrv::types {

namespace {

constexpr std::array<Int128, 39> makePowers() {
    std::array<Int128, 39> p{};
    Int128 v = 1;
    for (int i = 0; i < 39; ++i) {
        p[i] = v;
        // 10^38 is the largest power of ten an Int128 holds, so the multiplication is skipped on
        // the last round; a signed overflow here would not compile.
        if (i < 38) v *= 10;
    }
    return p;
}
constexpr auto kPowers = makePowers();

__extension__ using UInt128 = unsigned __int128;

// |v| without the overflow of negating the smallest value.
UInt128 absValue(Int128 v) {
    return v < 0 ? UInt128(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

// An unsigned 256-bit value as four 64-bit limbs, least significant first: wide enough
// for the product of two 38-digit numbers.
using Limbs = std::array<uint64_t, 4>;

// Schoolbook multiplication on 64-bit halves. The sum in t cannot overflow: (2^64-1)^2 plus two
// further 64-bit values is at most 2^128-1.
Limbs multiplyWide(UInt128 a, UInt128 b) {
    const std::array<uint64_t, 2> x{static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
    const std::array<uint64_t, 2> y{static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
    Limbs out{};
    for (size_t i = 0; i < 2; ++i) {
        UInt128 carry = 0;
        for (size_t j = 0; j < 2; ++j) {
            const UInt128 t = UInt128(x[i]) * y[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(t);
            carry = t >> 64;
        }
        // Plain assignment is enough, because no earlier row has written this limb yet.
        out[i + 2] = static_cast<uint64_t>(carry);
    }
    return out;
}

// Divides in place; returns the remainder.
uint64_t divideWide(Limbs& v, uint64_t divisor) {
    // Long division from the top limb down. The remainder stays below the divisor, so each
    // quotient digit fits 64 bits. The divisor must not be zero.
    UInt128 rest = 0;
    for (size_t i = v.size(); i-- > 0;) {
        const UInt128 cur = (rest << 64) | v[i];
        v[i] = static_cast<uint64_t>(cur / divisor);
        rest = cur % divisor;
    }
    return static_cast<uint64_t>(rest);
}

void divideByPow10(Limbs& v, int n) {
    // The largest power of ten that fits a 64-bit divisor; larger exponents are taken in several
    // steps, which truncates to the same quotient as one division.
    constexpr uint64_t kStep = 10'000'000'000'000'000'000ULL;  // 10^19
    for (; n >= 19; n -= 19) divideWide(v, kStep);
    if (n > 0) divideWide(v, static_cast<uint64_t>(kPowers[n]));
}

}  // namespace

std::optional<Int128> mulScaledDown(Int128 a, Int128 b, int n) {
    Limbs p = multiplyWide(absValue(a), absValue(b));
    if (n > 0) {
        // Stops one digit short so that the last dropped digit alone decides the rounding: 125
        // with n = 1 gives digit 5 and quotient 12, which becomes 13. A carry moves on only while
        // a limb wraps to zero.
        divideByPow10(p, n - 1);
        const uint64_t digit = divideWide(p, 10);
        if (digit >= 5) {
            for (auto& limb : p)
                if (++limb != 0) break;
        }
    }
    if (p[2] != 0 || p[3] != 0 || (p[1] >> 63) != 0) return std::nullopt;
    const auto v = static_cast<Int128>((UInt128(p[1]) << 64) | p[0]);
    return (a < 0) != (b < 0) ? -v : v;
}

Int128 pow10i(int n) {
    // Exponents outside the table are clamped, not refused, so a caller has to rule them out
    // itself.
    return kPowers[std::clamp(n, 0, 38)];
}

int digitCount(Int128 v) {
    const UInt128 m = absValue(v);
    int n = 1;
    while (n < 39 && m >= static_cast<UInt128>(kPowers[n])) ++n;
    return n;
}

Int128 divRound(Int128 v, Int128 divisor) {
    if (divisor < 0) {
        v = -v;
        divisor = -divisor;
    }
    Int128 q = v / divisor;
    Int128 r = v % divisor;
    // The remainder has the sign of v, and q may be 0, so the direction comes from v: -7 / 10
    // gives q = 0, r = -7 and rounds to -1.
    if (absValue(r) * 2 >= static_cast<UInt128>(divisor)) q += (v < 0) ? -1 : 1;
    return q;
}

std::optional<Int128> mulPow10(Int128 v, int n) {
    Int128 out = v;
    for (int i = 0; i < n; ++i) {
        if (__builtin_mul_overflow(out, static_cast<Int128>(10), &out)) return std::nullopt;
    }
    return out;
}

std::optional<Decimal> rescaleChecked(const Decimal& d, uint8_t scale, bool truncate) {
    if (scale == d.scale) return d;
    Decimal out;
    out.scale = scale;
    if (scale > d.scale) {
        auto v = mulPow10(d.unscaled, scale - d.scale);
        if (!v) return std::nullopt;
        out.unscaled = *v;
    } else {
        const int drop = d.scale - scale;
        // pow10i would clamp such an exponent to 38. Any Int128 divided by 10^39 or more is below
        // one half, so zero is right for rounding and truncating alike.
        if (drop > 38) {
            out.unscaled = 0;
        } else {
            out.unscaled =
                truncate ? d.unscaled / pow10i(drop) : divRound(d.unscaled, pow10i(drop));
        }
    }
    return out;
}

bool fitsExactType(const Decimal& d, const ColumnType& t) {
    if (t.type == SqlType::Money)
        return d.unscaled <= std::numeric_limits<int64_t>::max() &&
               d.unscaled >= std::numeric_limits<int64_t>::min();
    if (t.type == SqlType::SmallMoney)
        return d.unscaled <= std::numeric_limits<int32_t>::max() &&
               d.unscaled >= std::numeric_limits<int32_t>::min();
    // A precision of 0 counts as 18.
    return fitsPrecision(d, t.precision == 0 ? 18 : t.precision);
}

bool fitsPrecision(const Decimal& d, int precision) {
    if (d.unscaled == 0) return true;
    return digitCount(d.unscaled) <= precision;
}

std::string int128ToString(Int128 v) {
    if (v == 0) return "0";
    const bool neg = v < 0;
    std::string s;
    // Work on negatives so the smallest value does not overflow.
    Int128 n = neg ? v : -v;
    while (n != 0) {
        // n is zero or negative here, so its remainder is subtracted from '0': -42 yields '2',
        // then '4', and the reversal puts them in order.
        s += static_cast<char>('0' - static_cast<int>(n % 10));
        n /= 10;
    }
    if (neg) s += '-';
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace qsrv::types
