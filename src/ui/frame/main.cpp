#include <QApplication>

#include "app/app_info.h"
#include "ui/frame/gui_boxes.h"
#include "ui/frame/main_frame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(app_info::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app_info::kApplication));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
    GuiBoxes boxes;
    SetMessageBoxes(&boxes);
    int status = 0;
    {
        TfrmMain frame(QApplication::arguments());
        frame.show();
        status = QApplication::exec();
    }
    SetMessageBoxes(nullptr);
    return status;
}
