#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The rows of master..spt_datatype_info: one per ODBC view of a storage type, as the
// catalog procedures and the client's column query join them.
namespace qsrv::system {

struct DatatypeInfo {
    std::string_view typeName;         // TYPE_NAME
    uint8_t ssType;                    // ss_dtype
    int16_t dataType;                  // DATA_TYPE (ODBC SQL type)
    std::optional<int32_t> precision;  // data_precision
    std::optional<int16_t> scale;      // numeric_scale
    std::optional<int16_t> radix;      // RADIX
    std::optional<int32_t> length;     // length (ODBC transfer length)
    std::string_view literalPrefix;    // empty: NULL
    std::string_view literalSuffix;
    std::string_view createParams;
    int16_t nullable;
    int16_t caseSensitive;
    int16_t searchable;
    std::optional<int16_t> unsignedAttribute;
    int16_t money;
    std::optional<int16_t> autoIncrement;
    std::optional<int32_t> fixlen;
    int16_t usertype;
};

std::span<const DatatypeInfo> datatypeInfo();

// The row for a column of storage type `type` and length, identity or not.
const DatatypeInfo* findDatatypeInfo(int type, int length, bool identity);

}  // namespace qsrv::system
