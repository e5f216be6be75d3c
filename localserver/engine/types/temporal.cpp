/*
 * Converts date, time, datetime2 and datetimeoffset values among themselves, to and from the older
 * datetime types, and to and from text. A Timestamp holds a day number, the local time of day in
 * 100 ns units and an offset in minutes. Casts, datetime values and parsed text all go through
 * makeTimestamp, which rounds to the target's scale, carries into the next day and checks the
 * range. The way out is dateTimeFromTimestamp or formatTimestamp. There is no shared state;
 * failure is reported by a bool or, for an unknown style, an empty string.
 */
#include "temporal.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "convert.h"
#include "datetime_text.h"
#include "timestamp_text.h"
#include "type_error.h"
#include "type_sizes.h"

namespace qsrv::types {

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

// Rounds towards negative infinity where C++ division truncates towards zero: floorDiv(-1, 10) is
// -1, not 0. b must be positive.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Units rounded half up to `scale` digits of a second.
int64_t roundUnits(int64_t units, uint8_t scale) {
    // Scale 0 makes the step one second, so 1.5 s (15,000,000 units) rounds to 2 s. Scale 7 makes
    // it 1 and changes nothing.
    const int64_t step = kPow10[7 - std::min<uint8_t>(scale, 7)];
    return floorDiv(units + step / 2, step) * step;
}

uint8_t scaleOf(const ColumnType& t) {
    return t.type == SqlType::Date ? 0 : std::min<uint8_t>(t.scale, 7);
}

// ".fffffff" with `scale` digits; empty for scale 0.
std::string fraction(int64_t time, uint8_t scale) {
    if (scale == 0) return {};
    char buf[16];
    // Prints all seven digits, then cuts without rounding: 1,230,000 units at scale 3 give ".123".
    // The time must not be negative, or a minus sign would land among the digits.
    std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(time % kUnitsPerSecond));
    return std::string(buf, 1 + scale);
}

}  // namespace

ColumnType temporalType(SqlType t, uint8_t scale) {
    const uint8_t s = t == SqlType::Date ? 0 : std::min<uint8_t>(scale, 7);
    return ColumnType{t, temporalSize(t, s), temporalPrecision(t, s), s};
}

// The time always ends up within one day, also for negative input: -1 unit is day -1 at its last
// 100 ns.
void splitUnits(int64_t units, int64_t& days, int64_t& time) {
    days = floorDiv(units, kUnitsPerDay);
    time = units - days * kUnitsPerDay;
}

int64_t localUnits(const Timestamp& v) {
    return int64_t{v.days} * kUnitsPerDay + v.time;
}

// The offset is what local time is ahead of UTC, so it is subtracted: 01:00 +02:00 is 23:00 UTC on
// the day before.
int64_t utcUnits(const Timestamp& v) {
    return localUnits(v) - int64_t{v.offset} * 60 * kUnitsPerSecond;
}

// Builds a value of type `to` from a day number and units within or beyond that day. Returns false
// when the local day is outside the supported range; `out` is filled even then, its day merely
// clamped to fit, so callers must check the result.
bool makeTimestamp(const ColumnType& to, int64_t days, int64_t units, int16_t offset,
                   Timestamp& out) {
    const uint8_t scale = scaleOf(to);
    out = Timestamp{};
    out.type = to.type;
    out.scale = scale;
    if (to.type == SqlType::Date) {
        out.days = static_cast<int32_t>(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX));
        return days >= kFirstTemporalDay && days <= kLastTemporalDay;
    }
    int64_t d = 0, t = 0;
    // Rounding may reach midnight: 23:59:59.9 at scale 0 becomes d = 1, t = 0. A time drops that
    // day and wraps to 00:00:00; the other types add it, which can push the last supported day out
    // of range.
    splitUnits(roundUnits(units, scale), d, t);
    out.time = t;
    if (to.type == SqlType::Time) return true;
    days += d;
    out.days = static_cast<int32_t>(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX));
    if (to.type == SqlType::DateTimeOffset) out.offset = offset;
    return days >= kFirstTemporalDay && days <= kLastTemporalDay;
}

// A time gets day 0 and a date gets midnight. Turning a datetimeoffset into another type keeps its
// local clock reading and drops the offset, without shifting to UTC.
bool castTimestamp(const Timestamp& in, const ColumnType& to, Timestamp& out) {
    if (in.type == SqlType::Time) return makeTimestamp(to, 0, in.time, 0, out);
    return makeTimestamp(to, in.days, in.type == SqlType::Date ? 0 : in.time, in.offset, out);
}

