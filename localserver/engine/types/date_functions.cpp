/*
 * Implements the T-SQL date functions over datetimes stored as tick counts. Arguments are first
 * resolved to a date part and a DateTime; datepart and datename then split the DateTime into
 * calendar fields, datediff subtracts two positions on a common count, and dateadd works on
 * months, ticks or milliseconds depending on the part. The session's first day of the week affects
 * datepart and datename but not datediff. Overflow in datediff and dateadd is reported through
 * failArithmetic.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>

#include "convert.h"
#include "date_parts.h"
#include "datetime_text.h"
#include "function_support.h"
#include "text_case.h"
#include "value_codec.h"

// getdate, datepart, datename, datediff, dateadd.
namespace qsrv::types::detail {

namespace {

using Part = DatePart;

// datetime has no part finer than a millisecond, nor an offset or ISO week.
bool partArg(sqlite3_context* ctx, sqlite3_value* v, Part& part) {
    const DatePartName* found = datePartArg(ctx, v, Part::Millisecond);
    if (found) part = found->part;
    return found != nullptr;
}

// A datetime argument: ticks, or text read as a datetime literal.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateTime& out) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        if (!parseDateTime(textArg(v), out)) {
            fail(ctx, makeMessage(241, "Syntax error converting datetime from character string."));
            return false;
        }
        return true;
    }
    // A floating point value counts days, so 1.5 is noon on the day after day 0; an integer is
    // already a tick count.
    out = fromStorageTicks(sqlite3_value_type(v) == SQLITE_FLOAT
                               ? static_cast<int64_t>(sqlite3_value_double(v) * kTicksPerDay)
                               : sqlite3_value_int64(v));
    return true;
}

// week, weekday and dayOfYear start at 1. weekday runs from 1 for Sunday to 7 for Saturday
// whatever DATEFIRST says; sessionPartValue makes that adjustment.
struct Fields {
    int year, month, day, dayOfYear, week, weekday, hour, minute, second, millisecond;
};

int weekdayOf(int32_t days) {
    // Day 0 gives 2, Monday. The second modulo keeps days before 1900 in range: day -2 gives -1 %
    // 7 = -1, then 6, then 7 for Saturday.
    return static_cast<int>(((int64_t{days} + 1) % 7 + 7) % 7) + 1;
}  // 1900-01-01 was a Monday

Fields fieldsOf(const DateTime& d) {
    Fields f{};
    civilFromDays(d.days, f.year, f.month, f.day);
    const int32_t jan1 = daysFromCivil(f.year, 1, 1);
    f.dayOfYear = d.days - jan1 + 1;
    f.weekday = weekdayOf(d.days);
    // Week 1 starts on January 1 and each Sunday starts a new week. If January 1 is a Saturday
    // (7), day 1 gives 6 / 7 + 1 = 1 and day 2 gives 7 / 7 + 1 = 2.
    f.week = (f.dayOfYear + weekdayOf(jan1) - 2) / 7 + 1;
    // The time fields all come from one millisecond count: 45,296,789 splits into 12:34:56.789.
    const int32_t ms = millisecondsFromTicks(d.ticks);
    f.hour = ms / 3'600'000;
    f.minute = ms / 60'000 % 60;
    f.second = ms / 1000 % 60;
    f.millisecond = ms % 1000;
    return f;
}

int partValue(Part p, const Fields& f) {
    switch (p) {
        case Part::Year:
            return f.year;
        case Part::Quarter:
            // Integer division groups the months by three: May gives 4 / 3 + 1 = 2.
            return (f.month - 1) / 3 + 1;
        case Part::Month:
            return f.month;
        case Part::DayOfYear:
            return f.dayOfYear;
        case Part::Day:
            return f.day;
        case Part::Week:
            return f.week;
        case Part::Weekday:
            return f.weekday;
        case Part::Hour:
            return f.hour;
        case Part::Minute:
            return f.minute;
        case Part::Second:
            return f.second;
        case Part::Millisecond:
            return f.millisecond;
        default:
            break;
    }
    return 0;
}

void getdateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    DateTime now;
    // With a context the time comes from the context, which decides what "now" is. The fallback
    // reads the system clock as local time, in whole seconds.
    if (FunctionContext* fc = contextOf(ctx)) {
        now = fc->now();
    } else {
        const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0.
        now.days = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        now.ticks = static_cast<uint32_t>((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) *
                                          kTicksPerSecond);
    }
    sqlite3_result_int64(ctx, toStorageTicks(now));
}

// Weekday and week counted from the session's first day of the week (SET DATEFIRST;
// the fields count from Sunday).
int sessionPartValue(sqlite3_context* ctx, Part part, const Fields& f) {
    const FunctionContext* fc = contextOf(ctx);
    // DATEFIRST 7, Sunday, becomes 0 and is also the default when there is no context.
    const int first = static_cast<int>((fc ? fc->dateFirst() : 7) % 7);  // 0 Sunday, 1 Monday
    // Renumbers a Sunday-based weekday. With Monday first, Monday goes from 2 to 1 and Sunday from
    // 1 to 7; adding 7 keeps the left side of the modulo from going negative.
    const auto relative = [&](int sundayBased) { return (sundayBased - 1 - first + 7) % 7 + 1; };
    if (part == Part::Weekday) return relative(f.weekday);
    if (part == Part::Week) {
        // Steps back dayOfYear - 1 days from the current weekday to find that of January 1: if day
        // 10 is a Tuesday (3), 3 - 1 - 9 = -7 leads to 1, a Sunday. The week formula is then the
        // one in fieldsOf, with the weekday renumbered for the session.
        const int jan1 = ((f.weekday - 1 - (f.dayOfYear - 1)) % 7 + 7) % 7 + 1;
        return (f.dayOfYear + relative(jan1) - 2) / 7 + 1;
    }
    return partValue(part, f);
}

void datepartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Part part;
    DateTime d;
    // The NULL test comes first, so a NULL date gives NULL even when the part name is not valid.
    if (isNullArg(argv[1])) return sqlite3_result_null(ctx);
    if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], d)) return;
    sqlite3_result_int(ctx, sessionPartValue(ctx, part, fieldsOf(d)));
}

void datenameFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Part part;
    DateTime d;
    if (isNullArg(argv[1])) return sqlite3_result_null(ctx);
    if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], d)) return;
    const Fields f = fieldsOf(d);
    if (part == Part::Month) return resultText(ctx, monthName(f.month));
    // The name is looked up by the Sunday-based number. Using the session's number here would make
    // the day's name change with DATEFIRST.
    if (part == Part::Weekday) return resultText(ctx, weekdayName(f.weekday));
    resultText(ctx, std::to_string(sessionPartValue(ctx, part, f)));
}

// A count on a line that only grows, so differences count the boundaries crossed.
int64_t ordinal(Part p, const DateTime& d) {
    const Fields f = fieldsOf(d);
    const int64_t ms = millisecondsFromTicks(d.ticks);
    switch (p) {
        case Part::Year:
            return f.year;
        case Part::Quarter:
            return f.year * 4LL + (f.month - 1) / 3;
        case Part::Month:
            return f.year * 12LL + f.month - 1;
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday:
            return d.days;
        case Part::Week: {
            const int64_t shifted = d.days + 1;  // Sundays start weeks
            // Rounds down for negative numbers too. Day -1, a Sunday, is in week 0 and day -2, a
            // Saturday, in week -1; plain division would put both in week 0.
            return shifted >= 0 ? shifted / 7 : -((-shifted + 6) / 7);
        }
        case Part::Hour:
            return d.days * 24LL + ms / 3'600'000;
        case Part::Minute:
            return d.days * 1440LL + ms / 60'000;
        case Part::Second:
            return d.days * 86'400LL + ms / 1000;
        case Part::Millisecond:
            return d.days * 86'400'000LL + ms;
        default:
            break;
    }
    return 0;
}

void datediffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Part part;
    DateTime a, b;
    if (isNullArg(argv[1]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b))
        return;
    // Positive when the second date is the later one. From 23:59 to 00:01 the next day gives 1 for
    // day, 1 for hour and 2 for minute.
    const int64_t diff = ordinal(part, b) - ordinal(part, a);
    // The subtraction is done in 64 bits and must then fit an int; in milliseconds that allows a
    // little under 25 days.
    if (diff > std::numeric_limits<int32_t>::max() || diff < std::numeric_limits<int32_t>::min()) {
        return failArithmetic(
            ctx, makeMessage(535, "Difference of two datetime fields caused overflow at runtime."));
    }
    sqlite3_result_int64(ctx, diff);
}

// Moves by calendar months and keeps the time of day. When the year leaves 1753 to 9999, it sets
// ok to false and returns the date unchanged.
DateTime addMonths(const DateTime& d, int64_t months, bool& ok) {
    int y = 0, m = 0, day = 0;
    civilFromDays(d.days, y, m, day);
    // Months are counted from year 0, so carrying into other years is plain arithmetic: 1999-11
    // plus 3 is 23988 + 10 + 3 = 24001, which is year 2000 and month 2.
    const int64_t total = y * 12LL + (m - 1) + months;
    // Rounds down so that nm stays within 1 to 12 for a negative total as well.
    const int64_t ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int nm = static_cast<int>(total - ny * 12) + 1;
    // Has to come before the cast below, since a large step can give a year that does not fit an
    // int.
    if (ny < 1753 || ny > 9999) {
        ok = false;
        return d;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (ny % 4 == 0 && ny % 100 != 0) || ny % 400 == 0;
    // A day the target month lacks moves back to its last day: 1996-01-31 plus one month gives
    // 1996-02-29.
    const int last = nm == 2 && leap ? 29 : kDays[nm - 1];
    ok = true;
    return DateTime{daysFromCivil(static_cast<int>(ny), nm, std::min(day, last)), d.ticks};
}

void dateaddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Part part;
    DateTime d;
    // Here the number is the second argument and the date the third; NULL in either gives NULL.
    if (isNullArg(argv[1]) || isNullArg(argv[2])) return sqlite3_result_null(ctx);
    if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[2], d)) return;
    const int64_t n = intArg(argv[1]);
    const Message overflow =
        makeMessage(517, "Adding a value to a 'datetime' column caused overflow.");
    // n must fit an int before it is used in any multiplication; a larger one ends in the same 517
    // as a date out of range.
    if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min())
        return failArithmetic(ctx, overflow);
    bool ok = true;
    DateTime r = d;
    // Days, hours, minutes and seconds are whole numbers of ticks, so those parts add to the
    // stored count and carry over midnight without extra work.
    const int64_t ticks = toStorageTicks(d);
    switch (part) {
        case Part::Year:
            r = addMonths(d, n * 12, ok);
            break;
        case Part::Quarter:
            r = addMonths(d, n * 3, ok);
            break;
        case Part::Month:
            r = addMonths(d, n, ok);
            break;
        case Part::DayOfYear:
        case Part::Day:
        case Part::Weekday:
            r = fromStorageTicks(ticks + n * kTicksPerDay);
            break;
        case Part::Week:
            r = fromStorageTicks(ticks + n * 7 * kTicksPerDay);
            break;
        case Part::Hour:
            r = fromStorageTicks(ticks + n * 3600 * kTicksPerSecond);
            break;
        case Part::Minute:
            r = fromStorageTicks(ticks + n * 60 * kTicksPerSecond);
            break;
        case Part::Second:
            r = fromStorageTicks(ticks + n * kTicksPerSecond);
            break;
        case Part::Millisecond: {
            // This part is added in milliseconds and turned back into ticks afterwards. The day is
            // rounded down so that the rest is not negative: -1 ms gives day -1 and 86,399,999 ms.
            const int64_t ms = d.days * 86'400'000LL + millisecondsFromTicks(d.ticks) + n;
            const int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
            r = fromStorageTicks(days * kTicksPerDay +
                                 ticksFromMilliseconds(ms - days * 86'400'000));
            break;
        }
        default:
            break;
    }
    // addMonths reports its failures through ok; results reached through ticks are caught by the
    // range test.
    if (!ok || !inDateTimeRange(r)) return failArithmetic(ctx, overflow);
    sqlite3_result_int64(ctx, toStorageTicks(r));
}

}  // namespace

bool registerDateFunctions(sqlite3* db, FunctionContext* fc) {
    bool ok = true;
    // getdate alone passes false as the last argument; its result changes with the clock and not
    // with its arguments.
    ok &= addScalar(db, "tsql_getdate", 0, getdateFunction, fc, false);
    ok &= addScalar(db, "tsql_datepart", 2, datepartFunction, fc);
    ok &= addScalar(db, "tsql_datename", 2, datenameFunction, fc);
    ok &= addScalar(db, "tsql_datediff", 3, datediffFunction, fc);
    ok &= addScalar(db, "tsql_dateadd", 3, dateaddFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
