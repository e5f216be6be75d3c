/*
 * Builds the modal login dialog and turns what its controls show into an open connection with the
 * LoginInfo that opened it. Execute loads the stored servers and login name, lays a given login
 * over them and runs the modal loop; btnConnectClick does the login and accepts the dialog only
 * when a connection came back, so a failed try leaves it open for another. Until Execute hands
 * them over, connection_ and login_ hold the result. The password is wiped from each LoginInfo
 * here once it has served, and only the server and the login name go to the settings.
 * RememberLogin writes the same settings for a login made without the dialog.
 */
#include "ui/login/connect_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/message_boxes.h"
#include "base/settings.h"
#include "ui/login/select_server_dialog.h"
#include "workspace/recent_servers.h"

namespace {

// The edits hold at most what the LoginInfo fields take (in characters; a text of wide
// characters that still does not fit in bytes is refused at the login).
constexpr int kMaxName = static_cast<int>(LoginInfo::kUserNameWidth) - 1;
constexpr int kMaxPassword = static_cast<int>(LoginInfo::kPasswordWidth) - 1;
constexpr int kMaxServer = static_cast<int>(LoginInfo::kServerNameWidth) - 1;

QLabel* RightLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

TfrmConnect::TfrmConnect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("Connect Server"));
    setModal(true);

    auto* label1 = new QLabel(QStringLiteral("&Server"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    cmbServers_ = new QComboBox(this);
    cmbServers_->setObjectName(QStringLiteral("cmbServers"));
    cmbServers_->setEditable(true);
    // A typed name is not added to the list by the combo box itself; the list changes only when
    // LoadSettings fills it again from the settings and the configured servers.
    cmbServers_->setInsertPolicy(QComboBox::NoInsert);
    cmbServers_->lineEdit()->setMaxLength(kMaxServer);
    cmbServers_->setMinimumContentsLength(24);
    label1->setBuddy(cmbServers_);

    auto* group = new QGroupBox(QStringLiteral("Login Information"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    rdbTrusted_ = new QRadioButton(QStringLiteral("Use Tr&usted Connection"), group);
    rdbTrusted_->setObjectName(QStringLiteral("rdbTrusted"));
    rdbStandard_ = new QRadioButton(QStringLiteral("Use S&tandard Security"), group);
    rdbStandard_->setObjectName(QStringLiteral("rdbStandard"));
    // Both radio buttons share the group box as parent, which makes them exclude each other.
    // Standard security starts checked, which matches the name and password fields being enabled.
    rdbStandard_->setChecked(true);
    lblUID_ = RightLabel(QStringLiteral("Login I&d"), "lblUID", group);
    txtUID_ = new QLineEdit(group);
    txtUID_->setObjectName(QStringLiteral("txtUID"));
    txtUID_->setMaxLength(kMaxName);
    lblUID_->setBuddy(txtUID_);
    lblPWD_ = RightLabel(QStringLiteral("&Password"), "lblPWD", group);
    txtPWD_ = new QLineEdit(group);
    txtPWD_->setObjectName(QStringLiteral("txtPWD"));
    txtPWD_->setEchoMode(QLineEdit::Password);
    txtPWD_->setMaxLength(kMaxPassword);
    lblPWD_->setBuddy(txtPWD_);

    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(rdbTrusted_, 0, 0, 1, 2);
    groupLayout->addWidget(rdbStandard_, 1, 0, 1, 2);
    groupLayout->addWidget(lblUID_, 2, 0);
    groupLayout->addWidget(txtUID_, 2, 1);
    groupLayout->addWidget(lblPWD_, 3, 0);
    groupLayout->addWidget(txtPWD_, 3, 1);

    // The picture above the text; Enter presses it (keyPressEvent), as a default button.
    auto* btnConnect = new QToolButton(this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setText(QStringLiteral("&Connect"));
    btnConnect->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    btnConnect->setIconSize(QSize(32, 32));
    btnConnect->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnConnect->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* btnList = new QPushButton(QStringLiteral("&List Servers"), this);
    btnList->setObjectName(QStringLiteral("btnListServer"));
    // Push buttons in a QDialog are auto-default unless told otherwise and would then compete for
    // Enter, which keyPressEvent gives to Connect.
    btnList->setAutoDefault(false);
    auto* btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("Button2"));
    btnCancel->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(label1);
    top->addWidget(cmbServers_, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(group);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnList);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // One signal is enough: the two buttons exclude each other, so choosing either one toggles
    // rdbTrusted_.
    connect(rdbTrusted_, &QRadioButton::toggled, this, &TfrmConnect::UpdateLoginFields);
    connect(btnConnect, &QToolButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnList, &QPushButton::clicked, this, &TfrmConnect::btnListServerClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Execute of the chooser returns "" both for Cancel and for OK without a selection, so the
    // dialog's result tells them apart: nullopt leaves the server edit alone, "" empties it.
    chooser_ = [](QWidget* owner) -> std::optional<QString> {
        TfrmSelServer dialog(owner);
        QString name = dialog.Execute();
        if (dialog.result() != QDialog::Accepted) return std::nullopt;
        return name;
    };
}

TfrmConnect::~TfrmConnect() {
    // login_ still holds a password when btnConnectClick succeeded but Execute did not fetch the
    // result.
    WipePassword(login_);
}

void TfrmConnect::LoadSettings() {
    cmbServers_->clear();
    // The recent servers and those configured for FreeTDS.
    QStringList names = settings::ReadLastServers();
    QStringList configured;
    ListConfiguredServers(configured);
    // Names are compared without case against the growing list, so doubles among the configured
    // names go too. Recent "SALES" with configured "sales" and "hr" gives "hr", "SALES": the
    // recent spelling wins.
    for (const QString& name : configured)
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
    names.sort(Qt::CaseInsensitive);
    cmbServers_->addItems(names);
    QString last = ReadSetting(QStringLiteral("LastServerName"), QString());
    // findText compares with case, and a name that is not in the list gives -1.
    int index = last.isEmpty() ? -1 : cmbServers_->findText(last);
    // Filling an empty combo box selects its first entry, so the index is set even when it is -1;
    // otherwise the alphabetically first server would look like the last one used.
    cmbServers_->setCurrentIndex(index);
    if (index < 0) cmbServers_->setEditText(QString());
    txtUID_->setText(ReadSetting(QStringLiteral("LastUserName"), QString()));
    txtPWD_->clear();
    // Called directly because toggled is not emitted when the radio buttons keep their state.
    UpdateLoginFields();
}

void TfrmConnect::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; with Ctrl,
    // Shift or Alt held the key goes to QDialog. Radio buttons count as buttons below, so Enter on
    // one of them selects it and does not log in.
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) return QDialog::keyPressEvent(event);
    // Enter on another button presses that one; anywhere else it logs in.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        button && button->objectName() != QLatin1String("btnConnect")) {
        button->click();
        return;
    }
    btnConnectClick();
}

void TfrmConnect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With a login name already there, the password is what is still missing.
    QTimer::singleShot(0, this, [this] {
        if (!txtUID_->text().isEmpty() && txtPWD_->isEnabled()) txtPWD_->setFocus();
    });
}

