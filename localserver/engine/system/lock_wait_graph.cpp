#include "lock_wait_graph.h"

#include <algorithm>
#include <thread>

namespace qsrv::system {

void WriteLockGraph::releaseAll(const void* owner) {
    std::lock_guard lock(mutex_);
    releaseLocked(owner);
    changed_.notify_all();
}

void WriteLockGraph::releaseLocked(const void* owner) {
    for (auto it = holders_.begin(); it != holders_.end();)
        it = it->second == owner ? holders_.erase(it) : std::next(it);
}

std::vector<const void*> WriteLockGraph::blockersOf(const void* waiter) const {
    std::vector<const void*> out;
    const auto waiting = waits_.find(waiter);
    if (waiting == waits_.end()) return out;
    const std::string& database = waiting->second;
    // Its own lock, not yet forgotten, is no wait.
    if (const auto held = holders_.find(database); held != holders_.end() && held->second != waiter)
        out.push_back(held->second);
    if (const auto line = lines_.find(database); line != lines_.end())
        for (const void* ahead : line->second) {
            if (ahead == waiter) break;
            out.push_back(ahead);
        }
    return out;
}

bool WriteLockGraph::reaches(const void* from, const void* target,
                             std::set<const void*>& seen) const {
    if (from == target) return true;
    if (!seen.insert(from).second) return false;
    for (const void* next : blockersOf(from))
        if (reaches(next, target, seen)) return true;
    return false;
}

bool WriteLockGraph::startWait(const void* owner, const std::string& database) {
    std::lock_guard lock(mutex_);
    waits_[owner] = database;
    lines_[database].push_back(owner);
    // Each of those it waits for gets the lock before it: a way back to it is a deadlock.
    std::set<const void*> seen{owner};
    for (const void* blocker : blockersOf(owner))
        if (reaches(blocker, owner, seen)) {
            auto& line = lines_[database];
            line.pop_back();
            if (line.empty()) lines_.erase(database);
            waits_.erase(owner);
            return false;
        }
    return true;
}

bool WriteLockGraph::awaitTurn(const void* owner, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    auto first = [&] {
        const auto waiting = waits_.find(owner);
        if (waiting == waits_.end()) return true;
        const auto line = lines_.find(waiting->second);
        return line == lines_.end() || line->second.empty() || line->second.front() == owner;
    };
    return changed_.wait_for(lock, slice, first);
}

void WriteLockGraph::awaitRelease(const void* owner, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return;
    const std::string database = waiting->second;
    const auto held = holders_.find(database);
    if (held == holders_.end() || held->second == owner) {
        // A holder this table does not know of (yet): nobody will say when it is done.
        lock.unlock();
        std::this_thread::sleep_for(slice);
        return;
    }
    const void* holder = held->second;
    changed_.wait_for(lock, slice, [&] {
        const auto now = holders_.find(database);
        return now == holders_.end() || now->second != holder;
    });
}

void WriteLockGraph::endWait(const void* owner) {
    std::lock_guard lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return;
    if (auto line = lines_.find(waiting->second); line != lines_.end()) {
        auto& q = line->second;
        q.erase(std::remove(q.begin(), q.end(), owner), q.end());
        if (q.empty()) lines_.erase(line);
    }
    waits_.erase(waiting);
    changed_.notify_all();
}

}  // namespace qsrv::system
