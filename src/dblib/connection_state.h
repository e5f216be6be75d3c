#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "dblib/dblib.h"

class ServerMessageTarget;
struct BcpState;  // the bulk copy set up on the connection (bulk_copy.cpp)

// What the binding keeps per open connection: message routing, the stop state, the
// option lines waiting for the next batch and the bulk copy set up with BcpInit. It hangs off the
// handle (dbsetuserdata) from OpenConnection until the connection's owner closes it, so it is found
// without any process-wide table, and a closed handle whose address comes back takes nothing over.
struct ConnectionState : std::enable_shared_from_this<ConnectionState> {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> interrupted{false};  // the library has seen the current stop
    // A batch is being written: interrupting now would cut the request off in the middle
    // and garble the next one, so a stop waits until the request is complete.
    std::atomic<bool> sending{false};
    std::atomic<ServerMessageTarget*> target{nullptr};
    // Set by the error handler when it discarded results left pending by the caller.
    std::atomic<bool> pendingDiscarded{false};
    // Server messages of severity 11 and more so far: tells a failed statement, after which
    // the batch goes on, from a failure of the library.
    std::atomic<unsigned> serverErrors{0};
    // The interrupt check has just asked the library to break off its wait for a stop.
    std::atomic<bool> interruptAsked{false};
    // An attention went out (for a timeout or a stop) and the batch has not ended since;
    // a timeout now means the server did not acknowledge it (timeouts.cpp).
    std::atomic<bool> attentionSent{false};
    std::atomic<bool> givenUp{false};  // closed for an unacknowledged attention

    std::mutex mutex;  // guards the fields below
    bool hasRunner = false;
    pthread_t runner{};
    std::string pendingOptions;
    std::shared_ptr<BcpState> bulkCopy;
};

// The state of a handle that OpenConnection opened; nullptr for a null handle or one that
// was opened some other way (the binding then has nothing to route, stop or queue).
// Any thread may ask while a call on the connection can run; the owner detaches only when
// none runs.
std::shared_ptr<ConnectionState> StateOf(DBPROCESS* dbproc);
// Hangs a fresh state on a handle just opened; the connection's owner keeps it.
std::shared_ptr<ConnectionState> AttachState(DBPROCESS* dbproc);
// Takes the state off the handle; right before dbclose.
void DetachState(DBPROCESS* dbproc);
