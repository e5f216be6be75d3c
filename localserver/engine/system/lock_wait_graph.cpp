/*
 * Records which owner holds each database's write lock and who queues for it, and refuses waits
 * that would close a cycle. A wait begins with startWait, continues in slices through awaitTurn,
 * awaitRelease or awaitHandOver, and ends with endWait or a successful hand-over. The three maps
 * share mutex_, which public methods take and private ones expect to be held. Owners are bare
 * pointers used as keys and never dereferenced.
 */
#include "lock_wait_graph.h"

#include <algorithm>
#include <thread>

namespace qsrv::system {

void WriteLockGraph::releaseAll(const void* owner) {
    std::lock_guard lock(mutex_);
    releaseLocked(owner);
}

// Names are collected first and woken after the loop, because wakeFirst may add a new holder to
// the map being walked.
void WriteLockGraph::releaseLocked(const void* owner, const std::set<std::string>& kept) {
    std::vector<std::string> released;
    for (auto it = holders_.begin(); it != holders_.end();) {
        if (it->second == owner && !kept.count(it->first)) {
            released.push_back(it->first);
            it = holders_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& d : released) wakeFirst(d);
}

// Wakes only the front of the line. A waiter in awaitHandOver becomes the holder right here; one
// in awaitTurn or awaitRelease keeps its place and has to act itself.
void WriteLockGraph::wakeFirst(const std::string& database) {
    const auto line = lines_.find(database);
    if (line == lines_.end() || line->second.empty()) return;
    const void* first = line->second.front();
    // at() relies on a rule: whoever stands in a line has an entry in waits_.
    Waiter& w = waits_.at(first);
    if (w.takes && !holders_.count(database)) {
        // Handed over here, so that nobody who comes later takes it first.
        holders_[database] = first;
        w.handed = true;
        line->second.pop_front();
        if (line->second.empty()) lines_.erase(line);
    }
    w.wake.notify_one();
}

// With A holding the lock and B, then C, in line, C is blocked by A and B. An owner already handed
// its lock is blocked by nobody.
std::vector<const void*> WriteLockGraph::blockersOf(const void* waiter) const {
    std::vector<const void*> out;
    const auto waiting = waits_.find(waiter);
    if (waiting == waits_.end() || waiting->second.handed) return out;
    const std::string& database = waiting->second.database;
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
    // Must come before the seen test: startWait puts the owner into seen beforehand, so the other
    // order would never report a cycle.
    if (from == target) return true;
    if (!seen.insert(from).second) return false;
    for (const void* next : blockersOf(from))
        if (reaches(next, target, seen)) return true;
    return false;
}

bool WriteLockGraph::startWait(const void* owner, const std::string& database) {
    std::lock_guard lock(mutex_);
    Waiter& w = waits_[owner];
    w.database = database;
    w.takes = false;
    w.handed = false;
    // Joins before the check so that blockersOf sees those ahead. If X holds a and waits for b, Y,
    // holding b, is refused when it asks for a.
    lines_[database].push_back(owner);
    // Each of those it waits for gets the lock before it: a way back to it is a deadlock.
    std::set<const void*> seen{owner};
    for (const void* blocker : blockersOf(owner))
        if (reaches(blocker, owner, seen)) {
            leaveLine(owner, database);
            waits_.erase(owner);
            return false;
        }
    return true;
}

// Wakes the next waiter only if the front left; otherwise the front is unchanged. An emptied line
// is erased, so lines in the map are never empty.
void WriteLockGraph::leaveLine(const void* owner, const std::string& database) {
    const auto line = lines_.find(database);
    if (line == lines_.end()) return;
    auto& q = line->second;
    const bool wasFirst = !q.empty() && q.front() == owner;
    q.erase(std::remove(q.begin(), q.end(), owner), q.end());
    if (q.empty())
        lines_.erase(line);
    else if (wasFirst)
        wakeFirst(database);
}

bool WriteLockGraph::awaitTurn(const void* owner, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return true;
    Waiter& w = waiting->second;
    auto first = [&] {
        const auto line = lines_.find(w.database);
        return line == lines_.end() || line->second.empty() || line->second.front() == owner;
    };
    // A timeout returns the predicate's last value. The reference w is used throughout the wait,
    // so endWait for the same owner must not run meanwhile.
    return w.wake.wait_for(lock, slice, first);
}

void WriteLockGraph::awaitRelease(const void* owner, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return;
    Waiter& w = waiting->second;
    const std::string database = w.database;
    const auto held = holders_.find(database);
    if (held == holders_.end() || held->second == owner) {
        // A holder this table does not know of (yet): nobody will say when it is done.
        lock.unlock();
        // The mutex is free during the sleep, so other owners can go on.
        std::this_thread::sleep_for(slice);
        return;
    }
    const void* holder = held->second;
    // Ends when the holder changes, even if another owner has the lock by then.
    w.wake.wait_for(lock, slice, [&] {
        const auto now = holders_.find(database);
        return now == holders_.end() || now->second != holder;
    });
}

void WriteLockGraph::endWait(const void* owner) {
    std::lock_guard lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return;
    const std::string database = waiting->second.database;
    const bool handed = waiting->second.handed;
    if (!handed) leaveLine(owner, database);
    waits_.erase(owner);
    // Handed over as it gave up: the next one has it instead.
    if (handed) {
        // A hand-over may have come between two slices; without this the lock would stay with an
        // owner that stopped waiting.
        const auto held = holders_.find(database);
        if (held != holders_.end() && held->second == owner) {
            holders_.erase(held);
            wakeFirst(database);
        }
    }
}

bool WriteLockGraph::tryTake(const void* owner, const std::string& database) {
    std::lock_guard lock(mutex_);
    if (const auto held = holders_.find(database); held != holders_.end())
        return held->second == owner;
    // A free lock with a line belongs to those waiting, so newcomers must queue.
    if (const auto line = lines_.find(database); line != lines_.end() && !line->second.empty())
        return false;
    holders_[database] = owner;
    return true;
}

bool WriteLockGraph::awaitHandOver(const void* owner, std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    const auto waiting = waits_.find(owner);
    if (waiting == waits_.end()) return false;
    Waiter& w = waiting->second;
    // Stays set after a timeout, so a release between two slices still assigns the lock and the
    // next call returns at once.
    w.takes = true;
    const std::string database = w.database;
    auto handed = [&] {
        if (w.handed) return true;
        // First in line of a free lock (its holder left before this one joined).
        const auto line = lines_.find(database);
        if (holders_.count(database) || line == lines_.end() || line->second.front() != owner)
            return false;
        holders_[database] = owner;
        line->second.pop_front();
        if (line->second.empty()) lines_.erase(line);
        return true;
    };
    // The predicate may itself take the lock, which is sound because it runs with the mutex held.
    if (!w.wake.wait_for(lock, slice, handed)) return false;
    waits_.erase(waiting);
    return true;
}

}  // namespace qsrv::system
