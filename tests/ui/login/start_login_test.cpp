// The first window's login from the command line: straight in when it is complete, the
// Connect dialog filled with what was given when something is missing or the login fails,
// and then the database given.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/login/connect_dialog.h"
#include "ui/login/start_login_dialog.h"
#include "ui/support/ui_session.h"

namespace {

class StartLoginTest : public UiSession {
protected:
    static void SetUpTestSuite() {
        UiSession::SetUpTestSuite();
        CliOutputOf("create database start_db\n");
    }
    QString Host() const { return QString::fromStdString(server_->hostPort()); }

    // What the user does in the Connect dialog once it is up; `seen` tells whether it came.
    void WhenTheDialogShows(std::function<void(TfrmConnect&)> act) {
        dialogSeen_ = false;
        auto* poll = new QTimer(area_.get());
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act] {
            auto* dialog = qobject_cast<TfrmConnect*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll->deleteLater();
            poll->stop();
            dialogSeen_ = true;
            act(*dialog);
        });
        poll->start();
    }
    template <typename T>
    static T* Get(QWidget& d, const char* name) {
        return d.findChild<T*>(QString::fromLatin1(name));
    }
    bool dialogSeen_ = false;
};

struct Case {
    const char* name;
    std::vector<const char*> arguments;
    const char* password;  // QUILLON_PASSWORD, nullptr: not set
    bool dialog;           // the Connect dialog comes (and is answered with the right password)
    bool failedLogin;      // an error box for the command line's own login first
    const char* database;  // where the window ends up
    bool databaseBox;      // a box about a database that cannot be used
};

TEST_F(StartLoginTest, LogsInAtOnceOrAsksForWhatIsMissing) {
    const char* const sa = LocalServer::kSaPassword;
    const Case cases[] = {
        {"complete", {"-U", "sa", "-d", "start_db"}, sa, false, false, "start_db", false},
        {"no database given", {"-U", "sa"}, sa, false, false, "master", false},
        {"no password", {"-U", "sa", "-d", "start_db"}, nullptr, true, false, "start_db", false},
        {"no login name", {}, sa, true, false, "master", false},
        {"wrong password", {"-U", "sa"}, "wrong", true, true, "master", false},
        {"unknown database", {"-U", "sa", "-d", "no_such_db"}, sa, false, false, "master", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->errors.clear();
        boxes_->infos.clear();
        QStringList arguments{"quillon", "-S", Host()};
        for (const char* a : c.arguments) arguments << QString::fromLatin1(a);
        std::optional<StartLogin> start = MakeStartLogin(ParseCommandLine(arguments), c.password);
        ASSERT_TRUE(start);
        QString shownServer, shownUser, shownPassword;
        WhenTheDialogShows([&](TfrmConnect& d) {
            shownServer = Get<QComboBox>(d, "cmbServers")->currentText();
            shownUser = Get<QLineEdit>(d, "txtUID")->text();
            shownPassword = Get<QLineEdit>(d, "txtPWD")->text();
            Get<QLineEdit>(d, "txtUID")->setText("sa");
            Get<QLineEdit>(d, "txtPWD")->setText(QString::fromLatin1(LocalServer::kSaPassword));
            d.btnConnectClick();
        });
        LoginInfo login;
        OwnedConnection connection = LogInAtStart(*start, login, area_.get());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(dialogSeen_, c.dialog);
        if (c.dialog) {
            // Filled with what was given (the login name without -U: the one remembered from
            // the dialog's last login); a password is never shown.
            EXPECT_EQ(shownServer, Host());
            EXPECT_EQ(shownUser, "sa");
            EXPECT_EQ(shownPassword, "");
        }
        EXPECT_EQ(boxes_->errors.size() + boxes_->infos.size(),
                  (c.failedLogin ? 1 : 0) + (c.databaseBox ? 1 : 0))
            << (boxes_->errors + boxes_->infos).join(" | ").toStdString();
        EXPECT_EQ(GetCurrentDatabase(connection.get()), c.database);
        EXPECT_EQ(LoginText(login.ServerName), Host());
        EXPECT_EQ(LoginText(login.UserName), "sa");
        WipePassword(login);
    }
}

// A command-line login is remembered as one through the dialog: the next window's Connect
// dialog offers its server and login name (it was empty, and the user typed them again).
TEST_F(StartLoginTest, ACompleteLoginIsOfferedToTheNextWindow) {
    std::optional<StartLogin> start = MakeStartLogin(
        ParseCommandLine({"quillon", "-S", Host(), "-U", "sa"}), LocalServer::kSaPassword);
    ASSERT_TRUE(start && start->complete);
    LoginInfo login;
    OwnedConnection connection = LogInAtStart(*start, login, area_.get());
    ASSERT_NE(connection, nullptr);
    WipePassword(login);
    TfrmConnect next(area_.get());
    next.LoadSettings();
    EXPECT_EQ(Get<QComboBox>(next, "cmbServers")->currentText(), Host());
    EXPECT_EQ(Get<QLineEdit>(next, "txtUID")->text(), "sa");
}

// Cancelling the dialog of an incomplete login leaves no connection.
TEST_F(StartLoginTest, CancelledDialogGivesNone) {
    std::optional<StartLogin> start =
        MakeStartLogin(ParseCommandLine({"quillon", "-S", Host(), "-U", "sa"}), nullptr);
    ASSERT_TRUE(start);
    WhenTheDialogShows([](TfrmConnect& d) { d.reject(); });
    LoginInfo login;
    EXPECT_EQ(LogInAtStart(*start, login, area_.get()), nullptr);
    EXPECT_TRUE(dialogSeen_);
}

}  // namespace
