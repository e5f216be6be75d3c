#include "lock_wait_graph.h"

#include <set>

namespace qsrv::system {

void WriteLockGraph::releaseAll(const void* owner) {
    std::lock_guard lock(mutex_);
    releaseLocked(owner);
}

void WriteLockGraph::releaseLocked(const void* owner) {
    for (auto it = holders_.begin(); it != holders_.end();)
        it = it->second == owner ? holders_.erase(it) : std::next(it);
}

bool WriteLockGraph::startWait(const void* owner, const std::string& database) {
    std::lock_guard lock(mutex_);
    // Each session waits for at most one lock and each lock has one holder: a chain.
    std::set<const void*> seen{owner};
    for (std::string next = database;;) {
        const auto held = holders_.find(next);
        if (held == holders_.end()) break;
        // Its own lock (not yet forgotten) is no wait; anyone else's that leads back is.
        if (held->second == owner) return next == database;
        if (!seen.insert(held->second).second) break;  // a cycle among others
        const auto waiting = waits_.find(held->second);
        if (waiting == waits_.end()) break;
        next = waiting->second;
    }
    waits_[owner] = database;
    return true;
}

void WriteLockGraph::endWait(const void* owner) {
    std::lock_guard lock(mutex_);
    waits_.erase(owner);
}

}  // namespace qsrv::system
