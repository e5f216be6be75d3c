#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "int128.h"

// The typed values that travel between the T-SQL engine and the TDS layer.
namespace qsrv {

enum class SqlType : uint8_t {
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Real,
    Float,
    Money,
    SmallMoney,
    DateTime,
    SmallDateTime,
    Decimal,
    Numeric,
    Char,
    VarChar,
    Text,
    Binary,
    VarBinary,
    Image,
    // Only as RPC parameters from newer clients; the engine treats them as their 8-bit kin.
    NChar,
    NVarChar,
    NText,
    // SQL Server 2008's date and time types (Timestamp values).
    Date,
    Time,
    DateTime2,
    DateTimeOffset,
    UniqueIdentifier,
    Xml,
    SqlVariant,
};

struct ColumnType {
    SqlType type = SqlType::Int;
    int32_t length = 4;      // bytes; declared n of char/varchar/binary/varbinary
    uint8_t precision = 0;   // decimal/numeric; digits of time/datetime2/datetimeoffset text
    uint8_t scale = 0;       // decimal/numeric; fractional-second digits of time/datetime2/...
};

struct Column {
    std::string name;
    ColumnType type;
    bool nullable = true;
    bool identity = false;
    std::string tableName;   // text/image TYPE_INFO carries it
    std::string collation;   // the engine's collation of a character column; empty: the default
};

// Exact numbers: unscaled integer and scale (money is scale 4).
struct Decimal {
    Int128 unscaled = 0;
    uint8_t scale = 0;
    bool operator==(const Decimal&) const = default;
};

// SQL Server's datetime: days since 1900-01-01 and 1/300 s ticks since midnight.
struct DateTime {
    int32_t days = 0;
    uint32_t ticks = 0;
    bool operator==(const DateTime&) const = default;
};

// date, time(n), datetime2(n), datetimeoffset(n): the local date as days since 1900-01-01
// (0001-01-01 is negative), 100 ns units since midnight, the offset from UTC in minutes, and
// the type and scale the value was made for, so that its text form needs nothing else.
struct Timestamp {
    int32_t days = 0;
    int64_t time = 0;
    int16_t offset = 0;
    SqlType type = SqlType::DateTime2;
    uint8_t scale = 7;
    bool operator==(const Timestamp&) const = default;
};

struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

// Character data is UTF-8 inside the server; the TDS layer converts to the wire code page.
using Value = std::variant<Null, int64_t, double, Decimal, DateTime, std::string, Bytes, Timestamp>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

using Row = std::vector<Value>;

}  // namespace qsrv
