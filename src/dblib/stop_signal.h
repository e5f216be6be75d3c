#pragma once

#include <pthread.h>

#include <memory>

struct ConnectionState;

// FreeTDS polls the interrupt check only once a second while it waits for the server. A
// signal with an empty handler ends that wait at once (poll returns EINTR, and FreeTDS then
// asks the interrupt check right away). SA_RESTART keeps every other system call going.
namespace stopsignal {
void Install();  // once per process; later calls do nothing
void Wake(pthread_t thread);
// Keeps waking the connection's runner every few milliseconds until the library has seen
// the stop (state->interrupted), the stop was cleared or the runner has gone: a signal that
// arrives while the runner is busy elsewhere (writing a long batch) is otherwise lost.
void KeepWaking(const std::shared_ptr<ConnectionState>& state);
}  // namespace stopsignal
