/*
 * Registers the collation alone when ctx is null, otherwise calls registerFunctions.
 */
#include "connection_setup.h"

namespace qsrv {

bool registerConnectionExtensions(sqlite3* db, types::FunctionContext* ctx) {
    if (ctx) return types::registerFunctions(db, ctx);
    return types::registerCollation(db);
}

}  // namespace qsrv
