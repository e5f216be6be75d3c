#pragma once

#include <QString>

#include "dblib/connection.h"
#include "support/local_server.h"

// sa's login to a test server, filled in as the login dialog would.
inline LoginInfo SaLogin(const LocalServer& server) {
    LoginInfo login;
    SetLoginText(login.UserName, QStringLiteral("sa"));
    SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
    SetLoginText(login.ServerName, QString::fromStdString(server.hostPort()));
    return login;
}

// A connection as sa; the password is wiped from the login once it was sent.
inline OwnedConnection OpenAsSa(const LocalServer& server,
                                ConnectionVariant variant = ConnectionVariant::QueryWindow) {
    LoginInfo login = SaLogin(server);
    OwnedConnection c = OpenConnection(login, variant);
    WipePassword(login);
    return c;
}
