#include "date_parts.h"

#include <string>

#include "function_support.h"
#include "text_case.h"

namespace qsrv::types::detail {

namespace {

constexpr DatePartName kParts[] = {
    {"yy", DatePart::Year, "year"},
    {"yyyy", DatePart::Year, "year"},
    {"year", DatePart::Year, "year"},
    {"qq", DatePart::Quarter, "quarter"},
    {"q", DatePart::Quarter, "quarter"},
    {"quarter", DatePart::Quarter, "quarter"},
    {"mm", DatePart::Month, "month"},
    {"m", DatePart::Month, "month"},
    {"month", DatePart::Month, "month"},
    {"dy", DatePart::DayOfYear, "dayofyear"},
    {"y", DatePart::DayOfYear, "dayofyear"},
    {"dayofyear", DatePart::DayOfYear, "dayofyear"},
    {"dd", DatePart::Day, "day"},
    {"d", DatePart::Day, "day"},
    {"day", DatePart::Day, "day"},
    {"wk", DatePart::Week, "week"},
    {"ww", DatePart::Week, "week"},
    {"week", DatePart::Week, "week"},
    {"dw", DatePart::Weekday, "weekday"},
    {"weekday", DatePart::Weekday, "weekday"},
    {"hh", DatePart::Hour, "hour"},
    {"hour", DatePart::Hour, "hour"},
    {"mi", DatePart::Minute, "minute"},
    {"n", DatePart::Minute, "minute"},
    {"minute", DatePart::Minute, "minute"},
    {"ss", DatePart::Second, "second"},
    {"s", DatePart::Second, "second"},
    {"second", DatePart::Second, "second"},
    {"ms", DatePart::Millisecond, "millisecond"},
    {"millisecond", DatePart::Millisecond, "millisecond"},
    {"mcs", DatePart::Microsecond, "microsecond"},
    {"microsecond", DatePart::Microsecond, "microsecond"},
    {"ns", DatePart::Nanosecond, "nanosecond"},
    {"nanosecond", DatePart::Nanosecond, "nanosecond"},
    {"tz", DatePart::TzOffset, "tzoffset"},
    {"tzoffset", DatePart::TzOffset, "tzoffset"},
    {"isowk", DatePart::IsoWeek, "iso_week"},
    {"isoww", DatePart::IsoWeek, "iso_week"},
    {"iso_week", DatePart::IsoWeek, "iso_week"},
};

}  // namespace

const DatePartName* findDatePart(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\'') s += lowerAscii(c);
    for (const auto& p : kParts)
        if (s == p.name) return &p;
    return nullptr;
}

const DatePartName* datePartArg(sqlite3_context* ctx, sqlite3_value* v, DatePart last) {
    const std::string_view text = textArg(v);
    const DatePartName* part = findDatePart(text);
    if (part && part->part > last) part = nullptr;
    if (!part)
        fail(ctx, makeMessage(
                      155, "'" + std::string(text) + "' is not a recognized datepart option.", 15));
    return part;
}

}  // namespace qsrv::types::detail
