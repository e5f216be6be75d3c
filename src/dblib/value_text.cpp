/*
 * Turns a value's raw bytes into text and appends it to a string, falling back on dbconvert where
 * no own formatter applies. AppendValueText is the way in: it unwraps a sql_variant, copies
 * character data, writes binary data as hex, then tries the number, datetime and ISO formatters in
 * turn on a small stack buffer. Each of these returns the length written, or -1 to pass the value
 * on. OwnDateTimeText takes part only when the caller asks for DateText::Own;
 * OwnDateTimeMatchesLibrary tells a caller beforehand whether that text equals the library's.
 */
#include "dblib/value_text.h"

#include "dblib/dblib.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Types whose bytes already are text. AppendValueText copies them unconverted, so a type added
// here must arrive as UTF-8.
bool IsCharacterType(int type) {
    return dblib::IsCharType(type) || type == token::Char || type == token::VarChar ||
           type == token::Text || type == token::NText || type == token::Xml;
}

bool IsBinaryType(int type) {
    return type == token::Binary || type == token::VarBinary || type == token::Image;
}

// 38 decimal digits need 127 bits.
__extension__ typedef unsigned __int128 Magnitude;

// Copies the bytes instead of casting the pointer, because a value may be unaligned: the base
// value of a sql_variant starts one byte after its token. The caller must have checked that data
// holds sizeof(T) bytes.
template <typename T>
T Load(const unsigned char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Money is a count of ten-thousandths, written with four decimals.
int MoneyText(long long units, char* out) {
    char* p = out;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, where -units would
    // overflow. Units of -12345 give the magnitude 12345 and the text -1.2345.
    unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                             : static_cast<unsigned long long>(units);
    if (units < 0) *p++ = '-';
    p = std::to_chars(p, p + 24, magnitude / 10000).ptr;
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    *p++ = '.';
    // Starting at the thousands place keeps leading zeros: a fraction of 5 is written as 0005.
    for (unsigned div = 1000; div > 0; div /= 10)
        *p++ = static_cast<char>('0' + fraction / div % 10);
    return static_cast<int>(p - out);
}

// Bytes of a numeric's magnitude for its precision, as the library lays it out after the
// sign byte (big-endian).
int NumericMagnitudeBytes(int precision) {
    static constexpr unsigned char kBytes[39] = {
        0, 1, 1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  5,  6,  6,  7,  7,  8,  8, 8,
        9, 9, 10, 10, 10, 11, 11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16};
    // Entry 0 only fills the index. A precision outside 1 to 38 gives -1, which callers must test
    // before they use the result as a count.
    return precision >= 1 && precision <= 38 ? kBytes[precision] : -1;
}

// Reads precision, scale, sign byte and magnitude, collects the digits lowest first and writes
// them out in reverse. With precision 5, scale 2 and magnitude 5, three magnitude bytes are read,
// the single digit is padded to three, and the text is 0.05.
int DecimalText(const unsigned char* data, int length, char* out) {
    if (length < 2 || length > static_cast<int>(sizeof(DBNUMERIC))) return -1;
    const int precision = data[0], scale = data[1];
    const int bytes = NumericMagnitudeBytes(precision);
    // The magnitude must lie wholly inside the value. Keeping scale within precision also bounds
    // the zero padding below to 39 of the 40 places in digits.
    if (bytes < 0 || scale > precision || 2 + 1 + bytes > length) return -1;
    const unsigned char* array = data + 2;
    Magnitude magnitude = 0;
    for (int i = 1; i <= bytes; ++i) magnitude = magnitude << 8 | array[i];
    char digits[40];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0 && n < 40);
    if (magnitude != 0) return -1;
    // At least one digit before the point.
    while (n < scale + 1) digits[n++] = '0';
    char* p = out;
    if (array[0] != 0) *p++ = '-';
    for (int i = n - 1; i >= 0; --i) {
        *p++ = digits[i];
        if (i == scale && scale > 0) *p++ = '.';
    }
    return static_cast<int>(p - out);
}

