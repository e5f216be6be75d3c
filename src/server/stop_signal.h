#pragma once

#include <pthread.h>

// FreeTDS polls the interrupt check only once a second while it waits for the server. A
// signal with an empty handler ends that wait at once (poll returns EINTR, and FreeTDS then
// asks the interrupt check right away). SA_RESTART keeps every other system call going.
namespace stopsignal {
void Install();  // once per process; later calls do nothing
void Wake(pthread_t thread);
}  // namespace stopsignal
