#include "value_convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "calendar.h"
#include "decimal_text.h"
#include "timestamp_text.h"

namespace qsrv::tds {
namespace {

// Fits for n up to 38; 10^39 exceeds a signed 128-bit integer.
Int128 pow10(uint8_t n) {
    Int128 p = 1;
    for (uint8_t k = 0; k < n; ++k) p *= 10;
    return p;
}

// Parses "[-]digits[.digits]" into an unscaled value at `scale`.
Int128 parseDecimal(const std::string& s, uint8_t scale) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    Int128 v = 0;
    uint8_t fraction = 0;
    bool inFraction = false;
    bool roundUp = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // The first digit past the scale only decides rounding, then parsing stops. "-1.235" at
        // scale 2 collects 123, sees 5 and gives -124, as the sign is applied last.
        if (inFraction && fraction == scale) {
            roundUp = c >= '5';
            break;
        }
        v = v * 10 + (c - '0');
        if (inFraction) ++fraction;
    }
    // Supplies the fraction digits the text left out: "1.5" at scale 4 collects 15 and becomes
    // 15000.
    v *= pow10(static_cast<uint8_t>(scale - fraction));
    if (roundUp) ++v;
    return negative ? -v : v;
}

}  // namespace

Int128 rescale(Int128 unscaled, uint8_t from, uint8_t to) {
    if (from == to) return unscaled;
    if (to > from) return unscaled * pow10(static_cast<uint8_t>(to - from));
    const Int128 p = pow10(static_cast<uint8_t>(from - to));
    Int128 q = unscaled / p;
    const Int128 r = unscaled % p;
    // The remainder keeps the sign of the dividend, hence a test for each side. Going from scale 2
    // to 1, -125 gives q = -12 and r = -5, which rounds to -13.
    if (r * 2 >= p) ++q;
    if (r * 2 <= -p) --q;
    return q;
}

// Doubles and decimals round to the nearest integer, but text stops at the first non-digit, so
// "2.7" gives 2. A DateTime loses its time of day.
int64_t toInt64(const Value& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*d));
    if (auto* x = std::get_if<Decimal>(&v))
        return static_cast<int64_t>(rescale(x->unscaled, x->scale, 0));
    if (auto* s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
    if (auto* t = std::get_if<DateTime>(&v)) return t->days;
    return 0;
}

double toDouble(const Value& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (auto* x = std::get_if<Decimal>(&v))
        return static_cast<double>(x->unscaled) / static_cast<double>(pow10(x->scale));
    if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    if (auto* t = std::get_if<DateTime>(&v))
        return t->days + t->ticks / static_cast<double>(kTicksPerDay);
    return 0;
}

Int128 toScaled(const Value& v, uint8_t scale) {
    if (auto* x = std::get_if<Decimal>(&v)) return rescale(x->unscaled, x->scale, scale);
    if (auto* i = std::get_if<int64_t>(&v)) return Int128(*i) * pow10(scale);
    if (auto* d = std::get_if<double>(&v))
        return static_cast<Int128>(std::llround(*d * static_cast<double>(pow10(scale))));
    if (auto* s = std::get_if<std::string>(&v)) return parseDecimal(*s, scale);
    return 0;
}

DateTime toDateTime(const Value& v) {
    if (auto* t = std::get_if<DateTime>(&v)) return *t;
    if (auto* i = std::get_if<int64_t>(&v)) return DateTime{static_cast<int32_t>(*i), 0};
    if (auto* d = std::get_if<double>(&v)) {
        const double days = std::floor(*d);
        return DateTime{
            static_cast<int32_t>(days),
            static_cast<uint32_t>(std::llround((*d - days) * static_cast<double>(kTicksPerDay)))};
    }
    return DateTime{};
}

std::string formatDateTime(const DateTime& d) {
    int year = 0, month = 0, day = 0;
    civilFromDays(d.days, year, month, day);
    const auto ms = static_cast<uint64_t>(millisecondsFromTicks(d.ticks));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02llu:%02llu:%02llu.%03llu",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return buf;
}

Timestamp toTimestamp(const Value& v) {
    if (auto* t = std::get_if<Timestamp>(&v)) return *t;
    if (auto* d = std::get_if<DateTime>(&v)) {
        Timestamp t;
        t.days = d->days;
        t.time = (int64_t{d->ticks} * 100'000 + 1) / 3;
        return t;
    }
    return Timestamp{};
}

std::string toText(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* b = std::get_if<Bytes>(&v)) return b->data;
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    if (auto* x = std::get_if<Decimal>(&v)) return formatDecimal(*x);
    if (auto* t = std::get_if<DateTime>(&v)) return formatDateTime(*t);
    if (auto* t = std::get_if<Timestamp>(&v)) return timestampText(*t);
    return {};
}

}  // namespace qsrv::tds
