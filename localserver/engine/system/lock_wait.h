#pragma once

#include <sqlite3.h>

#include <chrono>

// Waiting for another connection's shared-cache table lock, as SQL Server's lock waits.
namespace qsrv::system {

enum class LockWait {
    Retry,     // the holder ended its transaction, or the slice passed: try again
    Deadlock,  // the holder waits (directly or through others) for this connection
};

inline bool isLockConflict(int rc) {
    return (rc & 0xff) == SQLITE_LOCKED;
}

// After a statement on `db` met SQLITE_LOCKED: waits until the connection holding the
// lock ends its transaction, or at most `slice`.
LockWait waitForUnlock(sqlite3* db, std::chrono::milliseconds slice);

}  // namespace qsrv::system
