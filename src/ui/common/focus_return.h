#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to the window that had it before a dialog or tool window was shown,
// once that one goes. A window manager does this itself; without one (a bare X display) the
// keyboard would go nowhere, and every key after a message box would be lost until a click.
// Install it on the application.
class FocusReturn : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, QPointer<QWidget>> before_;
};
