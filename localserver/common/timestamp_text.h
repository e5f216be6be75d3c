#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calendar.h"
#include "sql_value.h"

// The text form of date, time(n), datetime2(n) and datetimeoffset(n) values as SQL Server
// writes them when no CONVERT style is asked for: "2024-02-29", "13:45:00.1234567",
// "2024-02-29 13:45:00.1234567", "2024-02-29 13:45:00.1234567 +05:30". Both the engine and
// the TDS layer (which sends it to clients before TDS 7.3) write it.
namespace qsrv {

inline std::string timestampText(const Timestamp& v) {
    constexpr int64_t kUnitsPerSecond = 10'000'000;
    int y = 1900, mo = 1, d = 1;
    civilFromDays(v.days, y, mo, d);
    const int64_t secs = v.time / kUnitsPerSecond;
    const int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
              se = static_cast<int>(secs % 60);
    char frac[16] = "";
    if (v.scale > 0) {
        std::snprintf(frac, sizeof frac, ".%07lld",
                      static_cast<long long>(v.time % kUnitsPerSecond));
        frac[1 + (v.scale > 7 ? 7 : v.scale)] = '\0';
    }
    char buf[64];
    switch (v.type) {
        case SqlType::Date:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
            break;
        case SqlType::Time:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%s", h, mi, se, frac);
            break;
        case SqlType::DateTimeOffset: {
            const int o = std::abs(int{v.offset});
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%s %c%02d:%02d", y, mo, d,
                          h, mi, se, frac, v.offset < 0 ? '-' : '+', o / 60, o % 60);
            break;
        }
        default:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%s", y, mo, d, h, mi, se,
                          frac);
            break;
    }
    return buf;
}

}  // namespace qsrv
