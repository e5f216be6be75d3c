#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Who holds each database's write lock and who waits for it, in line: SQLite's busy
// handler and shared-cache locks only retry, so they neither hand a released lock to the
// one waiting longest nor see a cycle of sessions waiting on each other.
namespace qsrv::system {

class WriteLockGraph {
public:
    // `owner` holds the write locks of exactly `databases` (schema names) now.
    template <class Range>
    void holdOnly(const void* owner, const Range& databases) {
        std::lock_guard lock(mutex_);
        std::set<std::string> kept(std::begin(databases), std::end(databases));
        releaseLocked(owner, kept);
        for (const auto& d : kept) holders_[d] = owner;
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

    // The lock of `database` as a queue of its own, for locks SQLite does not queue: true
    // when `owner` holds it now (it was free and nobody waited, or it held it already).
    bool tryTake(const void* owner, const std::string& database);
    // After startWait: true once the lock was handed to `owner` (it then holds it and is
    // out of the line); waits at most `slice` for that. Only the first in line is woken.
    bool awaitHandOver(const void* owner, std::chrono::milliseconds slice);

private:
    struct Waiter {
        std::string database;
        bool takes = false;  // waits in awaitHandOver: a released lock goes to it at once
        bool handed = false;
        std::condition_variable wake;
    };

    // Lets go of every lock of `owner` but those `kept`; each goes to its next waiter.
    void releaseLocked(const void* owner, const std::set<std::string>& kept = {});
    void wakeFirst(const std::string& database);
    // Those `waiter` waits for: the holder of its database and those ahead of it in line.
    std::vector<const void*> blockersOf(const void* waiter) const;
    bool reaches(const void* from, const void* target, std::set<const void*>& seen) const;
    void leaveLine(const void* owner, const std::string& database);

    std::mutex mutex_;
    std::map<std::string, const void*> holders_;
    std::map<std::string, std::deque<const void*>> lines_;
    std::map<const void*, Waiter> waits_;
};

}  // namespace qsrv::system
