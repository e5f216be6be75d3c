/*
 * Converts between the engine's values and their bytes in a TDS stream, in both directions. On the
 * way out a column is first recast for the client's protocol version, then its type description is
 * written, and a writer made from the same column picks one wire form that its values follow. On
 * the way in, a type description is read into a WireType, which then drives the decoding of the
 * values behind it, so the description must be read first. A sql_variant carries its own type with
 * it and is decoded by running that same reading path on a rebuilt stream. Input that breaks the
 * format raises ProtocolError.
 */
#include "type_codec.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "calendar.h"
#include "charset.h"
#include "protocol_error.h"
#include "timestamp_text.h"
#include "type_facts.h"
#include "type_sizes.h"
#include "value_convert.h"
#include "variant_value.h"

namespace qsrv::tds {
namespace wt = wire_type;
namespace {

// datetime holds 1753-01-01 to 9999-12-31 (days from 1900-01-01) and ticks of 1/300 s within
// a day; smalldatetime, minutes within a day. Other values on the wire are refused here, so
// that the engine's calendar arithmetic never meets them.
DateTime wireDateTime(int32_t days, uint32_t ticks) {
    // The days arrive as a signed number, so both ends need a test; the ticks are unsigned and
    // need only the upper one.
    if (days < kFirstDateTimeDay || days > kLastDateTimeDay || ticks >= kTicksPerDay)
        throw ProtocolError("datetime value out of range");
    return DateTime{days, ticks};
}

// The unsigned 16-bit day count starts at 1900-01-01 and ends at day 65535 in 2079, which lies
// inside datetime's range, so only the minutes are checked.
DateTime wireSmallDateTime(uint16_t days, uint16_t minutes) {
    if (minutes >= 24 * 60) throw ProtocolError("smalldatetime value out of range");
    // A minute is 60 * 300 = 18000 ticks; the last one, 1439, gives 25902000, still below the
    // 25920000 ticks of a day.
    return DateTime{days, uint32_t(minutes) * 60 * 300};
}

constexpr auto kMaxBlob = static_cast<uint32_t>(kLobLength);
// Sent when the caller supplies no text pointer of its own. Its size is also the length a supplied
// pointer must have to be used.
constexpr uint8_t kTextPointer[16] = {};
constexpr uint8_t kTextTimestamp[8] = {};
// The distance between the engine's day zero, 1900-01-01, and the wire's, 0001-01-01: 693595 days.
// Adding it turns an engine day into a wire day, subtracting it does the reverse.
constexpr int32_t kDaysFrom0001To1900 = -daysFromCivil(1, 1, 1);
// The largest sql_variant on the wire: 8000 bytes of value, its type and properties.
constexpr uint32_t kVariantWireLength = 8009;

uint8_t wireToken(const ColumnType& t) {
    return typeFacts(t.type).wireToken;
}

// Only asked of the fixed-size types.
uint8_t fixedLength(SqlType t) {
    return static_cast<uint8_t>(fixedSize(t));
}

// A precision of 0 counts as undeclared and takes the default. The clamp keeps later length
// calculations within what a decimal can occupy, whatever the column says.
uint8_t precisionOf(const ColumnType& t) {
    return std::clamp<uint8_t>(t.precision ? t.precision : kDefaultPrecision, 1, kMaxPrecision);
}
// Keeps the scale within the precision actually sent, not the one declared, so the pair on the
// wire is consistent.
uint8_t scaleOf(const ColumnType& t) {
    return std::min(t.scale, precisionOf(t));
}

}  // namespace

// There is no separate flag for a "max" column: it is one of the three variable types with a
// length above that type's ordinary maximum. Char, NChar and Binary are not considered, and an
// excessive length on them is clamped by maxBytes instead.
bool isMaxColumn(const ColumnType& t) {
    const bool variable =
        t.type == SqlType::VarChar || t.type == SqlType::VarBinary || t.type == SqlType::NVarChar;
    return variable && t.length > typeFacts(t.type).maxLength;
}

bool isTemporalColumn(const ColumnType& t) {
    return t.type == SqlType::Date || t.type == SqlType::Time || t.type == SqlType::DateTime2 ||
           t.type == SqlType::DateTimeOffset;
}

// The type returned here decides both the type description and the form of the values, so the
// column has to be recast before either is made from it. Name, nullability and the other fields
// are carried over.
Column columnForVersion(const Column& c, uint32_t version) {
    if (isTemporalColumn(c.type)) {
        if (isTds73(version)) return c;
        // Older clients get the text of the value, as nvarchar of its full width.
        Column out = c;
        out.type =
            ColumnType{SqlType::NVarChar, temporalPrecision(c.type.type, c.type.scale), 0, 0};
        return out;
    }
    // XML is written as UTF-16 text, and ntext is the blob type that holds the same bytes for a
    // client before TDS 7.2.
    if (c.type.type == SqlType::Xml && !isTds72(version)) {
        Column out = c;
        out.type = ColumnType{SqlType::NText, kLobLength, 0, 0};
        return out;
    }
    // Before TDS 7.2 there is no part-wise form for max columns, so they become the matching blob
    // types. isMaxColumn is false for those, which is what makes ColumnWriter choose its blob form
    // for the result.
    if (isTds72(version) || !isMaxColumn(c.type)) return c;
    Column out = c;
    out.type.type = c.type.type == SqlType::NVarChar  ? SqlType::NText
                    : c.type.type == SqlType::VarChar ? SqlType::Text
                                                      : SqlType::Image;
    return out;
}

// Unwraps the variant, turns a date or time base value into text and wraps that again as nvarchar.
// Other values come back unchanged.
Value variantForVersion(const Value& v, uint32_t version) {
    Value base;
    ColumnType t;
    // The order of the tests matters: newer clients skip the unpacking altogether, and t has a
    // meaning only once readVariant has succeeded.
    if (isTds73(version) || !readVariant(v, base, t) || !isTemporalColumn(t)) return v;
    const auto* ts = std::get_if<Timestamp>(&base);
    if (!ts) return v;
    return makeVariant(timestampText(*ts),
                       ColumnType{SqlType::NVarChar, temporalPrecision(t.type, t.scale), 0, 0});
}

namespace {

// The declared byte length of a character/binary column as sent in TYPE_INFO.
uint16_t maxBytes(const ColumnType& t) {
    const TypeFacts& f = typeFacts(t.type);
    // An undeclared length of 0 is sent as 1, and one beyond the type's limit as that limit.
    const int32_t n = std::clamp(t.length, 1, f.maxLength);
    // The wire counts bytes while the column counts characters, so nvarchar(50) is announced as
    // 100 and varchar(50) as 50.
    return static_cast<uint16_t>(f.unicode ? 2 * n : n);
}

// From TDS 7.2 on the name is a part count followed by the parts; before that it is one dotted
// string. "orders" goes out as 2, "dbo", "orders" or as "dbo.orders". An empty name still writes a
// zero count or an empty string, since the client expects the field.
void writeTableName(PacketWriter& w, const std::string& table, uint32_t version) {
    // The parts are views into the caller's string, so nothing is copied until they are written.
    std::vector<std::string_view> parts;
    if (!table.empty()) {
        std::string_view rest(table);
        for (size_t dot; (dot = rest.find('.')) != std::string_view::npos;
             rest.remove_prefix(dot + 1))
            parts.push_back(rest.substr(0, dot));
        // The loop stops at the last dot, so what follows it, or an undotted name as a whole, is
        // added here.
        parts.push_back(rest);
        if (parts.size() == 1) parts.insert(parts.begin(), "dbo");
    }
    if (isTds72(version)) {
        w.u8(static_cast<uint8_t>(parts.size()));
        for (auto p : parts) writeUsVarchar(w, p);
        return;
    }
    std::string joined;
    for (auto p : parts) joined.append(joined.empty() ? "" : ".").append(p);
    writeUsVarchar(w, joined);
}

// ASCII bytes are the same in UTF-8 and CP1252, so a string that passes can be sent without
// conversion.
bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The wire bytes of a character value: CP1252, or UTF-16LE for the N types.
std::string_view encodeChars(const Value& v, bool wide, std::string& scratch) {
    // The view returned points either into v or into scratch. It holds only until one of them
    // changes, so callers write it out or copy it before converting another value.
    const std::string* s = std::get_if<std::string>(&v);
    std::string text;
    if (!s) {
        text = toText(v);
        s = &text;
    }
    // The append functions add to what is there, so the previous value's bytes have to go first.
    scratch.clear();
    if (wide) {
        appendUtf16le(scratch, *s);
        return scratch;
    }
    // Only a string owned by v may be returned directly. Text made here is a local that dies on
    // return, so it goes through scratch even when it is plain ASCII.
    if (isAscii(*s) && s != &text) return *s;
    appendCp1252(scratch, *s);
    return scratch;
}

// Bytes and strings are passed through as they are, with no character conversion; other values are
// sent as their text. As with encodeChars, the view lives no longer than v and scratch.
std::string_view binaryOf(const Value& v, std::string& scratch) {
    if (auto* b = std::get_if<Bytes>(&v)) return b->data;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    scratch = toText(v);
    return scratch;
}

// Writes the low byte first: 12345 in four bytes is 39 30 00 00. The value must not be negative,
// as the sign travels separately, and bytes must not exceed the 16 of the buffer.
void writeMagnitude(PacketWriter& w, Int128 m, uint8_t bytes) {
    uint8_t buf[16];
    auto u = static_cast<UInt128>(m);
    for (uint8_t k = 0; k < bytes; ++k) {
        buf[k] = static_cast<uint8_t>(u);
        u >>= 8;
    }
    w.put(buf, bytes);
}

}  // namespace

// The length includes the sign byte, so the magnitude takes one byte less than this.
uint8_t decimalWireLength(uint8_t precision) {
    return static_cast<uint8_t>(decimalSize(precision));
}

// The length prefix is one byte counting UTF-16 units, so text is cut at 255 units, or 510 bytes,
// to keep the prefix and the bytes behind it in agreement.
void writeBVarchar(PacketWriter& w, std::string_view utf8) {
    std::string u16 = utf8ToUtf16le(utf8);
    if (u16.size() > 510) u16.resize(510);
    w.u8(static_cast<uint8_t>(u16.size() / 2));
    w.put(u16);
}

// The same layout with a two-byte count, so the limit is 65535 units, or 131070 bytes.
void writeUsVarchar(PacketWriter& w, std::string_view utf8) {
    std::string u16 = utf8ToUtf16le(utf8);
    if (u16.size() > 131070) u16.resize(131070);
    w.u16(static_cast<uint16_t>(u16.size() / 2));
    w.put(u16);
}

// The client uses this description to find where each value ends, so every layout here must agree
// with the form ColumnWriter picks for the same column. Changing one side alone would make the
// client misread what follows.
void writeTypeInfo(PacketWriter& w, const Column& c, uint32_t version, bool withTableName) {
    const ColumnType& t = c.type;
    const uint8_t token = wireToken(t);
    w.u8(token);
    switch (token) {
        case wt::kIntN:
        case wt::kBitN:
        case wt::kFltN:
        case wt::kMoneyN:
        case wt::kDateTimeN:
            // These tokens cover several sizes, and the length byte tells them apart: an IntN of 4
            // is int, of 8 bigint.
            w.u8(fixedLength(t.type));
            break;
        case wt::kDecimalN:
        case wt::kNumericN:
            // Length, precision and scale, in that order; decimal(10,2) is sent as 9, 10, 2.
            w.u8(decimalWireLength(precisionOf(t)));
            w.u8(precisionOf(t));
            w.u8(scaleOf(t));
            break;
        case wt::kBigChar:
        case wt::kBigVarChar:
        case wt::kNChar:
        case wt::kNVarChar:
            // 0xFFFF is a marker and not a size: it tells the client that the values come in
            // chunks, as ColumnWriter writes them for the same test. Character types add the
            // collation, which the binary types below do not have.
            w.u16(isMaxColumn(t) ? uint16_t{0xFFFF} : maxBytes(t));
            w.put(kCollation, sizeof kCollation);
            break;
        case wt::kBigBinary:
        case wt::kBigVarBinary:
            w.u16(isMaxColumn(t) ? uint16_t{0xFFFF} : maxBytes(t));
            break;
        case wt::kDateN:
            break;
        case wt::kTimeN:
        case wt::kDateTime2N:
        case wt::kDateTimeOffsetN:
            // The client derives the byte count of the time from this scale, so it has to be
            // capped exactly as in ColumnWriter's constructor.
            w.u8(std::min<uint8_t>(t.scale, 7));
            break;
        case wt::kGuid:
            w.u8(16);
            break;
        case wt::kXml:
            w.u8(0);  // no schema collection
            break;
        case wt::kSsVariant:
            w.u32(kVariantWireLength);
            break;
        case wt::kText:
        case wt::kNText:
        case wt::kImage:
            // A table's column says the type's own bound; an expression's, the session's
            // TEXTSIZE, which the engine puts in its length.
            if (c.tableName.empty() && t.length > 0 && static_cast<uint32_t>(t.length) < kMaxBlob)
                w.u32(static_cast<uint32_t>(t.length));
            else
                w.u32(token == wt::kNText ? kMaxBlob - 1 : kMaxBlob);
            // Text and ntext carry a collation, image holds plain bytes and has none.
            if (token != wt::kImage) w.put(kCollation, sizeof kCollation);
            // The table name belongs to a result set's column description; writeColumnData asks
            // for it.
            if (withTableName) writeTableName(w, c.tableName, version);
            break;
        default:
            break;
    }
}

void writeColumnData(PacketWriter& w, const Column& c, uint32_t version) {
    // The column's user type, given as zero, takes four bytes from TDS 7.2 on and two before that.
    if (isTds72(version)) {
        w.u32(0);
    } else {
        w.u16(0);
    }
    // Bit 0 marks a nullable column and 0x10 an identity column, so a nullable identity column
    // would give 0x11.
    w.u16(static_cast<uint16_t>((c.nullable ? 0x01 : 0) | (c.identity ? 0x10 : 0)));
    writeTypeInfo(w, c, version, true);
    writeBVarchar(w, c.name);
}

// Settles once per column how its values are laid out, so that writing a row need not look at the
// column again. The version is not known here: the column must already have been through
// columnForVersion if the client needs that.
ColumnWriter::ColumnWriter(const Column& c) : type_(c.type.type) {
    const ColumnType& t = c.type;
    twoByteNull_ = false;
    // Tested before the switch, which goes by type alone and would give a varchar(max) the
    // two-byte length of an ordinary varchar.
    if (isMaxColumn(t)) {
        form_ = Form::Plp;
        return;
    }
    switch (t.type) {
        case SqlType::TinyInt:
            form_ = Form::Int1;
            break;
        case SqlType::SmallInt:
            form_ = Form::Int2;
            break;
        case SqlType::Int:
            form_ = Form::Int4;
            break;
        case SqlType::BigInt:
            form_ = Form::Int8;
            break;
        case SqlType::Bit:
            form_ = Form::Bit;
            break;
        case SqlType::Real:
            form_ = Form::Real;
            break;
        case SqlType::Float:
            form_ = Form::Float;
            break;
        case SqlType::Money:
            form_ = Form::Money;
            break;
        case SqlType::SmallMoney:
            form_ = Form::SmallMoney;
            break;
        case SqlType::DateTime:
            form_ = Form::DateTime;
            break;
        case SqlType::SmallDateTime:
            form_ = Form::SmallDateTime;
            break;
        case SqlType::Decimal:
        case SqlType::Numeric:
            form_ = Form::Decimal;
            // Length and scale are fixed here, from the same helpers as the type description, so
            // every value of the column has the length the client was told.
            decimalLength_ = decimalWireLength(precisionOf(t));
            scale_ = scaleOf(t);
            break;
        case SqlType::Char:
        case SqlType::VarChar:
            form_ = Form::Chars;
            break;
        case SqlType::NChar:
        case SqlType::NVarChar:
            form_ = Form::WideChars;
            break;
        case SqlType::Binary:
        case SqlType::VarBinary:
            form_ = Form::Binary;
            break;
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
            form_ = Form::Lob;
            break;
        case SqlType::Date:
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            form_ = Form::Temporal;
            scale_ = std::min<uint8_t>(t.scale, 7);
            break;
        case SqlType::UniqueIdentifier:
            form_ = Form::Guid;
            break;
        case SqlType::Xml:
            form_ = Form::Xml;
            break;
        case SqlType::SqlVariant:
            form_ = Form::Variant;
            break;
    }
    // The types with a two-byte length send NULL as 0xFFFF; the others as a zero length
    // (blobs: no text pointer).
    twoByteNull_ = form_ == Form::Chars || form_ == Form::WideChars || form_ == Form::Binary;
    // Only the three forms with a two-byte length cut their values to this limit, so the others
    // leave it unset.
    if (twoByteNull_) maxBytes_ = maxBytes(t);
}

// Writes one value in the form the constructor chose. NULL is dealt with before the switch,
// because its encoding depends on the form, so the cases there can assume a real value. The
// contents of scratch are overwritten whenever a conversion is needed.
void ColumnWriter::writeAny(PacketWriter& w, const Value& v, std::string& scratch,
                            std::string_view textPointer) const {
    // The engine fills in the column's own alternative almost always; the conversions are
    // for the rest.
    auto integer = [&v] {
        // The result is unsigned so that the cases can narrow it by keeping the low bytes: -1
        // becomes FF FF as smallint and FF FF FF FF as int.
        const auto* i = std::get_if<int64_t>(&v);
        return static_cast<uint64_t>(i ? *i : toInt64(v));
    };
    auto real = [&v] {
        const auto* d = std::get_if<double>(&v);
        return d ? *d : toDouble(v);
    };
    auto dateTime = [&v] {
        const auto* d = std::get_if<DateTime>(&v);
        return d ? *d : toDateTime(v);
    };
    if (form_ == Form::Plp || form_ == Form::Xml) {
        // Partially length-prefixed: total length, one chunk, the terminating empty chunk.
        if (isNull(v)) {
            // A total with all bits set means NULL, and neither a chunk nor a terminator follows.
            // An empty value is different: a total of 0 and then the terminator.
            w.u64(~uint64_t{0});
            return;
        }
        // Both max varchar and max varbinary share this form, so the column's type decides between
        // raw bytes, CP1252 and UTF-16. XML goes out as UTF-16.
        const std::string_view bytes =
            type_ == SqlType::VarBinary
                ? binaryOf(v, scratch)
                : encodeChars(v, type_ == SqlType::NVarChar || form_ == Form::Xml, scratch);
        w.u64(bytes.size());
        // A chunk of length zero is the terminator, so an empty value must not write one of its
        // own. "abc" is sent as total 8-byte 3, chunk length 3, the three bytes, then 0.
        if (!bytes.empty()) {
            w.u32(static_cast<uint32_t>(bytes.size()));
            w.put(bytes);
        }
        w.u32(0);
        return;
    }
    // Has to come before the general NULL test, since a NULL variant is a four-byte zero and not
    // the one-byte zero written there.
    if (form_ == Form::Variant) return writeVariant(w, v, scratch);
    if (isNull(v)) {
        // With a two-byte length, zero is an empty string, so NULL needs a value of its own. The
        // other forms have no empty value to confuse with it.
        if (twoByteNull_) {
            w.u16(0xFFFF);
        } else {
            w.u8(0);
        }
        return;
    }
    switch (form_) {
        case Form::Int1:
            w.u8(1);
            w.u8(static_cast<uint8_t>(integer()));
            return;
        case Form::Int2:
            w.u8(2);
            w.u16(static_cast<uint16_t>(integer()));
            return;
        case Form::Int4:
            w.u8(4);
            w.u32(static_cast<uint32_t>(integer()));
            return;
        case Form::Int8:
            w.u8(8);
            w.u64(integer());
            return;
        case Form::Bit:
            w.u8(1);
            w.u8(integer() != 0 ? 1 : 0);
            return;
        case Form::Real:
            w.u8(4);
            // Narrowed to float first and then sent as its bit pattern; a numeric cast to an
            // integer would lose the fraction.
            w.u32(std::bit_cast<uint32_t>(static_cast<float>(real())));
            return;
        case Form::Float:
            w.u8(8);
            w.u64(std::bit_cast<uint64_t>(real()));
            return;
        case Form::Money: {
            const auto* d = std::get_if<Decimal>(&v);
            // Money is a count of ten-thousandths. A decimal that already has scale 4 is taken as
            // it is, and anything else is rescaled.
            const auto m = static_cast<uint64_t>(
                static_cast<int64_t>(d && d->scale == 4 ? d->unscaled : toScaled(v, 4)));
            w.u8(8);
            // The high half goes first although each half is itself low byte first. 1.23 is 12300,
            // sent as a high half of 0 and a low half of 0C 30 00 00.
            w.u32(static_cast<uint32_t>(m >> 32));
            w.u32(static_cast<uint32_t>(m));
            return;
        }
        case Form::SmallMoney:
            w.u8(4);
            w.u32(static_cast<uint32_t>(static_cast<int32_t>(toScaled(v, 4))));
            return;
        case Form::DateTime: {
            const DateTime d = dateTime();
            w.u8(8);
            // Days before 1900-01-01 are negative and go out as two's complement; readValue casts
            // them back to a signed number.
            w.u32(static_cast<uint32_t>(d.days));
            w.u32(d.ticks);
            return;
        }
        case Form::SmallDateTime: {
            DateTime d = dateTime();
            uint32_t minutes =
                (d.ticks + 300 * 30) / (300 * 60);  // 29.998 s rounds down, 29.999 up
            // Rounding can reach the end of the day. 23:59:45 is 25915500 ticks, which gives
            // 25924500 / 18000 = 1440, and so becomes minute 0 of the next day.
            if (minutes >= 1440) {
                minutes -= 1440;
                ++d.days;
            }
            w.u8(4);
            // Only 16 bits of the day number are sent, so the value has to lie between 1900-01-01
            // and day 65535.
            w.u16(static_cast<uint16_t>(d.days));
            w.u16(static_cast<uint16_t>(minutes));
            return;
        }
        case Form::Decimal: {
            // Brought to the column's scale first, as the scale is not sent with the value. At
            // scale 2, -1.5 becomes -150: sign byte 0 and magnitude 150. Zero and positive values
            // have sign byte 1.
            const Int128 scaled = toScaled(v, scale_);
            w.u8(decimalLength_);
            w.u8(scaled < 0 ? 0 : 1);
            writeMagnitude(w, scaled < 0 ? -scaled : scaled,
                           static_cast<uint8_t>(decimalLength_ - 1));
            return;
        }
        case Form::Chars:
        case Form::WideChars: {
            std::string_view bytes = encodeChars(v, form_ == Form::WideChars, scratch);
            // Cuts the value to the length the client was told. For the wide types that limit is
            // twice a character count, so the cut falls between UTF-16 units.
            bytes = bytes.substr(0, maxBytes_);
            w.u16(static_cast<uint16_t>(bytes.size()));
            w.put(bytes);
            return;
        }
        case Form::Binary: {
            const std::string_view bytes = binaryOf(v, scratch).substr(0, maxBytes_);
            w.u16(static_cast<uint16_t>(bytes.size()));
            w.put(bytes);
            return;
        }
        case Form::Lob: {
            std::string_view bytes = type_ == SqlType::Image
                                         ? binaryOf(v, scratch)
                                         : encodeChars(v, type_ == SqlType::NText, scratch);
            bytes = bytes.substr(0, kMaxBlob);
            // A non-NULL blob starts with its pointer length, which is what sets it apart from the
            // single zero of a NULL. The pointer, an 8-byte timestamp, the data length and the
            // data follow.
            w.u8(sizeof kTextPointer);
            // A pointer of another length is replaced by zeros, because the length byte already
            // written promises 16 bytes.
            if (textPointer.size() == sizeof kTextPointer)
                w.put(textPointer);
            else
                w.put(kTextPointer, sizeof kTextPointer);
            w.put(kTextTimestamp, sizeof kTextTimestamp);
            w.u32(static_cast<uint32_t>(bytes.size()));
            w.put(bytes);
            return;
        }
        case Form::Temporal:
            return writeTemporal(w, v);
        case Form::Guid: {
            const std::string_view bytes = binaryOf(v, scratch);
            // A value that is not exactly 16 bytes cannot be a GUID on the wire, so it is sent as
            // NULL.
            if (bytes.size() != 16) {
                w.u8(0);
                return;
            }
            w.u8(16);
            w.put(bytes);
            return;
        }
        // These forms have returned before the switch and are listed to cover the enumeration.
        case Form::Plp:
        case Form::Xml:
        case Form::Variant:
            return;
    }
}

namespace {

// A date/time value as its column carries it after the length byte; a sql_variant carries
// the same bytes.
std::string temporalBytes(const Timestamp& ts, SqlType type, uint8_t scale) {
    // Integers are built low byte first in a string, so that the caller can take the length from
    // its size.
    std::string out;
    auto le = [&out](uint64_t x, int n) {
        for (int k = 0; k < n; ++k, x >>= 8) out += static_cast<char>(x & 0xFF);
    };
    // Three bytes counted from 0001-01-01: 1900-01-01 is 693595, sent as 5B 95 0A.
    auto date = [&](int64_t days) { le(static_cast<uint64_t>(days + kDaysFrom0001To1900), 3); };
    auto time = [&](int64_t units) {
        // The engine counts time in units of 100 ns, the wire in units of the scale. At scale 3
        // the divisor is 10^4, so one second, 10000000 units, becomes 1000. Finer digits are
        // dropped, not rounded, so the time cannot spill into the next day.
        uint64_t div = 1;
        for (int k = scale; k < 7; ++k) div *= 10;
        le(static_cast<uint64_t>(units) / div, timeSize(scale));
    };
    switch (type) {
        case SqlType::Date:
            date(ts.days);
            break;
        case SqlType::Time:
            time(ts.time);
            break;
        case SqlType::DateTime2:
            // The time comes before the date, and readValue takes them in the same order.
            time(ts.time);
            date(ts.days);
            break;
        default: {
            // The wire holds the UTC instant and the offset.
            constexpr int64_t kUnitsPerDay = 864'000'000'000;
            // An offset minute is 600000000 units. Subtracting the offset from the local time
            // gives UTC, the reverse of what wireTimestamp does.
            int64_t utc =
                int64_t{ts.days} * kUnitsPerDay + ts.time - int64_t{ts.offset} * 600'000'000;
            // Division rounds towards minus infinity, since plain division would leave a negative
            // time of day before 1900. With 01:00 at +02:00 on day 0, UTC is minus one hour, which
            // gives day -1 and 23:00.
            int64_t days =
                utc >= 0 ? utc / kUnitsPerDay : -((-utc + kUnitsPerDay - 1) / kUnitsPerDay);
            time(utc - days * kUnitsPerDay);
            date(days);
            le(static_cast<uint16_t>(ts.offset), 2);
            break;
        }
    }
    return out;
}

}  // namespace

// A date or time takes at least three bytes, so the length written here cannot be mistaken for the
// zero that means NULL.
void ColumnWriter::writeTemporal(PacketWriter& w, const Value& v) const {
    const std::string bytes = temporalBytes(toTimestamp(v), type_, scale_);
    w.u8(static_cast<uint8_t>(bytes.size()));
    w.put(bytes);
}

namespace {

// The token a sql_variant's base type goes with: the fixed-length forms where there is one.
uint8_t variantToken(SqlType t) {
    // A variant has no length byte for its base value, so the token itself has to fix the size.
    // readVariantValue likewise refuses the nullable tokens such as IntN.
    switch (t) {
        case SqlType::TinyInt:
            return wt::kInt1;
        case SqlType::SmallInt:
            return wt::kInt2;
        case SqlType::Int:
            return wt::kInt4;
        case SqlType::BigInt:
            return wt::kInt8;
        case SqlType::Bit:
            return wt::kBit;
        case SqlType::Real:
            return wt::kFlt4;
        case SqlType::Float:
            return wt::kFlt8;
        case SqlType::Money:
            return wt::kMoney;
        case SqlType::SmallMoney:
            return wt::kMoney4;
        case SqlType::DateTime:
            return wt::kDateTime;
        case SqlType::SmallDateTime:
            return wt::kDateTim4;
        default:
            return typeFacts(t).wireToken;
    }
}

// A sql_variant's base value as its type's column carries it, without a length.
std::string variantData(const Value& v, const ColumnType& t, std::string& scratch) {
    // Returns its own string because encodeChars and binaryOf may only give a view into scratch.
    // The encodings repeat those of writeAny, so a change to one belongs in the other too.
    std::string out;
    auto le = [&out](uint64_t x, int n) {
        for (int k = 0; k < n; ++k, x >>= 8) out += static_cast<char>(x & 0xFF);
    };
    switch (typeFacts(t.type).family) {
        case TypeFamily::Integer:
            le(static_cast<uint64_t>(toInt64(v)), t.type == SqlType::Bit ? 1 : fixedSize(t.type));
            break;
        case TypeFamily::Approx:
            if (t.type == SqlType::Real)
                le(std::bit_cast<uint32_t>(static_cast<float>(toDouble(v))), 4);
            else
                le(std::bit_cast<uint64_t>(toDouble(v)), 8);
            break;
        case TypeFamily::Exact:
            if (t.type == SqlType::Money) {
                // The high half comes first, as in a money column.
                const auto m = static_cast<uint64_t>(static_cast<int64_t>(toScaled(v, 4)));
                le(m >> 32, 4);
                le(m & 0xFFFFFFFF, 4);
            } else if (t.type == SqlType::SmallMoney) {
                le(static_cast<uint64_t>(static_cast<int64_t>(toScaled(v, 4))), 4);
            } else {
                const Int128 scaled = toScaled(v, scaleOf(t));
                out += static_cast<char>(scaled < 0 ? 0 : 1);
                auto u = static_cast<UInt128>(scaled < 0 ? -scaled : scaled);
                // Counting starts at 1 because decimalSize includes the sign byte already added.
                for (int k = 1; k < decimalSize(precisionOf(t)); ++k, u >>= 8)
                    out += static_cast<char>(static_cast<uint8_t>(u));
            }
            break;
        case TypeFamily::Date: {
            DateTime d = toDateTime(v);
            if (t.type == SqlType::SmallDateTime) {
                // Rounds to the nearest minute and carries into the next day just as a
                // smalldatetime column does, so a value looks the same in either place.
                uint32_t minutes = (d.ticks + 300 * 30) / (300 * 60);
                if (minutes >= 1440) {
                    minutes -= 1440;
                    ++d.days;
                }
                le(static_cast<uint16_t>(d.days), 2);
                le(minutes, 2);
            } else {
                le(static_cast<uint32_t>(d.days), 4);
                le(d.ticks, 4);
            }
            break;
        }
        case TypeFamily::Char:
            out = std::string(encodeChars(v, typeFacts(t.type).unicode, scratch));
            break;
        case TypeFamily::Temporal:
            out = temporalBytes(toTimestamp(v), t.type, std::min<uint8_t>(t.scale, 7));
            break;
        default:
            out = std::string(binaryOf(v, scratch));
            break;
    }
    return out;
}

}  // namespace

// Writes a total length, the base type's token, the number of property bytes, the properties and
// the data. An int 5 has no properties: total 6, token, 0, then 05 00 00 00. NULL, a value that is
// no readable variant and a variant holding NULL are each sent as a total of zero.
void ColumnWriter::writeVariant(PacketWriter& w, const Value& v, std::string& scratch) const {
    Value base;
    ColumnType t;
    if (isNull(v) || !readVariant(v, base, t) || isNull(base)) {
        w.u32(0);
        return;
    }
    const uint8_t token = variantToken(t.type);
    // Properties: precision and scale of decimals, collation and byte length of text, byte
    // length of binaries, scale of time, datetime2 and datetimeoffset; none for the
    // fixed-size types and date.
    std::string props;
    auto u16le = [&](uint16_t x) {
        props += static_cast<char>(x & 0xFF);
        props += static_cast<char>(x >> 8);
    };
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) {
        props += static_cast<char>(precisionOf(t));
        props += static_cast<char>(scaleOf(t));
    } else if (typeFacts(t.type).family == TypeFamily::Char) {
        // Collation first and length second, the opposite of a column's type description;
        // readVariantValue swaps them back.
        props.append(reinterpret_cast<const char*>(kCollation), sizeof kCollation);
        u16le(maxBytes(t));
    } else if (typeFacts(t.type).family == TypeFamily::Binary) {
        u16le(maxBytes(t));
    } else if (typeFacts(t.type).family == TypeFamily::Temporal && t.type != SqlType::Date) {
        props += static_cast<char>(std::min<uint8_t>(t.scale, 7));
    }
    const std::string bytes = variantData(base, t, scratch);
    // The 2 stands for the token and the property count, which the total covers along with
    // everything after them.
    w.u32(static_cast<uint32_t>(2 + props.size() + bytes.size()));
    w.u8(token);
    w.u8(static_cast<uint8_t>(props.size()));
    w.put(props);
    w.put(bytes);
}

