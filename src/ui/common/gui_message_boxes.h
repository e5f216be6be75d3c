#pragma once

#include <QMessageBox>
#include <QObject>

#include "base/message_boxes.h"

// The desktop program's message boxes: modal Qt boxes on the UI thread. Create it on the UI
// thread (it belongs to that thread) and install it with SetMessageBoxes.
//
// A call from another thread (a batch runner) hands the box to the UI thread and waits
// until it was answered; the UI thread must keep its event loop running meanwhile (it never
// waits for a runner). A call on the UI thread shows the box at once. SetBusyCursor and
// ProcessPendingMessages belong to the UI thread and do nothing elsewhere.
class GuiMessageBoxes final : public QObject, public MessageBoxes {
    Q_OBJECT
public:
    explicit GuiMessageBoxes(QObject* parent = nullptr);

    void ShowError(const QString& text) override;
    void ShowInfo(const QString& text) override;
    bool Confirm(const QString& text) override;  // true only for Yes
    void SetBusyCursor(bool on) override;
    void ProcessPendingMessages() override;

private:
    // Shows the box on this object's thread and returns the button that closed it.
    QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString& name,
                                     const QString& text, QMessageBox::StandardButtons buttons);
    bool busy_ = false;
};
