#pragma once

#include <cstdint>

#include "sql_value.h"
#include "type_facts.h"

// Storage sizes the catalog and the wire agree on.
namespace qsrv {

// Bytes a value of a fixed-size type takes; 0 for the sized and large types.
constexpr int32_t fixedSize(SqlType t) {
    return typeFacts(t).fixedSize;
}

// Bytes a decimal/numeric of this precision takes, sign byte included.
constexpr int32_t decimalSize(int precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

}  // namespace qsrv
