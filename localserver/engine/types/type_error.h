#pragma once

#include <string>

#include "error_message.h"
#include "result_sink.h"
#include "type_names.h"

namespace qsrv::types {

// A severity 16 error, as type checks, conversions and arithmetic raise them.
inline Message typeError(int number, std::string text) {
    return errorMessage(number, 16, std::move(text));
}

// Error 8115 for a value that does not fit `t`; decimal is named numeric.
inline Message overflowError(const ColumnType& t) {
    const std::string name =
        t.type == SqlType::Decimal ? "numeric" : std::string(baseTypeName(t.type));
    return typeError(8115,
                     "Arithmetic overflow error converting expression to data type " + name + ".");
}

}  // namespace qsrv::types
