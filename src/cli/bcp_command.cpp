/*
 * Runs a bulk copy from the command line: the arguments are parsed into a BcpCommand, the files
 * are checked, a connection is opened, the format is prepared and BcpTransfer does the copy.
 * CliStatus stands in for the wizard's window and is also the connection's message target, so copy
 * progress, library errors and server messages all meet in one object. It is a local of
 * RunBcpCommand and is registered by pointer, so it has to be withdrawn before that function
 * returns.
 */
#include "cli/bcp_command.h"

#include <unistd.h>

#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/message_boxes.h"
#include "bcp/statistics.h"
#include "cli/cli_login.h"
#include "dblib/bulk_copy.h"
#include "dblib/server_messages.h"

namespace {

// Exit codes: 1 when a needed file is missing or the copy fails, 2 when the arguments are wrong or
// no connection is made. Success is 0.
constexpr int kFailed = 1;
constexpr int kUsageOrLogin = 2;

// The status memo of the command line: lines on stdout, error lines as they come (from the
// worker too), progress on stderr when it is a terminal.
class CliStatus final : public TransferView, public DbErrorTarget, public ServerMessageTarget {
public:
    // Decided once: with stderr redirected to a file, no progress and no escape sequences are
    // written to it.
    CliStatus() : progress_(isatty(STDERR_FILENO) == 1) {}
    void ClearStatus() override {}
    void AddStatusLine(const QString& line) override { Write(line); }
    void ShowCompleted(const QString& text) override { Write(text); }
    void ShowProgress(std::int64_t rows, std::int64_t elapsed) override {
        if (!progress_) return;
        std::lock_guard lock(mutex_);
        // The carriage return goes back to the line's start and the escape sequence clears what is
        // right of the cursor, so a shorter text leaves no remains of a longer one.
        std::fprintf(stderr, "\r%s\x1b[K", ProgressLine(rows, elapsed).toUtf8().constData());
        std::fflush(stderr);
        shown_ = true;
    }
    void OnDbError(int, int, const DbError& error) override {
        Write(QString::fromUtf8(error.text));
    }
    void OnServerMessage(int severity, int, const ServerMessage& message) override {
        // Severity 10 and below is information rather than an error, so it is not printed.
        if (severity > 10) Write(ServerMessageText(message));
    }

private:
    // Output lines and progress may share a terminal, so a progress line still showing is erased
    // first. The mutex is not recursive: never call this with it held.
    void Write(const QString& line) {
        std::lock_guard lock(mutex_);
        if (shown_) {
            std::fputs("\r\x1b[K", stderr);
            shown_ = false;
        }
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    // Guards shown_ and keeps the writes to both streams in order. progress_ needs no lock, as it
    // does not change after construction.
    std::mutex mutex_;
    bool progress_;
    bool shown_ = false;
};

}  // namespace

QString BcpUsage() {
    return QStringLiteral(
        "usage: quillon-cli bcp DB..TABLE in|out FILE -S SERVER (-U LOGIN | -T)\n"
        "           [-n | -c | -f FORMATFILE] [-t TERM] [-r ROWTERM] [-F first] [-L last]\n"
        "           [-m maxerrors] [-b batchsize] [-e errorfile] [-E]\n"
        "           [-l SECONDS] [--query-timeout SECONDS]\n"
        "  -n native, -c character (tab and newline, or -t/-r), -f a format file (written on\n"
        "  out when it does not exist); -E keeps the file's identity values; -T trusted login.\n"
        "  -l the login timeout (default 30, 0: none), --query-timeout the longest wait for\n"
        "  the server during the copy (default none); -t is the field terminator.\n"
        "  The password comes from QUILLON_PASSWORD or is asked for.\n");
}

// The loop only collects options; rules that involve several of them are checked after it, so
// their order does not matter. The first problem ends the parse with its text in error, and ok is
// set only at the very end.
BcpParse ParseBcpArguments(const QStringList& arguments) {
    BcpParse p;
    BcpCommand& c = p.command;
    // Only the options given are sent, each as given.
    c.transfer.errorFile.clear();
    c.transfer.firstRow.clear();
    c.transfer.maxErrors.clear();
    c.transfer.batchSize.clear();
    c.transfer.sendEveryOption = true;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument whatever it looks like, so a terminator may itself begin with
        // "-". It moves i on, which keeps the loop from reading the value as an option.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                p.error = a + QStringLiteral(" needs a value");
                return false;
            }
            out = arguments[++i];
            return true;
        };
        // Checks that the text is a whole number but keeps it as text, the form in which the
        // transfer options hold it.
        auto number = [&](QString& out) {
            if (!value(out)) return false;
            bool ok = false;
            out.toLongLong(&ok);
            if (!ok) p.error = a + QStringLiteral(" needs a whole number");
            return ok;
        };
        auto seconds = [&](int& out) {
            QString n;
            if (!value(n)) return false;
            bool ok = false;
            out = n.toInt(&ok);
            // Zero is accepted since it means no limit for -l; -5 parses as a number but is
            // refused here.
            if (!ok || out < 0) {
                p.error = a + QStringLiteral(" needs a number of seconds, 0 or more");
                return false;
            }
            return true;
        };
        bool ok = true;
        if (a == "-S")
            ok = value(c.server);
        else if (a == "-U")
            ok = value(c.login);
        else if (a == "-T")
            c.trusted = true;
        else if (a == "-P") {
            // Without this branch -P would get the plain "unknown option" answer, with no hint
            // where the password belongs.
            p.error = QStringLiteral(
                "the password is not taken from the command line (use QUILLON_PASSWORD)");
            return p;
        } else if (a == "-n" || a == "-c") {
            // An empty format means none was chosen yet, so giving the same option twice is
            // refused as well.
            if (!c.format.isEmpty()) {
                p.error = QStringLiteral("give only one of -n, -c and -f");
                return p;
            }
            c.format = a == "-n" ? kFormatNative : kFormatCharacter;
        } else if (a == "-f") {
            if (!c.format.isEmpty()) {
                p.error = QStringLiteral("give only one of -n, -c and -f");
                return p;
            }
            c.format = kFormatCustom;
            ok = value(c.formatFile);
        } else if (a == "-t")
            ok = value(c.fieldTerminator);
        else if (a == "-r")
            ok = value(c.rowTerminator);
        else if (a == "-F")
            ok = number(c.transfer.firstRow);
        else if (a == "-L")
            ok = number(c.transfer.lastRow);
        else if (a == "-m")
            ok = number(c.transfer.maxErrors);
        else if (a == "-b")
            ok = number(c.transfer.batchSize);
        else if (a == "-e")
            ok = value(c.transfer.errorFile);
        else if (a == "-E")
            c.transfer.preserveIdentity = true;
        else if (a == "-l")
            ok = seconds(c.loginTimeout);
        else if (a == "--query-timeout")
            ok = seconds(c.queryTimeout);
        else if (a.startsWith('-') && a.size() > 1) {
            // A lone "-" does not come here; it counts as a positional argument.
            p.error = QStringLiteral("unknown option ") + a;
            return p;
        } else
            positional << a;
        // The helpers have set error by the time they return false.
        if (!ok) return p;
    }
    // Positional arguments may stand between options; only their own order counts: table,
    // direction, file.
    if (positional.size() != 3) {
        p.error = QStringLiteral("give the table, in or out, and the data file");
        return p;
    }
    c.transfer.table = positional[0];
    // Upper case is accepted too, while the error message shows the word as it was typed.
    const QString direction = positional[1].toLower();
    if (direction != "in" && direction != "out") {
        p.error = QStringLiteral("the direction is in or out, not ") + positional[1];
        return p;
    }
    c.transfer.direction = direction == "in" ? DB_IN : DB_OUT;
    c.transfer.dataFile = positional[2];
    if (c.server.isEmpty()) {
        p.error = QStringLiteral("-S SERVER is needed");
        return p;
    }
    if (c.login.isEmpty() && !c.trusted) {
        p.error = QStringLiteral("-U LOGIN or -T is needed");
        return p;
    }
    if (c.format.isEmpty()) {
        p.error = QStringLiteral("one of -n, -c and -f is needed");
        return p;
    }
    // For example "-t ; -c" passes in either order, while -t with -n or -f is refused.
    if ((!c.fieldTerminator.isEmpty() || !c.rowTerminator.isEmpty()) &&
        c.format != kFormatCharacter) {
        p.error = QStringLiteral("-t and -r go with -c");
        return p;
    }
    p.ok = true;
    return p;
}

