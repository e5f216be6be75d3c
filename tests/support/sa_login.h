#pragma once

#include <QString>

#include "server/connection.h"
#include "support/local_server.h"

// sa's login to a test server, filled in as the login dialog would.
inline LoginInfo SaLogin(const LocalServer& server) {
    LoginInfo login;
    SetLoginText(login.UserName, QStringLiteral("sa"));
    SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
    SetLoginText(login.ServerName, QString::fromStdString(server.hostPort()));
    return login;
}
