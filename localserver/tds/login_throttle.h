#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace qsrv::tds {

// Failed logins per client address. After kFreeFailures in a row, each further failure from
// that address is answered only after a delay that doubles up to kMaxDelay; a good login or a
// quiet quarter of an hour forgets them. Only the failing connection waits, on its own thread.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kMaxDelay{8000};
    static constexpr std::chrono::minutes kForget{15};

    // Records a failure; returns how long to wait before answering it.
    std::chrono::milliseconds failed(const std::string& address,
                                     Clock::time_point now = Clock::now());
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// The peer's address (without the port) of a connected socket; "local" for other sockets.
std::string peerAddress(int fd);

}  // namespace qsrv::tds
