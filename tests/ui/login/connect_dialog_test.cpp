/*
 * Drives a TfrmConnect through its named child widgets, its click handlers and key presses, and
 * checks the outcome in the widgets, the recorded message boxes and the stored settings. Every
 * dialog here calls LoadSettings before it is used, so whatever it should offer has to be in the
 * settings or the environment by then. Logins go to the fixture's server, whose address comes from
 * Host(). A successful login passes its connection on through TakeConnection and changes what the
 * next dialog shows.
 */
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "../../dblib/expected_text.h"
#include "base/settings.h"
#include "ui/login/connect_dialog.h"
#include "ui/login/select_server_dialog.h"
#include "ui/support/ui_session.h"

namespace {

class ConnectDialog : public UiSession {
protected:
    // Finds a child by object name and by type T, so renaming a widget in the dialog breaks these
    // tests at run time, not at compile time. The expectation names the widget that was not found.
    template <typename T>
    static T* Get(QWidget* d, const char* name) {
        T* w = d->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sets only the three texts; the security mode stays as LoadSettings left it.
    static void Fill(TfrmConnect& d, const QString& server, const QString& password) {
        Get<QComboBox>(&d, "cmbServers")->setEditText(server);
        Get<QLineEdit>(&d, "txtUID")->setText("sa");
        Get<QLineEdit>(&d, "txtPWD")->setText(password);
    }
    QString Host() const { return QString::fromStdString(server_->hostPort()); }
};

TEST_F(ConnectDialog, FirstStartAndSecurityModes) {
    TfrmConnect d;
    d.LoadSettings();
    EXPECT_EQ(d.windowTitle(), "Connect Server");
    EXPECT_TRUE(Get<QComboBox>(&d, "cmbServers")->currentText().isEmpty());
    EXPECT_TRUE(Get<QLineEdit>(&d, "txtUID")->text().isEmpty());
    EXPECT_TRUE(Get<QRadioButton>(&d, "rdbStandard")->isChecked());
    EXPECT_EQ(Get<QLineEdit>(&d, "txtPWD")->echoMode(), QLineEdit::Password);
    Get<QRadioButton>(&d, "rdbTrusted")->click();
    for (const char* name : {"lblUID", "txtUID", "lblPWD", "txtPWD"})
        EXPECT_FALSE(Get<QWidget>(&d, name)->isEnabled()) << name;
    Get<QRadioButton>(&d, "rdbStandard")->click();
    for (const char* name : {"lblUID", "txtUID", "lblPWD", "txtPWD"})
        EXPECT_TRUE(Get<QWidget>(&d, name)->isEnabled()) << name;
    EXPECT_EQ(Get<QLineEdit>(&d, "txtUID")->maxLength(), 49);
}

TEST_F(ConnectDialog, OffersTheConfiguredServersBesideTheRecentOnes) {
    const QString conf = dir_->filePath("freetds.conf");
    {
        // The inner block closes the file, which flushes it to disk before LoadSettings runs.
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[global]\n\ttds version = auto\n[warehouse]\n\thost = 127.0.0.1\n");
    }
    // The variable belongs to the whole process, so it is put back as soon as LoadSettings has
    // filled the box, before any check. qgetenv gives an empty array for an unset variable, hence
    // the unset branch.
    const QByteArray before = qgetenv("FREETDSCONF");
    qputenv("FREETDSCONF", conf.toLocal8Bit());
    WriteSetting("LastServer0", "recent-one");
    TfrmConnect d;
    d.LoadSettings();
    if (before.isEmpty())
        qunsetenv("FREETDSCONF");
    else
        qputenv("FREETDSCONF", before);
    auto* box = Get<QComboBox>(&d, "cmbServers");
    EXPECT_GE(box->findText("warehouse"), 0);
    EXPECT_GE(box->findText("recent-one"), 0);
    // findText gives -1 when there is no match. The global section holds defaults for all servers
    // and is not one itself.
    EXPECT_LT(box->findText("global"), 0);
}

TEST_F(ConnectDialog, FailedLoginKeepsTheDialogAndWritesNothing) {
    TfrmConnect d;
    d.LoadSettings();
    Fill(d, Host(), "wrong password");
    EXPECT_FALSE(d.btnConnectClick());
    // 0 is also the value before the dialog is finished, so this shows that the failed login did
    // not accept it.
    EXPECT_EQ(d.result(), 0);
    // Either kind of box will do, but just one may come. The lists are not cleared, so the second
    // attempt below brings the sum to 2.
    EXPECT_EQ(boxes_->infos.size() + boxes_->errors.size(), 1);
    EXPECT_TRUE((boxes_->infos + boxes_->errors).join("").contains("Login failed"))
        << (boxes_->infos + boxes_->errors).join("|").toStdString();
    EXPECT_TRUE(settings::ReadLastServers().isEmpty());
    EXPECT_TRUE(ReadSetting("LastUserName", "").isEmpty());
    // Enter in the server box tries again.
    d.show();
    auto* box = Get<QComboBox>(&d, "cmbServers");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(boxes_->infos.size() + boxes_->errors.size(), 2);
}

TEST_F(ConnectDialog, ALoginIsRememberedAlsoWhenTheListIsFull) {
    // The number is padded to two digits, giving old00 to old24 for 25 entries. The login puts
    // Host() in front and pushes out old24: 1 + 24 is 25 again.
    for (int i = 0; i < settings::kMaxLastServers; ++i)
        WriteSetting(QStringLiteral("LastServer%1").arg(i),
                     QStringLiteral("old%1").arg(i, 2, 10, QChar('0')));
    {
        TfrmConnect d;
        d.LoadSettings();
        EXPECT_GE(Get<QComboBox>(&d, "cmbServers")->findText("old24"), 0);
        Fill(d, Host(), QString::fromLatin1(LocalServer::kSaPassword));
        ASSERT_TRUE(d.btnConnectClick());
        // The caller owns the connection from here; it ends with this block, before the stored
        // settings are read.
        OwnedConnection c = d.TakeConnection();
        EXPECT_FALSE(c == nullptr);
    }
    QStringList stored = settings::ReadLastServers();
    EXPECT_EQ(stored.size(), 25);
    EXPECT_EQ(stored.first(), Host());
    EXPECT_FALSE(stored.contains("old24"));  // the oldest made room
    EXPECT_TRUE(stored.contains("old00"));
    EXPECT_EQ(ReadSetting("LastServerName", ""), Host());
    EXPECT_EQ(ReadSetting("LastUserName", ""), "sa");
    // Looks at the key names in the settings file itself, in any case, so a password entry under a
    // new name containing that word would also be caught.
    EXPECT_FALSE(QSettings(dir_->filePath("quillon.ini"), QSettings::IniFormat)
                     .allKeys()
                     .join(",")
                     .contains("Password", Qt::CaseInsensitive));

    // The next dialog offers and selects the server, and asks for the password.
    TfrmConnect next;
    next.LoadSettings();
    EXPECT_EQ(Get<QComboBox>(&next, "cmbServers")->currentText(), Host());
    EXPECT_EQ(Get<QLineEdit>(&next, "txtUID")->text(), "sa");
    next.show();
    // Runs the event loop so that the window is shown and the focus settles before it is checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::focusWidget(), Get<QWidget>(&next, "txtPWD"));
    // Typing the password and Enter logs in.
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(LocalServer::kSaPassword));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(next.result(), QDialog::Accepted);
    EXPECT_FALSE(next.TakeConnection() == nullptr);
}

TEST_F(ConnectDialog, SelectServerCancelLeavesTheServerBox) {
    TfrmConnect d;
    d.LoadSettings();
    auto* box = Get<QComboBox>(&d, "cmbServers");
    box->setEditText("typed");
    // The real Select Server dialog, cancelled by the user.
    QTimer::singleShot(100, [] {
        // Queued before the click because the modal dialog holds up that call; the timer fires
        // inside the dialog's own event loop.
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* cancel = modal->findChild<QPushButton*>("btnCancel")) cancel->click();
    });
    d.btnListServerClick();
    EXPECT_EQ(box->currentText(), "typed");

    // From here a function stands in for the real dialog. An optional holding an empty string
    // still counts as a choice, so it clears the box, whereas the cancel above left the text
    // alone.
    d.SetServerChooser([](QWidget*) { return std::optional<QString>(QStringLiteral("picked")); });
    d.btnListServerClick();
    EXPECT_EQ(box->currentText(), "picked");
    d.SetServerChooser([](QWidget*) { return std::optional<QString>(QString()); });  // OK, none
    d.btnListServerClick();
    EXPECT_TRUE(box->currentText().isEmpty());
}

}  // namespace
