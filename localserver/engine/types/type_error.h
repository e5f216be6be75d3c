#pragma once

#include <string>

#include "result_sink.h"
#include "type_names.h"

namespace qsrv::types {

// A severity 16 error, as type checks, conversions and arithmetic raise them.
inline Message typeError(int number, std::string text) {
    Message m;
    m.number = number;
    m.severity = 16;
    m.state = 1;
    m.text = std::move(text);
    return m;
}

// Error 8115 for a value that does not fit `t`; decimal is named numeric.
inline Message overflowError(const ColumnType& t) {
    const std::string name =
        t.type == SqlType::Decimal ? "numeric" : std::string(baseTypeName(t.type));
    return typeError(8115,
                     "Arithmetic overflow error converting expression to data type " + name + ".");
}

}  // namespace qsrv::types
