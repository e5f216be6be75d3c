#pragma once

#include "sql_value.h"

namespace qsrv {

// A T-SQL variable: its declared type and current value.
struct Variable {
    ColumnType type;
    Value value;
};

}  // namespace qsrv
