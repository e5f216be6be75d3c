// Insert batches per second through quillon-server as the number of clients grows, in
// memory and with databases in files. Each client has its own connection and runs
// single-row insert batches for a fixed time; prints the total rate and the errors seen.
// Then a mix where as many clients again hold read transactions open all the time (as a
// DB-API client without autocommit does): the writers should keep their rate.
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dblib/batch.h"
#include "dblib/connection.h"
#include "dblib/output_format.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "support/sa_login.h"

namespace {

using Clock = std::chrono::steady_clock;

// Discards the lines, so that fetching a result costs no formatting or storage on this side.
class NullLines : public ResultLineTarget {
public:
    void OnResultLine(std::string_view, bool) override {}
};

// One line of the printed table. The rate covers successful batches only; connected tells whether
// the intended number of clients took part.
struct Figure {
    double batchesPerSecond = 0;
    long errors = 0;
    int connected = 0;
};

bool RunBatch(const OwnedConnection& c, const std::string& sql) {
    OutputFormat format;
    NullLines lines;
    return ExecuteBatch(c, std::vector<std::string>{sql}) == 1 &&
           FetchResult(c, nullptr, format, &lines, nullptr);
}

// `writers` clients insert; `readers` clients keep a transaction open that has read the
// table, ending it and beginning the next one every `period`.
Figure Measure(const LocalServer& server, int writers, int readers,
               std::chrono::milliseconds length,
               std::chrono::milliseconds period = std::chrono::milliseconds(100)) {
    std::atomic<long> batches{0}, errors{0};
    std::atomic<int> connected{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers + readers; ++i) {
        threads.emplace_back([&, i] {
            OwnedConnection c = OpenAsSa(server);
            if (!c) return;
            ++connected;
            const std::string insert =
                "insert clients_log values (" + std::to_string(i) + ", 'row')";
            while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto end = Clock::now() + length;
            if (i >= writers) {
                while (Clock::now() < end) {
                    if (!RunBatch(
                            c,
                            "begin tran set rowcount 1 select who from clients_log set rowcount 0"))
                        ++errors;
                    std::this_thread::sleep_for(period);
                    if (!RunBatch(c, "commit tran")) ++errors;
                }
                return;
            }
            while (Clock::now() < end) RunBatch(c, insert) ? ++batches : ++errors;
        });
    }
    // Every client is connected (or gave up) before the clock starts.
    for (int wait = 0; wait < 3000 && connected.load() < writers + readers; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {double(batches.load()) / seconds, errors.load(), connected.load()};
}

void Run(const char* label, std::vector<std::string> serverArgs) {
    serverArgs.insert(serverArgs.end(), {"--max-connections", "1000"});
    LocalServer server(serverArgs);
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.startError().c_str());
        return;
    }
    {
        OwnedConnection setup = OpenAsSa(server);
        if (!setup || !RunBatch(setup, "create table clients_log (who int, note varchar(10))")) {
            std::fprintf(stderr, "%s: setup failed\n", label);
            return;
        }
    }
    std::printf("%s\n  clients  batches/s  errors\n", label);
    for (int clients : {1, 2, 10, 50, 200}) {
        const Figure f = Measure(server, clients, 0, std::chrono::seconds(2));
        std::printf("  %7d  %9.0f  %6ld%s\n", clients, f.batchesPerSecond, f.errors,
                    f.connected < clients ? "  (not all connected)" : "");
        std::fflush(stdout);
    }
    // Readers that read again every 100 ms, and idle ones (once a second): what the open
    // transactions cost, and what the reads themselves cost on top. The machine's noise is
    // larger than the difference: each figure is the best of three runs, taken in turns.
    std::printf("  writers + readers (reading every)  writers' batches/s  alone  kept\n");
    for (int writers : {1, 5, 25}) {
        double alone = 0, mixed[2] = {0, 0};
        bool troubled = false;
        const int periods[2] = {1000, 100};
        for (int round = 0; round < 3; ++round) {
            const Figure a = Measure(server, writers, 0, std::chrono::seconds(2));
            alone = std::max(alone, a.batchesPerSecond);
            troubled = troubled || a.errors || a.connected < writers;
            for (int p = 0; p < 2; ++p) {
                const Figure m = Measure(server, writers, writers, std::chrono::seconds(2),
                                         std::chrono::milliseconds(periods[p]));
                mixed[p] = std::max(mixed[p], m.batchesPerSecond);
                troubled = troubled || m.errors || m.connected < 2 * writers;
            }
        }
        for (int p = 0; p < 2; ++p)
            std::printf("  %7d + %7d (%4d ms)  %18.0f  %5.0f  %3.0f %%%s\n", writers, writers,
                        periods[p], mixed[p], alone, alone > 0 ? 100 * mixed[p] / alone : 0,
                        troubled ? "  (errors or clients not connected)" : "");
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    if (!StartUpServerAccess()) return 1;
    Run("--memory", {"--memory"});
    // Outlives the server, which is local to Run, so the directory is removed only after the
    // server using it has gone.
    QTemporaryDir dir;
    Run("--data", {"--data", dir.path().toStdString()});
    return 0;
}
