#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sql_value.h"
#include "wire_type.h"

// What each value type is, in one table that the engine's catalog and conversions and the
// TDS layer all read: its name, the token it goes on the wire with, its size and largest
// length, its catalog numbers and its family.
namespace qsrv {

// The length text, ntext, image and the (max) types carry: 2^31-1 bytes.
inline constexpr int32_t kLobLength = 2147483647;
// The largest precision of decimal/numeric, and the one they get when none is given.
inline constexpr uint8_t kMaxPrecision = 38;
inline constexpr uint8_t kDefaultPrecision = 18;

// Date is datetime and smalldatetime; Temporal the newer date, time, datetime2, datetimeoffset.
enum class TypeFamily : uint8_t {
    Integer,
    Exact,
    Approx,
    Date,
    Char,
    Binary,
    Temporal,
    Guid,
    Xml,
    Variant
};

struct TypeFacts {
    SqlType type;
    std::string_view name;   // the base name T-SQL writes
    uint8_t wireToken;       // the TYPE_INFO token the server sends it with
    int32_t fixedSize;       // bytes of a fixed-size value; 0 for the sized and large types
    int32_t maxLength;       // the largest (n) of a sized type; 0 for the others
    uint8_t systemNumber;    // syscolumns.type / systypes.type when NOT NULL
    uint8_t nullableNumber;  // ... and when nullable
    int16_t usertype;        // systypes.usertype of the base type
    uint8_t precision;       // digits of a fixed-size type (syscolumns.prec); 0 for the others
    uint8_t scale;           // its digits after the point
    uint8_t precedence;      // the higher wins when two types meet
    TypeFamily family;
    bool unicode;  // nchar nvarchar ntext
    bool lob;      // text ntext image: values without a declared bound
};

// The length a sql_variant column declares: the largest base value and its header.
inline constexpr int32_t kVariantLength = 8016;

namespace detail {
namespace wt = wire_type;
using F = TypeFamily;
constexpr bool Y = true, n = false;

// In the order of SqlType, so a type's facts are at its index.
// clang-format off
inline constexpr std::array kTypeFacts{
    //        type                    name             token              size max   num nul  user prec sc prcd family      wide lob
    TypeFacts{SqlType::TinyInt,       "tinyint",       wt::kIntN,         1,   0,    48,  38,  5,  3,  0, 11, F::Integer, n, n},
    TypeFacts{SqlType::SmallInt,      "smallint",      wt::kIntN,         2,   0,    52,  38,  6,  5,  0, 12, F::Integer, n, n},
    TypeFacts{SqlType::Int,           "int",           wt::kIntN,         4,   0,    56,  38,  7,  10, 0, 13, F::Integer, n, n},
    TypeFacts{SqlType::BigInt,        "bigint",        wt::kIntN,         8,   0,    127, 38,  7,  19, 0, 14, F::Integer, n, n},
    TypeFacts{SqlType::Bit,           "bit",           wt::kBitN,         1,   0,    50,  50,  16, 1,  0, 10, F::Integer, n, n},
    TypeFacts{SqlType::Real,          "real",          wt::kFltN,         4,   0,    59,  109, 23, 7,  0, 18, F::Approx,  n, n},
    TypeFacts{SqlType::Float,         "float",         wt::kFltN,         8,   0,    62,  109, 8,  15, 0, 19, F::Approx,  n, n},
    TypeFacts{SqlType::Money,         "money",         wt::kMoneyN,       8,   0,    60,  110, 11, 19, 4, 16, F::Exact,   n, n},
    TypeFacts{SqlType::SmallMoney,    "smallmoney",    wt::kMoneyN,       4,   0,    122, 110, 21, 10, 4, 15, F::Exact,   n, n},
    TypeFacts{SqlType::DateTime,      "datetime",      wt::kDateTimeN,    8,   0,    61,  111, 12, 23, 3, 24, F::Date,    n, n},
    TypeFacts{SqlType::SmallDateTime, "smalldatetime", wt::kDateTimeN,    4,   0,    58,  111, 22, 16, 0, 23, F::Date,    n, n},
    TypeFacts{SqlType::Decimal,       "decimal",       wt::kDecimalN,     0,   0,    55,  106, 24, 0,  0, 17, F::Exact,   n, n},
    TypeFacts{SqlType::Numeric,       "numeric",       wt::kNumericN,     0,   0,    63,  108, 10, 0,  0, 17, F::Exact,   n, n},
    TypeFacts{SqlType::Char,          "char",          wt::kBigChar,      0,   8000, 47,  47,  1,  0,  0, 3,  F::Char,    n, n},
    TypeFacts{SqlType::VarChar,       "varchar",       wt::kBigVarChar,   0,   8000, 39,  39,  2,  0,  0, 4,  F::Char,    n, n},
    TypeFacts{SqlType::Text,          "text",          wt::kText,         0,   0,    35,  35,  19, 0,  0, 8,  F::Char,    n, Y},
    TypeFacts{SqlType::Binary,        "binary",        wt::kBigBinary,    0,   8000, 45,  45,  3,  0,  0, 1,  F::Binary,  n, n},
    TypeFacts{SqlType::VarBinary,     "varbinary",     wt::kBigVarBinary, 0,   8000, 37,  37,  4,  0,  0, 2,  F::Binary,  n, n},
    TypeFacts{SqlType::Image,         "image",         wt::kImage,        0,   0,    34,  34,  20, 0,  0, 7,  F::Binary,  n, Y},
    TypeFacts{SqlType::NChar,         "nchar",         wt::kNChar,        0,   4000, 239, 239, 27, 0,  0, 5,  F::Char,    Y, n},
    TypeFacts{SqlType::NVarChar,      "nvarchar",      wt::kNVarChar,     0,   4000, 231, 231, 28, 0,  0, 6,  F::Char,    Y, n},
    TypeFacts{SqlType::NText,         "ntext",         wt::kNText,        0,   0,    99,  99,  29, 0,  0, 9,  F::Char,    Y, Y},
    TypeFacts{SqlType::Date,          "date",          wt::kDateN,        3,   0,    40,  40,  40, 10, 0, 22, F::Temporal, n, n},
    TypeFacts{SqlType::Time,          "time",          wt::kTimeN,        5,   0,    41,  41,  41, 16, 7, 21, F::Temporal, n, n},
    TypeFacts{SqlType::DateTime2,     "datetime2",     wt::kDateTime2N,   8,   0,    42,  42,  42, 27, 7, 25, F::Temporal, n, n},
    TypeFacts{SqlType::DateTimeOffset,"datetimeoffset",wt::kDateTimeOffsetN,10, 0,   43,  43,  43, 34, 7, 26, F::Temporal, n, n},
    TypeFacts{SqlType::UniqueIdentifier, "uniqueidentifier", wt::kGuid,   16,  0,    36,  36,  36, 0,  0, 7,  F::Guid,    n, n},
    TypeFacts{SqlType::Xml,           "xml",           wt::kXml,          0,   0,    241, 241, 44, 0,  0, 30, F::Xml,     n, n},
    TypeFacts{SqlType::SqlVariant,    "sql_variant",   wt::kSsVariant,    0,   0,    98,  98,  98, 0,  0, 31, F::Variant, n, n},
};
// clang-format on

constexpr bool typeFactsInEnumOrder() {
    for (std::size_t i = 0; i < kTypeFacts.size(); ++i)
        if (static_cast<std::size_t>(kTypeFacts[i].type) != i) return false;
    return true;
}
static_assert(typeFactsInEnumOrder());
}  // namespace detail

// The facts of `t`; a value outside the enum reads as int.
constexpr const TypeFacts& typeFacts(SqlType t) {
    const auto i = static_cast<std::size_t>(t);
    return detail::kTypeFacts[i < detail::kTypeFacts.size() ? i : 2];
}

// Every row, for lookups by catalog number.
constexpr const auto& allTypeFacts() {
    return detail::kTypeFacts;
}

}  // namespace qsrv
