#include "datetime_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert.h"
#include "text_case.h"
#include "value_codec.h"

namespace qsrv::types {

namespace {

// Order and spelling both matter: monthFromWord returns the index plus one, and formatDateTime
// cuts its abbreviation from the first three letters.
constexpr std::array<std::string_view, 12> kMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

// Gregorian rule: 1996 and 2000 are leap years, 1900 is not.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs m in 1..12, because it indexes the table with m - 1; makeDate tests the month before
// calling.
int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// 1..12 for "jan", "January", ...; 0 otherwise.
int monthFromWord(std::string_view w) {
    for (int i = 0; i < 12; ++i) {
        if (w.size() >= 3 && w.size() <= kMonths[i].size() &&
            equalsNoCase(w, kMonths[i].substr(0, w.size())))
            return i + 1;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Saturates well past any year, so that a long run of digits reads as out of range.
int toInt(std::string_view s) {
    int v = 0;
    for (char c : s) v = v < 100'000'000 ? v * 10 + (c - '0') : v;
    return v;
}

int expandYear(std::string_view digits) {
    const int y = toInt(digits);
    // Three or more digits are taken as written; only one or two get a century, so "49" becomes
    // 2049 and "50" becomes 1950.
    if (digits.size() > 2) return y;
    return y < 50 ? 2000 + y : 1900 + y;  // two-digit year cutoff 2049
}

bool makeDate(int y, int m, int d, int32_t& days, int minYear) {
    if (y < minYear || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    days = daysFromCivil(y, m, d);
    return true;
}

bool parseDatePart(std::string_view s, DateOrder order, int32_t& days, int minYear,
                   bool isoYearFirst) {
    s = trim(s);
    if (s.empty()) {
        days = 0;
        return true;
    }
    // Split into numbers and words; remember whether separators were seen.
    std::vector<std::string_view> parts;
    bool hasWord = false;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isdigit(c) || std::isalpha(c)) {
            size_t j = i;
            const bool digit = std::isdigit(c);
            while (j < s.size() && (digit ? std::isdigit(static_cast<unsigned char>(s[j]))
                                          : std::isalpha(static_cast<unsigned char>(s[j]))))
                ++j;
            if (!digit) hasWord = true;
            parts.push_back(s.substr(i, j - i));
            i = j;
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || std::isspace(c)) {
            ++i;
        } else {
            return false;
        }
    }
    if (hasWord) {
        int month = 0;
        std::vector<std::string_view> numbers;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (std::isalpha(static_cast<unsigned char>(parts[k][0]))) {
                if (month != 0) return false;
                month = monthFromWord(parts[k]);
                if (month == 0) return false;
            } else {
                numbers.push_back(parts[k]);
            }
        }
        int day = 1;
        int year = 0;
        if (numbers.size() == 2) {
            // A four-digit number is the year wherever it stands.
            if (numbers[0].size() >= 3 && numbers[1].size() <= 2) {
                year = expandYear(numbers[0]);
                day = toInt(numbers[1]);
            } else {
                day = toInt(numbers[0]);
                year = expandYear(numbers[1]);
            }
        } else if (numbers.size() == 1 && numbers[0].size() == 4) {
            year = toInt(numbers[0]);
        } else {
            return false;
        }
        return makeDate(year, month, day, days, minYear);
    }
    if (parts.size() == 1) {
        const std::string_view d = parts[0];
        if (d.size() == 8)
            return makeDate(toInt(d.substr(0, 4)), toInt(d.substr(4, 2)), toInt(d.substr(6, 2)),
                            days, minYear);
        if (d.size() == 6)
            return makeDate(expandYear(d.substr(0, 2)), toInt(d.substr(2, 2)),
                            toInt(d.substr(4, 2)), days, minYear);
        if (d.size() == 4) return makeDate(toInt(d), 1, 1, days, minYear);
        return false;
    }
    if (parts.size() != 3) return false;
    // Where each of year, month and day stands in the order.
    static constexpr std::array<std::array<int, 3>, 6> kPositions{{
        {2, 0, 1},  // mdy
        {2, 1, 0},  // dmy
        {0, 1, 2},  // ymd
        {0, 2, 1},  // ydm
        {1, 0, 2},  // myd
        {1, 2, 0},  // dym
    }};
    std::array<int, 3> at = kPositions[static_cast<size_t>(order)];
    // A year of three or more digits is the year wherever it stands; month and day keep
    // their order around it. The newer types read 'yyyy-mm-dd' as ISO in every order.
    for (int y = 0; y < 3; ++y) {
        if (parts[y].size() < 3) continue;
        const bool dayFirst = at[2] < at[1] && !(isoYearFirst && y == 0);
        const int first = y == 0 ? 1 : 0;
        const int second = y == 2 ? 1 : 2;
        at = {y, dayFirst ? second : first, dayFirst ? first : second};
        break;
    }
    return makeDate(expandYear(parts[at[0]]), toInt(parts[at[1]]), toInt(parts[at[2]]), days,
                    minYear);
}

// h[:m[:s[(.f|:ms)]]][ ]AM|PM. `ms` is what datetime reads (the first three digits of a
// fraction), `units` the 100 ns the newer types read (up to seven digits, more refused).
bool parseTimePart(std::string_view s, int64_t& ms, int64_t& units, int& fractionDigits) {
    s = trim(s);
    int ampm = 0;  // 1 am, 2 pm
    if (s.size() >= 2) {
        const std::string_view tail = s.substr(s.size() - 2);
        if (equalsNoCase(tail, "am")) ampm = 1;
        if (equalsNoCase(tail, "pm")) ampm = 2;
        if (ampm) s = trim(s.substr(0, s.size() - 2));
    }
    std::array<int, 3> hms{0, 0, 0};
    int64_t fracMs = 0;
    int64_t fracUnits = 0;
    fractionDigits = 0;
    size_t field = 0;
    size_t i = 0;
    while (true) {
        size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j == i || j - i > 2) return false;
        hms[field] = toInt(s.substr(i, j - i));
        i = j;
        if (i == s.size()) break;
        if (s[i] == '.' && field == 2) {
            // A decimal fraction of a second.
            std::string_view frac = s.substr(i + 1);
            if (!frac.empty() && !allDigits(frac)) return false;
            std::string digits(frac.substr(0, 3));
            while (digits.size() < 3) digits += '0';
            fracMs = toInt(digits);
            fractionDigits = static_cast<int>(frac.size());
            std::string seven(frac.substr(0, 7));
            while (seven.size() < 7) seven += '0';
            fracUnits = toInt(seven);
            i = s.size();
            break;
        }
        if (s[i] != ':') return false;
        ++i;
        if (field == 2) {
            // A colon after the seconds introduces milliseconds.
            std::string_view rest = s.substr(i);
            if (!allDigits(rest) || rest.size() > 3) return false;
            fracMs = toInt(rest);
            fracUnits = fracMs * 10'000;
            fractionDigits = 3;
            i = s.size();
            break;
        }
        ++field;
        if (i == s.size()) return false;
    }
    int h = hms[0];
    if (ampm) {
        if (h < 1 || h > 12) return false;
        if (h == 12) h = 0;
        if (ampm == 2) h += 12;
    }
    if (h > 23 || hms[1] > 59 || hms[2] > 59) return false;
    const int64_t seconds = (h * 60LL + hms[1]) * 60 + hms[2];
    ms = seconds * 1000 + fracMs;
    units = seconds * 10'000'000 + fracUnits;
    return true;
}

// The date and time of a literal, split where the time starts.
bool parseDateAndTime(std::string_view s, DateOrder order, int minYear, int32_t& days, int64_t& ms,
                      int64_t& units, int& fractionDigits) {
    const bool isoYearFirst = minYear == 1;  // the newer types
    // ISO 8601 'T' between date and time.
    std::string iso;
    if (const auto t = s.find_first_of("Tt"); t != std::string_view::npos && t >= 8 &&
                                              t + 1 < s.size() &&
                                              std::isdigit(static_cast<unsigned char>(s[t - 1])) &&
                                              std::isdigit(static_cast<unsigned char>(s[t + 1]))) {
        iso = std::string(s);
        iso[t] = ' ';
        s = iso;
    }
    // The time starts at the digits before the first ':' or before a trailing AM/PM.
    size_t timeAt = std::string_view::npos;
    if (const auto colon = s.find(':'); colon != std::string_view::npos) {
        timeAt = colon;
        while (timeAt > 0 && std::isdigit(static_cast<unsigned char>(s[timeAt - 1]))) --timeAt;
    } else if (s.size() >= 3 && (equalsNoCase(s.substr(s.size() - 2), "am") ||
                                 equalsNoCase(s.substr(s.size() - 2), "pm"))) {
        timeAt = s.size() - 2;
        while (timeAt > 0 && s[timeAt - 1] == ' ') --timeAt;
        const size_t digitsEnd = timeAt;
        while (timeAt > 0 && std::isdigit(static_cast<unsigned char>(s[timeAt - 1]))) --timeAt;
        if (timeAt == digitsEnd) return false;
    }
    days = 0;
    ms = 0;
    units = 0;
    fractionDigits = 0;
    if (timeAt == std::string_view::npos)
        return parseDatePart(s, order, days, minYear, isoYearFirst);
    if (timeAt > 0 && !std::isspace(static_cast<unsigned char>(s[timeAt - 1]))) return false;
    return parseDatePart(s.substr(0, timeAt), order, days, minYear, isoYearFirst) &&
           parseTimePart(s.substr(timeAt), ms, units, fractionDigits);
}

}  // namespace

