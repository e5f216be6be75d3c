#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "message_stream.h"
#include "packet.h"
#include "sql_value.h"
#include "wire_type.h"

// TYPE_INFO and values on the wire, both ways: the server's columns going out,
// RPC parameters and BULK LOAD rows coming in.
namespace qsrv::tds {

inline constexpr uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

inline bool isTds72(uint32_t version) {
    return version >= 0x72000000;
}

// TDS 7.3 brought date, time, datetime2 and datetimeoffset on the wire.
inline bool isTds73(uint32_t version) {
    return version >= 0x73000000;
}

namespace wire_type = qsrv::wire_type;

// Bytes a decimal/numeric of this precision takes on the wire, sign byte included.
uint8_t decimalWireLength(uint8_t precision);

// varchar(max), nvarchar(max), varbinary(max): lengths beyond the largest n.
bool isMaxColumn(const ColumnType& t);
// The column as a client of `version` can read it: before 7.2 the (max) types go as
// text, ntext and image, and xml as ntext. (The server speaks 7.1 at least, which has
// sql_variant.)
Column columnForVersion(const Column& c, uint32_t version);
// A sql_variant value as a client of `version` gets it: before TDS 7.3 one of date, time,
// datetime2 or datetimeoffset goes as its text, an nvarchar of the type's full width.
Value variantForVersion(const Value& v, uint32_t version);

// Encoding. `scratch` is reused between calls to avoid an allocation per value.
void writeTypeInfo(PacketWriter& w, const Column& c, uint32_t version, bool withTableName);
// User type, flags, TYPE_INFO and name: one column of COLMETADATA or ALTMETADATA.
void writeColumnData(PacketWriter& w, const Column& c, uint32_t version);
// One column's values on the wire. What the column's type decides (its form, how NULL
// goes, lengths) is worked out once, so a result set's rows are written with one switch
// per value.
class ColumnWriter {
public:
    explicit ColumnWriter(const Column& c);
    // textPointer: the 16-byte pointer of a text/image value (empty: zeros).
    void write(PacketWriter& w, const Value& v, std::string& scratch,
               std::string_view textPointer = {}) const {
        // An int column's integer, the commonest value of all, without a call.
        if (form_ == Form::Int4)
            if (const auto* i = std::get_if<int64_t>(&v)) {
                w.u8(4);
                w.u32(static_cast<uint32_t>(*i));
                return;
            }
        writeAny(w, v, scratch, textPointer);
    }

private:
    void writeAny(PacketWriter& w, const Value& v, std::string& scratch,
                  std::string_view textPointer) const;
    void writeVariant(PacketWriter& w, const Value& v, std::string& scratch) const;

    enum class Form : uint8_t {
        Plp,  // (max) types from 7.2 on
        Int1,
        Int2,
        Int4,
        Int8,
        Bit,
        Real,
        Float,
        Money,
        SmallMoney,
        DateTime,
        SmallDateTime,
        Decimal,
        Chars,
        WideChars,
        Binary,
        Lob,       // text, ntext, image
        Temporal,  // date, time, datetime2, datetimeoffset from 7.3 on
        Guid,
        Xml,      // from 7.2 on: UTF-16 in parts
        Variant,  // the base type's token and properties before the value
    };
    void writeTemporal(PacketWriter& w, const Value& v) const;
    SqlType type_;
    Form form_ = Form::Int4;
    bool twoByteNull_ = false;
    uint8_t decimalLength_ = 0;
    uint8_t scale_ = 0;
    uint16_t maxBytes_ = 0;
};

// One value as a ColumnWriter of `c` writes it.
void writeValue(PacketWriter& w, const Column& c, const Value& v, std::string& scratch,
                std::string_view textPointer = {});
void writeBVarchar(PacketWriter& w, std::string_view utf8);
void writeUsVarchar(PacketWriter& w, std::string_view utf8);

// A column or parameter type as the client described it.
struct WireType {
    uint8_t token = 0;
    uint32_t maxLength = 0;
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool plp = false;  // (n)varchar(max)/varbinary(max): partially length-prefixed values
    Column column;     // the server-side type it maps to
};

// `inRow`: BULK LOAD rows carry text pointers and COLMETADATA carries table names;
// RPC parameters carry neither.
WireType readTypeInfo(MessageStream& in, uint32_t version, bool inRow);
Value readValue(MessageStream& in, const WireType& t, bool inRow);
// The same into `out`, reusing the buffer its text or bytes already have.
void readValue(MessageStream& in, const WireType& t, bool inRow, Value& out);

}  // namespace qsrv::tds
