/*
 * Builds one dialog in two shapes from a single flag: when it is set, the constructor adds the
 * replacement field and the two replace buttons. The dialog does no searching itself; a button
 * click emits a signal, and the receiver reads the text and options back through the getters.
 * Nothing is cached, so the getters give what the controls hold at that moment.
 */
#include "ui/query/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FindReplaceDialog::FindReplaceDialog(bool replace, QWidget* parent) : QDialog(parent) {
    setObjectName(replace ? QStringLiteral("ReplaceDialog1") : QStringLiteral("FindDialog1"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setModal(false);

    auto* fields = new QGridLayout;
    auto* lblFind = new QLabel(QStringLiteral("Fi&nd what:"), this);
    txtFind_ = new QLineEdit(this);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    lblFind->setBuddy(txtFind_);
    fields->addWidget(lblFind, 0, 0);
    fields->addWidget(txtFind_, 0, 1);
    if (replace) {
        auto* lblReplace = new QLabel(QStringLiteral("Re&place with:"), this);
        txtReplace_ = new QLineEdit(this);
        txtReplace_->setObjectName(QStringLiteral("txtReplace"));
        lblReplace->setBuddy(txtReplace_);
        fields->addWidget(lblReplace, 1, 0);
        fields->addWidget(txtReplace_, 1, 1);
    }
    chkMatchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase_->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    chkWholeWord_->setObjectName(QStringLiteral("chkWholeWord"));
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    // Sharing the group box as parent makes the two radio buttons exclude each other, so Options
    // needs to read only one of them.
    rdbUp_ = new QRadioButton(QStringLiteral("&Up"), direction);
    rdbUp_->setObjectName(QStringLiteral("rdbUp"));
    rdbDown_ = new QRadioButton(QStringLiteral("&Down"), direction);
    rdbDown_->setObjectName(QStringLiteral("rdbDown"));
    rdbDown_->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(rdbUp_);
    directionLayout->addWidget(rdbDown_);

    auto* btnFind = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFind->setObjectName(QStringLiteral("btnFindNext"));
    btnFind->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnFind);
    connect(btnFind, &QPushButton::clicked, this, &FindReplaceDialog::findNext);
    if (replace) {
        auto* btnReplace = new QPushButton(QStringLiteral("&Replace"), this);
        btnReplace->setObjectName(QStringLiteral("btnReplace"));
        auto* btnAll = new QPushButton(QStringLiteral("Replace &All"), this);
        btnAll->setObjectName(QStringLiteral("btnReplaceAll"));
        buttons->addWidget(btnReplace);
        buttons->addWidget(btnAll);
        // The constructor's bool parameter has the same name as the signal and hides it, so the
        // signal is reached through this. False asks for one replacement, true for all.
        connect(btnReplace, &QPushButton::clicked, this, [this] { emit this->replace(false); });
        connect(btnAll, &QPushButton::clicked, this, [this] { emit this->replace(true); });
    }
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    // The dialog is not set to delete itself on close, so Cancel only hides it, and its text and
    // options are still there when it is shown again.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    auto* flags = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(chkWholeWord_);
    checks->addWidget(chkMatchCase_);
    flags->addLayout(checks);
    flags->addWidget(direction);
    left->addLayout(flags);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

QString FindReplaceDialog::FindText() const {
    return txtFind_->text();
}

QString FindReplaceDialog::ReplaceText() const {
    // The Find dialog creates no replacement field; the pointer is then still null and the answer
    // is an empty string.
    return txtReplace_ ? txtReplace_->text() : QString();
}

FindOptions FindReplaceDialog::Options() const {
    // Filled by position, so the order must stay that of the FindOptions fields: match case, whole
    // word, down.
    return {chkMatchCase_->isChecked(), chkWholeWord_->isChecked(), rdbDown_->isChecked()};
}

void FindReplaceDialog::SetFindText(const QString& text) {
    txtFind_->setText(text);
}
