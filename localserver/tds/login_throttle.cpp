#include "login_throttle.h"

#include <algorithm>
#include <vector>

namespace qsrv::tds {
namespace {

std::chrono::milliseconds delayAfter(int failures) {
    if (failures < LoginThrottle::kFreeFailures) return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - LoginThrottle::kFreeFailures, 16);
    return std::min(LoginThrottle::kMaxDelay, LoginThrottle::kFirstDelay * (1 << doublings));
}

// Login names are case-insensitive and at most a sysname long; a longer one is still one name,
// and a stranger's name does not get more memory than that.
std::string nameKey(const std::string& name) {
    std::string key = name.substr(0, 128);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

}  // namespace

LoginThrottle::Record& LoginThrottle::record(const std::string& key, Clock::time_point now) {
    Record& r = records_[key];
    if (now - r.last > kForget && r.next <= now) {
        r.failures = 0;
        if (r.trustedSince && now - *r.trustedSince > kTrust) r.trustedSince.reset();
    }
    return r;
}

void LoginThrottle::prune(Clock::time_point now) {
    if (records_.size() <= kMaxRecords) return;
    std::erase_if(records_, [&](const auto& e) {
        const Record& r = e.second;
        return now - r.last > kForget && r.next <= now &&
               (!r.trustedSince || now - *r.trustedSince > kTrust);
    });
    if (records_.size() <= kMaxRecords) return;
    // Still too many (a spray of names from many addresses): the longest quiet go first.
    std::vector<Clock::time_point> lasts;
    lasts.reserve(records_.size());
    for (const auto& e : records_) lasts.push_back(e.second.last);
    const size_t drop = records_.size() - kMaxRecords * 9 / 10;
    std::nth_element(lasts.begin(), lasts.begin() + long(drop), lasts.end());
    const Clock::time_point cut = lasts[drop];
    std::erase_if(records_, [&](const auto& e) { return e.second.last < cut; });
}

std::optional<LoginThrottle::Clock::time_point> LoginThrottle::attempt(const std::string& address,
                                                                       const std::string& name,
                                                                       Clock::time_point now) {
    std::lock_guard lock(mutex_);
    prune(now);
    const std::string n = nameKey(name);
    Record& byAddress = record("a\n" + address, now);
    Record& byName = record("n\n" + n, now);
    Record& byPair = record("p\n" + address + "\n" + n, now);
    // A pair that logged in before is held only by its own failures.
    std::vector<Record*> holders = {&byPair};
    if (!byPair.trustedSince) {
        holders.push_back(&byAddress);
        holders.push_back(&byName);
    }
    Clock::time_point answer = now;
    for (const Record* r : holders) answer = std::max(answer, r->next);
    if (answer - now > kMaxDelay) return std::nullopt;
    for (Record* r : {&byAddress, &byName, &byPair}) {
        ++r->failures;
        r->last = now;
    }
    for (Record* r : holders) r->next = answer + delayAfter(r->failures);
    return answer;
}

void LoginThrottle::succeeded(const std::string& address, const std::string& name,
                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const std::string n = nameKey(name);
    Record& byPair = record("p\n" + address + "\n" + n, now);
    for (const std::string& key : {"a\n" + address, "n\n" + n}) {
        Record& r = record(key, now);
        r.failures = std::max(0, r.failures - byPair.failures);
        // The queue this pair made goes with its failures.
        if (r.failures < kFreeFailures) r.next = std::min(r.next, now);
    }
    byPair.failures = 0;
    byPair.next = std::min(byPair.next, now);
    byPair.last = now;
    byPair.trustedSince = now;
}

}  // namespace qsrv::tds
