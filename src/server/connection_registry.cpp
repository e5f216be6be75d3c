/*
 * Keeps a process-wide table from DBPROCESS handles to shared connection state, holding one mutex
 * around every lookup, insertion and removal.
 */
#include "server/connection_registry.h"

#include <unordered_map>

namespace registry {
namespace {
std::unordered_map<DBPROCESS*, std::shared_ptr<ConnectionState>>& Map() {
    static std::unordered_map<DBPROCESS*, std::shared_ptr<ConnectionState>> map;
    return map;
}

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

std::shared_ptr<ConnectionState> Find(DBPROCESS* dbproc) {
    if (dbproc == nullptr) return nullptr;
    std::lock_guard lock(Mutex());
    auto it = Map().find(dbproc);
    // The caller gets its own reference, so the state outlives a Remove that follows at once.
    return it == Map().end() ? nullptr : it->second;
}

std::shared_ptr<ConnectionState> FindOrAdd(DBPROCESS* dbproc) {
    if (dbproc == nullptr) return nullptr;
    std::lock_guard lock(Mutex());
    // An unknown handle gets an empty slot here, filled before the lock is released.
    auto& slot = Map()[dbproc];
    if (!slot) slot = std::make_shared<ConnectionState>();
    return slot;
}

void Remove(DBPROCESS* dbproc) {
    std::lock_guard lock(Mutex());
    Map().erase(dbproc);
}
}  // namespace registry
