#pragma once

#include <QApplication>

// The desktop program's application object. An exception that escapes an event handler is
// shown in an error box and the program goes on, instead of ending it.
class QuillonApplication : public QApplication {
    Q_OBJECT
public:
    QuillonApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
