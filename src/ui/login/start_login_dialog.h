#pragma once

#include <QString>

#include "dblib/connection.h"
#include "startup/start_login.h"

class QWidget;

// The first window's login from the command line: at once when it is complete; otherwise,
// or when that login fails (its error shown), through the Connect dialog filled with what
// was given. Then into the database given; one that cannot be used is reported and the
// window stays on the login's default. Fills login; nullptr when the user cancelled.
OwnedConnection LogInAtStart(const StartLogin& start, LoginInfo& login, QWidget* parent);
