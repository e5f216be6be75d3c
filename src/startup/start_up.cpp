/*
 * Parses the command line and brings DB-Library up before the first connection. StartUp sets up
 * server access first and parses only when that succeeded, then leaves the script file in a
 * process-wide value for later use. The parser shows nothing itself: a usage error travels in the
 * returned value.
 */
#include "startup/start_up.h"

#include <cstdio>

#include "base/message_boxes.h"
#include "dblib/connection.h"
#include "dblib/server_messages.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // The first error ends the loop, so later arguments are not read and the message names the
    // earliest problem.
    for (qsizetype i = 1; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as the value and steps over it, whatever it looks like: `-S -E`
        // gives the server name "-E" and does not set trusted. A missing or empty value sets the
        // error instead.
        auto value = [&](QString& out, const char* what) {
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty()) {
                out = arguments[++i];
                return;
            }
            line.error = a + QStringLiteral(" needs ") + QString::fromLatin1(what);
        };
        if (a.toUpper() == QLatin1String("-DEBUG")) {
            line.debug = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            line.help = true;
        } else if (a == QLatin1String("--version")) {
            line.version = true;
        } else if (a == QLatin1String("-S")) {
            value(line.server, "a server");
        } else if (a == QLatin1String("-U")) {
            // An empty login name is a name too (the server decides).
            if (i + 1 < arguments.size()) {
                line.login = arguments[++i];
                line.loginGiven = true;
            } else {
                line.error = QStringLiteral("-U needs a login name");
            }
        } else if (a == QLatin1String("-E")) {
            line.trusted = true;
        } else if (a == QLatin1String("-d")) {
            value(line.database, "a database");
        } else {
            // An unknown option lands here too: `-x` becomes the script file name.
            line.scriptFile = a;
        }
    }
    // Checked after the loop, so the order of -U and -E does not matter.
    if (line.error.isEmpty() && line.trusted && line.loginGiven)
        line.error = QStringLiteral("-U and -E exclude each other");
    return line;
}

QString CommandLineUsage() {
    return QStringLiteral(
        "usage: quillon [-S SERVER [-U LOGIN | -E] [-d DATABASE]] [-DEBUG] [FILE]\n"
        "  Opens the first query window logged in to SERVER, on DATABASE, with FILE in its\n"
        "  editor. The password comes from QUILLON_PASSWORD; the Connect dialog asks for\n"
        "  what is missing and opens again when the login fails.\n"
        "  -E  trusted login   -h, --help  this text   --version  the version\n");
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
