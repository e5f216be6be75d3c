/*
 * Moves values between the engine's Value and SQLite's storage classes. Reading lifts a column or
 * function argument into a Cell, picks a CellForm from the declared type and lets decodeInto fill
 * the Value, with convert as the fallback when the storage class is not the expected one. Writing
 * brings the value to the column's shape in normalizeForStorage, then encode hands it to a sink
 * that binds a parameter or sets a function result. bindValue converts first; bindStored and
 * StoredBinder expect a value already of the column's type. Each stored form written here has its
 * inverse on the reading side, so the two must change together.
 */
#include "value_codec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "convert.h"
#include "decimal_math.h"
#include "guid_value.h"
#include "number_text.h"
#include "temporal.h"
#include "type_names.h"
#include "utf8_text.h"
#include "variant_storage.h"
#include "variant_value.h"

namespace qsrv::types {

namespace {

// One storage cell, read the same way from a statement column or a function argument.
struct Cell {
    // The SQLite storage class; it tells which one of the fields below is filled, the others
    // staying zero or empty.
    int type;
    int64_t i;
    double d;
    // A view of memory SQLite owns, valid only until the statement steps or the value is
    // converted, so decoding copies it.
    std::string_view bytes;
};

Cell cellOf(sqlite3_stmt* stmt, int col) {
    Cell c{sqlite3_column_type(stmt, col), 0, 0, {}};
    switch (c.type) {
        case SQLITE_INTEGER:
            c.i = sqlite3_column_int64(stmt, col);
            break;
        case SQLITE_FLOAT:
            c.d = sqlite3_column_double(stmt, col);
            break;
        case SQLITE_TEXT: {
            // The pointer is fetched before the byte count, because fetching the text may convert
            // its encoding and so change the count.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            c.bytes =
                std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
            break;
        }
        case SQLITE_BLOB: {
            // SQLite returns a null pointer for a blob of length zero; the view then falls back on
            // an empty literal.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
            c.bytes =
                std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
            break;
        }
        default:
            break;
    }
    return c;
}

// Serves function arguments, and also RowReader::read, which takes its columns as sqlite3_value.
Cell cellOf(sqlite3_value* v) {
    Cell c{sqlite3_value_type(v), 0, 0, {}};
    switch (c.type) {
        case SQLITE_INTEGER:
            c.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.d = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.bytes = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            c.bytes = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
            break;
        }
        default:
            break;
    }
    return c;
}

// A stored value of some other class than the column's: read it as its own kind first.
Value rawValue(const Cell& c) {
    switch (c.type) {
        case SQLITE_INTEGER:
            return c.i;
        case SQLITE_FLOAT:
            return c.d;
        case SQLITE_TEXT:
            return std::string(c.bytes);
        case SQLITE_BLOB:
            return Bytes{std::string(c.bytes)};
        default:
            return Null{};
    }
}

// The source type that goes with rawValue when a cell is converted. The text length is a byte
// count, which is never below the character count, so it is large enough for the value.
ColumnType rawType(const Cell& c) {
    switch (c.type) {
        case SQLITE_INTEGER:
            return {SqlType::BigInt, 8, 0, 0};
        case SQLITE_FLOAT:
            return floatType();
        case SQLITE_TEXT:
            return varcharType(static_cast<int32_t>(c.bytes.size()));
        default:
            return varbinaryType(static_cast<int32_t>(c.bytes.size()));
    }
}

Value convertedOrNull(const Cell& c, const ColumnType& t) {
    Value out;
    Message ignored;
    // The message is dropped: a cell that cannot be converted reads as NULL and does not stop the
    // row.
    if (convert(rawValue(c), rawType(c), t, -1, out, ignored)) return out;
    return Null{};
}

// The alternative `v` holds as T, made so when it held another: a string or byte value
// read row after row keeps its buffer.
template <class T>
T& slot(Value& v) {
    // The reference holds only until `v` is given another alternative.
    if (auto* p = std::get_if<T>(&v)) return *p;
    return v.emplace<T>();
}

// The ways to read a cell, chosen once per column.
enum class CellForm : uint8_t {
    Integer,
    Approx,
    Real,
    Exact,
    Date,
    Temporal,
    Chars,
    PaddedChars,
    Binary,
    Guid,
    Variant
};

CellForm formOf(const ColumnType& t) {
    const SqlType k = t.type;
    // The order matters only at the end: whatever no test claims is read as Binary. A char or
    // nchar without a positive length has no width to pad to and is read as plain Chars, as xml
    // is.
    if (isIntegerType(k)) return CellForm::Integer;
    if (isApproxType(k)) return k == SqlType::Real ? CellForm::Real : CellForm::Approx;
    if (isExactType(k)) return CellForm::Exact;
    if (isDateType(k)) return CellForm::Date;
    if (isTemporalType(k)) return CellForm::Temporal;
    if (isCharType(k))
        return (k == SqlType::Char || k == SqlType::NChar) && t.length > 0 ? CellForm::PaddedChars
                                                                           : CellForm::Chars;
    if (isXmlType(k)) return CellForm::Chars;
    if (isGuidType(k)) return CellForm::Guid;
    if (isVariantType(k)) return CellForm::Variant;
    return CellForm::Binary;
}

// Fills `out` in place. Each form tries the storage classes it can read directly and leaves the
// rest to convertedOrNull; `form` must be formOf(t), since the branches rely on the two agreeing.
void decodeInto(const Cell& c, const ColumnType& t, CellForm form, Value& out) {
    if (c.type == SQLITE_NULL) {
        out.emplace<Null>();
        return;
    }
    switch (form) {
        case CellForm::Integer:
            if (c.type == SQLITE_INTEGER) {
                slot<int64_t>(out) = c.i;
            } else if (c.type == SQLITE_FLOAT) {
                // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
                slot<int64_t>(out) = static_cast<int64_t>(std::trunc(c.d));
            } else {
                out = convertedOrNull(c, t);
            }
            return;
        case CellForm::Approx:
        case CellForm::Real: {
            double v = c.type == SQLITE_FLOAT     ? c.d
                       : c.type == SQLITE_INTEGER ? static_cast<double>(c.i)
                                                  : std::numeric_limits<double>::quiet_NaN();
            // NaN marks a cell that is neither REAL nor INTEGER. It cannot be mistaken for a
            // stored number, as SQLite turns NaN into NULL.
            if (std::isnan(v)) {
                out = convertedOrNull(c, t);
                return;
            }
            // Narrowing gives the value the precision of a real, even if the cell holds more
            // digits.
            if (form == CellForm::Real) v = static_cast<float>(v);
            slot<double>(out) = v;
            return;
        }
        case CellForm::Exact: {
            const SqlType k = t.type;
            // Money types have a fixed scale of 4 whatever t.scale says, so a stored 12345 reads
            // as 1.2345. exactUnscaled and StoredBinder::bind apply the same rule and must stay in
            // step.
            const uint8_t scale = (k == SqlType::Money || k == SqlType::SmallMoney) ? 4 : t.scale;
            if (c.type == SQLITE_INTEGER) {
                slot<Decimal>(out) = Decimal{c.i, scale};
            } else if (c.type == SQLITE_BLOB && c.bytes.size() == kWideExactBytes) {
                // The wide form is recognised by its exact length; a blob of another length goes
                // to the general conversion.
                slot<Decimal>(out) = Decimal{wideExactValue(c.bytes), scale};
            } else if (c.type == SQLITE_FLOAT) {
                slot<Decimal>(out) = decimalFromDouble(c.d, scale);
            } else {
                out = convertedOrNull(c, t);
            }
            return;
        }
        case CellForm::Date:
            if (c.type == SQLITE_INTEGER) {
                slot<DateTime>(out) = fromStorageTicks(c.i);
            } else if (c.type == SQLITE_FLOAT) {
                // A REAL cell is rounded to the nearest tick, not cut.
                slot<DateTime>(out) = fromStorageTicks(static_cast<int64_t>(std::llround(c.d)));
            } else {
                out = convertedOrNull(c, t);
            }
            return;
        case CellForm::Temporal: {
            Timestamp ts;
            // INTEGER holds date, time and datetime2, TEXT holds datetimeoffset. Either reader
            // returns false when the form does not suit the type or the value is out of range, and
            // the cell is then converted instead.
            if (c.type == SQLITE_INTEGER ? temporalFromStorage(c.i, t, ts)
                : c.type == SQLITE_TEXT  ? temporalFromStorage(c.bytes, t, ts)
                                         : false) {
                out = ts;
            } else {
                out = convertedOrNull(c, t);
            }
            return;
        }
        case CellForm::Chars:
        case CellForm::PaddedChars: {
            if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
                // The bytes are taken as UTF-8 as they stand, from a blob too.
                slot<std::string>(out).assign(c.bytes);
            } else {
                // A number in a character column is read as its text. Should that fail, the result
                // is an empty string, not NULL.
                Value v = convertedOrNull(c, varcharType(255));
                auto* str = std::get_if<std::string>(&v);
                slot<std::string>(out) = str ? std::move(*str) : std::string();
            }
            // Runs after both routes above, each of which leaves a string in `out`, so std::get
            // cannot throw. Two characters in a char(5) come back with three blanks added.
            if (form == CellForm::PaddedChars)
                padTo(std::get<std::string>(out), static_cast<size_t>(t.length),
                      t.type == SqlType::NChar);
            return;
        }
        case CellForm::Binary: {
            std::string& b = slot<Bytes>(out).data;
            if (c.type == SQLITE_BLOB || c.type == SQLITE_TEXT) {
                b.assign(c.bytes);
            } else {
                Value v = convertedOrNull(c, varbinaryType(8));
                auto* bytes = std::get_if<Bytes>(&v);
                b = bytes ? std::move(bytes->data) : std::string();
            }
            // Short values are filled with zero bytes on the right, so two bytes in a binary(4)
            // come back as four. Longer ones are left uncut.
            if (t.type == SqlType::Binary && t.length > 0 &&
                static_cast<int32_t>(b.size()) < t.length)
                b.append(static_cast<size_t>(t.length) - b.size(), '\0');
            return;
        }
        case CellForm::Variant:
            // An empty view stands for "no usable variant bytes" and sends the cell to the general
            // conversion.
            if (const std::string_view b =
                    c.type == SQLITE_BLOB ? variantFromStorage(c.bytes) : std::string_view();
                !b.empty()) {
                slot<Bytes>(out).data.assign(b);
            } else {
                out = convertedOrNull(c, t);
            }
            return;
        case CellForm::Guid:
            if (c.type == SQLITE_BLOB && c.bytes.size() == kGuidBytes) {
                // encode stores the guid as its sort key, so the usual byte order has to be
                // restored here.
                slot<Bytes>(out).data = guidFromSortKey(c.bytes);
            } else {
                out = convertedOrNull(c, t);
            }
            return;
    }
}

