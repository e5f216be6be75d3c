#pragma once

#include <QString>
#include <optional>

#include "dblib/connection.h"
#include "startup/start_up.h"

// The first query window's login from the command line. The password comes from
// QUILLON_PASSWORD, as quillon-cli takes it, never from the command line (where every user
// of the machine can read it).
struct StartLogin {
    StartLogin() = default;
    StartLogin(const StartLogin&) = default;
    StartLogin& operator=(const StartLogin&) = default;
    ~StartLogin() { WipePassword(login); }

    LoginInfo login;        // server, login name, trusted flag and password as given
    QString database;       // "" : the login's default database
    bool complete = false;  // a server, and -E or a login name with a password: no dialog
};

// Nothing when the command line names no server. `password` is QUILLON_PASSWORD's value, or
// nullptr when it is not set. A name too long for its field is left out (the dialog asks).
std::optional<StartLogin> MakeStartLogin(const CommandLine& line, const char* password);