// Days since 1900-01-01 as a civil date (proleptic Gregorian).
void CivilDate(long long days1900, int& year, int& month, int& day) {
    // Adding 719468 moves the origin to 1 March of year 0, so a leap day comes last in its counted
    // year. Day 0 gives z 693901, era 4, year of era 299 and March-based month 10, which is 1
    // January 1900.
    long long z = days1900 - 25567 + 719468;  // 1900-01-01 is 25567 days before 1970-01-01
    // Integer division truncates toward zero, so a negative z is shifted first to round down. That
    // keeps doe, the day within the 400-year era, between 0 and 146096.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Fills exactly width places from the right, with leading zeros, and returns the position after
// them. Higher digits that do not fit are dropped, and value must not be negative, or the
// characters written would not be digits.
char* Digits(char* p, long long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

char* Iso(char* p, long long days1900) {
    int year = 0, month = 0, day = 0;
    CivilDate(days1900, year, month, day);
    p = Digits(p, year, 4);
    *p++ = '-';
    p = Digits(p, month, 2);
    *p++ = '-';
    return Digits(p, day, 2);
}

constexpr long long kTicksPerDay = 864000000000LL;  // 100 ns ticks

// Expects ticks within one day and digits from 0 to 7. Surplus fraction digits are cut, not
// rounded: a fraction of 1234567 with digits 3 is divided by ten four times and gives 123. With
// digits 0 the point is left out too.
char* IsoTime(char* p, long long ticks, int digits) {
    long long seconds = ticks / 10000000;
    p = Digits(p, seconds / 3600, 2);
    *p++ = ':';
    p = Digits(p, seconds / 60 % 60, 2);
    *p++ = ':';
    p = Digits(p, seconds % 60, 2);
    if (digits > 0) {
        *p++ = '.';
        long long fraction = ticks % 10000000;
        for (int i = digits; i < 7; ++i) fraction /= 10;
        p = Digits(p, fraction, digits);
    }
    return p;
}

// date, time, datetime2 and datetimeoffset as SQL Server's tools show them.
int IsoDateTimeText(int type, const unsigned char* data, int length, char* out) {
    if (type != token::Date && type != token::Time && type != token::DateTime2 &&
        type != token::DateTimeOffset)
        return -1;
    if (length < static_cast<int>(sizeof(DBDATETIMEALL))) return -1;
    const auto value = Load<DBDATETIMEALL>(data);
    // A tick is 100 ns, so there are no more than seven fraction digits to show.
    const int digits = std::min<int>(value.time_prec, 7);
    long long days = value.date;
    long long ticks = static_cast<long long>(value.time);
    if (ticks < 0 || ticks >= kTicksPerDay) return -1;
    char* p = out;
    switch (type) {
        case token::Date:
            p = Iso(p, days);
            break;
        case token::Time:
            p = IsoTime(p, ticks, digits);
            break;
        case token::DateTime2:
            p = Iso(p, days);
            *p++ = ' ';
            p = IsoTime(p, ticks, digits);
            break;
        case token::DateTimeOffset: {
            // Kept in UTC; shown in the offset's own time.
            long long local = days * kTicksPerDay + ticks + value.offset * 600000000LL;
            // Rounds down for moments before 1900 as well, so the time left over is never
            // negative: local -1 gives day -1 and the last tick of that day, where plain division
            // would give day 0.
            long long localDays =
                local >= 0 ? local / kTicksPerDay : (local - kTicksPerDay + 1) / kTicksPerDay;
            p = Iso(p, localDays);
            *p++ = ' ';
            p = IsoTime(p, local - localDays * kTicksPerDay, digits);
            *p++ = ' ';
            int offset = value.offset;
            *p++ = offset < 0 ? '-' : '+';
            // The sign is written before it is removed here, so an offset of -30 minutes still
            // shows as -00:30 although its hour part is zero.
            offset = std::abs(offset);
            p = Digits(p, offset / 60, 2);
            *p++ = ':';
            p = Digits(p, offset % 60, 2);
            break;
        }
        default:
            return -1;
    }
    return static_cast<int>(p - out);
}

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Grows out once and fills the new part in place, keeping what was there before. The high half of
// a byte comes first, so 0x4F gives 4f.
void AppendHex(const unsigned char* data, int length, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t at = out.size();
    out.resize(at + 2 * static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        out[at++] = kHex[data[i] >> 4];
        out[at++] = kHex[data[i] & 15];
    }
}

}  // namespace

// Variant itself is not in the list, so AppendValueText calls itself at most one level deep.
bool IsVariantBaseType(int type) {
    switch (type) {
        case token::TinyInt:
        case token::Bit:
        case token::SmallInt:
        case token::Int:
        case token::BigInt:
        case token::Real:
        case token::Float:
        case token::Money:
        case token::SmallMoney:
        case token::DateTime:
        case token::SmallDateTime:
        case token::Decimal:
        case token::Numeric:
        case token::Date:
        case token::Time:
        case token::DateTime2:
        case token::DateTimeOffset:
        case token::UniqueId:
        case token::Char:
        case token::Binary:
        case token::VarBinary:
            return true;
        default:
            return false;
    }
}

// UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 count as
// one character.
int CountChars(const char* text, std::size_t bytes) {
    int n = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// A fixed-size type must come with its exact length; anything else, length 0 included, returns -1
// before data is read. Decimal and numeric values are checked in DecimalText instead.
int FastNumberText(int type, const unsigned char* data, int length, char* out) {
    auto integer = [&](auto value) {
        return static_cast<int>(std::to_chars(out, out + 32, value).ptr - out);
    };
    switch (type) {
        case token::TinyInt:
            return length == 1 ? integer(static_cast<unsigned>(data[0])) : -1;
        case token::Bit:
            return length == 1 ? integer(data[0] ? 1 : 0) : -1;
        case token::SmallInt:
            return length == 2 ? integer(Load<std::int16_t>(data)) : -1;
        case token::Int:
            return length == 4 ? integer(Load<std::int32_t>(data)) : -1;
        case token::BigInt:
            return length == 8 ? integer(Load<std::int64_t>(data)) : -1;
        case token::Float:
            if (length != 8) return -1;
            // Seventeen significant digits are enough to read the same double back; nine do the
            // same for a real below. The price is a text such as 0.10000000000000001 for 0.1.
            return static_cast<int>(
                std::to_chars(out, out + 32, Load<double>(data), std::chars_format::general, 17)
                    .ptr -
                out);
        case token::Real:
            if (length != 4) return -1;
            return static_cast<int>(
                std::to_chars(out, out + 32, Load<float>(data), std::chars_format::general, 9).ptr -
                out);
        case token::Money: {
            if (length != 8) return -1;
            auto m = Load<DBMONEY>(data);
            // The low half goes through unsigned so that its top bit is not extended over the high
            // half. High 0 with all low bits set is 4294967295 units, or 429496.7295.
            long long units = (static_cast<long long>(m.mnyhigh) << 32) |
                              static_cast<long long>(static_cast<unsigned>(m.mnylow));
            return MoneyText(units, out);
        }
        case token::SmallMoney:
            return length == 4 ? MoneyText(Load<std::int32_t>(data), out) : -1;
        case token::Decimal:
        case token::Numeric:
            return DecimalText(data, length, out);
        default:
            return -1;
    }
}

// Precision 10 needs 5 magnitude bytes, so the first 8 bytes settle the text and later ones have
// no effect on it. The full length comes back when the precision is out of range or the value is
// too short.
int NumericTextBytes(const unsigned char* data, int length) {
    if (length < 2) return length;
    int bytes = NumericMagnitudeBytes(data[0]);
    return bytes < 0 || 3 + bytes > length ? length : 3 + bytes;
}

int OwnDateTimeText(int type, const unsigned char* data, int length, char* out) {
    long long days = 0;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (type == token::DateTime && length == 8) {
        auto dt = Load<DBDATETIME>(data);
        if (dt.dttime < 0 || dt.dttime >= 300 * 86400) return -1;
        days = dt.dtdays;
        // The time counts 300ths of a second, rounded here to the nearest millisecond: 1 gives 3,
        // 2 gives 7 and 299 gives 997. The largest result stays below 1000, so no carry into the
        // seconds is needed.
        ms = ((dt.dttime % 300) * 1000 + 150) / 300;
        int seconds = dt.dttime / 300;
        second = seconds % 60;
        minute = seconds / 60 % 60;
        hour = seconds / 3600;
    } else if (type == token::SmallDateTime && length == 4) {
        auto dt = Load<DBDATETIME4>(data);
        if (dt.minutes >= 1440) return -1;
        days = dt.days;
        minute = dt.minutes % 60;
        hour = dt.minutes / 60;
    } else {
        return -1;
    }
    int year = 0, month = 0, day = 0;
    CivilDate(days, year, month, day);
    // The year gets four places below, and to_chars would fail on a longer one. Such dates are
    // left to the library.
    if (year < 1 || year > 9999) return -1;
    char* p = out;
    std::memcpy(p, kMonths[month - 1].data(), 3);
    p += 3;
    *p++ = ' ';
    *p++ = day < 10 ? ' ' : static_cast<char>('0' + day / 10);
    *p++ = static_cast<char>('0' + day % 10);
    *p++ = ' ';
    p = std::to_chars(p, p + 4, year).ptr;
    *p++ = ' ';
    // Hours 0 and 12 both show as 12, told apart by AM and PM; hour 15 becomes 3 with a blank
    // before it.
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    *p++ = h12 < 10 ? ' ' : '1';
    *p++ = static_cast<char>('0' + h12 % 10);
    *p++ = ':';
    p = Digits(p, minute, 2);
    *p++ = ':';
    p = Digits(p, second, 2);
    *p++ = ':';
    p = Digits(p, ms, 3);
    *p++ = hour < 12 ? 'A' : 'P';
    *p++ = 'M';
    return static_cast<int>(p - out);
}

bool OwnDateTimeMatchesLibrary() {
    // Both kinds of hour, both halves of the day, one- and two-digit days, every month name.
    static constexpr DBDATETIME kProbes[] = {{0, 0},          {45657, 25919999}, {-53690, 1},
                                             {2958463, 4000}, {46000, 12960000}, {46040, 13000000}};
    // Both texts must agree in length and in every byte, and a failure on either side counts as a
    // difference.
    auto same = [](int type, const void* value, int length) {
        char own[32], library[64];
        int n = OwnDateTimeText(type, static_cast<const unsigned char*>(value), length, own);
        DBINT m = dbconvert(nullptr, type, static_cast<BYTE*>(const_cast<void*>(value)), length,
                            SYBCHAR, reinterpret_cast<BYTE*>(library), sizeof library);
        return n >= 0 && m == n && std::memcmp(own, library, static_cast<std::size_t>(n)) == 0;
    };
    for (const DBDATETIME& probe : kProbes)
        if (!same(token::DateTime, &probe, sizeof probe)) return false;
    // Steps of 31 days from 46022, which is 2 January 2026, land in each month exactly once and
    // end on 9 December.
    for (int month = 0; month < 12; ++month) {
        DBDATETIME probe{46022 + month * 31, 0};
        if (!same(token::DateTime, &probe, sizeof probe)) return false;
    }
    DBDATETIME4 small{46022, 1439};
    return same(token::SmallDateTime, &small, sizeof small);
}

int AppendValueText(int type, const unsigned char* data, int length, std::string& out,
                    DateText dates) {
    if (length < 0) return -1;
    if (type == token::Variant) {
        // Never handed to the library: dbconvert would take the bytes for its own record.
        if (length < 1 || !IsVariantBaseType(data[0])) return -1;
        return AppendValueText(data[0], data + 1, length - 1, out, dates);
    }
    if (IsCharacterType(type)) {
        // UTF-8 text: counted in characters, copied as it is.
        const char* text = reinterpret_cast<const char*>(data);
        out.append(text, static_cast<std::size_t>(length));
        return CountChars(text, static_cast<std::size_t>(length));
    }
    if (IsBinaryType(type)) {
        // The library's text: two lower-case hex digits a byte (and nothing for no bytes).
        AppendHex(data, length, out);
        return 2 * length;
    }
    char buffer[64];
    int n = FastNumberText(type, data, length, buffer);
    // Without DateText::Own a datetime or smalldatetime is refused by all three formatters and
    // reaches dbconvert.
    if (n < 0 && dates == DateText::Own) n = OwnDateTimeText(type, data, length, buffer);
    if (n < 0) n = IsoDateTimeText(type, data, length, buffer);
    if (n >= 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        return n;
    }
    // Room for any text the library gives for a value of this length.
    std::size_t room = std::max<std::size_t>(256, 2 * static_cast<std::size_t>(length) + 64);
    std::size_t at = out.size();
    // The library writes straight into the end of out. On failure the string is cut back to its
    // old size, which keeps the promise that nothing is appended.
    out.resize(at + room);
    DBINT written = dbconvert(nullptr, type, const_cast<BYTE*>(data), length, SYBCHAR,
                              reinterpret_cast<BYTE*>(out.data() + at), static_cast<DBINT>(room));
    if (written < 0 || static_cast<std::size_t>(written) > room) {
        out.resize(at);
        return -1;
    }
    out.resize(at + static_cast<std::size_t>(written));
    return CountChars(out.data() + at, static_cast<std::size_t>(written));
}