Value decode(const Cell& c, const ColumnType& t) {
    Value out;
    decodeInto(c, t, formOf(t), out);
    return out;
}

// The type a bare value would have if nothing else were known about it.
ColumnType naturalType(const Value& v) {
    // The case numbers are positions of the alternatives in Value, with Null falling to the
    // default. Reordering the alternatives would mislabel values without a compile error in every
    // case.
    switch (v.index()) {
        case 1:
            return {SqlType::BigInt, 8, 0, 0};
        case 2:
            return floatType();
        case 3: {
            const auto& d = std::get<Decimal>(v);
            // The full 38 digits are declared, so the precision does not narrow the value before
            // the real conversion.
            return decimalType(38, d.scale);
        }
        case 4:
            return dateTimeType();
        case 5:
            // An empty string still gets a declared length of 1.
            return varcharType(
                std::max<int32_t>(1, static_cast<int32_t>(std::get<std::string>(v).size())));
        case 6:
            return varbinaryType(
                std::max<int32_t>(1, static_cast<int32_t>(std::get<Bytes>(v).data.size())));
        case 7: {
            const auto& ts = std::get<Timestamp>(v);
            return temporalType(ts.type, ts.scale);
        }
        default:
            return intType();
    }
}

// The unscaled integer an exact column stores for a value of any numeric kind.
Int128 exactUnscaled(const Value& v, const ColumnType& t) {
    // Brings decimals, integers and doubles to the column's scale, so that the stored number needs
    // no scale of its own: the integer 7 at scale 2 becomes 700.
    const uint8_t scale = (t.type == SqlType::Money || t.type == SqlType::SmallMoney) ? 4 : t.scale;
    if (const auto* d = std::get_if<Decimal>(&v)) return rescale(*d, scale).unscaled;
    if (const auto* i = std::get_if<int64_t>(&v)) {
        auto u = mulPow10(*i, scale);
        return u ? *u : 0;
    }
    if (const auto* x = std::get_if<double>(&v)) return decimalFromDouble(*x, scale).unscaled;
    return 0;
}

