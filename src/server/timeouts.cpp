/*
 * Passes the waits to DB-Library; a null connection counts as lost without asking it.
 */
#include "server/timeouts.h"

#include "server/dblib.h"

void SetLoginTimeout(int seconds) {
    dbsetlogintime(seconds);
}

void SetQueryTimeout(int seconds) {
    dbsettime(seconds);
}

bool ConnectionLost(Connection connection) {
    return connection == nullptr || dbdead(connection);
}
