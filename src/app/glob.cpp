/*
 * Sends messages, questions and the busy cursor to one replaceable MessageBoxes object, and
 * prepares the process at start-up. The free functions load the current object from an atomic
 * pointer on every call, so a swap through SetMessageBoxes applies from the next call on. StartUp
 * parses the command line and leaves the script name in PendingScriptFile.
 */
#include "app/glob.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <atomic>
#include <cstdio>

#include "server/dblib.h"
#include "server/server_messages.h"

namespace {

// One line per message on stderr: what quillon-cli and any program without boxes shows.
class StderrBoxes final : public MessageBoxes {
public:
    void ShowError(const QString& text) override { Write(text); }
    void ShowInfo(const QString& text) override { Write(text); }
    bool Confirm(const QString& text) override {
        Write(text);
        return false;
    }

private:
    static void Write(const QString& text) {
        // Takes the white space around a run of breaks along with it: "a \r\n  b" becomes "a b".
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        QByteArray line = QString(text).replace(breaks, QStringLiteral(" ")).trimmed().toUtf8();
        line += '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
};

StderrBoxes& DefaultBoxes() {
    static StderrBoxes boxes;
    return boxes;
}

std::atomic<MessageBoxes*>& Boxes() {
    // Built on first use, and starts at the default object, so a message shown before
    // SetMessageBoxes has a target.
    static std::atomic<MessageBoxes*> boxes{&DefaultBoxes()};
    return boxes;
}

}  // namespace

MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) {
    // Null becomes the default object, which keeps the pointer non-null; the functions below call
    // through it unchecked.
    return Boxes().exchange(boxes != nullptr ? boxes : &DefaultBoxes());
}

void ShowError(const QString& text) {
    Boxes().load()->ShowError(text);
}
void ShowInfo(const QString& text) {
    Boxes().load()->ShowInfo(text);
}
bool Confirm(const QString& text) {
    return Boxes().load()->Confirm(text);
}
void SetBusyCursor(bool on) {
    Boxes().load()->SetBusyCursor(on);
    ProcessPendingMessages();
}
void ProcessPendingMessages() {
    Boxes().load()->ProcessPendingMessages();
}

QString ReplaceChar(const QString& text, QChar from, QChar to) {
    QString result = text;
    for (QChar& c : result)
        if (c == from) c = to;
    return result;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // {"quillon", "a.sql", "-debug", "b.sql"} gives debug = true and scriptFile = "b.sql".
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

bool StartUp(const QStringList& arguments) {
    // A failure returns before the handlers are installed and leaves PendingScriptFile as it was.
    if (dbinit() == FAIL) {
        ShowError(QStringLiteral("DB-Library could not be initialised"));
        return false;
    }
    InstallMessageHandlers();
    const CommandLine line = ParseCommandLine(arguments);
    PendingScriptFile() = line.scriptFile;
    if (line.debug) {
        // Kept open for the life of the process; nothing writes to it.
        static std::FILE* debugFile = std::fopen("debug.log", "a");
        (void)debugFile;
    }
    SetBcpWizardWindow(nullptr);
    return true;
}
