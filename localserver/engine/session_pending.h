#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"
#include "result_sink.h"
#include "sql_value.h"

namespace qsrv {

// INSERT BULK waiting for its rows.
struct PendingBulk {
    ObjectInfo table;
    std::vector<Column> columns;
    bool keepIdentity = false;
    bool checkConstraints = false;
};

// The row and column a text pointer names.
struct TextTarget {
    ObjectInfo table;
    TableColumn column;
    int64_t rowid = 0;
    Value value;
    Message error;  // number 0: sent already
};

// An identity column's values handed out by the running statement.
struct IdentityState {
    int64_t next = 1;
    int64_t increment = 1;
    bool used = false;
    // The values the column's type holds; beyond them the insert fails with 8115.
    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    bool exhausted = false;  // the next value lies beyond even int64_t
    std::string typeName;
};

}  // namespace qsrv
