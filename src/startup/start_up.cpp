#include "startup/start_up.h"

#include <cstdio>

#include "base/message_boxes.h"
#include "dblib/connection.h"
#include "dblib/server_messages.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].toUpper() == QLatin1String("-DEBUG"))
            line.debug = true;
        else
            line.scriptFile = arguments[i];
    }
    return line;
}

QString& PendingScriptFile() {
    static QString file;
    return file;
}

bool StartUpServerAccess() {
    if (!InitDbLibrary()) {
        ShowError(QStringLiteral("DB-Library could not be initialised"));
        return false;
    }
    InstallMessageHandlers();
    SetBcpWizardWindow(nullptr);
    return true;
}

bool StartUp(const QStringList& arguments) {
    if (!StartUpServerAccess()) return false;
    const CommandLine line = ParseCommandLine(arguments);
    PendingScriptFile() = line.scriptFile;
    if (line.debug) {
        // Kept open for the life of the process; nothing writes to it.
        static std::FILE* debugFile = std::fopen("debug.log", "a");
        (void)debugFile;
    }
    return true;
}
