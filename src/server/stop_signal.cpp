/*
 * Interrupts a blocking call in a chosen thread by sending it a real-time signal whose handler
 * does nothing.
 */
#include "server/stop_signal.h"

#include <csignal>
#include <mutex>

namespace stopsignal {
namespace {
void Ignore(int) {}
int Number() {
    return SIGRTMIN + 3;
}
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
    // The handler must be in place first: an unhandled real-time signal ends the process.
    Install();
    pthread_kill(thread, Number());
}
}  // namespace stopsignal
