#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "cancel_token.h"

namespace qsrv::tds {

// Password checks are slow on purpose; without a bound, a flood of logins keeps every core
// hashing. At most `total` checks run at once, and at most kPerAddress for one address, so
// one client cannot take every turn. The others wait for a turn, up to kMaxWait.
class LoginCheckPool {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kPerAddress = 2;
    static constexpr std::chrono::seconds kMaxWait{10};

    explicit LoginCheckPool(size_t total = defaultTotal(),
                            std::chrono::milliseconds maxWait = kMaxWait);
    // A quarter of the cores, at least 2 and at most 4.
    static size_t defaultTotal();

    // A turn to check one password; empty when none came in time or the client went.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : pool_(other.pool_), address_(std::move(other.address_)) {
            other.pool_ = nullptr;
        }
        Turn& operator=(Turn&&) = delete;
        ~Turn();
        explicit operator bool() const { return pool_ != nullptr; }

    private:
        friend class LoginCheckPool;
        Turn(LoginCheckPool* pool, std::string address)
            : pool_(pool), address_(std::move(address)) {}
        LoginCheckPool* pool_ = nullptr;
        std::string address_;
    };
    Turn acquire(const std::string& address, CancelToken& cancel);

    size_t running() const;

private:
    void release(const std::string& address);

    const size_t total_;
    const std::chrono::milliseconds maxWait_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    size_t running_ = 0;
    std::map<std::string, size_t> byAddress_;
};

}  // namespace qsrv::tds
