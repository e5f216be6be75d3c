#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

// The dateparts of datepart, datename, datediff and dateadd, by every name SQL Server takes.
namespace qsrv::types::detail {

// The parts of datetime come first; the rest only date, time, datetime2 and datetimeoffset have.
enum class DatePart : uint8_t {
    Year,
    Quarter,
    Month,
    DayOfYear,
    Day,
    Week,
    Weekday,
    Hour,
    Minute,
    Second,
    Millisecond,
    Microsecond,
    Nanosecond,
    TzOffset,
    IsoWeek,
};

struct DatePartName {
    const char* name;
    DatePart part;
    const char* full;  // as the messages name it
};

// The part `text` names (any case, blanks and quotes left out), or null.
const DatePartName* findDatePart(std::string_view text);

// The part a function's argument names; when it names none up to `last`, fails the call with
// error 155.
const DatePartName* datePartArg(sqlite3_context* ctx, sqlite3_value* v,
                                DatePart last = DatePart::IsoWeek);

}  // namespace qsrv::types::detail