// Builds a writer for a single value. Code that writes many rows does better to keep one
// ColumnWriter per column.
void writeValue(PacketWriter& w, const Column& c, const Value& v, std::string& scratch,
                std::string_view textPointer) {
    ColumnWriter(c).write(w, v, scratch, textPointer);
}

// ---- decoding -------------------------------------------------------------

namespace {

// Sets the type alone; name, table and flags keep their defaults, as a type description on the
// wire does not contain them.
Column columnOf(SqlType type, int32_t length, uint8_t precision = 0, uint8_t scale = 0) {
    Column c;
    c.type = ColumnType{type, length, precision, scale};
    return c;
}

// FreeTDS sends a blob's table name as one US_VARCHAR even in 7.2+, where the
// protocol has a part count first; tell the two apart by their first bytes.
void skipTableName(MessageStream& in, uint32_t version) {
    if (!isTds72(version)) {
        in.skip(size_t(in.u16()) * 2);
        return;
    }
    uint8_t b[2];
    // Looks ahead without consuming, so that either branch below can read the field from its first
    // byte.
    if (!in.peek(b, 2)) throw ProtocolError("truncated table name");
    // "dbo.t" as one string begins 05 00, its length of 5. In the counted form it begins 02 03,
    // two parts and the first part's length, so the second byte is not zero.
    const bool singleString = b[1] == 0;  // low byte of a short length, then its zero high byte
    if (singleString) {
        in.skip(size_t(in.u16()) * 2);
        return;
    }
    const uint8_t parts = in.u8();
    for (uint8_t k = 0; k < parts; ++k) in.skip(size_t(in.u16()) * 2);
}

SqlType intType(uint32_t len) {
    switch (len) {
        case 1:
            return SqlType::TinyInt;
        case 2:
            return SqlType::SmallInt;
        case 4:
            return SqlType::Int;
        case 8:
            return SqlType::BigInt;
        default:
            throw ProtocolError("bad integer length " + std::to_string(len));
    }
}

uint64_t readLe(MessageStream& in, size_t n) {
    // Checked before the read because the buffer holds eight bytes.
    if (n > 8) throw ProtocolError("value too long");
    uint8_t b[8] = {};
    in.read(b, n);
    uint64_t v = 0;
    // Goes from the last byte to the first, since the lowest comes first on the wire: 39 30 gives
    // 0x3039, or 12345.
    for (size_t k = n; k > 0; --k) v = (v << 8) | b[k - 1];
    return v;
}

// Moves the value's top bit to the top of 64 bits and shifts back arithmetically, which copies the
// sign down: FFFE in two bytes becomes -2. At least one byte is required, as a shift by 64 is
// undefined; readValue returns NULL for zero lengths before it gets here.
int64_t signExtend(uint64_t v, size_t bytes) {
    if (bytes >= 8) return static_cast<int64_t>(v);
    const unsigned shift = static_cast<unsigned>(64 - 8 * bytes);
    return static_cast<int64_t>(v << shift) >> shift;
}

// A date/time value from its wire parts: days since 0001-01-01, time in units of the scale,
// the offset in minutes (the date and time then being UTC). Values beyond the types' ranges
// are refused here.
Timestamp wireTimestamp(const WireType& t, uint64_t days0001, uint64_t scaledTime, int16_t offset) {
    constexpr int64_t kUnitsPerDay = 864'000'000'000;
    constexpr int64_t kLastDay = 3'652'058;  // 9999-12-31 from 0001-01-01
    // Brings the time back to units of 100 ns. At scale 3 the factor is 10^4, so 1000 becomes
    // 10000000 units, one second.
    uint64_t mul = 1;
    for (int k = t.scale; k < 7; ++k) mul *= 10;
    const auto units = static_cast<int64_t>(scaledTime * mul);
    // Tested before the parts are combined, so the multiplication by the units of a day below
    // works on a bounded day number. Offsets may reach 14 hours, or 840 minutes, either way.
    if (static_cast<int64_t>(days0001) > kLastDay || units >= kUnitsPerDay || offset < -14 * 60 ||
        offset > 14 * 60)
        throw ProtocolError("date or time value out of range");
    Timestamp v;
    v.type = t.column.type.type;
    v.scale = t.token == wt::kDateN ? 0 : t.scale;
    v.offset = offset;
    // The wire holds UTC; the value keeps its local time at the given offset.
    int64_t local =
        static_cast<int64_t>(days0001) * kUnitsPerDay + units + int64_t{offset} * 600'000'000;
    // Rounds towards minus infinity, so the time of day stays within 0 and one day even when a
    // negative offset takes the local time below day zero.
    int64_t day = local >= 0 ? local / kUnitsPerDay : -((-local + kUnitsPerDay - 1) / kUnitsPerDay);
    v.time = local - day * kUnitsPerDay;
    v.days = static_cast<int32_t>(day - kDaysFrom0001To1900);
    // A time has no date and a date no time, so the part that was not sent is set to zero instead
    // of keeping what the rebasing to 1900 left there.
    if (v.type == SqlType::Time) v.days = 0;
    if (v.type == SqlType::Date) v.time = 0;
    return v;
}

std::string readPlp(MessageStream& in, bool& isNullOut) {
    const uint64_t total = in.u64();
    // NULL ends with the total itself, so reading on for chunks would consume the next value.
    isNullOut = total == ~uint64_t(0);
    std::string out;
    if (isNullOut) return out;
    // The chunks decide the length, not the total, which TDS lets a sender leave unspecified. A
    // chunk length of zero ends the value.
    for (uint32_t len; (len = in.u32()) != 0;) out += in.bytes(len);
    return out;
}

// 8-bit text in a BULK LOAD row is in the server's code page (CP1252) -- except that
// FreeTDS's native-format bcp passes the file's UTF-8 bytes through unconverted.
Value charValue(uint8_t token, std::string bytes, bool inRow = false) {
    // The token decides the result: the N types and XML are UTF-16, the binary types keep their
    // bytes, and the rest is 8-bit text.
    switch (token) {
        case wt::kNChar:
        case wt::kNVarChar:
        case wt::kNText:
        case wt::kXml:
            return utf16leToUtf8(bytes);
        case wt::kBigBinary:
        case wt::kBigVarBinary:
        case wt::kBinary:
        case wt::kVarBinary:
        case wt::kImage:
            return Bytes{std::move(bytes)};
        default:
            // The UTF-8 test applies to bulk rows alone; elsewhere the same bytes are converted
            // from CP1252.
            if (inRow && looksLikeUtf8(bytes)) return bytes;
            return cp1252ToUtf8(bytes);
    }
}

// Stores a decoded value; `out` keeps its alternative's storage when it held the same one.
template <class T>
void set(Value& out, T&& x) {
    out = std::forward<T>(x);
}

// The alternative `v` holds as T, made so when it held another.
template <class T>
T& slotOf(Value& v) {
    // The reference points into v and holds until v takes on another alternative. An existing
    // string is returned with its old contents, so the caller has to overwrite it.
    if (auto* p = std::get_if<T>(&v)) return *p;
    return v.emplace<T>();
}

// The types whose length the token alone fixes.
struct FixedType {
    uint8_t token;
    SqlType type;
    int32_t length;
};
// Used to read a plain type description and to recognise the base types of a sql_variant. Each
// token listed also needs its case in the first switch of readValue, because no length precedes
// such a value.
constexpr FixedType kFixedTypes[] = {
    {wt::kInt1, SqlType::TinyInt, 1},      {wt::kBit, SqlType::Bit, 1},
    {wt::kInt2, SqlType::SmallInt, 2},     {wt::kInt4, SqlType::Int, 4},
    {wt::kInt8, SqlType::BigInt, 8},       {wt::kFlt4, SqlType::Real, 4},
    {wt::kFlt8, SqlType::Float, 8},        {wt::kMoney4, SqlType::SmallMoney, 4},
    {wt::kMoney, SqlType::Money, 8},       {wt::kDateTim4, SqlType::SmallDateTime, 4},
    {wt::kDateTime, SqlType::DateTime, 8},
};

// The types with a two-byte maximum length (0xFFFF: sent in parts).
constexpr std::pair<uint8_t, SqlType> kTwoByteLengthTypes[] = {
    {wt::kBigVarChar, SqlType::VarChar},     {wt::kBigChar, SqlType::Char},
    {wt::kNVarChar, SqlType::NVarChar},      {wt::kNChar, SqlType::NChar},
    {wt::kBigVarBinary, SqlType::VarBinary}, {wt::kBigBinary, SqlType::Binary},
};

}  // namespace

