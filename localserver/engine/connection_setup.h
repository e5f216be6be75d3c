#pragma once

#include <sqlite3.h>

#include "functions.h"

namespace qsrv {

// The TSQL collation and, with a context, every T-SQL function; needed on each
// connection that reads the catalog or runs translated statements.
bool registerConnectionExtensions(sqlite3* db, types::FunctionContext* ctx);

}  // namespace qsrv
