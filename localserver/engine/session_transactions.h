#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "result_sink.h"

namespace qsrv {

// A session's transaction: its nesting and savepoints, and the state of the locks it
// holds or waits for (session_impl_locks.cpp takes them).
class SessionTransactions {
public:
    // @@trancount.
    int32_t count() const { return count_; }
    bool active() const { return count_ > 0; }
    void setCount(int32_t n) { count_ = n; }
    void nest() { ++count_; }
    // One level less; the count left.
    int32_t unnest() { return --count_; }

    // A new transaction's id (for the ENVCHANGE that begins it).
    uint64_t newId() { return ++id_; }
    uint64_t id() const { return id_; }

    // Name given to the outermost BEGIN TRANSACTION.
    const std::string& beginName() const { return beginName_; }
    void setBeginName(std::string name) { beginName_ = std::move(name); }

    // SAVE TRAN names (lower-cased), and those made before the first write, which the
    // SQLite transaction does not have yet.
    std::set<std::string>& savepoints() { return savepoints_; }
    std::vector<std::string>& unopenedSavepoints() { return unopenedSavepoints_; }
    void forgetSavepoints() {
        savepoints_.clear();
        unopenedSavepoints_.clear();
    }

    // beginStatement began the SQLite transaction.
    bool ownsTransaction() const { return ownsTransaction_; }
    void setOwnsTransaction(bool owns) { ownsTransaction_ = owns; }

    // @@trancount is 1 in a trigger fired outside a transaction: the statement's own one,
    // of which the client hears nothing.
    bool implicit() const { return implicit_; }
    void setImplicit(bool implicit) { implicit_ = implicit; }
    bool takeImplicit() { return std::exchange(implicit_, false); }

    // A ROLLBACK in a trigger.
    void setTriggerRollback(bool rolledBack) { triggerRollback_ = rolledBack; }
    bool triggerRollback() const { return triggerRollback_; }
    bool takeTriggerRollback() { return std::exchange(triggerRollback_, false); }
    // A ROLLBACK in a trigger ended the transaction: the batch ends after the trigger.
    bool triggerEndedBatch() const { return triggerEndedBatch_; }
    void setTriggerEndedBatch(bool ended) { triggerEndedBatch_ = ended; }

    // The connection's PRAGMA read_uncommitted.
    bool readUncommitted() const { return readUncommitted_; }
    void setReadUncommitted(bool dirty) { readUncommitted_ = dirty; }

    // A lock wait was chosen to end a deadlock.
    bool deadlockVictim() const { return deadlockVictim_; }
    void setDeadlockVictim(bool victim) { deadlockVictim_ = victim; }

    // 1222/1205 from a lock wait, not yet sent.
    std::optional<Message>& lockError() { return lockError_; }
    // When the busy wait for a file lock began.
    std::chrono::steady_clock::time_point& busySince() { return busySince_; }
    // Waiting for a file lock the deadlock graph knows.
    bool watchedWait() const { return watchedWait_; }
    void setWatchedWait(bool watched) { watchedWait_ = watched; }
    // The write locks held, as the deadlock graph has them.
    std::vector<std::string>& heldWriteLocks() { return heldWriteLocks_; }

private:
    int32_t count_ = 0;
    uint64_t id_ = 0;
    std::string beginName_;
    std::set<std::string> savepoints_;
    std::vector<std::string> unopenedSavepoints_;
    bool ownsTransaction_ = false;
    bool implicit_ = false;
    bool triggerRollback_ = false;
    bool triggerEndedBatch_ = false;
    bool readUncommitted_ = true;
    bool deadlockVictim_ = false;
    std::optional<Message> lockError_;
    std::chrono::steady_clock::time_point busySince_;
    bool watchedWait_ = false;
    std::vector<std::string> heldWriteLocks_;
};

}  // namespace qsrv
