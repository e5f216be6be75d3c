#pragma once

#include "app/glob.h"

// Message boxes of the desktop program. Boxes show on the UI thread; a caller on another
// thread waits until the box is closed.
class GuiBoxes final : public MessageBoxes {
public:
    void ShowError(const QString& text) override;
    void ShowInfo(const QString& text) override;
    bool Confirm(const QString& text) override;
    void SetBusyCursor(bool on) override;
    void ProcessPendingMessages() override;
};