template <class Binder>
void encodeExact(Int128 unscaled, const ColumnType& t, Binder& sink) {
    // The declared type decides first, so a wide column holds blobs of one length for small
    // numbers too and they compare bytewise. In a narrow column a value beyond int64 still goes
    // out as a blob, which decodeInto accepts.
    if (!storesWideExact(t) && unscaled >= std::numeric_limits<int64_t>::min() &&
        unscaled <= std::numeric_limits<int64_t>::max()) {
        sink.integer(static_cast<int64_t>(unscaled));
        return;
    }
    sink.blob(wideExactBytes(unscaled));
}

template <class Binder>
void encode(const Value& v, const ColumnType& t, Binder&& sink) {
    // Must come before the general visit: an integer 5 for a money column has to be stored as
    // 50000, as a plain 5 would read back as 0.0005.
    if (isExactType(t.type) &&
        (std::holds_alternative<Decimal>(v) || std::holds_alternative<int64_t>(v) ||
         std::holds_alternative<double>(v))) {
        encodeExact(exactUnscaled(v, t), t, sink);
        return;
    }
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, Null>) {
                sink.null();
            } else if constexpr (std::is_same_v<X, int64_t>) {
                // Integers for float and real columns are stored as REAL, the class such a column
                // is read from directly.
                if (isApproxType(t.type))
                    sink.real(static_cast<double>(x));
                else
                    sink.integer(x);
            } else if constexpr (std::is_same_v<X, double>) {
                sink.real(x);
            } else if constexpr (std::is_same_v<X, Decimal>) {
                // Exact columns have been dealt with above, so a Decimal that gets here belongs to
                // another type and goes out as a double.
                sink.real(decimalToDouble(x));
            } else if constexpr (std::is_same_v<X, DateTime>) {
                sink.integer(toStorageTicks(x));
            } else if constexpr (std::is_same_v<X, std::string>) {
                sink.text(x);
            } else if constexpr (std::is_same_v<X, Timestamp>) {
                // The value's own type picks the form, not the column's, which is why
                // normalizeForStorage casts to the column's type beforehand.
                if (x.type == SqlType::DateTimeOffset)
                    sink.text(dateTimeOffsetText(x));
                else
                    sink.integer(temporalStorage(x));
            } else if (isGuidType(t.type) && x.data.size() == kGuidBytes) {
                // Only byte values are left at this point. A guid must have its full length to be
                // turned into a sort key; otherwise its bytes are stored as they are.
                sink.blob(guidSortKey(x.data));
            } else if (isVariantType(t.type)) {
                sink.blob(variantStorage(x.data));
            } else {
                sink.blob(x.data);
            }
        },
        v);
}

