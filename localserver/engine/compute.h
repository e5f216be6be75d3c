#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "ast.h"

namespace qsrv {

class SessionImpl;
struct QueryPlan;

// Streams a SELECT ... COMPUTE: rows, and at every group break (and at the end) the
// aggregates, as ALTROWs or, for clients without them, as extra result sets.
bool runCompute(SessionImpl& s, const tsql::SelectStmt& select, const QueryPlan& plan,
                sqlite3_stmt* stmt, uint64_t& count, int64_t limit);

}  // namespace qsrv
