/*
 * Counts the running password checks in total and per address under one mutex, and hands each
 * admitted caller a turn whose destruction gives the place back.
 */
#include "login_check_pool.h"

#include <algorithm>
#include <thread>

namespace qsrv::tds {

LoginCheckPool::LoginCheckPool(size_t total, std::chrono::milliseconds maxWait)
    : total_(std::max<size_t>(1, total)), maxWait_(maxWait) {}

size_t LoginCheckPool::defaultTotal() {
    // An unknown core count reads as 0 and still gives 2; 12 cores give 3.
    return std::clamp<size_t>(std::thread::hardware_concurrency() / 4, 2, 4);
}

LoginCheckPool::Turn::~Turn() {
    // A moved-from or empty turn has no pool, so a place is given back once.
    if (pool_) pool_->release(address_);
}

LoginCheckPool::Turn LoginCheckPool::acquire(const std::string& address, CancelToken& cancel) {
    const auto deadline = Clock::now() + maxWait_;
    std::unique_lock lock(mutex_);
    auto free = [&] {
        const auto it = byAddress_.find(address);
        return running_ < total_ && (it == byAddress_.end() || it->second < kPerAddress);
    };
    // The cancel token has a wait of its own, so a client that leaves is noticed in slices.
    while (!free()) {
        if (cancel.cancelled() || Clock::now() >= deadline) return {};
        cv_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    }
    // A place free at once skips the loop and its cancel check.
    if (cancel.cancelled()) return {};
    ++running_;
    ++byAddress_[address];
    return Turn(this, address);
}

void LoginCheckPool::release(const std::string& address) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        // Dropping zero counts keeps the map to addresses with running checks.
        if (const auto it = byAddress_.find(address); it != byAddress_.end() && --it->second == 0)
            byAddress_.erase(it);
    }
    // Waking one waiter could pick an address already at its limit.
    cv_.notify_all();
}

size_t LoginCheckPool::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

}  // namespace qsrv::tds
