/*
 * Converts a value from one SQL type to another and builds the server message when that fails.
 * convert settles NULL, asks isExplicitlyConvertible, hands newer types to convertNewerType, and
 * otherwise picks a helper by the target's family. Each helper then switches on the family of the
 * value itself, using the declared source type for details such as money rounding, byte width and
 * message text. The helpers write out just before returning true; on false they have filled error
 * and left out alone. The two convertibility tests look at types alone, so a permitted conversion
 * can still fail on its value.
 */
#include "convert.h"
#include "convert_newer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "datetime_text.h"
#include "decimal_math.h"
#include "number_text.h"
#include "temporal.h"
#include "text_case.h"
#include "type_error.h"
#include "type_facts.h"
#include "type_names.h"
#include "utf8_text.h"
#include "value_codec.h"

namespace qsrv::types {

namespace {

enum class Family : uint8_t { Int, Approx, Exact, Date, Char, Binary, Temporal };

// Whatever none of the tests recognises counts as Binary, so a new type needs its own test here
// before it can behave otherwise.
Family familyOf(SqlType t) {
    if (isIntegerType(t)) return Family::Int;
    if (isApproxType(t)) return Family::Approx;
    if (isExactType(t)) return Family::Exact;
    if (isDateType(t)) return Family::Date;
    if (isTemporalType(t)) return Family::Temporal;
    if (isCharType(t)) return Family::Char;
    return Family::Binary;
}

// The family the value itself has; `from` only refines it.
Family familyOf(const Value& v) {
    // The numbers are positions in the Value variant and must follow its order, since the helpers
    // call std::get for the family returned here. NULL would fall into the default and pass for
    // Binary, which is why convert deals with it first.
    switch (v.index()) {
        case 1:
            return Family::Int;
        case 2:
            return Family::Approx;
        case 3:
            return Family::Exact;
        case 4:
            return Family::Date;
        case 5:
            return Family::Char;
        case 7:
            return Family::Temporal;
        default:
            return Family::Binary;
    }
}

// How the messages name a type: decimal and numeric are both "numeric".
std::string messageTypeName(SqlType t) {
    if (t == SqlType::Decimal) return "numeric";
    return std::string(baseTypeName(t));
}

bool isMoney(SqlType t) {
    return t == SqlType::Money || t == SqlType::SmallMoney;
}

int integerBytes(SqlType t) {
    switch (t) {
        case SqlType::TinyInt:
        case SqlType::Bit:
            return 1;
        case SqlType::SmallInt:
            return 2;
        case SqlType::BigInt:
            return 8;
        default:
            return 4;
    }
}

void integerRange(SqlType t, Int128& lo, Int128& hi) {
    switch (t) {
        case SqlType::TinyInt:
            lo = 0;
            hi = 255;
            return;
        case SqlType::SmallInt:
            lo = -32768;
            hi = 32767;
            return;
        case SqlType::BigInt:
            lo = std::numeric_limits<int64_t>::min();
            hi = std::numeric_limits<int64_t>::max();
            return;
        // Bit gets the full bigint range because toInteger later turns any nonzero number into 1.
        // A tighter range would reject 5 instead of giving 1.
        case SqlType::Bit:
            lo = std::numeric_limits<int64_t>::min();
            hi = std::numeric_limits<int64_t>::max();
            return;
        default:
            lo = std::numeric_limits<int32_t>::min();
            hi = std::numeric_limits<int32_t>::max();
            return;
    }
}

std::string quoteForMessage(const std::string& s) {
    return "'" + s + "'";
}

// Spares messages the padding of fixed-length values: 'abc' stored in a char(10) is quoted as
// 'abc'.
std::string trimmedRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// 'true' and 'false' in any case, blanks around them allowed: what a bit takes besides numbers.
bool isTruthWord(std::string_view s, Int128& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (equalsNoCase(s, "true")) {
        v = 1;
        return true;
    }
    if (equalsNoCase(s, "false")) {
        v = 0;
        return true;
    }
    return false;
}

// Empty text counts as blank too. Integers, floats and money take blank text as 0; decimal does
// not get this treatment.
bool isBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// Big-endian bytes of a binary value as an integer of `bytes` width, keeping the
// rightmost bytes as SQL Server does.
int64_t integerFromBytes(const std::string& data, int bytes) {
    // Bytes 01 02 03 read as a smallint keep 02 03 and give 515. Widths of 2 and 4 are
    // sign-extended, so FF FE gives -2 as a smallint, while one byte stays unsigned and FF gives
    // 255. Eight bytes are left out because the cast already yields the sign and a shift by 64
    // would be undefined. Input shorter than the width is filled with zeros on the left, and empty
    // input gives 0.
    uint64_t v = 0;
    const size_t n = data.size();
    const size_t take = std::min<size_t>(n, static_cast<size_t>(bytes));
    for (size_t i = n - take; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    if (bytes < 8 && bytes > 1 && (v >> (bytes * 8 - 1)) & 1) v |= ~uint64_t{0} << (bytes * 8);
    return static_cast<int64_t>(v);
}

// Writes the low byte last: 258 in four bytes is 00 00 01 02. Working unsigned gives negatives
// their two's complement bytes, so -1 in two bytes is FF FF.
std::string bytesFromInteger(int64_t v, int bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    auto u = static_cast<uint64_t>(v);
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>(u & 0xFF);
        u >>= 8;
    }
    return out;
}

bool isDateStyle(int style) {
    if (style < 0) return true;
    // Adding 100 selects the same style with another year form, so 112 is checked as 12 and 121 as
    // 21. From 200 on the remainder could look valid, hence the separate limit.
    const int s = style % 100;
    if (style >= 200) return false;
    return (s >= 0 && s <= 14) || s == 20 || s == 21;
}

// ---------------------------------------------------------------- to integer

bool toInteger(const Value& in, const ColumnType& from, const ColumnType& to, Value& out,
               Message& error) {
    // Kept in 128 bits so that a source too big for the target can be compared with its range
    // before narrowing.
    Int128 v = 0;
    const std::string target = messageTypeName(to.type);
    auto overflow = [&](int number, const std::string& text) {
        error = typeError(number, text);
        return false;
    };
    switch (familyOf(in)) {
        case Family::Int:
            v = std::get<int64_t>(in);
            break;
        case Family::Approx: {
            const double d = std::get<double>(in);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%f", d);
            if (!std::isfinite(d) || std::fabs(d) >= 9.3e18)
                return overflow(
                    232, "Arithmetic overflow error for type " + target + ", value = " + buf + ".");
            // Floats lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
            v = static_cast<int64_t>(std::trunc(d));
            Int128 lo = 0, hi = 0;
            integerRange(to.type, lo, hi);
            if (v < lo || v > hi)
                return overflow(
                    232, "Arithmetic overflow error for type " + target + ", value = " + buf + ".");
            break;
        }
        case Family::Exact: {
            const auto& d = std::get<Decimal>(in);
            // As decimal, 12.9 is 129 over a divisor of 10 and gives 12; as money it is 129000
            // over 10000 and gives 13.
            const Int128 divisor = pow10i(d.scale);
            // money rounds to a whole number, decimal truncates.
            v = isMoney(from.type) ? divRound(d.unscaled, divisor) : d.unscaled / divisor;
            Int128 lo = 0, hi = 0;
            integerRange(to.type, lo, hi);
            if (v < lo || v > hi)
                return overflow(8115, "Arithmetic overflow error converting " +
                                          messageTypeName(from.type) + " to data type " + target +
                                          ".");
            break;
        }
        case Family::Date: {
            const auto& d = std::get<DateTime>(in);
            // Noon or later counts as the next day: day 10 at 11:59 gives 10, at 12:00 it gives
            // 11.
            v = d.days + (d.ticks >= kTicksPerDay / 2 ? 1 : 0);
            break;
        }
        case Family::Char: {
            const auto& s = std::get<std::string>(in);
            if (isBlank(s)) {
                v = 0;
                break;
            }
            // Applies to bit targets alone and comes before number parsing. On a match v is
            // already 1 or 0, and the break skips both the parser and the range test.
            if (to.type == SqlType::Bit && isTruthWord(s, v)) break;
            if (!parseIntegerText(s, v)) {
                error = typeError(245, "Syntax error converting the " +
                                           std::string(baseTypeName(from.type)) + " value " +
                                           quoteForMessage(trimmedRight(s)) +
                                           " to a column of data type " + target + ".");
                return false;
            }
            Int128 lo = 0, hi = 0;
            integerRange(to.type, lo, hi);
            if (v < lo || v > hi) {
                // int and bigint report 248, the smaller targets 244.
                const bool wide = to.type == SqlType::Int || to.type == SqlType::BigInt;
                return overflow(wide ? 248 : 244,
                                "The conversion of the " + std::string(baseTypeName(from.type)) +
                                    " value " + quoteForMessage(trimmedRight(s)) + " overflowed " +
                                    (to.type == SqlType::Int ? "an " : "a ") + target +
                                    " column. Use a larger integer column.");
            }
            break;
        }
        case Family::Binary:
            v = integerFromBytes(std::get<Bytes>(in).data, integerBytes(to.type));
            break;
        // convert has already refused temporal source types by their declared type; this case goes
        // by the value actually held.
        case Family::Temporal:
            error = explicitConversionError(from.type, to.type);
            return false;
    }
    // Must come before the range test below, which is meant for numbers stored as they are. Here
    // 42 becomes 1.
    if (to.type == SqlType::Bit) {
        out = static_cast<int64_t>(v != 0 ? 1 : 0);
        return true;
    }
    // Floats, decimals and text were checked in their own cases because each reports a different
    // error number. Binary input was cut to the target's width and fits, so 220 can arise for
    // integer and datetime sources: 300 into a tinyint, for example.
    Int128 lo = 0, hi = 0;
    integerRange(to.type, lo, hi);
    if (v < lo || v > hi) {
        return overflow(220, "Arithmetic overflow error for data type " + target +
                                 ", value = " + int128ToString(v) + ".");
    }
    out = static_cast<int64_t>(v);
    return true;
}

// ---------------------------------------------------------------- to real/float

bool toApprox(const Value& in, const ColumnType& from, const ColumnType& to, Value& out,
              Message& error) {
    double d = 0;
    switch (familyOf(in)) {
        case Family::Int:
            d = static_cast<double>(std::get<int64_t>(in));
            break;
        case Family::Approx:
            d = std::get<double>(in);
            break;
        case Family::Exact:
            d = decimalToDouble(std::get<Decimal>(in));
            break;
        case Family::Date: {
            const auto& t = std::get<DateTime>(in);
            // The time of day becomes a fraction of a day, so day 2 at 18:00 gives 2.75. toDate
            // reverses this.
            d = t.days + static_cast<double>(t.ticks) / kTicksPerDay;
            break;
        }
        case Family::Char: {
            const auto& s = std::get<std::string>(in);
            if (isBlank(s)) {
                d = 0;
            } else if (!parseFloatText(s, d)) {
                error = typeError(8114, "Error converting data type " +
                                            std::string(baseTypeName(from.type)) + " to " +
                                            messageTypeName(to.type) + ".");
                return false;
            }
            break;
        }
        case Family::Binary:
        case Family::Temporal:
            error = explicitConversionError(from.type, to.type);
            return false;
    }
    // Infinity and NaN are refused for both types. The FLT_MAX test has to precede the narrowing
    // to float below, so 1e39 fails for real but passes for float.
    if (!std::isfinite(d) || (to.type == SqlType::Real && std::fabs(d) > FLT_MAX)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%f", d);
        error = typeError(232, "Arithmetic overflow error for type " + messageTypeName(to.type) +
                                   ", value = " + buf + ".");
        return false;
    }
    // Passing through float leaves a real with its own precision, although the value is stored as
    // a double: 0.1 becomes about 0.100000001.
    out = to.type == SqlType::Real ? static_cast<double>(static_cast<float>(d)) : d;
    return true;
}

// ---------------------------------------------------------------- to money/decimal

bool toExact(const Value& in, const ColumnType& from, const ColumnType& to, Value& out,
             Message& error) {
    // money has a fixed scale of 4, and a decimal without a precision counts as 18 digits. This
    // precision just bounds float input; fitsExactType checks the final result against the target
    // type.
    const uint8_t scale = isMoney(to.type) ? 4 : to.scale;
    const int precision = isMoney(to.type) ? 19 : (to.precision == 0 ? 18 : to.precision);
    auto overflow = [&] {
        error =
            typeError(8115, "Arithmetic overflow error converting " + messageTypeName(from.type) +
                                " to data type " + messageTypeName(to.type) + ".");
        return false;
    };
    std::optional<Decimal> d;
    switch (familyOf(in)) {
        case Family::Int: {
            // 5 into a decimal(5,2) becomes 500 with scale 2. If the multiplication yields
            // nothing, d stays empty and the test at the end reports the overflow.
            auto v = mulPow10(std::get<int64_t>(in), scale);
            if (v) d = Decimal{*v, scale};
            break;
        }
        case Family::Approx: {
            const double x = std::get<double>(in);
            // The limit is the number of digits before the point: decimal(5,2) refuses 1000 and
            // above. Testing first keeps oversized and non-finite numbers away from
            // decimalFromDouble.
            if (!std::isfinite(x) || std::fabs(x) >= std::pow(10.0, precision - scale))
                return overflow();
            d = decimalFromDouble(x, scale);
            break;
        }
        case Family::Exact:
            d = rescaleChecked(std::get<Decimal>(in), scale);
            break;
        case Family::Char: {
            const auto& s = std::get<std::string>(in);
            Decimal parsed;
            uint8_t p = 0;
            // Blank text is 0 for money alone; for decimal it goes on to the parser like any other
            // text.
            if (isMoney(to.type) && isBlank(s)) {
                d = Decimal{0, scale};
                break;
            }
            if (!parseExactText(s, isMoney(to.type), parsed, p)) {
                if (isMoney(to.type)) {
                    error = typeError(235,
                                      "Cannot convert a char value to money. The char value "
                                      "has incorrect syntax.");
                } else {
                    error = typeError(8114, "Error converting data type " +
                                                std::string(baseTypeName(from.type)) + " to " +
                                                messageTypeName(to.type) + ".");
                }
                return false;
            }
            d = rescaleChecked(parsed, scale);
            break;
        }
        case Family::Date:
        case Family::Binary:
        case Family::Temporal:
            error = explicitConversionError(from.type, to.type);
            return false;
    }
    // Common exit for all sources: an empty d means scaling failed, and a value with too many
    // digits for the target ends in the same 8115.
    if (!d || !fitsExactType(*d, to)) return overflow();
    out = *d;
    return true;
}

// ---------------------------------------------------------------- to datetime

bool toDate(const Value& in, const ColumnType& from, const ColumnType& to, int style, Value& out,
            Message& error) {
    DateTime d;
    switch (familyOf(in)) {
        case Family::Date:
            d = std::get<DateTime>(in);
            break;
        case Family::Char: {
            // The style decides the date order the parser is given for the text.
            if (!parseDateTime(std::get<std::string>(in), dateOrderForStyle(style), d)) {
                error = typeError(241, "Syntax error converting datetime from character string.");
                return false;
            }
            break;
        }
        case Family::Int:
        case Family::Approx:
        case Family::Exact: {
            // Numbers are days with a fraction, taken through float so that all three families
            // share one path: 1.5 becomes day 1 at noon. Rounding to whole ticks absorbs the
            // inexactness of the fraction.
            Value f;
            if (!toApprox(in, from, floatType(), f, error)) return false;
            const double days = std::get<double>(f);
            const double ticks = std::round(days * kTicksPerDay);
            // Bounds the number before the cast to int64_t, where an out-of-range double would be
            // undefined; the calendar limits are checked afterwards.
            if (std::fabs(ticks) > 4e15) {
                error = overflowError(dateTimeType());
                return false;
            }
            d = fromStorageTicks(static_cast<int64_t>(ticks));
            if (!inDateTimeRange(d)) {
                error = overflowError(dateTimeType());
                return false;
            }
            break;
        }
        case Family::Binary:
            error = explicitConversionError(from.type, to.type);
            return false;
        case Family::Temporal:
            if (!dateTimeFromTimestamp(std::get<Timestamp>(in), to.type, d)) {
                error =
                    typeError(242, "The conversion of a " + std::string(baseTypeName(from.type)) +
                                       " data type to a " + std::string(baseTypeName(to.type)) +
                                       " data type resulted in an out-of-range value.");
                return false;
            }
            // Returns early because dateTimeFromTimestamp was already given the target type; the
            // smalldatetime step below is for the other sources.
            out = d;
            return true;
    }
    if (to.type == SqlType::SmallDateTime) {
        // Rounding comes before the range test because it can carry a value across the limit. Text
        // reports 296, every other source that gets here 298.
        d = roundToMinute(d);
        if (!inSmallDateTimeRange(d)) {
            if (familyOf(in) == Family::Char) {
                error = typeError(296,
                                  "The conversion of char data type to smalldatetime data "
                                  "type resulted in an out-of-range smalldatetime value.");
            } else {
                error = typeError(298,
                                  "The conversion from datetime data type to smalldatetime "
                                  "data type resulted in a smalldatetime overflow error.");
            }
            return false;
        }
    }
    out = d;
    return true;
}

// ---------------------------------------------------------------- to char

bool toChar(const Value& in, const ColumnType& from, const ColumnType& to, int style, Value& out,
            Message& error) {
    std::string s;
    // What happens when the text is longer than the target: integers become '*', floats, decimals,
    // money and temporal values fail with 8115, and with neither flag set the text is cut. So
    // 12345 into a varchar(3) gives '*', while 'abcde' gives 'abc'.
    bool starWhenShort = false;
    bool errorWhenShort = false;
    switch (familyOf(in)) {
        case Family::Int:
            s = std::to_string(std::get<int64_t>(in));
            starWhenShort = true;
            break;
        case Family::Approx: {
            const double d = std::get<double>(in);
            // Styles other than 1 and 2 are treated as 0 rather than refused.
            s = formatFloatStyle(d, style == 1 || style == 2 ? style : 0);
            errorWhenShort = true;
            break;
        }
        case Family::Exact: {
            const auto& d = std::get<Decimal>(in);
            s = isMoney(from.type) ? formatMoney(d, style < 0 ? 0 : style) : formatDecimal(d);
            errorWhenShort = true;
            break;
        }
        case Family::Date:
            if (!isDateStyle(style)) {
                error = typeError(281, std::to_string(style) +
                                           " is not a valid style number when converting from "
                                           "datetime to a character string.");
                return false;
            }
            s = formatDateTime(std::get<DateTime>(in), style);
            break;
        case Family::Temporal:
            s = formatTimestamp(std::get<Timestamp>(in), style);
            // An empty result is how formatTimestamp reports a style it does not support.
            if (s.empty()) {
                error = typeError(281, std::to_string(style) +
                                           " is not a valid style number when converting from " +
                                           std::string(baseTypeName(from.type)) +
                                           " to a character string.");
                return false;
            }
            errorWhenShort = true;
            break;
        case Family::Char:
            // Folding comes before the length check so that the text measured and cut is the text
            // that will be stored.
            s = isUnicodeType(from.type) && !isUnicodeType(to.type)
                    ? foldToCodePage(std::get<std::string>(in))
                    : std::get<std::string>(in);
            break;
        case Family::Binary:
            // Bytes are the code page's for char types and UTF-16 for the n-types.
            s = isUnicodeType(to.type) ? fromUtf16le(std::get<Bytes>(in).data)
                                       : fromCodePageBytes(std::get<Bytes>(in).data);
            break;
    }
    // A length of 0 or less, or a large object type, means no limit: nothing is cut or padded.
    // Lengths are counted by typedLength according to whether the target is Unicode, and
    // typedPrefix and padTo must be given the same flag.
    if (!isLobType(to.type) && to.length > 0) {
        const auto n = static_cast<size_t>(to.length);
        const bool unicode = isUnicodeType(to.type);
        const size_t len = typedLength(s, unicode);
        if (len > n) {
            if (starWhenShort) {
                s = "*";
            } else if (errorWhenShort) {
                error = typeError(8115, "Arithmetic overflow error converting " +
                                            messageTypeName(from.type) + " to data type " +
                                            messageTypeName(to.type) + ".");
                return false;
            } else {
                s = std::string(typedPrefix(s, n, unicode));
            }
        }
        if (to.type == SqlType::Char || to.type == SqlType::NChar) padTo(s, n, unicode);
    }
    out = std::move(s);
    return true;
}

// ---------------------------------------------------------------- to binary

bool toBinary(const Value& in, const ColumnType& from, const ColumnType& to, Value& out,
              Message& error) {
    std::string b;
    bool integerSource = false;
    switch (familyOf(in)) {
        case Family::Int:
            // The source type sets the number of bytes, so 258 gives 01 02 from a smallint and 00
            // 00 01 02 from an int.
            b = bytesFromInteger(std::get<int64_t>(in), integerBytes(from.type));
            integerSource = true;
            break;
        case Family::Char:
            b = isUnicodeType(from.type) ? toUtf16le(std::get<std::string>(in))
                                         : toCodePageBytes(std::get<std::string>(in));
            break;
        case Family::Binary:
            b = std::get<Bytes>(in).data;
            break;
        default:
            error = explicitConversionError(from.type, to.type);
            return false;
    }
    if (!isLobType(to.type) && to.length > 0) {
        const auto n = static_cast<size_t>(to.length);
        // The side that is cut or filled depends on the source. The smallint 258 gives 00 00 01 02
        // in a binary(4) and 02 in a binary(1); 'ab' gives 61 62 00 00 and 61. Only binary is
        // filled up, varbinary keeps the shorter value.
        if (integerSource) {
            // Integers keep their low-order bytes and are widened on the left.
            if (b.size() > n) b = b.substr(b.size() - n);
            if (b.size() < n && to.type == SqlType::Binary) b.insert(0, n - b.size(), '\0');
        } else {
            if (b.size() > n) b.resize(n);
            if (b.size() < n && to.type == SqlType::Binary) b.append(n - b.size(), '\0');
        }
    }
    out = Bytes{std::move(b)};
    return true;
}

// ---------------------------------------------------------------- to date, time, datetime2...

bool toTemporal(const Value& in, const ColumnType& from, const ColumnType& to, int style,
                Value& out, Message& error) {
    const ColumnType target = normalized(to);
    Timestamp t;
    // Cleared when a temporal or datetime source does not fit the target, which then reports 242
    // below. Text does not use it, because timestampFromText fills error itself.
    bool ok = true;
    switch (familyOf(in)) {
        case Family::Temporal:
            ok = castTimestamp(std::get<Timestamp>(in), target, t);
            break;
        case Family::Date:
            t = timestampFromDateTime(std::get<DateTime>(in), target, ok);
            break;
        case Family::Char:
            if (!timestampFromText(std::get<std::string>(in), target, style, t, error))
                return false;
            break;
        default:
            error = explicitConversionError(from.type, to.type);
            return false;
    }
    if (!ok) {
        error = typeError(242, "The conversion of a " + std::string(baseTypeName(from.type)) +
                                   " data type to a " + std::string(baseTypeName(to.type)) +
                                   " data type resulted in an out-of-range value.");
        return false;
    }
    out = t;
    return true;
}

}  // namespace

bool convert(const Value& in, const ColumnType& from, const ColumnType& to, int style, Value& out,
             Message& error) {
    // Comes before the permission test, so NULL converts even between types that otherwise have no
    // conversion.
    if (isNull(in)) {
        out = Null{};
        return true;
    }
    if (!isExplicitlyConvertible(from.type, to.type)) {
        error = explicitConversionError(from.type, to.type);
        return false;
    }
    // Must precede the switch, because the families there do not describe the newer types.
    // isExplicitlyConvertible has already applied their own rules.
    if (involvesNewerType(from.type, to.type))
        return convertNewerType(in, from, to, style, out, error);
    // The style is passed on for date, character and temporal targets; the other helpers do
    // without it.
    switch (familyOf(to.type)) {
        case Family::Int:
            return toInteger(in, from, to, out, error);
        case Family::Approx:
            return toApprox(in, from, to, out, error);
        case Family::Exact:
            return toExact(in, from, to, out, error);
        case Family::Date:
            return toDate(in, from, to, style, out, error);
        case Family::Char:
            return toChar(in, from, to, style, out, error);
        case Family::Binary:
            return toBinary(in, from, to, out, error);
        case Family::Temporal:
            return toTemporal(in, from, to, style, out, error);
    }
    return false;
}

bool isExplicitlyConvertible(SqlType from, SqlType to) {
    // The tests run from special to general. text, ntext and image are settled by exact type
    // before the family rules, which would allow too much: varchar converts to int, text does not.
    if (involvesNewerType(from, to)) return newerTypeConvertsExplicitly(from, to);
    const Family f = familyOf(from);
    const Family t = familyOf(to);
    if (from == SqlType::Text || from == SqlType::NText) return t == Family::Char;
    if (from == SqlType::Image) return t == Family::Binary || t == Family::Char;
    if (to == SqlType::Text || to == SqlType::NText) return f == Family::Char;
    if (to == SqlType::Image) return f == Family::Binary || f == Family::Char;
    // date and time have no part in common.
    if ((from == SqlType::Date && to == SqlType::Time) ||
        (from == SqlType::Time && to == SqlType::Date))
        return false;
    if (f == Family::Temporal)
        return t == Family::Char || t == Family::Date || t == Family::Temporal;
    if (t == Family::Temporal) return f == Family::Char || f == Family::Date;
    // Temporal types are settled by now on both sides, so their case below just completes the
    // switch. The rules are not symmetric: a decimal converts to datetime, but a datetime does not
    // convert to decimal.
    switch (f) {
        case Family::Int:
        case Family::Char:
            return true;
        case Family::Approx:
            return t != Family::Binary;
        case Family::Exact:
            return t != Family::Binary;
        case Family::Date:
            return t != Family::Binary && t != Family::Exact;
        case Family::Binary:
            return t == Family::Int || t == Family::Char || t == Family::Binary;
        case Family::Temporal:
            break;
    }
    return false;
}

bool isImplicitlyConvertible(SqlType from, SqlType to) {
    if (involvesNewerType(from, to)) return newerTypeConvertsImplicitly(from, to);
    const Family f = familyOf(from);
    const Family t = familyOf(to);
    if (from == SqlType::Text || from == SqlType::NText) return t == Family::Char;
    if (from == SqlType::Image) return t == Family::Binary;
    if (to == SqlType::Text || to == SqlType::NText) return f == Family::Char;
    // As 6.5 took it: insert ... values (1, '') gives an image column its first value.
    if (to == SqlType::Image) return f == Family::Binary || f == Family::Char;
    // For temporal types nothing is reserved for CONVERT: what is allowed explicitly is allowed
    // implicitly.
    if (f == Family::Temporal || t == Family::Temporal) return isExplicitlyConvertible(from, to);
    const bool fNum = f == Family::Int || f == Family::Approx || f == Family::Exact;
    const bool tNum = t == Family::Int || t == Family::Approx || t == Family::Exact;
    if (f == t) return true;
    if (fNum && tNum) return true;
    // From here on direction matters. Text becomes a number or a datetime unasked but not binary,
    // while binary does become text. Numbers become datetime, but a datetime reaches a number
    // through none of these tests and needs CONVERT. Of the numbers, integers alone exchange with
    // binary.
    if (f == Family::Char) return tNum || t == Family::Date;
    if (t == Family::Char) return fNum || f == Family::Date || f == Family::Binary;
    if (t == Family::Date) return fNum;
    if (f == Family::Binary) return t == Family::Int;
    if (t == Family::Binary) return f == Family::Int;
    return false;
}

Message implicitConversionError(SqlType from, SqlType to) {
    // Builds the message without testing the types. Temporal types get 206, without the hint to
    // use CONVERT, since by isImplicitlyConvertible's rule CONVERT would refuse the same pair.
    if (isTemporalType(from) || isTemporalType(to))
        return typeError(206, "Operand type clash: " + std::string(baseTypeName(from)) +
                                  " is incompatible with " + std::string(baseTypeName(to)));
    return typeError(257, "Implicit conversion from data type " + std::string(baseTypeName(from)) +
                              " to " + std::string(baseTypeName(to)) +
                              " is not allowed. Use the CONVERT function to run this query.");
}

Message explicitConversionError(SqlType from, SqlType to) {
    return typeError(529, "Explicit conversion from data type " + std::string(baseTypeName(from)) +
                              " to " + std::string(baseTypeName(to)) + " is not allowed.");
}

int typePrecedence(SqlType t) {
    return typeFacts(t).precedence;
}

}  // namespace qsrv::types
