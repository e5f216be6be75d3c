/*
 * Runs a query script from a file or standard input against a server and writes the results to a
 * stream, unless a first argument of bcp hands over to the bulk-copy command. The script is read,
 * the output opened and the login made before any script line is sent. Result lines and server
 * messages then share one CliOutput while a detached thread waits for Ctrl-C. The exit status
 * combines what the runner, the connection, the library and the stream report.
 */
#include <pthread.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/message_boxes.h"
#include "cli/bcp_command.h"
#include "cli/cli_login.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/script_input.h"
#include "dblib/connection.h"
#include "dblib/query_options.h"
#include "dblib/server_messages.h"
#include "dblib/timeouts.h"
#include "workspace/query_runner.h"

namespace {

// Status when the run never began, for instance after bad options or a failed login; a run that
// began and failed gives 1.
constexpr int kUsageOrLogin = 2;

void Complain(const QString& text) {
    ShowError(text);
}

bool ReadScript(const QString& file, const QString& encoding, QStringList& lines) {
    QByteArray bytes;
    const bool standardInput = file.isEmpty() || file == "-";
    if (standardInput) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) return false;
        bytes = in.readAll();
    } else {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            Complain("cannot read " + file + ": " + in.errorString());
            return false;
        }
        bytes = in.readAll();
    }
    QString error;
    if (!DecodeScript(bytes, encoding, standardInput ? QStringLiteral("standard input") : file,
                      lines, error)) {
        Complain("quillon-cli: " + error);
        return false;
    }
    return true;
}

// Set by the watcher thread and read by main, hence atomic; main looks at it before the run and
// again for the exit status.
std::atomic<bool> interrupted{false};

// First Ctrl-C stops the run; the second ends the program.
void WatchInterrupts(TQueryThread* runner, std::FILE* out) {
    // sigwait needs SIGINT to be blocked already, otherwise the default action could end the
    // program before this loop sees the signal; main blocks it before creating this thread.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    int seen = 0, sig = 0;
    while (sigwait(&set, &sig) == 0) {
        if (++seen == 1) {
            interrupted = true;
            runner->Stop();
        } else {
            // _exit skips the stdio flush, so buffered result lines are written out first.
            std::fflush(out);
            _exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.isEmpty() && arguments.first() == "bcp") return RunBcpCommand(arguments.mid(1));
    CliParse parse = ParseCliArguments(arguments);
    if (parse.help) {
        std::fputs(CliUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parse.ok) {
        Complain("quillon-cli: " + parse.error);
        std::fputs(CliUsage().toUtf8().constData(), stderr);
        return kUsageOrLogin;
    }
    const CliOptions& options = parse.options;

    QStringList script;
    // Read before the output is opened: mode "w" empties an existing file, and a script that
    // cannot be read should not cost the user that file.
    if (!ReadScript(options.inputFile, options.encoding, script)) return kUsageOrLogin;

    std::FILE* out = stdout;
    if (!options.outputFile.isEmpty()) {
        out = std::fopen(QFile::encodeName(options.outputFile).constData(), "w");
        if (!out) {
            Complain("cannot write " + options.outputFile + ": " + std::strerror(errno));
            return kUsageOrLogin;
        }
    }
    // Static because stdout is flushed once more after main returns, when a local array would be
    // gone.
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    LoginInfo login;
    if (!FillCliLogin(QStringLiteral("quillon-cli"), options.server, options.login,
                      options.trusted, login))
        return kUsageOrLogin;

    // Ctrl-C is taken by a thread of its own from here on.
    sigset_t set;
    // New threads inherit the mask, so SIGINT is blocked before the login creates its watchdog; a
    // Ctrl-C meanwhile stays pending until the watcher's sigwait takes it.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    OwnedConnection connection =
        OpenCliConnection(login, ConnectionVariant::QueryWindow, options.server,
                          options.loginTimeout, options.queryTimeout);
    if (!connection) return kUsageOrLogin;

    if (!options.database.isEmpty()) {
        UseDatabase(connection, options.database);
        // The switch is judged by asking which database is current, ignoring case, so "Sales"
        // matches "sales".
        if (GetCurrentDatabase(connection).compare(options.database, Qt::CaseInsensitive) != 0) {
            QString why = LastErrorText(true, 11);
            Complain("quillon-cli: cannot use database " + options.database +
                     (why.trimmed().isEmpty() ? QString() : ": " + why.simplified()));
            CloseConnection(connection);
            return kUsageOrLogin;
        }
    }

    ApplyQueryOptions(connection, options.query);
    OutputFormat format = MakeOutputFormat(options.query);
    CliOutput output(out);
    RegisterMessageTarget(connection, &output);
    TQueryThread runner(connection, format, output);
    std::thread watcher(WatchInterrupts, &runner, out);
    watcher.detach();

    // A Ctrl-C during the login stops the script before it starts.
    ResetDbError();
    if (!interrupted.load()) runner.Run(script);
    // A library error (a timeout, a connection that dropped in the middle of a result) ends
    // the run as a failure and is said so; the output alone would look complete.
    const bool lost = ConnectionLost(connection);
    const QString libraryError = FormatDbError(true);
    if (!libraryError.isEmpty() || lost)
        Complain("quillon-cli: " + (libraryError.isEmpty()
                                        ? QStringLiteral("the connection was lost")
                                        : libraryError));

    RegisterMessageTarget(connection, nullptr);
    CloseConnection(connection);
    bool written = output.Flush();
    // fclose stands first so that the file is closed even when an earlier write failed; its own
    // result counts because it may write the last buffered bytes.
    if (out != stdout) written = std::fclose(out) == 0 && written;
    if (!written) Complain(QStringLiteral("quillon-cli: writing the output failed"));
    bool complete = runner.AllSent() && !interrupted.load() && !lost && libraryError.isEmpty();
    // A script sent to its end still gives 1 when, say, a severity 16 error was reported, since
    // SawError starts at 11.
    return complete && !output.SawError() && written ? 0 : 1;
}
