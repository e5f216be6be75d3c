// Insert batches per second through quillon-server as the number of clients grows, in
// memory and with databases in files. Each client has its own connection and runs
// single-row insert batches for a fixed time; prints the total rate and the errors seen.
#include <unistd.h>

#include <QTemporaryDir>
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

class NullLines : public ResultLineTarget {
public:
    void OnResultLine(std::string_view, bool) override {}
};

struct Figure {
    double batchesPerSecond = 0;
    long errors = 0;
    int connected = 0;
};

Figure Measure(const LocalServer& server, int clients, std::chrono::milliseconds length) {
    std::atomic<long> batches{0}, errors{0};
    std::atomic<int> connected{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            OwnedConnection c = OpenAsSa(server);
            if (!c) return;
            ++connected;
            OutputFormat format;
            NullLines lines;
            const std::vector<std::string> batch = {"insert clients_log values (" +
                                                    std::to_string(i) + ", 'row')"};
            while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto end = Clock::now() + length;
            while (Clock::now() < end) {
                const bool ok = ExecuteBatch(c, batch) == 1 &&
                                FetchResult(c, nullptr, format, &lines, nullptr);
                ok ? ++batches : ++errors;
            }
        });
    }
    // Every client is connected (or gave up) before the clock starts.
    for (int wait = 0; wait < 3000 && connected.load() < clients; ++wait)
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
        OutputFormat format;
        NullLines lines;
        if (!setup || ExecuteBatch(setup, std::vector<std::string>{
                                               "create table clients_log (who int, note "
                                               "varchar(10))"}) != 1 ||
            !FetchResult(setup, nullptr, format, &lines, nullptr)) {
            std::fprintf(stderr, "%s: setup failed\n", label);
            return;
        }
    }
    std::printf("%s\n  clients  batches/s  errors\n", label);
    for (int clients : {1, 2, 10, 50, 200}) {
        const Figure f = Measure(server, clients, std::chrono::seconds(2));
        std::printf("  %7d  %9.0f  %6ld%s\n", clients, f.batchesPerSecond, f.errors,
                    f.connected < clients ? "  (not all connected)" : "");
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    if (!StartUpServerAccess()) return 1;
    Run("--memory", {"--memory"});
    QTemporaryDir dir;
    Run("--data", {"--data", dir.path().toStdString()});
    return 0;
}
