#pragma once

#include <cstdint>
#include <string>

#include "calendar.h"
#include "result_sink.h"
#include "sql_value.h"

// date, time(n), datetime2(n) and datetimeoffset(n): their ranges, rounding to a scale,
// text forms by CONVERT style and the conversions among themselves and with datetime.
namespace qsrv::types {

inline constexpr int64_t kUnitsPerSecond = 10'000'000;  // 100 ns
inline constexpr int64_t kUnitsPerDay = 86'400 * kUnitsPerSecond;
inline constexpr int32_t kFirstTemporalDay = daysFromCivil(1, 1, 1);
inline constexpr int32_t kLastTemporalDay = daysFromCivil(9999, 12, 31);
inline constexpr uint8_t kDefaultTemporalScale = 7;
inline constexpr int16_t kMaxOffsetMinutes = 14 * 60;

// The column type of `t` at `scale` (date ignores it), with its length and precision.
ColumnType temporalType(SqlType t, uint8_t scale = kDefaultTemporalScale);

// A value of type `to` from days, time units and offset: the time rounded to the scale
// (a carry moves to the next day; time wraps at midnight), date without a time, time
// without a date. False when the result leaves 0001-01-01..9999-12-31.
bool makeTimestamp(const ColumnType& to, int64_t days, int64_t units, int16_t offset,
                   Timestamp& out);
// The same value as another of the four types (date <-> time is refused by the caller).
bool castTimestamp(const Timestamp& in, const ColumnType& to, Timestamp& out);

// The instant in 100 ns units since 1900-01-01 UTC; the local one ignores the offset.
int64_t localUnits(const Timestamp& v);
int64_t utcUnits(const Timestamp& v);
// Splits units since 1900-01-01 into days and units within the day.
void splitUnits(int64_t units, int64_t& days, int64_t& time);

// datetime and smalldatetime to and from the newer types.
Timestamp timestampFromDateTime(const DateTime& d, const ColumnType& to, bool& ok);
// The value as datetime (rounded to 1/300 s) or smalldatetime; false when out of range.
bool dateTimeFromTimestamp(const Timestamp& v, SqlType to, DateTime& out);

// Text of `v` in CONVERT style `style` (-1: the type's own form, yyyy-mm-dd hh:mi:ss.f...);
// empty when the style is not one these types take.
std::string formatTimestamp(const Timestamp& v, int style);
bool isTemporalStyle(int style);
// "+hh:mm" / "-hh:mm".
std::string formatOffset(int16_t minutes);

// Text to a value of `to`, read in the date order of `style`; 241 when it is no date or
// time the type holds.
bool timestampFromText(std::string_view text, const ColumnType& to, int style, Timestamp& out,
                       Message& error);

}  // namespace qsrv::types
