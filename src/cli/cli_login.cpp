/*
 * Fills a LoginInfo from command-line values, then logs in with it; callers must keep that order,
 * because the second step wipes the password and another login needs a new fill.
 */
#include "cli/cli_login.h"

#include <algorithm>
#include <string>

#include "base/message_boxes.h"
#include "cli/login_watchdog.h"
#include "cli/password.h"
#include "dblib/timeouts.h"
#include "startup/start_up.h"

bool FillCliLogin(const QString& program, const QString& server, const QString& user, bool trusted,
                  LoginInfo& login) {
    login.Trusted = trusted ? 1 : 0;
    if (!SetLoginText(login.ServerName, server)) {
        ShowError(program + QStringLiteral(": the server name is too long"));
        return false;
    }
    // A trusted login ends here, so no password is asked for and the name and password fields are
    // not written.
    if (trusted) return true;
    std::string password;
    if (!ReadPassword(password)) {
        ShowError(program + QStringLiteral(": no password (set QUILLON_PASSWORD)"));
        return false;
    }
    const bool fits = SetLoginText(login.UserName, user) &&
                      SetLoginText(login.Password, QString::fromStdString(password));
    // Overwritten before fits is checked, so the success path and the too-long path both clear
    // this copy.
    std::fill(password.begin(), password.end(), '\0');
    if (!fits) {
        ShowError(program + QStringLiteral(": the login name or password is too long"));
        WipePassword(login);
        return false;
    }
    return true;
}

OwnedConnection OpenCliConnection(LoginInfo& login, ConnectionVariant variant,
                                  const QString& server, int loginTimeout, int queryTimeout) {
    if (!StartUpServerAccess()) {
        WipePassword(login);
        return {};
    }
    SetLoginTimeout(loginTimeout);
    SetQueryTimeout(queryTimeout);
    // The watchdog covers just the blocking login; disarming it right afterwards keeps it from
    // ending the program during later work.
    LoginWatchdog watchdog(loginTimeout, server);
    OwnedConnection connection = OpenConnection(login, variant);
    watchdog.Disarm();
    WipePassword(login);
    return connection;
}
