// Streams `select * from` a table of four int columns from quillon-server to bsqldb
// (output to /dev/null) and prints rows per second and the server's peak memory,
// at 100,000 and at 1,000,000 rows: the peak should not grow with the row count.
// Then the server's CPU time per million rows scanned next to what SQLite spends
// stepping the same SELECT in this process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_server.h"
#include "digits_table.h"
#include "sqlite_reference.h"

using bench::cpuSeconds;
using bench::kPassword;

namespace {

// Runs bsqldb with `sql` as its input file; its output (rows and counts) is discarded.
int bsqldb(const std::string& server, const std::string& sql) {
    char inPath[] = "/tmp/bench_server_stream_XXXXXX";
    const int inFd = mkstemp(inPath);
    if (inFd < 0) return -1;
    if (write(inFd, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size())) return -1;
    close(inFd);
    const int rc =
        bench::quietly({"bsqldb", "-S", server, "-U", "sa", "-P", kPassword, "-i", inPath});
    unlink(inPath);
    return rc;
}

long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

}  // namespace

int main() {
    bench::BenchServer benchServer;
    if (!benchServer.start()) return 1;
    const pid_t server = benchServer.pid();
    const std::string& address = benchServer.address();

    // Ten digits, crossed with themselves: 10^5 and 10^6 rows built by the server.
    std::string setup = bench::digitsTable();
    setup +=
        "go\ncreate table rows100k (a int, b int, c int, d int)\n"
        "create table rows1m (a int, b int, c int, d int)\ngo\n"
        "insert rows100k select d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n + 10000 * d5.n, d1.n, "
        "d2.n, d3.n "
        "from digits d1, digits d2, digits d3, digits d4, digits d5\ngo\n"
        "insert rows1m select a + 100000 * d6.n, b, c, d from rows100k, digits d6\ngo\n";
    const auto setupStart = std::chrono::steady_clock::now();
    if (bsqldb(address, setup) != 0) {
        std::fprintf(stderr, "creating the tables failed\n");
        return 1;
    }
    std::printf(
        "tables created in %.1f s; server peak memory %ld kB\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setupStart).count(),
        statusKb(server, "VmHWM"));

    int rc = 0;
    for (const auto& [table, rows] :
         {std::pair{"rows100k", 100000}, std::pair{"rows1m", 1000000}}) {
        const long rssBefore = statusKb(server, "VmRSS");
        const double cpuBefore = cpuSeconds(server);
        const auto start = std::chrono::steady_clock::now();
        const int status = bsqldb(address, std::string("select * from ") + table + "\ngo\n");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds(server) - cpuBefore;
        if (status != 0) {
            std::fprintf(stderr, "bsqldb failed on %s\n", table);
            rc = 1;
            continue;
        }
        // bsqldb formats every row; the server's own CPU time shows its rate apart from the
        // client's.
        std::printf(
            "%8d rows: %.2f s, %.0f rows/s; server CPU %.2f s (%.0f rows per CPU second); "
            "server memory before %ld kB, peak %ld kB\n",
            rows, seconds, rows / seconds, cpu, cpu > 0 ? rows / cpu : 0.0, rssBefore,
            statusKb(server, "VmHWM"));
    }

    // Several scans per run, so that the CPU clock's ticks are small beside the total; the
    // best of a few runs, as for SQLite below, so that other work on the machine counts less.
    constexpr int kScans = 4;
    std::string scans;
    for (int k = 0; k < kScans; ++k) scans += "select * from rows1m\ngo\n";
    double serverPerMillion = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double cpuBefore = cpuSeconds(server);
        if (bsqldb(address, scans) != 0) {
            std::fprintf(stderr, "bsqldb failed on the repeated scans\n");
            return 1;
        }
        serverPerMillion = std::min(serverPerMillion, (cpuSeconds(server) - cpuBefore) / kScans);
    }
    std::printf("server scan: %.3f s CPU per million rows (%.0f rows per CPU second)\n",
                serverPerMillion, serverPerMillion > 0 ? 1e6 / serverPerMillion : 0.0);
    for (const bool shared : {true, false}) {
        std::string error;
        const bench::SqliteScanCost cost = bench::sqliteScanCost(1000000, shared, error);
        if (!error.empty() || cost.stepSeconds <= 0) {
            std::fprintf(stderr, "SQLite reference failed: %s\n", error.c_str());
            rc = 1;
            continue;
        }
        std::printf(
            "SQLite in-process, %s: step %.3f s per million rows, step and read %.3f s; "
            "server/step %.2fx, server/(step and read) %.2fx\n",
            shared ? "shared-cache database attached (as the server keeps it)"
                   : "plain memory database",
            cost.stepSeconds, cost.readingSeconds, serverPerMillion / cost.stepSeconds,
            serverPerMillion / cost.readingSeconds);
    }
    return rc;
}
