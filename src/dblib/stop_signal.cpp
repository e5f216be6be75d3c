/*
 * Interrupts a runner thread's blocking wait with a real-time signal, repeated from one background
 * thread. KeepWaking adds a connection to that thread's list, and each pass signals the runners
 * and drops finished entries. The list holds weak pointers, so it keeps no connection alive.
 */
#include "dblib/stop_signal.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "dblib/connection_state.h"

namespace stopsignal {
namespace {
// Has to be a real handler: a signal set to SIG_IGN would not interrupt poll.
void Ignore(int) {}
int Number() {
    return SIGRTMIN + 3;
}

// One thread for the process, started with the first stop and joined at exit.
class Waker {
public:
    Waker() : thread_([this](std::stop_token stop) { Run(stop); }) {}
    ~Waker() {
        thread_.request_stop();
        cv_.notify_all();
    }
    void Add(const std::shared_ptr<ConnectionState>& state) {
        {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
        }
        cv_.notify_all();
    }

private:
    void Run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (states_.empty()) {
                cv_.wait(lock, stop, [this] { return !states_.empty(); });
                continue;
            }
            std::erase_if(states_, [](const std::weak_ptr<ConnectionState>& weak) {
                auto state = weak.lock();
                if (!state || !state->stopRequested || state->interrupted) return true;
                // Held through Wake, so code taking this mutex cannot change the runner between
                // the check and the signal.
                std::lock_guard stateLock(state->mutex);
                if (!state->hasRunner) return true;
                if (!state->sending) Wake(state->runner);
                return false;
            });
            // The predicate is always false, so a new entry does not shorten the pause; only a
            // stop request does.
            cv_.wait_for(lock, stop, std::chrono::milliseconds(20), [] { return false; });
        }
    }

    std::mutex mutex_;
    std::condition_variable_any cv_;
    std::vector<std::weak_ptr<ConnectionState>> states_;
    std::jthread thread_;  // last: starts after the members it uses exist
};
}  // namespace

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = Ignore;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(Number(), &action, nullptr);
    });
}

void Wake(pthread_t thread) {
    // Must come first: without a handler, a real-time signal ends the process.
    Install();
    pthread_kill(thread, Number());
}

void KeepWaking(const std::shared_ptr<ConnectionState>& state) {
    static Waker waker;
    waker.Add(state);
}
}  // namespace stopsignal
