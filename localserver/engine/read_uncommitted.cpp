#include "read_uncommitted.h"

#include "sqlite_util.h"

namespace qsrv {

std::optional<bool> readUncommitted(sqlite3* db) {
    system::Query q(db, "PRAGMA read_uncommitted");
    if (!q.step()) return std::nullopt;
    return q.integer(0) != 0;
}

bool setReadUncommitted(sqlite3* db, bool on, bool compileOnly) {
    const char* sql = on ? "PRAGMA read_uncommitted = 1" : "PRAGMA read_uncommitted = 0";
    if (!compileOnly) {
        std::string ignored;
        return system::execute(db, sql, ignored);
    }
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    // Owns the statement, which is finalized without ever being stepped.
    system::StmtPtr stmt(raw);
    return rc == SQLITE_OK;
}

bool compilingSetsFlag(sqlite3* db) {
    // Switches off and then on, reading back each time, so a flag that already had one of the
    // values cannot pass for a working switch.
    const bool works = setReadUncommitted(db, false, true) && readUncommitted(db) == false &&
                       setReadUncommitted(db, true, true) && readUncommitted(db) == true;
    if (!works) setReadUncommitted(db, true, false);
    return works;
}

}  // namespace qsrv