// Lays the given login over what LoadSettings filled in, so it has to run after it. An empty
// server or login name keeps the stored one, while the security mode is set in either case.
void TfrmConnect::Prefill(const LoginInfo& given) {
    const QString server = LoginText(given.ServerName);
    if (!server.isEmpty()) cmbServers_->setEditText(server);
    rdbTrusted_->setChecked(given.Trusted != 0);
    // The checked button of an exclusive pair cannot be unchecked directly. With Trusted at 0 the
    // line above may do nothing, and it is checking this one that releases the other.
    rdbStandard_->setChecked(given.Trusted == 0);
    const QString user = LoginText(given.UserName);
    if (!user.isEmpty()) txtUID_->setText(user);
    UpdateLoginFields();
}

OwnedConnection TfrmConnect::Execute(LoginInfo& login, const LoginInfo* given) {
    LoadSettings();
    if (given) Prefill(*given);
    // On Cancel the caller's login stays as it was.
    if (exec() != QDialog::Accepted) return {};
    login = login_;
    // The caller has its own copy now, so Login() no longer gives the password after Execute
    // returns.
    WipePassword(login_);
    return TakeConnection();
}

OwnedConnection TfrmConnect::TakeConnection() {
    return std::move(connection_);
}

void TfrmConnect::UpdateLoginFields() {
    // Only the enabled state changes; the texts stay, so going back to standard security brings
    // them back.
    bool standard = !rdbTrusted_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblUID_), static_cast<QWidget*>(txtUID_),
                       static_cast<QWidget*>(lblPWD_), static_cast<QWidget*>(txtPWD_)})
        w->setEnabled(standard);
}

bool TfrmConnect::btnConnectClick() {
    LoginInfo login;
    login.Trusted = rdbTrusted_->isChecked() ? 1 : 0;
    const QString server = cmbServers_->currentText().trimmed();
    if (!SetLoginText(login.ServerName, server) || !SetLoginText(login.UserName, txtUID_->text()) ||
        !SetLoginText(login.Password, txtPWD_->text())) {
        // The password may already have been copied when a field is refused, so the local copy is
        // wiped on this path as well.
        WipePassword(login);
        ShowError(QStringLiteral("The server name, login name or password is too long."));
        return false;
    }
    SetBusyCursor(true);
    OwnedConnection c = OpenConnection(login, ConnectionVariant::QueryWindow);
    SetBusyCursor(false);
    if (c == nullptr) {
        WipePassword(login);
        return false;
    }
    connection_ = std::move(c);
    // The password of an earlier login is wiped before the new login takes its place, and the
    // local copy right after.
    WipePassword(login_);
    login_ = login;
    WipePassword(login);
    // Settings are written only after the login worked, so a mistyped server does not enter the
    // recent list.
    SaveServerList();
    WriteSetting(QStringLiteral("LastUserName"), txtUID_->text());
    txtPWD_->clear();
    accept();
    return true;
}

namespace {

void SaveRecentServer(const QString& used) {
    QStringList names =
        RecentServersAfterLogin(settings::ReadLastServers(), used, settings::kMaxLastServers);
    // Every slot is written, with an empty string past the end of the list. If 3 names remain,
    // slots 0 to 2 get them and the rest are blanked, so no entry of a longer list survives.
    for (int i = 0; i < settings::kMaxLastServers; ++i)
        WriteSetting(QStringLiteral("LastServer%1").arg(i),
                     i < names.size() ? names[i] : QString());
    WriteSetting(QStringLiteral("LastServerName"), used);
}

}  // namespace

void RememberLogin(const QString& server, const QString& userName) {
    // Trimmed as in SaveServerList, so both ways of logging in store a server under the same
    // spelling.
    SaveRecentServer(server.trimmed());
    if (!userName.isEmpty()) WriteSetting(QStringLiteral("LastUserName"), userName);
}

void TfrmConnect::SaveServerList() {
    SaveRecentServer(cmbServers_->currentText().trimmed());
}

void TfrmConnect::btnListServerClick() {
    std::optional<QString> name = chooser_(this);
    // Cancel leaves the typed server as it is; an empty choice clears it.
    if (name) cmbServers_->setEditText(*name);
}
