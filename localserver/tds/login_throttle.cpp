/*
 * Counts failed logins per address and turns the count into a delay. One mutex guards the records,
 * and failed() returns the wait instead of sleeping, so the lock is not held meanwhile. A separate
 * helper gives a socket's peer as text.
 */
#include "login_throttle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace qsrv::tds {

std::chrono::milliseconds LoginThrottle::failed(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Old records go, so that a scan of many addresses cannot grow the map for good.
    if (records_.size() > 10000)
        std::erase_if(records_, [&](const auto& r) { return now - r.second.last > kForget; });
    Record& r = records_[address];
    // A fresh record has zero failures already, so either outcome of this test suits it.
    if (now - r.last > kForget) r.failures = 0;
    r.last = now;
    ++r.failures;
    if (r.failures <= kFreeFailures) return std::chrono::milliseconds(0);
    // The sixth failure waits 250 ms, the seventh 500, and the eleventh reaches 8000. The cap of
    // 16 keeps the shift within an int however high the count climbs.
    const int doublings = std::min(r.failures - kFreeFailures - 1, 16);
    return std::min(kMaxDelay, kFirstDelay * (1 << doublings));
}

void LoginThrottle::succeeded(const std::string& address) {
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

std::string peerAddress(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "local";
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    else
        return "local";
    return text;
}

}  // namespace qsrv::tds
