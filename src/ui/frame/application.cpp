/*
 * Installs two application-wide event filters and wraps event delivery in a catch, so that an
 * exception thrown by a handler becomes an error box.
 */
#include "ui/frame/application.h"

#include <exception>

#include "base/message_boxes.h"
#include "ui/common/focus_return.h"
#include "ui/common/window_fit.h"

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Every dialog wide enough for its title and contents, however narrow its layout.
    installEventFilter(new window_fit::DialogFitter(this));
    installEventFilter(new FocusReturn(this));
}

bool QuillonApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("An unexpected error occurred."));
    }
    // Reached only after an exception: the event then counts as not handled.
    return false;
}
