#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "message_stream.h"
#include "packet.h"
#include "sql_value.h"

// TYPE_INFO and values on the wire, both ways: the server's columns going out,
// RPC parameters and BULK LOAD rows coming in.
namespace qsrv::tds {

inline constexpr uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

inline bool isTds72(uint32_t version) {
    return version >= 0x72000000;
}

namespace wire_type {
inline constexpr uint8_t kNull = 0x1F;
inline constexpr uint8_t kImage = 0x22;
inline constexpr uint8_t kText = 0x23;
inline constexpr uint8_t kGuid = 0x24;
inline constexpr uint8_t kVarBinary = 0x25;
inline constexpr uint8_t kIntN = 0x26;
inline constexpr uint8_t kVarChar = 0x27;
inline constexpr uint8_t kDateN = 0x28;
inline constexpr uint8_t kTimeN = 0x29;
inline constexpr uint8_t kDateTime2N = 0x2A;
inline constexpr uint8_t kDateTimeOffsetN = 0x2B;
inline constexpr uint8_t kBinary = 0x2D;
inline constexpr uint8_t kChar = 0x2F;
inline constexpr uint8_t kInt1 = 0x30;
inline constexpr uint8_t kBit = 0x32;
inline constexpr uint8_t kInt2 = 0x34;
inline constexpr uint8_t kInt4 = 0x38;
inline constexpr uint8_t kDateTim4 = 0x3A;
inline constexpr uint8_t kFlt4 = 0x3B;
inline constexpr uint8_t kMoney = 0x3C;
inline constexpr uint8_t kDateTime = 0x3D;
inline constexpr uint8_t kFlt8 = 0x3E;
inline constexpr uint8_t kNText = 0x63;
inline constexpr uint8_t kBitN = 0x68;
inline constexpr uint8_t kDecimalN = 0x6A;
inline constexpr uint8_t kNumericN = 0x6C;
inline constexpr uint8_t kFltN = 0x6D;
inline constexpr uint8_t kMoneyN = 0x6E;
inline constexpr uint8_t kDateTimeN = 0x6F;
inline constexpr uint8_t kMoney4 = 0x7A;
inline constexpr uint8_t kInt8 = 0x7F;
inline constexpr uint8_t kBigVarBinary = 0xA5;
inline constexpr uint8_t kBigVarChar = 0xA7;
inline constexpr uint8_t kBigBinary = 0xAD;
inline constexpr uint8_t kBigChar = 0xAF;
inline constexpr uint8_t kNVarChar = 0xE7;
inline constexpr uint8_t kNChar = 0xEF;
}  // namespace wire_type

// Bytes a decimal/numeric of this precision takes on the wire, sign byte included.
uint8_t decimalWireLength(uint8_t precision);

// varchar(max), nvarchar(max), varbinary(max): lengths beyond the largest n.
bool isMaxColumn(const ColumnType& t);
// The column as a client of `version` can read it: before 7.2 the (max) types go as
// text, ntext and image.
Column columnForVersion(const Column& c, uint32_t version);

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
        Lob,  // text, ntext, image
    };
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
