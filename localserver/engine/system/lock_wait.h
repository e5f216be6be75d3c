#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>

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

// One statement's wait, over its attempts.
struct LockWaitState {
    std::optional<std::chrono::steady_clock::time_point> deadline;  // LOCK_TIMEOUT
    int attempts = 0;
    bool writes = false;  // the statement writes (and holds its database's turn)
};

// How long the engine's own statements on a session's connection wait for a lock: as the
// session's statements do (cancel, LOCK_TIMEOUT, deadlocks).
class LockWaiter {
public:
    virtual ~LockWaiter() = default;
    // After SQLITE_LOCKED: waits; true to try again.
    virtual bool awaitLock(LockWaitState& wait) = 0;
    // Before a statement on the connection is stepped (a write may have to open the
    // session's transaction first).
    virtual void beforeStep(sqlite3_stmt* stmt) = 0;
};

// Names the waiter for `db` while a request runs on this thread.
class LockWaiterScope {
public:
    LockWaiterScope(sqlite3* db, LockWaiter& waiter);
    ~LockWaiterScope();
    LockWaiterScope(const LockWaiterScope&) = delete;
    LockWaiterScope& operator=(const LockWaiterScope&) = delete;

private:
    sqlite3* previousDb_;
    LockWaiter* previous_;
};

// The waiter a scope on this thread named for `db`, or nullptr.
LockWaiter* lockWaiterFor(sqlite3* db);

}  // namespace qsrv::system
