#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "dblib/connection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Remembers a login that succeeded, as the Connect dialog shows the next one: the server first
// in the recent list and selected, and the login name (kept when `userName` is empty).
void RememberLogin(const QString& server, const QString& userName);

// "Connect Server": server, security mode, login name and password. Logs in and hands the
// connection and its LoginInfo to the query window being created.
class TfrmConnect : public QDialog {
    Q_OBJECT
public:
    // The Select Server step; by default a TfrmSelServer owned by this dialog. Returns the
    // chosen name, "" when none, or nothing when the user cancelled.
    using ServerChooser = std::function<std::optional<QString>(QWidget* owner)>;

    explicit TfrmConnect(QWidget* parent = nullptr);
    ~TfrmConnect() override;

    // Shows the dialog modally. On a login: fills login and returns the connection; else
    // nullptr (Cancel, or the dialog closed). The caller owns the connection. `given` (the
    // command line's login) fills the server, security and login name over the settings';
    // its password is never shown: the user types it.
    OwnedConnection Execute(LoginInfo& login, const LoginInfo* given = nullptr);

    // Loads the server list and the last login name (the first steps of Execute).
    void LoadSettings();
    void Prefill(const LoginInfo& given);
    // Logs in with what the dialog shows; true when the dialog accepted a connection.
    bool btnConnectClick();
    void btnListServerClick();
    void SetServerChooser(ServerChooser chooser) { chooser_ = std::move(chooser); }
    // The connection of the last successful login, handed over by Execute (or taken here).
    OwnedConnection TakeConnection();
    const LoginInfo& Login() const { return login_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateLoginFields();
    void SaveServerList();

    QComboBox* cmbServers_;
    QRadioButton* rdbTrusted_;
    QRadioButton* rdbStandard_;
    QLabel* lblUID_;
    QLineEdit* txtUID_;
    QLabel* lblPWD_;
    QLineEdit* txtPWD_;
    OwnedConnection connection_;
    LoginInfo login_;
    ServerChooser chooser_;
};
