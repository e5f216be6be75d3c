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

// Bytes of time(n)'s part of a value: 3 for n 0-2, 4 for 3-4, 5 for 5-7.
constexpr int32_t timeSize(int scale) {
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Bytes a date, time(n), datetime2(n) or datetimeoffset(n) takes: 3, 3-5, 6-8, 8-10.
constexpr int32_t temporalSize(SqlType t, int scale) {
    switch (t) {
        case SqlType::Date:
            return 3;
        case SqlType::Time:
            return timeSize(scale);
        case SqlType::DateTime2:
            return timeSize(scale) + 3;
        case SqlType::DateTimeOffset:
            return timeSize(scale) + 5;
        default:
            return fixedSize(t);
    }
}

// Characters of the text form: date 10; time(n) 8, datetime2(n) 19, datetimeoffset(n) 26,
// each with a point and n digits when n > 0.
constexpr uint8_t temporalPrecision(SqlType t, int scale) {
    const int fraction = scale > 0 ? scale + 1 : 0;
    switch (t) {
        case SqlType::Date:
            return 10;
        case SqlType::Time:
            return static_cast<uint8_t>(8 + fraction);
        case SqlType::DateTime2:
            return static_cast<uint8_t>(19 + fraction);
        case SqlType::DateTimeOffset:
            return static_cast<uint8_t>(26 + fraction);
        default:
            return 0;
    }
}

}  // namespace qsrv
