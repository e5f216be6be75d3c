/*
 * Implements the T-SQL date functions as SQLite scalar functions over one common form, a Timestamp
 * of days since 1900-01-01 plus 100 ns units within the day. A typical call decodes the date part
 * and type codes, brings date arguments into that form through timestampArg, computes on days and
 * units, and hands the result to makeTimestamp, which rounds to the scale and rejects dates out of
 * range. Helpers that return false have already reported the error on the context, so the caller
 * must return without setting a result. The start of the week is the one session setting read
 * here, through the FunctionContext given at registration.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "convert.h"
#include "date_parts.h"
#include "datetime_text.h"
#include "function_support.h"
#include "int128.h"
#include "temporal.h"
#include "text_case.h"
#include "type_names.h"
#include "value_codec.h"

// The date functions over date, time, datetime2 and datetimeoffset (and the parts only they
// have: microsecond, nanosecond, tzoffset, iso_week), and the functions that make or shift
// such values. Every date argument comes with its type code.
namespace qsrv::types::detail {

namespace {

using Part = DatePart;
using PartName = DatePartName;

// False means datePartArg yielded no part; the callers then return at once and set no result of
// their own.
bool partArg(sqlite3_context* ctx, sqlite3_value* v, const PartName*& part) {
    part = datePartArg(ctx, v);
    return part != nullptr;
}

// True for everything but time, character and number types included, so it means something only
// once the value is known to be a date type.
bool hasDate(SqlType t) {
    return t != SqlType::Time;
}
// The mirror of hasDate: datetime, datetime2 and datetimeoffset pass both tests, while date and
// time pass one.
bool hasTime(SqlType t) {
    return t != SqlType::Date;
}

// Whether `p` means something for a value of type `t`.
bool partFits(Part p, SqlType t, bool forAdd) {
    // Microsecond and nanosecond can be read from any type with a time but added only to the newer
    // types. A tzoffset can be read from datetime2 as well, where partValue answers 0, but never
    // added. The default also lets iso_week through for dateadd, which has to refuse it in its own
    // switch.
    switch (p) {
        case Part::Hour:
        case Part::Minute:
        case Part::Second:
        case Part::Millisecond:
            return hasTime(t);
        case Part::Microsecond:
        case Part::Nanosecond:
            return hasTime(t) && (!forAdd || isTemporalType(t));
        case Part::TzOffset:
            return !forAdd && (t == SqlType::DateTimeOffset || t == SqlType::DateTime2);
        default:
            return hasDate(t);
    }
}

// Takes the type to name separately from the value, because the type shown to the user may differ
// from the Timestamp the argument was turned into.
Message partError(const PartName& p, std::string_view function, SqlType t) {
    return makeMessage(9810, "The datepart " + std::string(p.full) +
                                 " is not supported by date function " + std::string(function) +
                                 " for data type " + std::string(baseTypeName(t)) + ".");
}

// A date argument of any date type (or text, read as datetimeoffset(7), as SQL Server reads
// it there) as a Timestamp; datetime keeps the milliseconds it shows.
bool timestampArg(sqlite3_context* ctx, sqlite3_value* v, const ColumnType& t, Timestamp& out) {
    // The type code decides how the SQLite value is decoded; the variant then tells which of the
    // three ways below applies.
    Value value = fromSqliteValue(v, t);
    if (const auto* ts = std::get_if<Timestamp>(&value)) {
        out = *ts;
        return true;
    }
    // datetime becomes datetime2(3). Its ticks are turned into whole milliseconds, and one
    // millisecond is 10,000 units, so 3 ms becomes 30,000.
    if (const auto* d = std::get_if<DateTime>(&value)) {
        out = Timestamp{};
        out.type = SqlType::DateTime2;
        out.scale = 3;
        out.days = d->days;
        out.time = int64_t{millisecondsFromTicks(d->ticks)} * 10'000;
        // Milliseconds that reach a full day move to the next date, because later code relies on a
        // time below kUnitsPerDay.
        if (out.time >= kUnitsPerDay) {
            out.time -= kUnitsPerDay;
            ++out.days;
        }
        return true;
    }
    // What is neither form goes through the general conversion to datetimeoffset(7). A failure is
    // reported here, so the caller just returns.
    Value converted;
    Message error;
    if (!convert(value, t, temporalType(SqlType::DateTimeOffset), -1, converted, error)) {
        fail(ctx, error);
        return false;
    }
    out = std::get<Timestamp>(converted);
    return true;
}

// A value split for calendar work, with the half its type lacks filled in: a date gets midnight, a
// time gets day 0, which is 1900-01-01.
struct Fields {
    int year, month, day;
    int64_t days, time;
};

// Looks at the type before using days or time, so whatever a time value holds in days, or a date
// in time, has no influence.
Fields fieldsOf(const Timestamp& v) {
    Fields f{};
    f.days = hasDate(v.type) ? v.days : 0;
    f.time = hasTime(v.type) ? v.time : 0;
    civilFromDays(static_cast<int32_t>(f.days), f.year, f.month, f.day);
    return f;
}

// The second modulo keeps days before 1900 in range, since C++ gives a negative remainder there:
// day -1, a Sunday, gives 1 and day 0 gives 2.
int weekdayOf(int64_t days) {
    return static_cast<int>(((days + 1) % 7 + 7) % 7) + 1;  // 1 Sunday; 1900-01-01 a Monday
}

// ISO 8601 week: weeks start on Monday, week 1 holds the year's first Thursday.
int isoWeek(int64_t days) {
    // Adding 7 before the second modulo keeps the weekday in 0..6 for negative days too.
    const int mondayBased = static_cast<int>(((days % 7) + 7) % 7);  // 0 Monday
    // The Thursday of the same week decides which year the week belongs to. Day -1 (Sunday
    // 1899-12-31) has mondayBased 6 and Thursday -4, which is 1899-12-28. That lies 361 days after
    // 1 January 1899, so the week is 361 / 7 + 1 = 52.
    const int64_t thursday = days - mondayBased + 3;
    int y = 0, m = 0, d = 0;
    civilFromDays(static_cast<int32_t>(thursday), y, m, d);
    return static_cast<int>((thursday - daysFromCivil(y, 1, 1)) / 7 + 1);
}

// Expects a part that partFits has accepted for the type; parts are computed from the local days
// and time, not from UTC.
int64_t partValue(sqlite3_context* ctx, Part p, const Timestamp& v) {
    const Fields f = fieldsOf(v);
    const FunctionContext* fc = contextOf(ctx);
    // The setting counts 1 for Monday to 7 for Sunday, so modulo 7 turns Sunday into 0 and leaves
    // the rest. Without a context the week starts on Sunday.
    const int first = static_cast<int>((fc ? fc->dateFirst() : 7) % 7);  // 0 Sunday
    // Renumbers a Sunday-based weekday so that the configured first day is 1. With Monday first
    // (first = 1), Monday goes from 2 to 1 and Sunday from 1 to 7.
    const auto relative = [&](int sundayBased) { return (sundayBased - 1 - first + 7) % 7 + 1; };
    const int64_t dayOfYear = f.days - daysFromCivil(f.year, 1, 1) + 1;
    switch (p) {
        case Part::Year:
            return f.year;
        case Part::Quarter:
            return (f.month - 1) / 3 + 1;
        case Part::Month:
            return f.month;
        case Part::DayOfYear:
            return dayOfYear;
        case Part::Day:
            return f.day;
        case Part::Week: {
            // Week 1 starts on 1 January however short it is, and the next begins on the first day
            // of the week. In 1900 with Sunday first, jan1 is 2: 6 January gives 6 / 7 + 1 = 1 and
            // 7 January gives 7 / 7 + 1 = 2.
            const int jan1 = relative(weekdayOf(daysFromCivil(f.year, 1, 1)));
            return (dayOfYear + jan1 - 2) / 7 + 1;
        }
        case Part::Weekday:
            return relative(weekdayOf(f.days));
        case Part::Hour:
            return f.time / (3600 * kUnitsPerSecond);
        case Part::Minute:
            return f.time / (60 * kUnitsPerSecond) % 60;
        case Part::Second:
            return f.time / kUnitsPerSecond % 60;
        // Sub-second parts count from the start of the second and include the coarser ones:
        // .1234567 gives 123 milliseconds, 123456 microseconds and 1234567 * 100 nanoseconds.
        case Part::Millisecond:
            return f.time / 10'000 % 1000;
        case Part::Microsecond:
            return f.time / 10 % 1'000'000;
        case Part::Nanosecond:
            return f.time % kUnitsPerSecond * 100;
        case Part::TzOffset:
            return v.type == SqlType::DateTimeOffset ? v.offset : 0;
        case Part::IsoWeek:
            return isoWeek(f.days);
    }
    return 0;
}

// datepart(part, d, td) and datename(part, d, td).
template <bool Name>
void datepartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const PartName* part = nullptr;
    if (!partArg(ctx, argv[0], part)) return;
    if (isNullArg(argv[1])) return sqlite3_result_null(ctx);
    const ColumnType t = typeArg(argv[2]);
    Timestamp v;
    if (!timestampArg(ctx, argv[1], t, v)) return;
    // The type used for the part check and the error text. Text was read as datetimeoffset, so it
    // may be asked for its tzoffset; whatever else is not one of the newer types counts as
    // datetime.
    const SqlType shown = isTemporalType(t.type) ? t.type
                          : isCharType(t.type)   ? SqlType::DateTimeOffset
                                                 : SqlType::DateTime;
    if (!partFits(part->part, shown, false))
        return fail(ctx, partError(*part, Name ? "datename" : "datepart", shown));
    const int64_t n = partValue(ctx, part->part, v);
    if constexpr (Name) {
        if (part->part == Part::Month) return resultText(ctx, monthName(static_cast<int>(n)));
        // The name comes from the day itself and not from n, because n shifts with the configured
        // first day of the week.
        if (part->part == Part::Weekday)
            return resultText(ctx, weekdayName(weekdayOf(fieldsOf(v).days)));
        if (part->part == Part::TzOffset)
            return resultText(ctx, formatOffset(static_cast<int16_t>(n)));
        return resultText(ctx, std::to_string(n));
    } else {
        sqlite3_result_int64(ctx, n);
    }
}

// A count on a line that only grows, so that differences count the boundaries crossed.
std::optional<Int128> ordinal(Part p, const Timestamp& v) {
    const Fields f = fieldsOf(v);
    // Held in 128 bits for the nanosecond case: year 9999 is about 2.9 million days away, which
    // fits 64 bits in 100 ns units but not after the multiplication by 100.
    const Int128 units = Int128{f.days} * kUnitsPerDay + f.time;
    switch (p) {
        case Part::Year:
            return f.year;
        case Part::Quarter:
            // Years and quarters merge into one running number, so 1999 Q4 is 7999, 2000 Q1 is
            // 8000 and they differ by 1 even when the dates are a day apart.
            return f.year * 4LL + (f.month - 1) / 3;
        case Part::Month:
            return f.year * 12LL + f.month - 1;
        // These three differ in datepart but are the same count of midnights here.
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday:
            return f.days;
        case Part::Week: {
            // Rounds down for negative numbers as well. Saturday 1899-12-30 is shifted to -1 and
            // lands in week -1, while Sunday 1899-12-31 is shifted to 0 and opens week 0; plain
            // division would put both in week 0. The configured first day of the week plays no
            // part.
            const int64_t shifted = f.days + 1;  // Sundays start weeks
            return shifted >= 0 ? shifted / 7 : -((-shifted + 6) / 7);
        }
        case Part::IsoWeek: {
            const int64_t shifted = f.days;  // Mondays start them
            return shifted >= 0 ? shifted / 7 : -((-shifted + 6) / 7);
        }
        case Part::Hour:
            // The time is never negative, so adding it to whole days rounds down before 1900 as
            // well.
            return f.days * 24 + f.time / (3600 * kUnitsPerSecond);
        case Part::Minute:
            return f.days * 1440 + f.time / (60 * kUnitsPerSecond);
        case Part::Second:
            return f.days * 86'400 + f.time / kUnitsPerSecond;
        case Part::Millisecond:
            return units / 10'000;
        case Part::Microsecond:
            return units / 10;
        case Part::Nanosecond:
            return units * 100;
        // An offset is no point on a line; the empty result becomes the part error in
        // datediffFunction.
        case Part::TzOffset:
            return std::nullopt;
    }
    return std::nullopt;
}

// datediff(part, a, b, ta, tb), datediff_big alike: a datetimeoffset counts in UTC.
template <bool Big>
void datediffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const PartName* part = nullptr;
    if (!partArg(ctx, argv[0], part)) return;
    if (isNullArg(argv[1]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    const char* name = Big ? "datediff_big" : "datediff";
    Timestamp a, b;
    // Evaluated left to right, so when both dates are bad the error of the first is the one
    // reported.
    if (!timestampArg(ctx, argv[1], typeArg(argv[3]), a) ||
        !timestampArg(ctx, argv[2], typeArg(argv[4]), b))
        return;
    // A date's time is midnight and a time's date 1900-01-01: every part but tzoffset counts.
    if (part->part == Part::TzOffset) return fail(ctx, partError(*part, name, a.type));
    // Works on a copy and relabels it datetime2, so that ordinal sees the UTC day and time.
    // 2000-01-01 01:00 +02:00 counts as 1999-12-31 23:00, which can change the year counted.
    const auto utc = [](Timestamp v) {
        if (v.type == SqlType::DateTimeOffset) {
            int64_t d = 0;
            splitUnits(utcUnits(v), d, v.time);
            v.days = static_cast<int32_t>(d);
            v.type = SqlType::DateTime2;
        }
        return v;
    };
    const auto x = ordinal(part->part, utc(a)), y = ordinal(part->part, utc(b));
    if (!x || !y) return fail(ctx, partError(*part, name, a.type));
    // End minus start: the result is negative when the second date lies before the first.
    const Int128 diff = *y - *x;
    const Int128 lo =
        Big ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
    const Int128 hi =
        Big ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int32_t>::max();
    // The range test must come before the cast below, while the difference is still 128 bits wide;
    // datediff is held to int, datediff_big to bigint.
    if (diff < lo || diff > hi)
        return failArithmetic(
            ctx, makeMessage(Big ? 535 : 535,
                             std::string("The ") + name +
                                 " function resulted in an overflow. The number of dateparts "
                                 "separating two date/time instances is too large. Try to use " +
                                 (Big ? "datediff_big" : "datediff") +
                                 " with a less precise datepart."));
    sqlite3_result_int64(ctx, static_cast<int64_t>(diff));
}

// Moves a day number by whole months and shortens the day to fit the month reached: 31 January
// plus one month is 28 or 29 February. False when the year leaves 1..9999, with out untouched.
bool addMonths(int64_t days, int64_t months, int64_t& out) {
    int y = 0, m = 0, d = 0;
    civilFromDays(static_cast<int32_t>(days), y, m, d);
    const int64_t total = y * 12LL + (m - 1) + months;
    // Division rounded down, so that the remainder is a month index 0..11. January 2000 less one
    // month is total 23999, hence year 1999 and 23999 - 23988 = 11, December.
    const int64_t ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int nm = static_cast<int>(total - ny * 12) + 1;
    // Must precede the calls below, which narrow the year to int and expect a real one.
    if (ny < 1 || ny > 9999) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (ny % 4 == 0 && ny % 100 != 0) || ny % 400 == 0;
    const int last = nm == 2 && leap ? 29 : kDays[nm - 1];
    out = daysFromCivil(static_cast<int>(ny), nm, std::min(d, last));
    return true;
}

// dateadd(part, n, d, td) for the newer types: the result has d's type; time wraps.
void dateaddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const PartName* part = nullptr;
    if (!partArg(ctx, argv[0], part)) return;
    if (isNullArg(argv[1]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    const ColumnType t = typeArg(argv[3]);
    Timestamp v;
    if (!timestampArg(ctx, argv[2], t, v)) return;
    if (!partFits(part->part, t.type, true)) return fail(ctx, partError(*part, "dateadd", t.type));
    // Built up front because several exits below share it.
    const Message overflow =
        makeMessage(517, "Adding a value to a '" + std::string(baseTypeName(t.type)) +
                             "' column caused an overflow.");
    // A float count is read as such and cut toward zero below, so 1.9 adds 1 and -1.9 adds -1;
    // other kinds go through intArg.
    const double nd = sqlite3_value_type(argv[1]) == SQLITE_FLOAT ? sqlite3_value_double(argv[1])
                                                                  : double(intArg(argv[1]));
    // Bounding the count first keeps the cast to int64 and the later products by 3, 7 and 12 far
    // from overflow.
    if (std::fabs(nd) > 2147483647.0) return failArithmetic(ctx, overflow);
    const auto n = static_cast<int64_t>(std::trunc(nd));
    int64_t days = v.days;
    // 2^31 hours are more 100 ns units than 64 bits hold.
    Int128 units = v.time;
    switch (part->part) {
        case Part::Year:
        case Part::Quarter:
        case Part::Month: {
            // Years and quarters become months, so that one routine handles the varying month
            // lengths; the time of day is untouched.
            const int64_t months = part->part == Part::Year      ? n * 12
                                   : part->part == Part::Quarter ? n * 3
                                                                 : n;
            if (!addMonths(days, months, days)) return failArithmetic(ctx, overflow);
            break;
        }
        // Adding any of these three moves the date by n days.
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday:
            days += n;
            break;
        case Part::Week:
            days += 7 * n;
            break;
        case Part::Hour:
            units += Int128{n} * 3600 * kUnitsPerSecond;
            break;
        case Part::Minute:
            units += Int128{n} * 60 * kUnitsPerSecond;
            break;
        case Part::Second:
            units += Int128{n} * kUnitsPerSecond;
            break;
        case Part::Millisecond:
            units += Int128{n} * 10'000;
            break;
        case Part::Microsecond:
            units += Int128{n} * 10;
            break;
        case Part::Nanosecond:
            // Rounds to the nearest 100 ns, halves away from zero: 149 adds 1 unit, 150 adds 2 and
            // -150 takes 2 away.
            units += (n >= 0 ? n + 50 : n - 50) / 100;
            break;
        // partFits has refused tzoffset by now, but iso_week passes it for types with a date and
        // is stopped here.
        case Part::TzOffset:
        case Part::IsoWeek:
            return fail(ctx, partError(*part, "dateadd", t.type));
    }
    const Int128 dayUnits = kUnitsPerDay;
    // Splits units into whole days and a time that is never negative. With units at -1 the
    // quotient is 0 and the remainder negative, so carry becomes -1 and the time the last 100 ns
    // of the day before.
    Int128 carry = units / dayUnits;
    if (units % dayUnits < 0) --carry;
    const auto time = static_cast<int64_t>(units - carry * dayUnits);
    // For a time the carry is dropped, which is what makes it wrap at midnight.
    if (t.type != SqlType::Time) {
        // A carry longer than the whole calendar cannot land on a valid date. Testing it here
        // keeps the narrowing to int64 within range; makeTimestamp does the exact check.
        if (carry > kLastTemporalDay - kFirstTemporalDay + 1 ||
            carry < kFirstTemporalDay - kLastTemporalDay - 1)
            return failArithmetic(ctx, overflow);
        days += static_cast<int64_t>(carry);
    }
    Timestamp r;
    // Added units keep the value's own scale: no rounding beyond it.
    ColumnType rt = normalized(t);
    // The shift was made on the stored days and time, and the offset is passed on unchanged.
    if (!makeTimestamp(rt, days, time, v.offset, r)) return failArithmetic(ctx, overflow);
    setSqliteResult(ctx, r, rt);
}

// Now, with the local offset of the machine.
Timestamp now(SqlType type, bool utc) {
    const auto tp = std::chrono::system_clock::now();
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch());
    // Nanoseconds since 1970 become 100 ns units, the finest step a Timestamp holds.
    const int64_t unixUnits = since.count() / 100;
    const std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // The offset in force at this very moment, daylight saving included, cut from seconds to
    // minutes; zero for the UTC form.
    const auto offsetMinutes = static_cast<int16_t>(utc ? 0 : tm.tm_gmtoff / 60);
    constexpr int64_t kUnixDay = 25567;  // 1970-01-01 from 1900-01-01
    int64_t days = 0, time = 0;
    // The offset is added before the split, so the date also changes at local midnight and not at
    // UTC midnight.
    splitUnits(unixUnits + kUnixDay * kUnitsPerDay + int64_t{offsetMinutes} * 60 * kUnitsPerSecond,
               days, time);
    Timestamp v;
    makeTimestamp(temporalType(type), days, time, offsetMinutes, v);
    return v;
}

void sysdatetimeFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    setSqliteResult(ctx, now(SqlType::DateTime2, false), temporalType(SqlType::DateTime2));
}
void sysutcdatetimeFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    setSqliteResult(ctx, now(SqlType::DateTime2, true), temporalType(SqlType::DateTime2));
}
void sysdatetimeoffsetFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    setSqliteResult(ctx, now(SqlType::DateTimeOffset, false),
                    temporalType(SqlType::DateTimeOffset));
}

// An offset argument: minutes as a number, or '+hh:mm' / '-hh:mm'.
bool offsetArg(sqlite3_context* ctx, sqlite3_value* v, const char* function, int16_t& out) {
    const Message bad =
        makeMessage(9812, std::string("The timezone provided to builtin function ") + function +
                              " is invalid.");
    // A number is taken as signed minutes, -840 to 840; anything else is read as text.
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) {
        const int64_t m = intArg(v);
        // The comma expression reports the error and then yields false as the return value.
        if (m < -kMaxOffsetMinutes || m > kMaxOffsetMinutes) return fail(ctx, bad), false;
        out = static_cast<int16_t>(m);
        return true;
    }
    std::string_view s = textArg(v);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // The length test comes first, because the tests after it index up to s[5].
    if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return fail(ctx, bad), false;
    for (size_t i : {1u, 2u, 4u, 5u})
        if (s[i] < '0' || s[i] > '9') return fail(ctx, bad), false;
    const int h = (s[1] - '0') * 10 + (s[2] - '0');
    const int m = (s[4] - '0') * 10 + (s[5] - '0');
    // The limit applies to the sum: 14:00 is 840 and passes, 14:01 does not.
    if (m > 59 || h * 60 + m > kMaxOffsetMinutes) return fail(ctx, bad), false;
    // The sign covers hours and minutes together, so -05:30 is -330.
    out = static_cast<int16_t>((s[0] == '-' ? -1 : 1) * (h * 60 + m));
    return true;
}

// todatetimeoffset(d, td, offset, tr): the same local time at the given offset.
void todatetimeoffsetFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    Timestamp v;
    int16_t offset = 0;
    if (!timestampArg(ctx, argv[0], typeArg(argv[1]), v) ||
        !offsetArg(ctx, argv[2], "todatetimeoffset", offset))
        return;
    // The caller decides the result type and passes it as the fourth argument.
    const ColumnType rt = typeArg(argv[3]);
    Timestamp r;
    // Any offset the value had is replaced without moving the clock reading; a plain time is
    // placed on 1900-01-01.
    if (!makeTimestamp(rt, hasDate(v.type) ? v.days : 0, hasTime(v.type) ? v.time : 0, offset, r))
        return failArithmetic(ctx, makeMessage(517,
                                               "Adding a value to a 'datetimeoffset' "
                                               "column caused an overflow."));
    setSqliteResult(ctx, r, rt);
}

// switchoffset(dto, td, offset): the same instant at another offset.
void switchoffsetFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    Timestamp v;
    int16_t offset = 0;
    const ColumnType t = typeArg(argv[1]);
    if (!timestampArg(ctx, argv[0], t, v) || !offsetArg(ctx, argv[2], "switchoffset", offset))
        return;
    // One of the newer types keeps its own scale; datetime and text get the full 7 digits.
    const ColumnType rt = temporalType(SqlType::DateTimeOffset,
                                       isTemporalType(t.type) ? t.scale : kDefaultTemporalScale);
    int64_t days = 0, time = 0;
    // Goes to UTC and then to local time at the new offset: 12:00 +02:00 switched to -05:00 is
    // 10:00 UTC and so 05:00. The date may change on the way, which is why makeTimestamp can still
    // fail at the ends of the range.
    splitUnits(utcUnits(v) + int64_t{offset} * 60 * kUnitsPerSecond, days, time);
    Timestamp r;
    if (!makeTimestamp(rt, days, time, offset, r))
        return failArithmetic(ctx, makeMessage(517,
                                               "Adding a value to a 'datetimeoffset' "
                                               "column caused an overflow."));
    setSqliteResult(ctx, r, rt);
}

Message cannotConstruct(std::string_view type) {
    return makeMessage(289, "Cannot construct data type " + std::string(type) +
                                ", some of the arguments have values which are not valid.");
}

// Takes 64-bit arguments so that callers can check before they narrow to int. The month is tested
// before it indexes kDays. By the leap rule 2000 has a 29 February and 1900 has not.
bool validDate(int64_t y, int64_t m, int64_t d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= (m == 2 && leap ? 29 : kDays[m - 1]);
}

// The time of timefromparts/datetime2fromparts: `fraction` counts units of the precision.
bool timeParts(int64_t h, int64_t mi, int64_t s, int64_t fraction, int64_t precision,
               int64_t& units) {
    // The bound on precision keeps limit at 10^7 or less, so the division further down is exact
    // and never by zero.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || precision < 0 || precision > 7 ||
        fraction < 0)
        return false;
    int64_t limit = 1;
    for (int64_t k = 0; k < precision; ++k) limit *= 10;
    // The fraction must fit its digits: precision 3 takes 0..999, precision 0 takes just 0.
    if (fraction >= limit) return false;
    // Scales the fraction to 100 ns: with precision 3, a fraction of 5 is 5 * 10,000 = 50,000
    // units, or 5 ms.
    units = ((h * 60 + mi) * 60 + s) * kUnitsPerSecond + fraction * (kUnitsPerSecond / limit);
    return true;
}

// Looks at the first n arguments, so callers can leave a trailing precision to a check of its own.
bool anyNull(sqlite3_value** argv, int n) {
    for (int i = 0; i < n; ++i)
        if (isNullArg(argv[i])) return true;
    return false;
}

void datefrompartsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(argv, 3)) return sqlite3_result_null(ctx);
    const int64_t y = intArg(argv[0]), m = intArg(argv[1]), d = intArg(argv[2]);
    if (!validDate(y, m, d)) return fail(ctx, cannotConstruct("date"));
    Timestamp r;
    // The result needs no check, since validDate has already confined the date to the years
    // 1..9999.
    makeTimestamp(temporalType(SqlType::Date), daysFromCivil(int(y), int(m), int(d)), 0, 0, r);
    setSqliteResult(ctx, r, temporalType(SqlType::Date));
}

// timefromparts(h, m, s, fraction, precision)
void timefrompartsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A null precision is an error, because the result type depends on it, while a null in the
    // other arguments gives null. Testing it first lets the error win when both occur.
    if (isNullArg(argv[4])) return fail(ctx, cannotConstruct("time"));
    if (anyNull(argv, 4)) return sqlite3_result_null(ctx);
    int64_t units = 0;
    const int64_t p = intArg(argv[4]);
    if (!timeParts(intArg(argv[0]), intArg(argv[1]), intArg(argv[2]), intArg(argv[3]), p, units))
        return fail(ctx, cannotConstruct("time"));
    // The cast to uint8_t relies on timeParts having held p to 0..7.
    const ColumnType rt = temporalType(SqlType::Time, static_cast<uint8_t>(p));
    Timestamp r;
    // The units are already a whole multiple of the scale's step, so rounding changes nothing and
    // cannot carry past midnight.
    makeTimestamp(rt, 0, units, 0, r);
    setSqliteResult(ctx, r, rt);
}

// datetime2fromparts(y, mo, d, h, mi, s, fraction, precision)
void datetime2frompartsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Same order as in timefromparts: a null precision fails before the other nulls are looked at.
    if (isNullArg(argv[7])) return fail(ctx, cannotConstruct("datetime2"));
    if (anyNull(argv, 7)) return sqlite3_result_null(ctx);
    const int64_t y = intArg(argv[0]), m = intArg(argv[1]), d = intArg(argv[2]);
    const int64_t p = intArg(argv[7]);
    int64_t units = 0;
    if (!validDate(y, m, d) ||
        !timeParts(intArg(argv[3]), intArg(argv[4]), intArg(argv[5]), intArg(argv[6]), p, units))
        return fail(ctx, cannotConstruct("datetime2"));
    const ColumnType rt = temporalType(SqlType::DateTime2, static_cast<uint8_t>(p));
    Timestamp r;
    makeTimestamp(rt, daysFromCivil(int(y), int(m), int(d)), units, 0, r);
    setSqliteResult(ctx, r, rt);
}

// eomonth(d, td [, months])
void eomonthFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Registered with two and with three arguments; argv[2] may be touched only when argc says it
    // exists.
    if (isNullArg(argv[0]) || (argc > 2 && isNullArg(argv[2]))) return sqlite3_result_null(ctx);
    Timestamp v;
    if (!timestampArg(ctx, argv[0], typeArg(argv[1]), v)) return;
    if (!hasDate(v.type)) {
        return fail(ctx, makeMessage(8116,
                                     "Argument data type time is invalid for argument 1 "
                                     "of EOMONTH function."));
    }
    int y = 0, m = 0, d = 0;
    civilFromDays(v.days, y, m, d);
    // Holds the first day of the month after the wanted one, and a day less is the month's end.
    // 2000-01-15 plus 1 month gives 2000-03-01 and so 2000-02-29. Starting from day 1 avoids any
    // shortening in addMonths.
    int64_t first = 0;
    const int64_t months = argc > 2 ? intArg(argv[2]) : 0;
    // Beyond 10,000 years either way no month is left to land on.
    if (months > 120'000 || months < -120'000 ||
        !addMonths(daysFromCivil(y, m, 1), months + 1, first))
        return failArithmetic(
            ctx, makeMessage(517, "Adding a value to a 'date' column caused an overflow."));
    Timestamp r;
    if (!makeTimestamp(temporalType(SqlType::Date), first - 1, 0, 0, r))
        return failArithmetic(
            ctx, makeMessage(517, "Adding a value to a 'date' column caused an overflow."));
    setSqliteResult(ctx, r, temporalType(SqlType::Date));
}

}  // namespace

bool registerTemporalFunctions(sqlite3* db, FunctionContext* fc) {
    // Every registration is attempted even after one fails; the result tells whether all of them
    // succeeded.
    bool ok = true;
    ok &= addScalar(db, "tsql_datepart", 3, datepartFunction<false>, fc);
    ok &= addScalar(db, "tsql_datename", 3, datepartFunction<true>, fc);
    ok &= addScalar(db, "tsql_datediff", 5, datediffFunction<false>, fc);
    ok &= addScalar(db, "tsql_datediff_big", 5, datediffFunction<true>, fc);
    ok &= addScalar(db, "tsql_dateadd", 4, dateaddFunction, fc);
    // The three clock readers pass an extra false that the others leave at its default; their
    // result changes from call to call though they take no arguments.
    ok &= addScalar(db, "tsql_sysdatetime", 0, sysdatetimeFunction, fc, false);
    ok &= addScalar(db, "tsql_sysutcdatetime", 0, sysutcdatetimeFunction, fc, false);
    ok &= addScalar(db, "tsql_sysdatetimeoffset", 0, sysdatetimeoffsetFunction, fc, false);
    ok &= addScalar(db, "tsql_todatetimeoffset", 4, todatetimeoffsetFunction, fc);
    ok &= addScalar(db, "tsql_switchoffset", 3, switchoffsetFunction, fc);
    ok &= addScalar(db, "tsql_datefromparts", 3, datefrompartsFunction, fc);
    ok &= addScalar(db, "tsql_timefromparts", 5, timefrompartsFunction, fc);
    ok &= addScalar(db, "tsql_datetime2fromparts", 8, datetime2frompartsFunction, fc);
    // SQLite tells functions apart by name and argument count, so the optional third argument
    // needs an entry of its own.
    ok &= addScalar(db, "tsql_eomonth", 2, eomonthFunction, fc);
    ok &= addScalar(db, "tsql_eomonth", 3, eomonthFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
