#pragma once

#include "sql_value.h"

namespace qsrv {

// A T-SQL variable: its declared type and current value.
struct Variable {
    ColumnType type;
    Value value;
    // The DECLARE that made it: run again in a loop it declares nothing new.
    const void* declaredBy = nullptr;
};

}  // namespace qsrv