DateTime roundToMinute(const DateTime& d) {
    constexpr int64_t kMinute = 60 * kTicksPerSecond;
    // 29.998 s is stored as tick 8999 and rounds down; 29.999 s is tick 9000 and rounds up.
    int64_t total = toStorageTicks(d);
    // Rounds down for negative totals too, which keeps `rest` between 0 and one minute. A total of
    // -1 gives minute -1 with 17,999 ticks left over, and so rounds up to minute 0.
    int64_t floorMin = total >= 0 ? total / kMinute : -((-total + kMinute - 1) / kMinute);
    int64_t rest = total - floorMin * kMinute;
    if (rest >= 30 * kTicksPerSecond) ++floorMin;
    return fromStorageTicks(floorMin * kMinute);
}

namespace {
constexpr std::array<std::string_view, 6> kOrderNames{"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
}  // namespace

std::optional<DateOrder> dateOrderFromName(std::string_view name) {
    for (size_t i = 0; i < kOrderNames.size(); ++i)
        if (equalsNoCase(name, kOrderNames[i])) return static_cast<DateOrder>(i);
    return std::nullopt;
}

std::string_view dateOrderName(DateOrder order) {
    return kOrderNames[static_cast<size_t>(order)];
}

DateOrder dateOrderForStyle(int style) {
    if (style < 0) return static_cast<DateOrder>(std::min(-1 - style, 5));
    switch (style % 100) {
        case 3:
        case 4:
        case 5:
        case 6:
        case 13:
            return DateOrder::DMY;
        case 2:
        case 11:
        case 12:
        case 20:
        case 21:
            return DateOrder::YMD;
        default:
            return DateOrder::MDY;
    }
}

bool parseDateTime(std::string_view text, DateOrder order, DateTime& out) {
    int32_t days = 0;
    int64_t ms = 0, units = 0;
    int digits = 0;
    if (!parseDateAndTime(trim(text), order, 1753, days, ms, units, digits)) return false;
    int64_t ticks = ticksFromMilliseconds(ms);
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++days;
    }
    out.days = days;
    out.ticks = static_cast<uint32_t>(ticks);
    return inDateTimeRange(out);
}

