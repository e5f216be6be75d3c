#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qsrv::tds {

// Failed logins per client address and per login name. After kFreeFailures, answers for that
// address or name go out at most one per delay, the delay doubling up to kMaxDelay; a login
// that would have to wait longer than kMaxDelay is refused unchecked. The hold is for every
// answer, right or wrong, so a client that gives up early learns nothing from the silence, and
// parallel attempts queue behind each other. A good login forgives only the failures made by
// the same name from the same address; from then on that pair is throttled on its own, so an
// attack on a name from elsewhere does not lock its known user out. A quiet quarter of an hour
// forgets the failures.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{8000};
    static constexpr std::chrono::minutes kForget{15};
    static constexpr std::chrono::hours kTrust{24};
    static constexpr size_t kMaxRecords = 100000;

    // An attempt to log in as `name` from `address`, counted as failed until succeeded() says
    // otherwise. Returns when its answer may go out; nothing when it is refused unchecked.
    std::optional<Clock::time_point> attempt(const std::string& address, const std::string& name,
                                             Clock::time_point now = Clock::now());
    // The password was right.
    void succeeded(const std::string& address, const std::string& name,
                   Clock::time_point now = Clock::now());

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point next;  // no answer before this
        std::optional<Clock::time_point> trustedSince;
    };
    Record& record(const std::string& key, Clock::time_point now);
    void prune(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

}  // namespace qsrv::tds
