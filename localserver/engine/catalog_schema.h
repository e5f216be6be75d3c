#pragma once

#include <string>

struct sqlite3;

// The core catalog tables every T-SQL database holds (and a session's temp schema,
// for its #tables), created with SQLite storage classes.
namespace qsrv {

// Statements creating sysobjects, syscolumns, sysindexes, sysindexkeys, syscomments,
// sysreferences and sysidentity in `schema`; with master also syslogins.
std::string coreCatalogSql(const std::string& schema, bool master);

// Creates the core catalog tables in `schema` and enters them in it, so that they
// can be selected like any table. False with SQLite's reason.
bool createCoreCatalog(sqlite3* db, const std::string& schema, bool master, std::string& error);

}  // namespace qsrv