// Reads one type description and leaves the stream just behind it. The result is what readValue
// needs to find the end of each value. inRow is for bulk load, where a blob's description has a
// table name as well.
WireType readTypeInfo(MessageStream& in, uint32_t version, bool inRow) {
    WireType t;
    t.token = in.u8();
    // For these types nothing follows the token, so the description is already complete.
    for (const FixedType& f : kFixedTypes)
        if (f.token == t.token) {
            t.column = columnOf(f.type, f.length);
            t.maxLength = static_cast<uint32_t>(f.length);
            return t;
        }
    // The nullable float, money and datetime types: a length of 4 or 8 picks the type.
    auto readFourOrEight = [&](SqlType four, SqlType eight, const char* error) {
        t.maxLength = in.u8();
        if (t.maxLength != 4 && t.maxLength != 8) throw ProtocolError(error);
        t.column = columnOf(t.maxLength == 4 ? four : eight, int32_t(t.maxLength));
    };
    switch (t.token) {
        case wt::kNull:
            // An untyped NULL has no length either. It is treated as an int column, and readValue
            // returns NULL for it without reading a byte.
            t.column = columnOf(SqlType::Int, 4);
            break;
        case wt::kIntN:
            t.maxLength = in.u8();
            t.column = columnOf(intType(t.maxLength), static_cast<int32_t>(t.maxLength));
            break;
        case wt::kBitN:
            t.maxLength = in.u8();
            t.column = columnOf(SqlType::Bit, 1);
            break;
        case wt::kFltN:
            readFourOrEight(SqlType::Real, SqlType::Float, "bad float length");
            break;
        case wt::kMoneyN:
            readFourOrEight(SqlType::SmallMoney, SqlType::Money, "bad money length");
            break;
        case wt::kDateTimeN:
            readFourOrEight(SqlType::SmallDateTime, SqlType::DateTime, "bad datetime length");
            break;
        case wt::kGuid:
            t.maxLength = in.u8();
            // A declared length of zero is accepted along with 16; each value has its own length
            // byte, which is checked when it is read.
            if (t.maxLength != 0 && t.maxLength != 16) throw ProtocolError("bad GUID length");
            t.column = columnOf(SqlType::UniqueIdentifier, 16);
            break;
        case wt::kSsVariant:
            t.maxLength = in.u32();
            t.column = columnOf(SqlType::SqlVariant, kVariantLength);
            break;
        case wt::kXml:
            // A schema collection's database, owner and name, when the client names one.
            if (in.u8() != 0) {
                // The first two names have one-byte counts and the third a two-byte count, each in
                // UTF-16 units, hence the doubling.
                in.skip(size_t(in.u8()) * 2);
                in.skip(size_t(in.u8()) * 2);
                in.skip(size_t(in.u16()) * 2);
            }
            // XML comes in chunks without an 0xFFFF to say so, so the flag is set outright.
            t.plp = true;
            t.column = columnOf(SqlType::Xml, kLobLength);
            break;
        case wt::kDecimalN:
        case wt::kNumericN:
            t.maxLength = in.u8();
            t.precision = in.u8();
            t.scale = in.u8();
            // 17 bytes are a sign and 16 bytes of magnitude, the most that readValue's buffer and
            // a 128-bit integer can take.
            if (t.maxLength > 17 || t.precision > 38 || t.scale > t.precision)
                throw ProtocolError("bad decimal type");
            t.column = columnOf(t.token == wt::kDecimalN ? SqlType::Decimal : SqlType::Numeric,
                                int32_t(t.maxLength), t.precision, t.scale);
            break;
        case wt::kDateN:
            t.column = columnOf(SqlType::Date, 3, 10, 0);
            break;
        case wt::kTimeN:
        case wt::kDateTime2N:
        case wt::kDateTimeOffsetN: {
            t.scale = in.u8();
            // The scale later drives the loop that computes a power of ten and the expected byte
            // count, both of which assume at most 7.
            if (t.scale > 7) throw ProtocolError("bad time scale");
            const SqlType st = t.token == wt::kTimeN        ? SqlType::Time
                               : t.token == wt::kDateTime2N ? SqlType::DateTime2
                                                            : SqlType::DateTimeOffset;
            t.column =
                columnOf(st, temporalSize(st, t.scale), temporalPrecision(st, t.scale), t.scale);
            break;
        }
        case wt::kBigVarChar:
        case wt::kBigChar:
        case wt::kNVarChar:
        case wt::kNChar:
        case wt::kBigVarBinary:
        case wt::kBigBinary: {
            t.maxLength = in.u16();
            const bool chars = t.token != wt::kBigVarBinary && t.token != wt::kBigBinary;
            // The collation takes five bytes and is passed over, since the decoding of the text
            // does not depend on it.
            if (chars) in.skip(5);
            const bool wide = t.token == wt::kNVarChar || t.token == wt::kNChar;
            t.plp = t.maxLength == 0xFFFF;
            // With 0xFFFF there is no declared size, so even the fixed-length tokens become the
            // variable type of their kind, with the blob length that isMaxColumn recognises.
            if (t.plp) {
                t.column = columnOf(!chars ? SqlType::VarBinary
                                    : wide ? SqlType::NVarChar
                                           : SqlType::VarChar,
                                    kLobLength);
                break;
            }
            // Turns the byte length of the wide types into characters: nvarchar(50) arrives as
            // 100.
            const auto len = static_cast<int32_t>(wide ? t.maxLength / 2 : t.maxLength);
            SqlType st = SqlType::VarChar;
            for (const auto& [token, type] : kTwoByteLengthTypes)
                if (token == t.token) st = type;
            t.column = columnOf(st, len);
            break;
        }
        case wt::kVarChar:
        case wt::kChar:
        case wt::kVarBinary:
        case wt::kBinary:
            // The older forms have a one-byte length and no collation after it.
            t.maxLength = in.u8();
            t.column = columnOf(t.token == wt::kVarChar  ? SqlType::VarChar
                                : t.token == wt::kChar   ? SqlType::Char
                                : t.token == wt::kBinary ? SqlType::Binary
                                                         : SqlType::VarBinary,
                                static_cast<int32_t>(t.maxLength));
            break;
        case wt::kText:
        case wt::kNText:
        case wt::kImage:
            t.maxLength = in.u32();
            if (t.token != wt::kImage) in.skip(5);
            if (inRow) skipTableName(in, version);
            t.column = columnOf(t.token == wt::kText    ? SqlType::Text
                                : t.token == wt::kNText ? SqlType::NText
                                                        : SqlType::Image,
                                kLobLength);
            break;
        default: {
            char buf[48];
            std::snprintf(buf, sizeof buf, "unsupported data type 0x%02X", t.token);
            throw ProtocolError(buf);
        }
    }
    return t;
}

