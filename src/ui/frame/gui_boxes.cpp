/*
 * Shows Qt's message boxes and the wait cursor for callers on any thread. The calls pass through
 * OnUiThread, which runs them at once or hands them to the UI thread and waits.
 */
#include "ui/frame/gui_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

// A blocking call to one's own thread would deadlock, hence the direct call there. The wait also
// keeps the caller's locals, captured by reference, alive.
template <typename F>
void OnUiThread(F&& f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

QWidget* Owner() {
    return QApplication::activeWindow();
}

}  // namespace

void GuiBoxes::ShowError(const QString& text) {
    OnUiThread([&] { QMessageBox::critical(Owner(), QStringLiteral("Error"), text); });
}

void GuiBoxes::ShowInfo(const QString& text) {
    OnUiThread([&] { QMessageBox::information(Owner(), QStringLiteral("Information"), text); });
}

bool GuiBoxes::Confirm(const QString& text) {
    bool yes = false;
    OnUiThread([&] {
        yes = QMessageBox::question(Owner(), QStringLiteral("Confirm"), text,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

// Override cursors stack, so each true needs its own false.
void GuiBoxes::SetBusyCursor(bool on) {
    OnUiThread([on] {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    ProcessPendingMessages();
}

// Does nothing on other threads. Clicks and keys stay queued until normal event handling resumes.
void GuiBoxes::ProcessPendingMessages() {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