// Sink for a statement parameter. The sink methods return nothing, so the SQLite result code is
// kept in `rc` and the caller must look at it after encode.
struct StmtBinder {
    sqlite3_stmt* stmt;
    int index;
    int rc = SQLITE_OK;
    // By default SQLite copies the bytes, which encode needs when it passes temporaries.
    // bindStored changes this only when it binds the caller's value in place.
    sqlite3_destructor_type lifetime = SQLITE_TRANSIENT;
    void null() { rc = sqlite3_bind_null(stmt, index); }
    void integer(int64_t v) { rc = sqlite3_bind_int64(stmt, index, v); }
    void real(double v) { rc = sqlite3_bind_double(stmt, index, v); }
    void text(const std::string& s) {
        rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), lifetime, SQLITE_UTF8);
    }
    void blob(const std::string& s) {
        // data() is not null even for an empty string, so an empty value is bound as an empty blob
        // and not as NULL.
        rc = sqlite3_bind_blob64(stmt, index, s.data(), s.size(), lifetime);
    }
};

// Sink for a function result. It has SQLite copy text and blobs, because the strings it is given
// may be gone once encode returns.
struct ResultBinder {
    sqlite3_context* ctx;
    void null() { sqlite3_result_null(ctx); }
    void integer(int64_t v) { sqlite3_result_int64(ctx, v); }
    void real(double v) { sqlite3_result_double(ctx, v); }
    void text(const std::string& s) {
        sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void blob(const std::string& s) {
        sqlite3_result_blob64(ctx, s.data(), s.size(), SQLITE_TRANSIENT);
    }
};

}  // namespace

// A date is stored as its day number, a time as its units within the day, and anything else as one
// count of units made from both.
int64_t temporalStorage(const Timestamp& v) {
    switch (v.type) {
        case SqlType::Date:
            return v.days;
        case SqlType::Time:
            return v.time;
        default:
            return localUnits(v);
    }
}