namespace {

// A sql_variant: its base type's token and properties, then the value without a length.
Value readVariantValue(MessageStream& in) {
    // Rebuilds the variant as an ordinary type description and value, then hands them to
    // readTypeInfo and readValue, so their checks apply here as well. varchar(10) 'ab' has the
    // collation and then 0A 00 as properties; rebuilt it reads token, 0A 00, collation, 02 00,
    // 'ab'.
    const uint32_t total = in.u32();
    if (total == 0) return Null{};
    // The lower bound covers the token and the property count, the upper one limits how much is
    // read into memory.
    if (total < 2 || total > kVariantWireLength) throw ProtocolError("bad sql_variant length");
    const uint8_t token = in.u8();
    const uint8_t propBytes = in.u8();
    // Must come before the subtraction, which is unsigned and would wrap to a huge data length.
    if (propBytes > total - 2) throw ProtocolError("bad sql_variant properties");
    const uint32_t dataBytes = total - 2 - propBytes;
    // The base value is read as a parameter of its own type with the length put back.
    std::string typeInfo(1, static_cast<char>(token));
    std::string props = in.bytes(propBytes);
    std::string value;
    auto le = [](std::string& out, uint64_t x, int n) {
        for (int k = 0; k < n; ++k, x >>= 8) out += static_cast<char>(x & 0xFF);
    };
    bool fixed = false;
    for (const FixedType& f : kFixedTypes) fixed = fixed || f.token == token;
    switch (token) {
        case wt::kGuid:
            typeInfo += static_cast<char>(16);
            le(value, dataBytes, 1);
            break;
        case wt::kDecimalN:
        case wt::kNumericN:
            if (props.size() != 2) throw ProtocolError("bad sql_variant decimal");
            // A variant does not send the decimal's declared length, so the largest one is put in;
            // the value's own length follows separately.
            typeInfo += static_cast<char>(17);
            typeInfo += props;
            le(value, dataBytes, 1);
            break;
        case wt::kBigVarChar:
        case wt::kBigChar:
        case wt::kNVarChar:
        case wt::kNChar:
            if (props.size() != 7) throw ProtocolError("bad sql_variant text");
            // The properties give collation and then length, while a type description wants the
            // length first.
            typeInfo += props.substr(5, 2) + props.substr(0, 5);
            le(value, dataBytes, 2);
            break;
        case wt::kBigVarBinary:
        case wt::kBigBinary:
            if (props.size() != 2) throw ProtocolError("bad sql_variant binary");
            typeInfo += props;
            le(value, dataBytes, 2);
            break;
        case wt::kDateN:
            if (!props.empty()) throw ProtocolError("bad sql_variant date");
            le(value, dataBytes, 1);
            break;
        case wt::kTimeN:
        case wt::kDateTime2N:
        case wt::kDateTimeOffsetN:
            if (props.size() != 1) throw ProtocolError("bad sql_variant time");
            typeInfo += props;
            le(value, dataBytes, 1);
            break;
        default:
            // Only the types whose token fixes their size are left, and they have no properties. A
            // variant inside a variant is refused here too, so the decoding cannot nest.
            if (!fixed || !props.empty()) throw ProtocolError("unsupported sql_variant base type");
            break;
    }
    value += in.bytes(dataBytes);
    MessageStream base(typeInfo + value);
    // The version matters only for skipping a blob's table name, which requires inRow, so with
    // false it has no effect.
    const WireType bt = readTypeInfo(base, 0x74000004, false);
    Value v = readValue(base, bt, false);
    // Leftover bytes mean that the variant's length disagrees with its type, such as five data
    // bytes for an int. For the fixed-size types, which have no length of their own, this is what
    // catches it.
    if (!base.atEnd()) throw ProtocolError("bad sql_variant value");
    return makeVariant(v, bt.column.type);
}

}  // namespace

