#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sql_value.h"

// Reading datetime literals with a given order of day, month and year.
namespace qsrv::types {

// SET DATEFORMAT's orders; MDY is us_english's.
enum class DateOrder : uint8_t { MDY, DMY, YMD, YDM, MYD, DYM };

// "mdy", ... as SET DATEFORMAT names them; std::nullopt for any other word.
std::optional<DateOrder> dateOrderFromName(std::string_view name);
std::string_view dateOrderName(DateOrder order);
// CONVERT without a style reads text in the session's date order: the style argument
// then carries it as a negative number (-1 is MDY, the default).
constexpr int noStyle(DateOrder order) {
    return -1 - static_cast<int>(order);
}
// The date order a CONVERT style implies for reading (3/103: dmy, 111: ymd, ...; a
// negative style: the order noStyle gave it).
DateOrder dateOrderForStyle(int style);
bool parseDateTime(std::string_view text, DateOrder order, DateTime& out);
// A literal of the newer types: years from 0001, seven fraction digits at most and an
// optional trailing offset (Z, +hh:mm, -hh:mm). Days from 1900-01-01 (0 without a date),
// 100 ns units since midnight.
bool parseTemporalText(std::string_view text, DateOrder order, int32_t& days, int64_t& units,
                       std::optional<int16_t>& offset);
// Whether the value lies within datetime's range (1753-01-01 .. 9999-12-31).
bool inDateTimeRange(const DateTime& d);
// Whether the value lies within smalldatetime's range (1900-01-01 .. 2079-06-06 23:59).
bool inSmallDateTimeRange(const DateTime& d);
// January, ..., and Sunday, ... as datename gives them.
std::string_view monthName(int month);
// The date-only CONVERT styles (1-7, 10-12 and their four-digit-year forms, `century`): the
// text into `buf`; false for a style that shows more than the date.
bool dateStyleText(int style, int y, int mo, int da, const char* mon, bool century, char* buf,
                   std::size_t size);
std::string_view weekdayName(int weekday);  // 1 = Sunday

}  // namespace qsrv::types
