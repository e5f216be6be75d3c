#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The system types as SQL Server 6.5's systypes lists them.
namespace qsrv::system {

struct SystemType {
    std::string_view name;
    int16_t usertype;
    uint8_t type;    // storage type number (syscolumns.type of a NOT NULL column)
    int16_t length;  // storage length (255 for the sized ones: the maximum n; xml -1)
    bool variable;
    bool allowNulls;
    uint8_t prec;
    uint8_t scale;
};

std::span<const SystemType> systemTypes();
const SystemType* findSystemType(std::string_view name);  // case-insensitive
const SystemType* systemTypeByUsertype(int usertype);

// A column type as written in T-SQL ("varchar(30)", "decimal(9,2)", "int"), resolved
// to what syscolumns holds for it.
struct StoredType {
    const SystemType* base = nullptr;
    uint8_t type = 0;  // syscolumns.type: the nullable variant for NULL columns
    int32_t length = 0;
    uint8_t prec = 0;
    uint8_t scale = 0;
};
std::optional<StoredType> parseColumnType(std::string_view text, bool nullable);

// The SQLite storage class of a storage type number.
std::string_view storageClass(uint8_t type);

}  // namespace qsrv::system