bool parseTemporalText(std::string_view text, DateOrder order, int32_t& days, int64_t& units,
                       std::optional<int16_t>& offset) {
    std::string_view s = trim(text);
    offset.reset();
    // A trailing offset: Z, or +hh:mm / -hh:mm after the time (never the date's own dashes).
    if (!s.empty() && (s.back() == 'Z' || s.back() == 'z') && s.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(s[s.size() - 2]))) {
        offset = 0;
        s = trim(s.substr(0, s.size() - 1));
    } else if (const auto sign = s.find_last_of("+-"); sign != std::string_view::npos &&
                                                       s.find(':') != std::string_view::npos &&
                                                       s.find(':') < sign) {
        std::string_view o = trim(s.substr(sign + 1));
        int h = 0, m = 0;
        if (o.size() == 5 && o[2] == ':' && allDigits(o.substr(0, 2)) && allDigits(o.substr(3))) {
            h = toInt(o.substr(0, 2));
            m = toInt(o.substr(3));
        } else if ((o.size() == 1 || o.size() == 2) && allDigits(o)) {
            h = toInt(o);
        } else {
            return false;
        }
        if (m > 59 || h * 60 + m > 14 * 60) return false;
        offset = static_cast<int16_t>((s[sign] == '-' ? -1 : 1) * (h * 60 + m));
        s = trim(s.substr(0, sign));
    }
    int64_t ms = 0;
    int digits = 0;
    if (!parseDateAndTime(s, order, 1, days, ms, units, digits)) return false;
    return digits <= 7;
}

