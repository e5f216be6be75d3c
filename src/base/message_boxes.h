#pragma once

#include <QString>

// The shared message boxes and the busy cursor go through this interface: the desktop
// program shows boxes, quillon-cli writes each message as one line to stderr, tests record.
//
// Threads: ShowError, ShowInfo and Confirm may be called from any thread, a batch runner
// included ("Process is dead" comes from ExecuteBatch on the runner). Each returns only
// after the box was answered, so an implementation that must show it on another thread
// (the GUI's UI thread) hands it over and makes the caller wait; on its own thread it shows
// the box directly. The UI thread must therefore never wait for a thread that may be
// showing a box. SetBusyCursor and ProcessPendingMessages are UI-thread calls.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowInfo(const QString& text) = 0;
    virtual bool Confirm(const QString& text) = 0;  // true only for Yes
    virtual void SetBusyCursor(bool on) { (void)on; }
    virtual void ProcessPendingMessages() {}
};

// Installs the process's implementation (not owned; nullptr restores the default, which
// writes each message as one line to stderr and answers Confirm with No). Returns the
// previous one.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

void ShowError(const QString& text);
void ShowInfo(const QString& text);
bool Confirm(const QString& text);
// Busy cursor on or off, then ProcessPendingMessages so that the change shows at once.
void SetBusyCursor(bool on);
void ProcessPendingMessages();
