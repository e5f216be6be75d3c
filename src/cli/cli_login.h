#pragma once

#include <QString>

#include "dblib/connection.h"

// Fills a login from -S, -U and -T/-E: the server name and, unless trusted, the login name
// and the password ReadPassword gives. When something is missing or too long it shows why,
// the message starting with `program`, leaves no password behind and returns false.
bool FillCliLogin(const QString& program, const QString& server, const QString& user, bool trusted,
                  LoginInfo& login);

// Starts the server access, sets both timeouts and logs in as `variant` under a
// LoginWatchdog for `server`. The password is wiped whatever the outcome; a null connection
// when the start-up or the login failed.
OwnedConnection OpenCliConnection(LoginInfo& login, ConnectionVariant variant,
                                  const QString& server, int loginTimeout, int queryTimeout);
