/*
 * Puts error, info and yes/no messages on screen through one routine, Show, which builds the box,
 * runs it modally and hands back the button that closed it. Its callers differ only in icon,
 * object name and buttons. The busy cursor and the event pump compare the calling thread with the
 * object's own first.
 */
#include "ui/common/gui_message_boxes.h"

#include <QApplication>
#include <QThread>

#include "base/app_info.h"

GuiMessageBoxes::GuiMessageBoxes(QObject* parent) : QObject(parent) {}

void GuiMessageBoxes::ShowError(const QString& text) {
    Show(QMessageBox::Critical, QStringLiteral("msgError"), text, QMessageBox::Ok);
}

void GuiMessageBoxes::ShowInfo(const QString& text) {
    Show(QMessageBox::Information, QStringLiteral("msgInfo"), text, QMessageBox::Ok);
}

bool GuiMessageBoxes::Confirm(const QString& text) {
    return Show(QMessageBox::Question, QStringLiteral("msgConfirm"), text,
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void GuiMessageBoxes::SetBusyCursor(bool on) {
    // QApplication stacks override cursors, so a second push would outlive a single restore.
    // Skipping calls that change nothing keeps the pairs matched: true, true, false pushes once
    // and pops once.
    if (QThread::currentThread() != thread() || on == busy_) return;
    busy_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void GuiMessageBoxes::ProcessPendingMessages() {
    if (QThread::currentThread() == thread()) QCoreApplication::processEvents();
}

QMessageBox::StandardButton GuiMessageBoxes::Show(QMessageBox::Icon icon, const QString& name,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons) {
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // Capturing by reference works because both paths below finish the lambda before Show returns.
    auto show = [&] {
        QMessageBox box(icon, QString::fromLatin1(app_info::kApplication), text, buttons,
                        QApplication::activeWindow());
        box.setObjectName(name);
        // Escape and the close button mean No in a confirmation.
        box.setEscapeButton(buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    };
    // A blocking queued call to the thread already running would deadlock, hence the direct call.
    if (QThread::currentThread() == thread())
        show();
    else
        // The caller waits until the box was answered: the message it reports stays current.
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
    return answer;
}
