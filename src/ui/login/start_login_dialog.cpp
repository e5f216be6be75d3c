#include "ui/login/start_login_dialog.h"

#include "base/message_boxes.h"
#include "dblib/server_messages.h"
#include "ui/login/connect_dialog.h"

namespace {

void MoveToDatabase(Connection connection, const QString& database) {
    if (database.isEmpty()) return;
    UseDatabase(connection, database);
    if (GetCurrentDatabase(connection).compare(database, Qt::CaseInsensitive) == 0) return;
    // The server's refusal, in its information box; else a word of our own.
    if (LastErrorText(false, 11).isEmpty())
        ShowError(QStringLiteral("Cannot use the database %1").arg(database));
}

}  // namespace

OwnedConnection LogInAtStart(const StartLogin& start, LoginInfo& login, QWidget* parent) {
    OwnedConnection connection;
    if (start.complete) {
        SetBusyCursor(true);
        connection = OpenConnection(start.login, ConnectionVariant::QueryWindow);
        SetBusyCursor(false);
        if (connection != nullptr) {
            login = start.login;
            // The next window's Connect dialog offers this login, as after one of its own.
            RememberLogin(LoginText(login.ServerName), LoginText(login.UserName));
        }
    }
    if (connection == nullptr) {
        TfrmConnect dialog(parent);
        connection = dialog.Execute(login, &start.login);
    }
    if (connection != nullptr) MoveToDatabase(connection.get(), start.database);
    return connection;
}
