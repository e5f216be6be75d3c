/*
 * Builds the login field by field and marks it complete only when the needed parts are there and
 * fit.
 */
#include "startup/start_login.h"

std::optional<StartLogin> MakeStartLogin(const CommandLine& line, const char* password) {
    if (line.server.isEmpty()) return std::nullopt;
    StartLogin start;
    start.database = line.database;
    start.login.Trusted = line.trusted ? 1 : 0;
    bool fits = SetLoginText(start.login.ServerName, line.server);
    // The call stands before `&& fits` so that the login name is copied even when the server name
    // did not fit.
    fits = SetLoginText(start.login.UserName, line.login) && fits;
    bool havePassword = false;
    if (password != nullptr && !line.trusted)
        havePassword = SetLoginText(start.login.Password, QString::fromUtf8(password));
    start.complete = fits && (line.trusted || (line.loginGiven && havePassword));
    return start;
}
