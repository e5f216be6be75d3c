#pragma once

#include <map>
#include <mutex>
#include <string>

// Who holds each database file's write lock and who waits for it: SQLite's busy handler
// only retries, so a cycle of sessions waiting on each other is found here.
namespace qsrv::system {

class WriteLockGraph {
public:
    // `owner` holds the write locks of exactly `databases` (schema names) now.
    template <class Range>
    void holdOnly(const void* owner, const Range& databases) {
        std::lock_guard lock(mutex_);
        releaseLocked(owner);
        for (const auto& d : databases) holders_[d] = owner;
    }
    void releaseAll(const void* owner);
    // `owner` is about to wait for the write lock of `database`: false, and no wait is
    // recorded, when its holder waits (itself or through others) for `owner`.
    bool startWait(const void* owner, const std::string& database);
    void endWait(const void* owner);

private:
    void releaseLocked(const void* owner);

    std::mutex mutex_;
    std::map<std::string, const void*> holders_;
    std::map<const void*, std::string> waits_;
};

}  // namespace qsrv::system
