#pragma once

#include <string>
#include <string_view>

#include "ast.h"
#include "result_types.h"
#include "sql_value.h"
#include "text_case.h"
#include "type_names.h"
#include "value_codec.h"

// Small pieces every expression kind's translation shares.
namespace qsrv::translate {

inline bool sameName(std::string_view a, std::string_view b) {
    return equalsNoCase(a, b);
}

// A type as the tsql_* SQL functions take it.
inline std::string code(const ColumnType& t) {
    return std::to_string(types::typeCode(t));
}

inline bool isChar(const ColumnType& t) {
    return types::isCharType(t.type);
}

inline std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

// SQLite's operator for a comparison; nullptr for any other operator.
inline const char* compareOp(tsql::BinaryOp op) {
    using tsql::BinaryOp;
    switch (op) {
        case BinaryOp::Eq:
        case BinaryOp::LeftOuterEq:
        case BinaryOp::RightOuterEq:
            return "=";
        case BinaryOp::Ne:
            return "<>";
        case BinaryOp::Lt:
            return "<";
        case BinaryOp::Le:
        case BinaryOp::NotGt:
            return "<=";
        case BinaryOp::Gt:
            return ">";
        case BinaryOp::Ge:
        case BinaryOp::NotLt:
            return ">=";
        default:
            return nullptr;
    }
}

// Families whose storage compares correctly with SQLite's own operators. Exact numbers
// are stored unscaled, so they compare natively only with their own scale and width.
inline int family(const ColumnType& t) {
    if (types::isExactType(t.type)) {
        const bool money = t.type == SqlType::Money || t.type == SqlType::SmallMoney;
        return 100 + (money ? 4 : t.scale) + (types::storesWideExact(t) ? 50 : 0);
    }
    if (types::isNumericType(t.type)) return 1;
    if (types::isCharType(t.type)) return 2;
    if (types::isDateType(t.type)) return 3;
    if (types::isBinaryType(t.type)) return 4;
    // date, time, datetime2, datetimeoffset: each a storage of its own.
    if (types::isTemporalType(t.type))
        return 5 + static_cast<int>(t.type) - static_cast<int>(SqlType::Date);
    // Stored in SQL Server's order of GUIDs.
    if (types::isGuidType(t.type)) return 9;
    return 0;
}

}  // namespace qsrv::translate
