#include <cstdio>
#include <cstdlib>

#include "base/app_info.h"
#include "startup/start_login.h"
#include "startup/start_up.h"
#include "ui/common/gui_message_boxes.h"
#include "ui/frame/application.h"
#include "ui/frame/main_window.h"
#include "ui/resources/app_icon.h"

int main(int argc, char** argv) {
    // --help, --version and usage errors answer on the terminal, before there is a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "quillon: %s\n%s", line.error.toLocal8Bit().constData(),
                     CommandLineUsage().toLocal8Bit().constData());
        return 2;
    }
    if (line.help || line.version) {
        if (line.help) std::fputs(CommandLineUsage().toLocal8Bit().constData(), stdout);
        if (line.version)
            std::printf("quillon %s\n", app_info::versionText().toLocal8Bit().constData());
        return 0;
    }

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
    // Read again without the options Qt took for itself.
    if (auto start = MakeStartLogin(ParseCommandLine(QApplication::arguments()),
                                    std::getenv("QUILLON_PASSWORD")))
        frame.SetStartLogin(*start);
    // Read once; the programs this one starts (a browser from the About box) do not get it.
    qunsetenv("QUILLON_PASSWORD");
    frame.show();
    const int status = QApplication::exec();
    SetMessageBoxes(nullptr);
    return status;
}
