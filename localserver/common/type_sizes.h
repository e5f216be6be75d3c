#pragma once

#include <cstdint>

#include "sql_value.h"

// Storage sizes the catalog and the wire agree on.
namespace qsrv {

// Bytes a value of a fixed-size type takes; 0 for the sized and large types.
constexpr int32_t fixedSize(SqlType t) {
    switch (t) {
        case SqlType::TinyInt:
        case SqlType::Bit:
            return 1;
        case SqlType::SmallInt:
            return 2;
        case SqlType::Int:
        case SqlType::Real:
        case SqlType::SmallMoney:
        case SqlType::SmallDateTime:
            return 4;
        case SqlType::BigInt:
        case SqlType::Float:
        case SqlType::Money:
        case SqlType::DateTime:
            return 8;
        default:
            return 0;
    }
}

// Bytes a decimal/numeric of this precision takes, sign byte included.
constexpr int32_t decimalSize(int precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

}  // namespace qsrv
