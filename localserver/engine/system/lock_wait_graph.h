#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Who holds each database file's write lock and who waits for it, in line: SQLite's busy
// handler only retries, so it neither hands a released lock to the one waiting longest nor
// sees a cycle of sessions waiting on each other.
namespace qsrv::system {

class WriteLockGraph {
public:
    // `owner` holds the write locks of exactly `databases` (schema names) now.
    template <class Range>
    void holdOnly(const void* owner, const Range& databases) {
        std::lock_guard lock(mutex_);
        releaseLocked(owner);
        for (const auto& d : databases) holders_[d] = owner;
        changed_.notify_all();
    }
    void releaseAll(const void* owner);
    // `owner` joins the line for the write lock of `database`: false, and it does not,
    // when its holder or one ahead in the line waits (itself or through others) for `owner`.
    bool startWait(const void* owner, const std::string& database);
    // True when `owner` is first in its line (then it takes the lock as SQLite lets it);
    // waits at most `slice` for that.
    bool awaitTurn(const void* owner, std::chrono::milliseconds slice);
    // Waits at most `slice` for the holder of the lock `owner` waits for to let go.
    void awaitRelease(const void* owner, std::chrono::milliseconds slice);
    void endWait(const void* owner);

private:
    void releaseLocked(const void* owner);
    // Those `waiter` waits for: the holder of its database and those ahead of it in line.
    std::vector<const void*> blockersOf(const void* waiter) const;
    bool reaches(const void* from, const void* target, std::set<const void*>& seen) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, const void*> holders_;
    std::map<std::string, std::deque<const void*>> lines_;
    std::map<const void*, std::string> waits_;
};

}  // namespace qsrv::system