// Decodes one value in three steps: tokens that fix the size, values sent in chunks, and those
// with a length in front. The type must come from readTypeInfo with the same inRow. out may still
// hold the previous row's value, whose buffer is reused where possible.
void readValue(MessageStream& in, const WireType& t, bool inRow, Value& out) {
    if (t.token == wt::kSsVariant) return set(out, readVariantValue(in));
    switch (t.token) {
        case wt::kNull:
            return set(out, Null{});
        case wt::kInt1:
            // tinyint is unsigned, so unlike the wider integers it is not sign-extended.
            return set(out, static_cast<int64_t>(in.u8()));
        case wt::kBit:
            return set(out, static_cast<int64_t>(in.u8() != 0));
        case wt::kInt2:
            return set(out, signExtend(in.u16(), 2));
        case wt::kInt4:
            return set(out, signExtend(in.u32(), 4));
        case wt::kInt8:
            return set(out, static_cast<int64_t>(in.u64()));
        case wt::kFlt4:
            return set(out, static_cast<double>(std::bit_cast<float>(in.u32())));
        case wt::kFlt8:
            return set(out, std::bit_cast<double>(in.u64()));
        case wt::kMoney4:
            // The wire value counts ten-thousandths, so 12300 with scale 4 is 1.23.
            return set(out, Decimal{signExtend(in.u32(), 4), 4});
        case wt::kMoney: {
            // Two separate statements fix the order of the reads, high half first; operands of one
            // expression could be evaluated in either order.
            const uint64_t high = in.u32();
            const uint64_t low = in.u32();
            return set(out, Decimal{static_cast<int64_t>((high << 32) | low), 4});
        }
        case wt::kDateTim4: {
            // Read in a statement of its own, because the order in which function arguments are
            // evaluated is not fixed and the days come first.
            const uint16_t days = in.u16();
            return set(out, wireSmallDateTime(days, in.u16()));
        }
        case wt::kDateTime: {
            const auto days = static_cast<int32_t>(in.u32());
            return set(out, wireDateTime(days, in.u32()));
        }
        default:
            break;
    }
    // Has to precede the switch below, where the same tokens would be read with a two-byte length.
    if (t.plp) {
        bool null = false;
        std::string bytes = readPlp(in, null);
        if (null) return set(out, Null{});
        return set(out, charValue(t.token, std::move(bytes), inRow));
    }
    switch (t.token) {
        case wt::kBigVarChar:
        case wt::kBigChar:
        case wt::kBigVarBinary:
        case wt::kBigBinary: {
            // The bulk of a bcp row: read into the buffer the value already has.
            const uint16_t len = in.u16();
            // A length of zero is an empty value here; NULL has its own marker.
            if (len == 0xFFFF) return set(out, Null{});
            const bool binary = t.token == wt::kBigVarBinary || t.token == wt::kBigBinary;
            std::string& bytes = binary ? slotOf<Bytes>(out).data : slotOf<std::string>(out);
            in.bytes(len, bytes);
            // Bytes that stay as they are avoid a second string. Only text in need of conversion
            // from CP1252 is replaced.
            if (!binary && !(inRow && looksLikeUtf8(bytes))) bytes = cp1252ToUtf8(bytes);
            return;
        }
        case wt::kNVarChar:
        case wt::kNChar: {
            const uint16_t len = in.u16();
            if (len == 0xFFFF) return set(out, Null{});
            return set(out, charValue(t.token, in.bytes(len), inRow));
        }
        case wt::kVarChar:
        case wt::kChar:
        case wt::kVarBinary:
        case wt::kBinary: {
            const uint8_t len = in.u8();
            // In these older forms both 0 and 0xFF stand for NULL.
            if (len == 0 || len == 0xFF) return set(out, Null{});
            return set(out, charValue(t.token, in.bytes(len)));
        }
        case wt::kText:
        case wt::kNText:
        case wt::kImage: {
            if (inRow) {
                // A bulk row sends a blob as the writer's blob form does: pointer length, pointer,
                // 8-byte timestamp, data length, data. A zero pointer length is NULL.
                const uint8_t pointer = in.u8();
                if (pointer == 0) return set(out, Null{});
                in.skip(size_t(pointer) + 8);
                return set(out, charValue(t.token, in.bytes(in.u32()), true));
            }
            // Outside a bulk row there is no pointer, just a four-byte length, with all bits set
            // for NULL.
            const uint32_t len = in.u32();
            if (len == 0xFFFFFFFF) return set(out, Null{});
            return set(out, charValue(t.token, in.bytes(len)));
        }
        default:
            break;
    }
    // The remaining types carry a one-byte length; zero is NULL.
    const uint8_t len = in.u8();
    if (len == 0) return set(out, Null{});
    switch (t.token) {
        case wt::kIntN:
        case wt::kBitN: {
            // The value's own length counts, not the declared one, so a shorter integer is
            // extended from its own sign bit. A one-byte C8 is 200 and not -56, hence the detour
            // through uint8_t below.
            if (len > 8) throw ProtocolError("bad integer value length");
            const int64_t v = signExtend(readLe(in, len), len);
            if (t.token == wt::kBitN) return set(out, static_cast<int64_t>(v != 0));
            return set(out, len == 1 ? static_cast<int64_t>(static_cast<uint8_t>(v))
                                     : v);  // tinyint is unsigned
        }
        case wt::kFltN:
            if (len == 4) return set(out, static_cast<double>(std::bit_cast<float>(in.u32())));
            if (len == 8) return set(out, std::bit_cast<double>(in.u64()));
            // An unexpected length leaves the switch and ends in the error at the bottom; the
            // other cases do the same.
            break;
        case wt::kMoneyN:
            if (len == 4) return set(out, Decimal{signExtend(in.u32(), 4), 4});
            if (len == 8) {
                const uint64_t high = in.u32();
                const uint64_t low = in.u32();
                return set(out, Decimal{static_cast<int64_t>((high << 32) | low), 4});
            }
            break;
        case wt::kDateTimeN:
            if (len == 4) {
                const uint16_t days = in.u16();
                return set(out, wireSmallDateTime(days, in.u16()));
            }
            if (len == 8) {
                const auto days = static_cast<int32_t>(in.u32());
                return set(out, wireDateTime(days, in.u32()));
            }
            break;
        case wt::kDecimalN:
        case wt::kNumericN: {
            // At least a sign and one byte of magnitude, and at most the 16 bytes of magnitude
            // that the buffer holds.
            if (len < 2 || len > 17) break;
            const uint8_t sign = in.u8();
            uint8_t b[16] = {};
            in.read(b, len - 1u);
            UInt128 m = 0;
            // The top byte of the magnitude is at len - 2, as the sign was not stored in the
            // buffer. With length 5 and bytes 39 30 00 00 the result is 12345, which at scale 2
            // means 123.45.
            for (int k = len - 2; k >= 0; --k) m = (m << 8) | b[k];
            // Beyond the declared precision (and so beyond any 38-digit value) is refused.
            UInt128 limit = 1;
            // The clamp keeps the limit at 10^38 or below, which still fits in 128 bits. For
            // precision 5 it is 100000, so 99999 passes and 100000 does not.
            for (int k = 0; k < std::clamp<int>(t.precision, 1, kMaxPrecision); ++k) limit *= 10;
            if (m >= limit) throw ProtocolError("decimal value beyond its declared precision");
            const auto v = static_cast<Int128>(m);
            // A sign byte of 0 means negative; any other value counts as positive.
            return set(out, Decimal{sign == 0 ? -v : v, t.scale});
        }
        case wt::kGuid:
            if (len == 16) return set(out, Bytes{in.bytes(16)});
            break;
        case wt::kDateN:
            if (len == 3) return set(out, wireTimestamp(t, readLe(in, 3), 0, 0));
            break;
        case wt::kTimeN:
            if (len == timeSize(t.scale)) return set(out, wireTimestamp(t, 0, readLe(in, len), 0));
            break;
        case wt::kDateTime2N:
        case wt::kDateTimeOffsetN: {
            // The date takes three bytes and an offset two more; what remains must be the time.
            const int extra = t.token == wt::kDateTimeOffsetN ? 5 : 3;
            const int timeBytes = len - extra;
            // Also catches a length too short for the fixed parts: timeBytes is then zero or
            // negative and must not reach the cast to size_t.
            if (timeBytes != timeSize(t.scale)) break;
            // Time, date and offset are read one statement at a time, in the order temporalBytes
            // writes them.
            const uint64_t units = readLe(in, size_t(timeBytes));
            const uint64_t days = readLe(in, 3);
            const int16_t offset =
                t.token == wt::kDateTimeOffsetN ? static_cast<int16_t>(in.u16()) : int16_t{0};
            return set(out, wireTimestamp(t, days, units, offset));
        }
        default:
            break;
    }
    // The length does not fit the type, so there is no telling where the next value begins, and
    // reading stops with an error.
    throw ProtocolError("bad value length " + std::to_string(len) + " for type " +
                        std::to_string(t.token));
}

// For callers without a value to reuse; each call starts from a fresh one.
Value readValue(MessageStream& in, const WireType& t, bool inRow) {
    Value v;
    readValue(in, t, inRow, v);
    return v;
}

}  // namespace qsrv::tds
