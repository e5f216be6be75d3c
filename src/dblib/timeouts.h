#pragma once

#include "dblib/connection.h"

// DB-Library's waits, for every connection the process opens from here on (and, for the
// query timeout, those already open). 0 means wait as long as it takes.
void SetLoginTimeout(int seconds);
void SetQueryTimeout(int seconds);

// How the error handler answers the library's timeout error (SYBETIME) on a connection.
enum class TimeoutAnswer {
    Stop,       // a requested stop broke off the wait: send the attention, no failure
    Attention,  // the query timed out: send an attention, keep the connection
    GiveUp,     // an attention already went out and the server has not acknowledged it
                // within a whole timeout: close the connection rather than wait forever
};
TimeoutAnswer AnswerTimeout(Connection connection);
// True once the connection was given up that way: its reason is the error to report, not
// the "dead" errors of the calls that follow.
bool GivenUp(Connection connection);
// A new batch goes out on the connection: an earlier attention is settled.
void BatchStarted(Connection connection);

// True when the connection is gone: the server closed it, the link dropped, or the
// library gave it up after an error.
bool ConnectionLost(Connection connection);
