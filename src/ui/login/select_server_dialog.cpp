/*
 * Shows the server names that ListServers finds and hands back the one picked. Execute fills the
 * list, forgets the last choice and runs the modal loop; the OK and Cancel handlers leave their
 * answer in chosen_ before they end it. An empty answer means Cancel or no selection, and only the
 * dialog's result tells which.
 */
#include "ui/login/select_server_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/message_boxes.h"
#include "dblib/connection.h"

TfrmSelServer::TfrmSelServer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelServer"));
    setWindowTitle(QStringLiteral("Select Server"));
    auto* label = new QLabel(QStringLiteral("Active &Servers"), this);
    label->setObjectName(QStringLiteral("Label1"));
    lstMain_ = new QListWidget(this);
    lstMain_->setObjectName(QStringLiteral("lstMain"));
    label->setBuddy(lstMain_);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(refresh);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* list = new QVBoxLayout;
    list->addWidget(label);
    list->addWidget(lstMain_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TfrmSelServer::btnOkClick);
    connect(refresh, &QPushButton::clicked, this, &TfrmSelServer::FillList);
    connect(cancel, &QPushButton::clicked, this, &TfrmSelServer::btnCancelClick);
    // The signal's item is not used: a double click makes its item current, and btnOkClick reads
    // the current item.
    connect(lstMain_, &QListWidget::itemDoubleClicked, this, &TfrmSelServer::btnOkClick);
}

void TfrmSelServer::FillList() {
    SetBusyCursor(true);
    QStringList names;
    ListServers(names);
    SetBusyCursor(false);
    lstMain_->clear();
    lstMain_->addItems(names);
    // With no servers there is no current row, and OK then answers with an empty name.
    if (lstMain_->count() > 0) lstMain_->setCurrentRow(0);
}

QString TfrmSelServer::Execute() {
    FillList();
    // Esc and the title bar's close button end the dialog without btnCancelClick, so the name from
    // an earlier run has to be cleared before the loop starts.
    chosen_.clear();
    exec();
    return chosen_;
}

void TfrmSelServer::btnOkClick() {
    QListWidgetItem* item = lstMain_->currentItem();
    // The current item may be unselected, for instance after a Ctrl+click on it, and then counts
    // as no choice.
    chosen_ = item && item->isSelected() ? item->text() : QString();
    accept();
}

void TfrmSelServer::btnCancelClick() {
    chosen_.clear();
    reject();
}
