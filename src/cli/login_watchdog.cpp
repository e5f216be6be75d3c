/*
 * Waits in a second thread for the login to be declared finished and, when the time runs out
 * first, ends the process from there.
 */
#include "cli/login_watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

LoginWatchdog::LoginWatchdog(int seconds, QString server) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, seconds, server = std::move(server)] {
        std::unique_lock lock(mutex_);
        if (cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return disarmed_; })) return;
        const QByteArray text = QStringLiteral("quillon-cli: no login to %1 within %2 seconds\n")
                                    .arg(server)
                                    .arg(seconds)
                                    .toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        std::fflush(stderr);
        // Runs with mutex_ held, so a late Disarm blocks until the process is gone; _exit skips
        // destructors and leaves other streams unflushed.
        _exit(2);
    });
}

LoginWatchdog::~LoginWatchdog() {
    Disarm();
}

void LoginWatchdog::Disarm() {
    {
        std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    cv_.notify_all();
    // Not joinable without a time limit or on the destructor's second call.
    if (thread_.joinable()) thread_.join();
}
