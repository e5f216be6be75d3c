/*
 * Ties a connection's state to its DBPROCESS through a raw, non-owning user-data pointer.
 */
#include "dblib/connection_state.h"

std::shared_ptr<ConnectionState> StateOf(DBPROCESS* dbproc) {
    if (dbproc == nullptr) return nullptr;
    auto* state = reinterpret_cast<ConnectionState*>(dbgetuserdata(dbproc));
    // Joins the existing count; a fresh shared_ptr would delete the state twice.
    return state == nullptr ? nullptr : state->shared_from_this();
}

std::shared_ptr<ConnectionState> AttachState(DBPROCESS* dbproc) {
    auto state = std::make_shared<ConnectionState>();
    dbsetuserdata(dbproc, reinterpret_cast<BYTE*>(state.get()));
    return state;
}

void DetachState(DBPROCESS* dbproc) {
    // Must precede the last owner's release, or StateOf would follow a dangling pointer.
    if (dbproc != nullptr) dbsetuserdata(dbproc, nullptr);
}
