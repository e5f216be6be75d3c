#pragma once

#include "dblib/connection.h"

// DB-Library's waits, for every connection the process opens from here on (and, for the
// query timeout, those already open). 0 means wait as long as it takes.
void SetLoginTimeout(int seconds);
void SetQueryTimeout(int seconds);

// True when the connection is gone: the server closed it, the link dropped, or the
// library gave it up after an error.
bool ConnectionLost(Connection connection);
