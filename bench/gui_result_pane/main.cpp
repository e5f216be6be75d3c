// 1,000,000 rows of the cli benchmark's six typed columns into a query window's result pane
// (offscreen), next to quillon-cli's time for the same select on the same server, the two
// taking turns three times. Prints
// the window's time, the UI thread's longest stall during the fetch (a 5 ms timer that
// measures its own lateness), the process's peak memory against the text's size, and how
// long a Stop in the middle of the fetch takes to end the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/message_boxes.h"
#include "base/settings.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "ui/query/query_window.h"

namespace {

// Nothing to show: the bench answers every question with Yes.
class QuietBoxes : public MessageBoxes {
public:
    void ShowError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void ShowInfo(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool Confirm(const QString&) override { return true; }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// quillon-cli with the script on stdin and its output thrown away; seconds, or -1.
double TimeCli(const LocalServer& server, const std::string& script) {
    std::string out, err;
    auto start = Clock::now();
    int status = runProcess(
        {QUILLON_CLI_PATH, "-S", server.hostPort(), "-U", "sa", "-o", "/dev/null"}, script, out,
        err, {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword}, 600);
    if (status != 0) std::fprintf(stderr, "quillon-cli failed (%d): %s\n", status, err.c_str());
    return status == 0 ? Seconds(start) : -1;
}

// Waits, serving the event loop, until the window's run has ended.
void WaitIdle(TfrmWork* w, bool& ended) {
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    (void)w;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    settings::UseFile(dir.filePath("quillon.ini"));
    QuietBoxes boxes;
    SetMessageBoxes(&boxes);
    StartUp({QStringLiteral("quillon")});

    LocalServer server;
    if (!server.running()) {
        std::fprintf(stderr, "quillon-server: %s\n", server.startError().c_str());
        return 1;
    }
    std::string fill =
        "create table bench (id int identity(1,1), v varchar(30), d datetime, m money, f float, "
        "n decimal(12,2))\n"
        "insert bench (v, d, m, f, n) values ('some text of some length', '2026-12-22 "
        "11:00:06', 1234.5, 3.14159265358979, 98765.43)\ngo\n";
    for (long have = 1; have < rows; have *= 2)
        fill += "insert bench (v, d, m, f, n) select v, d, m + id, f * id, n from bench\ngo\n";
    fill += "delete from bench where id > " + std::to_string(rows) + "\ngo\n";
    auto filling = Clock::now();
    std::string out, err;
    if (runProcess({QUILLON_CLI_PATH, "-S", server.hostPort(), "-U", "sa", "--nocount"}, fill, out,
                   err, {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword}, 600) != 0) {
        std::fprintf(stderr, "filling the table failed: %s\n", err.c_str());
        return 1;
    }
    std::printf("rows: %ld (filled in %.2f s)\n", rows, Seconds(filling));
    const std::string select = "select * from bench\n";

    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    TfrmWork* w = TfrmWork::Create(&area, [&](LoginInfo& login, QWidget*) {
        SetLoginText(login.UserName, QStringLiteral("sa"));
        SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
        SetLoginText(login.ServerName, QString::fromStdString(server.hostPort()));
        return OpenConnection(login, ConnectionVariant::QueryWindow);
    });
    if (!w) {
        std::fprintf(stderr, "the query window could not log in\n");
        return 1;
    }
    area.addSubWindow(w);
    w->show();
    bool ended = false;
    QObject::connect(w, &TfrmWork::runStateChanged, [&](bool running) { ended = !running; });

    // The UI thread's longest stall: a 5 ms timer that measures how late it comes.
    double worstStallMs = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(5);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (tick.isValid()) worstStallMs = std::max(worstStallMs, tick.nsecsElapsed() / 1e6 - 5.0);
        tick.restart();
    });

    // The cli (with its start and login) and the window (logged in already) take turns, so
    // that both meet the same machine; the best of three of each counts.
    const long baseKb = PeakKb();
    double cli = -1, window = -1;
    for (int round = 0; round < 3; ++round) {
        double c = TimeCli(server, select);
        if (c >= 0 && (cli < 0 || c < cli)) cli = c;
        auto start = Clock::now();
        ended = false;
        tick.invalidate();
        probe.start();
        w->RunQueryText(QString::fromStdString(select));
        WaitIdle(w, ended);
        double s = Seconds(start);
        probe.stop();
        if (window < 0 || s < window) window = s;
    }
    const long peakKb = PeakKb();
    const QString text = w->ResultText();
    const double textMb = static_cast<double>(text.toUtf8().size()) / (1024.0 * 1024.0);
    const long lines = text.count(QChar('\n'));

    std::printf("quillon-cli:  %.2f s\n", cli);
    std::printf("query window: %.2f s (%.2f x the cli's; target at most 1.20), %ld lines\n", window,
                cli > 0 ? window / cli : 0.0, lines);
    std::printf("longest UI stall during the fetch: %.0f ms (target at most 100)\n", worstStallMs);
    std::printf(
        "peak memory: %.0f MB (%.0f MB before the run), text %.0f MB: %.2f x (target at most 3)\n",
        peakKb / 1024.0, baseKb / 1024.0, textMb, (peakKb / 1024.0) / textMb);

    // Stop in the middle of a fetch of the same rows.
    ended = false;
    w->RunQueryText(QString::fromStdString(select));
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < std::min<qint64>(1000, static_cast<qint64>(window * 400)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto stopAt = Clock::now();
    w->btnStopQueryClick();
    WaitIdle(w, ended);
    std::printf(
        "Stop during the fetch: run ended %.0f ms later (target under 1000), %ld lines shown\n",
        Seconds(stopAt) * 1000, static_cast<long>(w->ResultText().count(QChar('\n'))));
    ended = false;
    w->RunQueryText(QStringLiteral("select 'usable' as after_stop"));
    WaitIdle(w, ended);
    std::printf("after Stop the window runs again: %s\n",
                w->ResultText().contains(QStringLiteral("usable")) ? "yes" : "NO");

    w->close();
    QCoreApplication::processEvents();
    settings::UseFile(QString());
    SetMessageBoxes(nullptr);
    return 0;
}
