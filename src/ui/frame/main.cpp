#include "base/app_info.h"
#include "startup/start_up.h"
#include "ui/common/gui_message_boxes.h"
#include "ui/frame/application.h"
#include "ui/frame/main_window.h"
#include "ui/resources/app_icon.h"

int main(int argc, char** argv) {
    QuillonApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(app_info::kOrganization));
    QApplication::setApplicationName(QString::fromLatin1(app_info::kApplication));
    QApplication::setApplicationDisplayName(QString::fromLatin1(app_info::kApplication));
    // The desktop entry's name and the same icon as the one it installs.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(QuillonIcon());
    GuiMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    if (!StartUp(QApplication::arguments())) return 1;
    TfrmMain frame;
    frame.show();
    const int status = QApplication::exec();
    SetMessageBoxes(nullptr);
    return status;
}
