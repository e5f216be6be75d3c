#pragma once

#include <QObject>

class QFileDialog;
class QWidget;

// Windows sized from their contents and the font in use, as they are shown: a dialog at least
// as wide as the window system needs to show its whole title, a file dialog wide enough for
// the columns of its file list.
namespace window_fit {

// The width a title bar needs for the window's title as the window system shows it (with
// " — " and the program's name after it) and for its buttons.
int TitleBarWidth(const QWidget& window);
// Widens a dialog to TitleBarWidth, within its screen.
void FitDialogToTitle(QWidget& dialog);
// A file dialog of a readable size whose detail columns show their whole titles and values.
void FitFileDialog(QFileDialog& dialog);

// Does both for every dialog of the application as it is shown; install it on the application.
class DialogFitter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace window_fit
