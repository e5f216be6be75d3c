#include "dblib/timeouts.h"

#include "dblib/dblib.h"

void SetLoginTimeout(int seconds) {
    dbsetlogintime(seconds);
}

void SetQueryTimeout(int seconds) {
    dbsettime(seconds);
}

bool ConnectionLost(Connection connection) {
    return connection == nullptr || dbdead(connection);
}
