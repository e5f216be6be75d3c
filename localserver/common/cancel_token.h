#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qsrv {

// Set by the connection's reader when an ATTENTION arrives; polled by the engine
// between rows and waited on by WAITFOR, so a cancel ends any statement at once.
class CancelToken {
public:
    bool cancelled() const { return flag_.load(std::memory_order_acquire); }

    void cancel() {
        {
            std::lock_guard lock(mutex_);
            flag_.store(true, std::memory_order_release);
        }
        cv_.notify_all();
    }

    void reset() { flag_.store(false, std::memory_order_release); }

    // Sleeps for at most `d`; returns true when cancelled meanwhile.
    bool waitFor(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, d, [this] { return cancelled(); });
    }

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace qsrv
