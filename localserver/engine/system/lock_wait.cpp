#include "lock_wait.h"

#include <condition_variable>
#include <mutex>

namespace qsrv::system {

namespace {

// Only the request running on this thread, never shared between threads.
thread_local sqlite3* currentDb = nullptr;
thread_local LockWaiter* currentWaiter = nullptr;

struct Wakeup {
    std::mutex mutex;
    std::condition_variable cv;
    bool fired = false;
};

// Called by SQLite (under its own global mutex) when the holder's transaction ends.
void notify(void** args, int count) {
    for (int i = 0; i < count; ++i) {
        auto* w = static_cast<Wakeup*>(args[i]);
        std::lock_guard lock(w->mutex);
        w->fired = true;
        w->cv.notify_all();
    }
}

}  // namespace

LockWait waitForUnlock(sqlite3* db, std::chrono::milliseconds slice) {
    Wakeup w;
    // SQLITE_LOCKED here means the holder is itself blocked on us: a deadlock. The
    // callback may also run at once, inside this call, when the holder is already done.
    if (sqlite3_unlock_notify(db, notify, &w) != SQLITE_OK) return LockWait::Deadlock;
    {
        std::unique_lock lock(w.mutex);
        w.cv.wait_for(lock, slice, [&] { return w.fired; });
    }
    // Withdraws a callback that has not run; SQLite's mutex also makes sure one that
    // is running has finished before `w` goes away.
    sqlite3_unlock_notify(db, nullptr, nullptr);
    return LockWait::Retry;
}

LockWaiterScope::LockWaiterScope(sqlite3* db, LockWaiter& waiter)
    : previousDb_(currentDb), previous_(currentWaiter) {
    currentDb = db;
    currentWaiter = &waiter;
}

LockWaiterScope::~LockWaiterScope() {
    currentDb = previousDb_;
    currentWaiter = previous_;
}

LockWaiter* lockWaiterFor(sqlite3* db) {
    return db == currentDb ? currentWaiter : nullptr;
}

}  // namespace qsrv::system
