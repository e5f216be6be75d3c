// Stop during a wait, between rows and during a long send, many times each: prints the
// median and the worst time from Stop to the end of the run (target: under one second).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dblib/connection.h"
#include "dblib/output_format.h"
#include "dblib/server_messages.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "support/sa_login.h"
#include "workspace/query_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullPane : public RunDestination {
public:
    void OnResultLine(std::string_view, bool) override {}
    void OnRunState(RunState) override {}
};

struct Scenario {
    const char* name;
    QStringList lines;
    int delayMs;  // how long the run goes before Stop
};

QStringList LongSend() {
    QStringList lines;
    const QString filler = "-- " + QString(1000, 'x');
    for (int i = 0; i < 8000; ++i) lines << filler;  // some 8 MB
    lines << "waitfor delay '00:00:05'";
    return lines;
}

}  // namespace

int main() {
    if (!StartUpServerAccess()) return 1;
    LocalServer server;
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.startError().c_str());
        return 1;
    }
    OwnedConnection c = OpenAsSa(server);
    if (!c) return 1;

    OutputFormat format;
    std::vector<Scenario> scenarios = {
        {"waitfor", {"waitfor delay '00:00:10'"}, 200},
        {"between rows",
         {"select a.id, b.id from sysobjects a, sysobjects b, sysobjects c, sysobjects d, "
          "sysobjects e, sysobjects f"},
         200},
        {"long send", LongSend(), 0},
    };
    NullPane pane;
    for (const auto& s : scenarios) {
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            TQueryThread runner(c, format, pane);
            runner.Start(s.lines);
            std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
            auto asked = Clock::now();
            runner.Stop();
            runner.Wait();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("stop %-13s median %7.1f ms   worst %7.1f ms\n", s.name, ms[ms.size() / 2],
                    ms.back());
    }
    return 0;
}
