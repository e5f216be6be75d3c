#pragma once

#include <sqlite3.h>

#include <optional>

// A shared-cache connection's PRAGMA read_uncommitted, switched without the cost of running
// the pragma: run, it expires every prepared statement of the connection (as pragmas that
// change generated code must), so statements prepared before a switch prepare again.
namespace qsrv {

// The connection's flag as SQLite has it; nullopt when it cannot be read.
std::optional<bool> readUncommitted(sqlite3* db);
// Sets the flag. SQLite takes it while compiling the pragma and reads it only as a statement
// starts, so `compileOnly` compiles the pragma without running it (see compilingSetsFlag);
// otherwise the pragma runs. False when SQLite refused (a schema another connection is
// changing), the flag unchanged.
bool setReadUncommitted(sqlite3* db, bool on, bool compileOnly);
// Whether compiling the pragma sets the flag on this SQLite; leaves the flag on.
bool compilingSetsFlag(sqlite3* db);

}  // namespace qsrv
