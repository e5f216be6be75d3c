#pragma once

#include <algorithm>
#include <cstdint>

#include "sql_value.h"

// Dates as SQL Server's datetime keeps them: days since 1900-01-01 and ticks of 1/300 s
// since midnight. Storage writes one datetime as a single integer of ticks.
namespace qsrv {

inline constexpr int64_t kTicksPerSecond = 300;
inline constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// Howard Hinnant's days_from_civil, shifted to 1900-01-01; in 64 bits, so that a year far
// out of range cannot overflow on the way (the result is then clamped).
constexpr int32_t daysFromCivil(int y, int m, int d) {
    const int64_t yy = int64_t{y} - (m <= 2);
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const auto yoe = static_cast<unsigned>(yy - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + int64_t{doe} - 719468 + 25567;
    return static_cast<int32_t>(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX));
}

// The inverse, in 64 bits: any int32_t day count stays in range on the way.
constexpr void civilFromDays(int32_t days, int& year, int& month, int& day) {
    const int64_t z = int64_t{days} - 25567 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = static_cast<int>(int64_t{yoe} + era * 400);
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = y + (month <= 2);
}

// The days datetime holds: 1753-01-01 to 9999-12-31.
inline constexpr int32_t kFirstDateTimeDay = daysFromCivil(1753, 1, 1);
inline constexpr int32_t kLastDateTimeDay = daysFromCivil(9999, 12, 31);

// Milliseconds since midnight rounded to datetime's 1/300 s: .000 .003 .007 .010 ...
constexpr uint32_t ticksFromMilliseconds(int64_t msSinceMidnight) {
    return static_cast<uint32_t>((msSinceMidnight * 3 + 5) / 10);
}

// The milliseconds datetime shows for its ticks.
constexpr int32_t millisecondsFromTicks(uint32_t ticks) {
    return static_cast<int32_t>((static_cast<int64_t>(ticks) * 10 + 1) / 3);
}

// Days since 1900-01-01 * kTicksPerDay + ticks since midnight.
constexpr int64_t toStorageTicks(const DateTime& d) {
    return static_cast<int64_t>(d.days) * kTicksPerDay + d.ticks;
}

constexpr DateTime fromStorageTicks(int64_t ticks) {
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    if (rest < 0) {
        rest += kTicksPerDay;
        --days;
    }
    return DateTime{static_cast<int32_t>(days), static_cast<uint32_t>(rest)};
}

}  // namespace qsrv