bool parseDateTime(std::string_view text, DateTime& out) {
    return parseDateTime(text, DateOrder::MDY, out);
}

bool inDateTimeRange(const DateTime& d) {
    return d.days >= kFirstDateTimeDay && d.days <= kLastDateTimeDay && d.ticks < kTicksPerDay;
}

bool inSmallDateTimeRange(const DateTime& d) {
    // Day 65535, the largest value an unsigned 16-bit day count can hold.
    static const int32_t kMax = daysFromCivil(2079, 6, 6);
    return d.days >= 0 && d.days <= kMax && d.ticks < kTicksPerDay;
}

// `month` must be at least 1, as a negative remainder would index before the table; 13 wraps round
// to January. weekdayName follows the same rule with 7.
std::string_view monthName(int month) {
    return kMonths[(month - 1) % 12];
}
std::string_view weekdayName(int weekday) {
    return kWeekdays[(weekday - 1) % 7];
}

std::string formatDateTime(const DateTime& d, int style) {
    int y = 0, mo = 0, da = 0;
    civilFromDays(d.days, y, mo, da);
    const int32_t msAll = millisecondsFromTicks(d.ticks);
    const int h = msAll / 3'600'000;
    const int mi = msAll / 60'000 % 60;
    const int se = msAll / 1000 % 60;
    const int ms = msAll % 1000;
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    const char* ampm = h < 12 ? "AM" : "PM";
    const std::string mon(kMonths[mo - 1].substr(0, 3));
    const bool century =
        style >= 100 || style <= 0 || style == 9 || style == 13 || style == 20 || style == 21;
    char buf[64];
    if (style >= 0 && dateStyleText(style % 100, y, mo, da, mon.c_str(), century, buf, sizeof buf))
        return buf;
    switch (style < 0 ? 0 : style % 100) {
        case 0:
            std::snprintf(buf, sizeof buf, "%s %2d %d %2d:%02d%s", mon.c_str(), da, y, h12, mi,
                          ampm);
            break;
        case 8:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, se);
            break;
        case 9:
            std::snprintf(buf, sizeof buf, "%s %2d %d %2d:%02d:%02d:%03d%s", mon.c_str(), da, y,
                          h12, mi, se, ms, ampm);
            break;
        case 13:
            std::snprintf(buf, sizeof buf, "%02d %s %d %02d:%02d:%02d:%03d", da, mon.c_str(), y, h,
                          mi, se, ms);
            break;
        case 14:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", h, mi, se, ms);
            break;
        case 20:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, da, h, mi, se);
            break;
        case 21:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, da, h, mi,
                          se, ms);
            break;
        default:
            return {};
    }
    return buf;
}

bool dateStyleText(int style, int y, int mo, int da, const char* mon, bool century, char* buf,
                   std::size_t size) {
    const int yy = century ? y : y % 100;
    const int yw = century ? 4 : 2;
    switch (style) {
        case 1:
            std::snprintf(buf, size, "%02d/%02d/%0*d", mo, da, yw, yy);
            return true;
        case 2:
            std::snprintf(buf, size, "%0*d.%02d.%02d", yw, yy, mo, da);
            return true;
        case 3:
            std::snprintf(buf, size, "%02d/%02d/%0*d", da, mo, yw, yy);
            return true;
        case 4:
            std::snprintf(buf, size, "%02d.%02d.%0*d", da, mo, yw, yy);
            return true;
        case 5:
            std::snprintf(buf, size, "%02d-%02d-%0*d", da, mo, yw, yy);
            return true;
        case 6:
            std::snprintf(buf, size, "%02d %s %0*d", da, mon, yw, yy);
            return true;
        case 7:
            std::snprintf(buf, size, "%s %02d, %0*d", mon, da, yw, yy);
            return true;
        case 10:
            std::snprintf(buf, size, "%02d-%02d-%0*d", mo, da, yw, yy);
            return true;
        case 11:
            std::snprintf(buf, size, "%0*d/%02d/%02d", yw, yy, mo, da);
            return true;
        case 12:
            std::snprintf(buf, size, "%0*d%02d%02d", yw, yy, mo, da);
            return true;
        default:
            return false;
    }
}

}  // namespace qsrv::types