std::string dateTimeOffsetText(const Timestamp& v) {
    // The UTC instant with its sign bit flipped, so that its hex digits order values by
    // instant; then the offset. The column's collation looks at the instant only.
    const uint64_t u = static_cast<uint64_t>(utcUnits(v)) ^ (uint64_t{1} << 63);
    // Sixteen digits for the instant, four for the offset and the closing zero take 21 bytes.
    char buf[24];
    // Adding 0x8000 keeps negative offsets to four digits: +60 minutes is written 803c and -60 is
    // 7fc4.
    std::snprintf(buf, sizeof buf, "%016llx%04x", static_cast<unsigned long long>(u),
                  static_cast<unsigned>(static_cast<uint16_t>(v.offset + 0x8000)));
    return buf;
}

// Checks the range as well as the type. `out` is overwritten even when the result is false, so
// callers must not use it then.
bool temporalFromStorage(int64_t stored, const ColumnType& t, Timestamp& out) {
    out = Timestamp{};
    out.type = t.type;
    // A date has no fraction, and seven digits are the most a scale can keep.
    out.scale = t.type == SqlType::Date ? 0 : std::min<uint8_t>(t.scale, 7);
    switch (t.type) {
        case SqlType::Date:
            if (stored < kFirstTemporalDay || stored > kLastTemporalDay) return false;
            out.days = static_cast<int32_t>(stored);
            return true;
        case SqlType::Time:
            if (stored < 0 || stored >= kUnitsPerDay) return false;
            out.time = stored;
            return true;
        case SqlType::DateTime2: {
            int64_t d = 0;
            // Undoes localUnits: the day goes to `d` and the time within the day to out.time. The
            // day range is checked after the split.
            splitUnits(stored, d, out.time);
            out.days = static_cast<int32_t>(d);
            return d >= kFirstTemporalDay && d <= kLastTemporalDay;
        }
        default:
            return false;
    }
}

// The inverse of dateTimeOffsetText; it takes only text of exactly 20 characters for a
// datetimeoffset column.
bool temporalFromStorage(std::string_view text, const ColumnType& t, Timestamp& out) {
    if (t.type != SqlType::DateTimeOffset || text.size() != 20) return false;
    uint64_t u = 0;
    unsigned o = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + 16, u, 16);
    const auto [q, ec2] = std::from_chars(text.data() + 16, text.data() + 20, o, 16);
    // from_chars stops quietly at the first character that is not a hex digit, so each end pointer
    // must also have reached the end of its field.
    if (ec != std::errc() || p != text.data() + 16 || ec2 != std::errc() || q != text.data() + 20)
        return false;
    const auto utc = static_cast<int64_t>(u ^ (uint64_t{1} << 63));
    // Takes the bias off again: 803c gives 60.
    const auto offset = static_cast<int16_t>(static_cast<int>(o) - 0x8000);
    if (offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) return false;
    int64_t d = 0;
    out = Timestamp{};
    out.type = t.type;
    out.scale = std::min<uint8_t>(t.scale, 7);
    out.offset = offset;
    // The text holds UTC but a Timestamp holds local clock time, so the offset in minutes is added
    // as units: 60 adds 3600 seconds. The day may change with it and is checked afterwards.
    splitUnits(utc + int64_t{offset} * 60 * kUnitsPerSecond, d, out.time);
    out.days = static_cast<int32_t>(d);
    return d >= kFirstTemporalDay && d <= kLastTemporalDay;
}

bool storesWideExact(const ColumnType& t) {
    // Any 18-digit number fits in int64 while a 19-digit one may not. This limit fixes the stored
    // layout of a column, so moving it would make new cells differ from those already written.
    return (t.type == SqlType::Decimal || t.type == SqlType::Numeric) && t.precision > 18;
}

std::string wideExactBytes(Int128 unscaled) {
    // Big-endian two's complement with the sign bit flipped: memcmp orders it as numbers.
    auto u = static_cast<UInt128>(unscaled) ^ (static_cast<UInt128>(1) << 127);
    std::string out(kWideExactBytes, '\0');
    // Fills from the last byte backwards, lowest bits first: 1 becomes 80, zeros and a final 01,
    // while -1 becomes 7F followed by FF bytes, which sorts before it.
    for (size_t i = kWideExactBytes; i-- > 0;) {
        out[i] = static_cast<char>(static_cast<unsigned char>(u & 0xFF));
        u >>= 8;
    }
    return out;
}

