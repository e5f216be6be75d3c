#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the program with status 2 and a message when the login has not finished within the
// given seconds. DB-Library's own login timeout is not enough: against a server that accepts
// and never answers, FreeTDS retries with other protocol versions and then waits for a
// logout reply that never comes.
class LoginWatchdog {
public:
    LoginWatchdog(int seconds, QString server);  // 0 seconds: no limit
    ~LoginWatchdog();                            // disarms
    LoginWatchdog(const LoginWatchdog&) = delete;
    LoginWatchdog& operator=(const LoginWatchdog&) = delete;

    void Disarm();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool disarmed_ = false;
    std::thread thread_;
};