// Up to the connection, each failure returns at once. After the status object is registered there
// is no early return: failures go through ready, so the cleanup at the end is reached.
int RunBcpCommand(const QStringList& arguments) {
    const BcpParse parse = ParseBcpArguments(arguments);
    if (!parse.ok) {
        ShowError("quillon-cli bcp: " + parse.error);
        std::fputs(BcpUsage().toUtf8().constData(), stderr);
        return kUsageOrLogin;
    }
    const BcpCommand& c = parse.command;
    // Checked before the login, so a mistyped file name costs neither a password prompt nor a
    // connection. For out the file need not exist.
    if (c.transfer.direction == DB_IN && !QFileInfo::exists(c.transfer.dataFile)) {
        ShowError(QStringLiteral("Data file not found. Please make sure that the file exist"));
        return kFailed;
    }
    // Only in needs an existing format file; for out a missing one is written further down.
    if (c.format == kFormatCustom && c.transfer.direction == DB_IN &&
        !QFileInfo::exists(c.formatFile)) {
        ShowError(
            QStringLiteral("Format file not found. Please make sure that the format file exists"));
        return kFailed;
    }

    LoginInfo login;
    if (!FillCliLogin(QStringLiteral("quillon-cli bcp"), c.server, c.login, c.trusted, login))
        return kUsageOrLogin;
    // DB-Library has bulk copy enabled at login, not on an open connection, hence the variant
    // asked for here.
    OwnedConnection connection = OpenCliConnection(login, ConnectionVariant::BulkCopy, c.server,
                                                   c.loginTimeout, c.queryTimeout);
    if (!connection) return kUsageOrLogin;

    CliStatus status;
    RegisterMessageTarget(connection, &status);
    SetBcpWizardWindow(&status);
    FormatModel format;
    format.format = c.format;
    format.formatFile = c.formatFile;
    bool ready = true;
    // Native copies and existing format files take neither branch and go on with ready still true.
    if (c.format == kFormatCustom && c.transfer.direction == DB_OUT &&
        !QFileInfo::exists(c.formatFile)) {
        // As the wizard does: the table's defaults, written to the named file.
        format.WriteFormatFile = true;
        ready = FillFormatGrid(format, connection, c.transfer.table);
    } else if (c.format == kFormatCharacter) {
        ready = FillFormatGrid(format, connection, c.transfer.table);
        if (ready && (!c.fieldTerminator.isEmpty() || !c.rowTerminator.isEmpty())) {
            // Character fields with the terminators given: built as a custom grid.
            SetCharacterFormat(format);
            // Columns count from 1. The last one takes the row terminator, the others the field
            // terminator: three columns with "-t ;" end in ; and ; and \n. The defaults are a
            // backslash and a letter, not the control characters themselves.
            for (int i = 1; i <= format.ColumnCount; ++i)
                format.grid.SetCell(
                    i, ColTerm,
                    i == format.ColumnCount
                        ? (c.rowTerminator.isEmpty() ? QStringLiteral("\\n") : c.rowTerminator)
                        : (c.fieldTerminator.isEmpty() ? QStringLiteral("\\t")
                                                       : c.fieldTerminator));
            // The format has to become custom, or the copy would run as plain character format
            // instead of from the grid just filled.
            format.format = kFormatCustom;
            format.formatFile.clear();
            format.gridReady = true;
        }
    }
    BcpTransfer transfer(connection, status);
    // When the format could not be prepared, Finish is not called and the result is kFailed.
    const bool copied = ready && transfer.Finish(c.transfer, format);
    // Both pointers to status are withdrawn before the connection closes, so nothing raised by
    // closing is sent to it.
    SetBcpWizardWindow(nullptr);
    RegisterMessageTarget(connection, nullptr);
    connection.Close();
    return copied ? 0 : kFailed;
}