Timestamp timestampFromDateTime(const DateTime& d, const ColumnType& to, bool& ok) {
    // 1/300 s in 100 ns, to the nearest unit: .003 is .0033333.
    const int64_t units = (int64_t{d.ticks} * 100'000 + 1) / 3;
    Timestamp out;
    ok = makeTimestamp(to, d.days, units, 0, out);
    return out;
}

bool dateTimeFromTimestamp(const Timestamp& v, SqlType to, DateTime& out) {
    const int64_t time = v.type == SqlType::Date ? 0 : v.time;
    int64_t days = v.type == SqlType::Time ? 0 : v.days;
    // Rounds to the nearest 1/300 s, so the 33,333 units of one tick come back as 1.
    // 23:59:59.9999999 rounds to a full day of ticks, which is why the day is carried below.
    int64_t ticks = (time * 3 + 50'000) / 100'000;
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++days;
    }
    // The carry is done in 64 bits and checked before narrowing; here `out` is left untouched,
    // while the range failures below have already set it.
    if (days < INT32_MIN || days > INT32_MAX) return false;
    DateTime d{static_cast<int32_t>(days), static_cast<uint32_t>(ticks)};
    if (to == SqlType::SmallDateTime) {
        out = roundToMinute(d);
        return inSmallDateTimeRange(out);
    }
    out = d;
    return inDateTimeRange(d);
}

std::string formatOffset(int16_t minutes) {
    char buf[16];
    const int m = std::abs(int{minutes});
    // The sign is printed by itself because minutes / 60 would lose it for offsets under an hour:
    // -30 gives "-00:30".
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", minutes < 0 ? '-' : '+', m / 60, m % 60);
    return buf;
}

// Says which styles formatTimestamp accepts. Negative means the default text form. 26 and 27 exist
// only as 126 and 127, and 122 and 123 are refused although 22 and 23 are accepted.
bool isTemporalStyle(int style) {
    if (style < 0) return true;
    const int s = style % 100;
    if (style < 100) return s <= 14 || (s >= 20 && s <= 23);
    if (style <= 114) return true;
    return style == 120 || style == 121 || style == 126 || style == 127;
}

std::string formatTimestamp(const Timestamp& v, int style) {
    if (!isTemporalStyle(style)) return {};
    const bool hasDate = v.type != SqlType::Time;
    const bool hasTime = v.type != SqlType::Date;
    const bool dto = v.type == SqlType::DateTimeOffset;
    Timestamp local = v;
    // Style 127 shows UTC, so day and time are both shifted before any field is taken from them;
    // the shift may change the date.
    if (style == 127 && dto) {
        int64_t d = 0, t = 0;
        splitUnits(utcUnits(v), d, t);
        local.days = static_cast<int32_t>(d);
        local.time = t;
    }
    int y = 1900, mo = 1, da = 1;
    civilFromDays(hasDate ? local.days : 0, y, mo, da);
    const int64_t time = hasTime ? local.time : 0;
    const int64_t secs = time / kUnitsPerSecond;
    const int h = static_cast<int>(secs / 3600);
    const int mi = static_cast<int>(secs / 60 % 60);
    const int se = static_cast<int>(secs % 60);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    const char* ampm = h < 12 ? "AM" : "PM";
    static constexpr const char* kMon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* mon = kMon[mo - 1];
    const uint8_t scale = hasTime ? v.scale : 0;
    const std::string frac = fraction(time, scale);
    const std::string offset = dto ? " " + formatOffset(v.offset) : "";
    const bool century = style >= 100 || style <= 0 || style == 9 || style == 13 ||
                         (style >= 20 && style <= 23 && style != 22);
    char buf[96];
    // Negative styles must leave before the % 100 below, which would stay negative for them.
    if (style < 0) return timestampText(v);
    // Styles that dateStyleText handles end here; the switch covers those it declines.
    if (dateStyleText(style % 100, y, mo, da, mon, century, buf, sizeof buf)) return buf;
    switch (style % 100) {
        case 0:
            std::snprintf(buf, sizeof buf, "%s %2d %d %2d:%02d%s%s", mon, da, y, h12, mi, ampm,
                          offset.c_str());
            break;
        case 8:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, se);
            break;
        case 9:
            std::snprintf(buf, sizeof buf, "%s %2d %d %2d:%02d:%02d%s%s%s", mon, da, y, h12, mi, se,
                          frac.c_str(), ampm, offset.c_str());
            break;
        case 13:
            std::snprintf(buf, sizeof buf, "%02d %s %d %02d:%02d:%02d%s%s", da, mon, y, h, mi, se,
                          frac.c_str(), offset.c_str());
            break;
        case 14:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%s", h, mi, se, frac.c_str());
            break;
        case 20:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%s", y, mo, da, h, mi, se,
                          offset.c_str());
            break;
        case 21:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%s%s", y, mo, da, h, mi,
                          se, frac.c_str(), offset.c_str());
            break;
        case 22:
            std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %2d:%02d:%02d %s", mo, da, y % 100, h12,
                          mi, se, ampm);
            break;
        case 23:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, da);
            break;
        case 26:
        case 27: {
            // ISO 8601: the fraction only when there is one; 127 gives UTC as Z.
            const std::string f = time % kUnitsPerSecond ? frac : "";
            const std::string tail = !dto ? "" : style == 127 ? "Z" : formatOffset(v.offset);
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s%s", y, mo, da, h, mi,
                          se, f.c_str(), tail.c_str());
            break;
        }
        default:
            return {};
    }
    return buf;
}

// Parses text and fits it to `to`. Unreadable text and a date out of range give the same error
// 241. An offset in the text is kept only by datetimeoffset, where a missing one counts as +00:00;
// other types keep the clock time as written.
bool timestampFromText(std::string_view text, const ColumnType& to, int style, Timestamp& out,
                       Message& error) {
    int32_t days = 0;
    int64_t units = 0;
    std::optional<int16_t> offset;
    const DateOrder order = dateOrderForStyle(style);
    if (!parseTemporalText(text, order, days, units, offset) ||
        !makeTimestamp(to, days, units, offset.value_or(0), out)) {
        error = typeError(241,
                          "Conversion failed when converting date and/or time from "
                          "character string.");
        return false;
    }
    return true;
}

}  // namespace qsrv::types
