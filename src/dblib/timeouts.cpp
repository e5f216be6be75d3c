/*
 * Sets DB-Library's wait limits and decides, from flags kept in the connection's state, whether a
 * timeout sends an attention or gives the connection up; BatchStarted clears attentionSent and
 * interruptAsked for the next batch.
 */
#include "dblib/timeouts.h"

#include "dblib/connection_state.h"
#include "dblib/dblib.h"

void SetLoginTimeout(int seconds) {
    dbsetlogintime(seconds);
}

void SetQueryTimeout(int seconds) {
    dbsettime(seconds);
}

TimeoutAnswer AnswerTimeout(Connection connection) {
    auto state = StateOf(connection);
    if (!state) return TimeoutAnswer::Attention;
    // Reading the request also clears it, so the next timeout, unless a stop is asked again, finds
    // attentionSent set and gives up.
    if (state->interruptAsked.exchange(false)) {
        state->attentionSent = true;
        return TimeoutAnswer::Stop;
    }
    // FreeTDS keeps waiting after the attention, raising this error once per timeout.
    if (state->attentionSent.exchange(true)) {
        state->givenUp = true;
        return TimeoutAnswer::GiveUp;
    }
    return state->stopRequested ? TimeoutAnswer::Stop : TimeoutAnswer::Attention;
}

bool GivenUp(Connection connection) {
    auto state = StateOf(connection);
    return state && state->givenUp;
}

void BatchStarted(Connection connection) {
    if (auto state = StateOf(connection)) {
        state->attentionSent = false;
        state->interruptAsked = false;
    }
}

bool ConnectionLost(Connection connection) {
    return connection == nullptr || dbdead(connection);
}
