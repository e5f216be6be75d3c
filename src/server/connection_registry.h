#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "server/dblib.h"

class ServerMessageTarget;

// What the binding keeps per open connection: message routing, the stop state and the
// option lines waiting for the next batch.
struct ConnectionState {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> interrupted{false};  // the library has seen the current stop
    // A batch is being written: interrupting now would cut the request off in the middle
    // and garble the next one, so a stop waits until the request is complete.
    std::atomic<bool> sending{false};
    std::atomic<ServerMessageTarget*> target{nullptr};
    // Set by the error handler when it discarded results left pending by the caller.
    std::atomic<bool> pendingDiscarded{false};

    std::mutex mutex;  // guards the fields below
    bool hasRunner = false;
    pthread_t runner{};
    std::string pendingOptions;
};

namespace registry {
// nullptr when the connection was never seen.
std::shared_ptr<ConnectionState> Find(DBPROCESS* dbproc);
std::shared_ptr<ConnectionState> FindOrAdd(DBPROCESS* dbproc);
void Remove(DBPROCESS* dbproc);
}  // namespace registry