// The inverse of wideExactBytes. It expects the full length, which decodeInto checks before
// calling.
Int128 wideExactValue(std::string_view bytes) {
    UInt128 u = 0;
    for (size_t i = 0; i < kWideExactBytes && i < bytes.size(); ++i)
        u = (u << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<Int128>(u ^ (static_cast<UInt128>(1) << 127));
}

Decimal decimalFromDouble(double v, uint8_t scale) {
    // Round from the shortest decimal text of the double, so 1.005 stored as
    // 1.00499999... still reads back as the 1.005 that was written.
    if (!std::isfinite(v)) return Decimal{0, scale};
    char buf[64];
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // double.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) return Decimal{0, scale};
    const std::string_view s(buf, static_cast<size_t>(end - buf));
    const auto e = s.find('e');
    int exponent = 0;
    // from_chars does not accept a leading plus, so the one in "1.5e+20" is stepped over; a minus
    // is read as part of the number.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    Int128 mantissa = 0;
    int mantDigits = 0;  // digits after the point in the mantissa
    bool neg = false;
    bool afterDot = false;
    for (char c : s.substr(0, e)) {
        if (c == '-') {
            neg = true;
        } else if (c == '.') {
            afterDot = true;
        } else {
            // The shortest text has at most 17 digits, so this cannot overflow.
            mantissa = mantissa * 10 + (c - '0');
            if (afterDot) ++mantDigits;
        }
    }
    // value = mantissa * 10^(exponent - mantDigits)
    const int shift = exponent - mantDigits + scale;
    Int128 unscaled = 0;
    // 1.005 has mantissa 1005, three digits after the point and exponent 0. At scale 4 the shift
    // is 1 and gives 10050; at scale 2 it is -1, and 1005 is divided by 10 with rounding.
    if (shift >= 0) {
        if (shift > 38) return Decimal{0, scale};  // beyond any precision
        auto m = mulPow10(mantissa, shift);
        unscaled = m ? *m : 0;
    } else if (-shift <= 38) {
        // For a shift below -38 the result stays zero, since 17 digits divided by such a power
        // round to nothing.
        unscaled = divRound(mantissa, pow10i(-shift));
    }
    // The sign is applied last, so rounding works on the magnitude and treats both signs alike.
    return Decimal{neg ? -unscaled : unscaled, scale};
}

double decimalToDouble(const Decimal& d) {
    // Both exactly representable: one IEEE division already gives the nearest double.
    constexpr Int128 kExact = Int128{1} << 53;
    // Integers below 2^53 are exact in a double, and 1e22 is the largest power of ten that is. The
    // scale limit also keeps the index within the table.
    if (d.unscaled < kExact && d.unscaled > -kExact && d.scale <= 22) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        return static_cast<double>(static_cast<int64_t>(d.unscaled)) / kPow10[d.scale];
    }
    // Otherwise through text so the nearest double is chosen.
    const std::string s = int128ToString(d.unscaled) + "e-" + std::to_string(d.scale);
    // Reading the text rounds once. Dividing two numbers that were already rounded could land on a
    // neighbouring double.
    double out = 0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

// Gives zero at the new scale when rescaleChecked has no result; code that must tell that from a
// real zero should call rescaleChecked itself.
Decimal rescale(const Decimal& d, uint8_t scale) {
    auto r = rescaleChecked(d, scale);
    return r ? *r : Decimal{0, scale};
}

// Gives a value the exact shape its column stores: padding, scale, precision or rounding. It works
// on values already of the column's kind and returns the others unchanged; it does not replace
// convert.
Value normalizeForStorage(const Value& v, const ColumnType& t) {
    if (isNull(v)) return v;
    if ((t.type == SqlType::Char || t.type == SqlType::NChar)) {
        if (const auto* s = std::get_if<std::string>(&v); s && t.length > 0) {
            std::string padded = *s;
            padTo(padded, static_cast<size_t>(t.length), t.type == SqlType::NChar);
            return padded;
        }
    }
    if (t.type == SqlType::Binary) {
        if (const auto* b = std::get_if<Bytes>(&v);
            b && static_cast<int32_t>(b->data.size()) < t.length)
            return Bytes{b->data +
                         std::string(static_cast<size_t>(t.length) - b->data.size(), '\0')};
    }
    if (const auto* d = std::get_if<Decimal>(&v)) {
        if (t.type == SqlType::Money || t.type == SqlType::SmallMoney) return rescale(*d, 4);
        if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) return rescale(*d, t.scale);
    }
    // The trip through float drops the digits a real cannot hold, so the stored number equals what
    // decodeInto gives back.
    if (const auto* x = std::get_if<double>(&v); x && t.type == SqlType::Real)
        return static_cast<double>(static_cast<float>(*x));
    if (const auto* dt = std::get_if<DateTime>(&v); dt && t.type == SqlType::SmallDateTime)
        return roundToMinute(*dt);
    if (const auto* ts = std::get_if<Timestamp>(&v);
        ts && isTemporalType(t.type) && (ts->type != t.type || ts->scale != t.scale)) {
        // Reached only when type or scale differs from the column's, so a matching value skips the
        // cast.
        Timestamp out;
        if (castTimestamp(*ts, t, out)) return out;
    }
    return v;
}

