#include "ui/frame/main_window.h"

#include <QMdiArea>

#include "app/app_info.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromLatin1(app_info::kApplication));
    setCentralWidget(new QMdiArea(this));
    resize(1000, 700);
}
