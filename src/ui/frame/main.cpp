#include <QApplication>

#include "app/app_info.h"
#include "startup/start_up.h"
#include "ui/frame/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(app_info::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app_info::kApplication));
    if (!StartUp(QApplication::arguments())) return 1;
    TfrmMain frame;
    frame.show();
    return QApplication::exec();
}