// Binds a value of any kind: it is converted from its natural type to the column's, and a failed
// conversion returns false with convert's message in `error`.
bool bindValue(sqlite3_stmt* stmt, int index, const Value& v, const ColumnType& t, Message& error) {
    StmtBinder binder{stmt, index};
    if (isNull(v)) {
        binder.null();
        return binder.rc == SQLITE_OK;
    }
    Value converted;
    Value base;
    ColumnType baseType;
    // A sql_variant's bytes are already of its type; converting them would wrap them again.
    if (isVariantType(t.type) && readVariant(v, base, baseType))
        converted = v;
    else if (!convert(v, naturalType(v), t, -1, converted, error))
        return false;
    // The normalized value is a temporary that ends with this statement; the binder's default
    // lifetime has SQLite copy it in time.
    encode(normalizeForStorage(converted, t), t, binder);
    if (binder.rc != SQLITE_OK) {
        // The conversion has succeeded by now, so a failure here comes from SQLite, whose own
        // description is put in the text.
        error = Message{};
        error.number = 8115;
        error.severity = 16;
        error.text = std::string("Could not store a value: ") + sqlite3_errstr(binder.rc);
        return false;
    }
    return true;
}

bool bindStored(sqlite3_stmt* stmt, int index, const Value& v, const ColumnType& t,
                bool valueOutlivesStep) {
    StmtBinder binder{stmt, index};
    // Lists the cases where normalizeForStorage or encode may build a new value. Those must be
    // copied by SQLite, so a type that gains such a step has to be added here.
    const bool normalized = t.type == SqlType::Char || t.type == SqlType::NChar ||
                            t.type == SqlType::Binary || t.type == SqlType::Real ||
                            t.type == SqlType::SmallDateTime || isExactType(t.type) ||
                            isTemporalType(t.type) || isGuidType(t.type) || isVariantType(t.type) ||
                            std::holds_alternative<Decimal>(v);
    // Exact values are encoded into temporaries, so only the others may be bound in place.
    if (normalized) {
        encode(normalizeForStorage(v, t), t, binder);
    } else {
        // SQLite then keeps only a pointer to the caller's bytes, so `v` must stay alive and
        // unchanged for as long as the binding is used.
        if (valueOutlivesStep) binder.lifetime = SQLITE_STATIC;
        encode(v, t, binder);
    }
    return binder.rc == SQLITE_OK;
}

namespace {

// What StoredBinder may bind without bindStored: a value of the column's own alternative
// stored exactly as it is.
enum class BindForm : uint8_t { General, Integer, Float, Exact, DateTime, Text, Blob };

// Types that need padding, rounding or another encoding, such as char, binary, real and
// smalldatetime, stay General and go through bindStored.
BindForm bindFormOf(const ColumnType& t) {
    switch (t.type) {
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
        case SqlType::BigInt:
        case SqlType::Bit:
            return BindForm::Integer;
        case SqlType::Float:
            return BindForm::Float;
        case SqlType::Money:
        case SqlType::SmallMoney:
        case SqlType::Decimal:
        case SqlType::Numeric:
            // Wide decimals are stored as blobs, so the integer shortcut cannot serve them.
            return storesWideExact(t) ? BindForm::General : BindForm::Exact;
        case SqlType::DateTime:
            return BindForm::DateTime;
        case SqlType::VarChar:
        case SqlType::NVarChar:
        case SqlType::Text:
        case SqlType::NText:
            return BindForm::Text;
        case SqlType::VarBinary:
        case SqlType::Image:
            return BindForm::Blob;
        default:
            return BindForm::General;
    }
}

}  // namespace

// The form is worked out once here, so binding many rows costs one switch per value.
StoredBinder::StoredBinder(const ColumnType& t)
    : type_(t), form_(static_cast<uint8_t>(bindFormOf(t))) {}

// A shortcut applies only when the value holds the alternative its form expects. Otherwise the
// switch is left, and the value is bound as NULL or by bindStored.
bool StoredBinder::bind(sqlite3_stmt* stmt, int index, const Value& v,
                        bool valueOutlivesStep) const {
    const auto lifetime = valueOutlivesStep ? SQLITE_STATIC : SQLITE_TRANSIENT;
    switch (static_cast<BindForm>(form_)) {
        case BindForm::Integer:
            if (const auto* i = std::get_if<int64_t>(&v))
                return sqlite3_bind_int64(stmt, index, *i) == SQLITE_OK;
            break;
        case BindForm::Float:
            if (const auto* d = std::get_if<double>(&v))
                return sqlite3_bind_double(stmt, index, *d) == SQLITE_OK;
            break;
        case BindForm::Exact: {
            // At the column's scale already and within INTEGER: stored as the unscaled value.
            const uint8_t scale =
                type_.type == SqlType::Money || type_.type == SqlType::SmallMoney ? 4 : type_.scale;
            const auto* d = std::get_if<Decimal>(&v);
            // The scale must match because only the unscaled number is stored: 1.5 at scale 1 is
            // 15, which a column of scale 2 would read as 0.15.
            if (d && d->scale == scale && d->unscaled >= std::numeric_limits<int64_t>::min() &&
                d->unscaled <= std::numeric_limits<int64_t>::max())
                return sqlite3_bind_int64(stmt, index, static_cast<int64_t>(d->unscaled)) ==
                       SQLITE_OK;
            break;
        }
        case BindForm::DateTime:
            if (const auto* t = std::get_if<DateTime>(&v))
                return sqlite3_bind_int64(stmt, index, toStorageTicks(*t)) == SQLITE_OK;
            break;
        case BindForm::Text:
            if (const auto* s = std::get_if<std::string>(&v))
                return sqlite3_bind_text64(stmt, index, s->data(), s->size(), lifetime,
                                           SQLITE_UTF8) == SQLITE_OK;
            break;
        case BindForm::Blob:
            if (const auto* b = std::get_if<Bytes>(&v))
                return sqlite3_bind_blob64(stmt, index, b->data.data(), b->data.size(), lifetime) ==
                       SQLITE_OK;
            break;
        case BindForm::General:
            break;
    }
    if (isNull(v)) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    return bindStored(stmt, index, v, type_, valueOutlivesStep);
}

Value readColumn(sqlite3_stmt* stmt, int col, const ColumnType& t) {
    return decode(cellOf(stmt, col), t);
}

// Picks each column's form once, so read need not test the types again for every row.
RowReader::RowReader(const std::vector<Column>& columns) {
    columns_.reserve(columns.size());
    for (const Column& c : columns)
        columns_.push_back({c.type, static_cast<uint8_t>(formOf(c.type))});
}

// Columns are matched by position, so the statement must return them in the order given to the
// constructor. Passing the same `row` again lets its strings keep their buffers.
void RowReader::read(sqlite3_stmt* stmt, Row& row) const {
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        sqlite3_value* v = sqlite3_column_value(stmt, int(i));
        const auto form = static_cast<CellForm>(columns_[i].form);
        // Integers, exact numbers and datetimes stored as INTEGER, read without the detour
        // through a Cell: most columns of most rows.
        if (sqlite3_value_type(v) == SQLITE_INTEGER) {
            const int64_t x = sqlite3_value_int64(v);
            if (form == CellForm::Integer) {
                slot<int64_t>(row[i]) = x;
                continue;
            }
            if (form == CellForm::Date) {
                slot<DateTime>(row[i]) = fromStorageTicks(x);
                continue;
            }
        }
        // Everything else comes here, including exact numbers stored as INTEGER, which need the
        // column's scale.
        decodeInto(cellOf(v), columns_[i].type, form, row[i]);
    }
}

Value fromSqliteValue(sqlite3_value* v, const ColumnType& t) {
    return decode(cellOf(v), t);
}

// Does not convert, so `v` should already be of type `t`; it is only normalized and encoded as for
// a bound parameter.
void setSqliteResult(sqlite3_context* ctx, const Value& v, const ColumnType& t) {
    encode(normalizeForStorage(v, t), t, ResultBinder{ctx});
}

}  // namespace qsrv::types
