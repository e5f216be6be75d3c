// Copies a 1,000,000-row table of six columns out of quillon-server and back into an empty
// table with freebcp and with quillon-cli bcp, in native and character format, and prints
// rows per second each way, the server's CPU time per million rows and quillon's speed-up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_process.h"
#include "bench_server.h"
#include "digits_table.h"

using bench::cpuSeconds;
using bench::kPassword;
using bench::quietly;

namespace {

// Each call overwrites the same setup.sql. The unnamed stream is destroyed at the end of its
// statement, so the text is flushed and closed before bsqldb opens the file. The name "bench" is a
// section of freetds.conf, so FREETDSCONF has to be set before the first call.
int bsqldb(const std::filesystem::path& dir, const std::string& sql) {
    const auto in = dir / "setup.sql";
    std::ofstream(in) << sql;
    return quietly({"bsqldb", "-S", "bench", "-U", "sa", "-P", kPassword, "-i", in.string()});
}

// The wall time covers the tool's whole life, including process start and login. A failed run
// yields a time too, so the caller must look at rc before using it.
double timed(const std::vector<std::string>& args, int& rc) {
    const auto start = std::chrono::steady_clock::now();
    rc = quietly(args);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    // mkdtemp writes the final name over the X's, which is why this is a writable array and not a
    // string literal pointer.
    char dirTemplate[] = "/tmp/bench_bcp_transfer_XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::filesystem::path dir = dirTemplate;

    bench::BenchServer server;
    if (!server.start()) return 1;
    // The port is known only once the server has started, so the file is written after start().
    std::ofstream(dir / "freetds.conf")
        << "[bench]\n\thost = 127.0.0.1\n\tport = " << server.port() << "\n\ttds version = 7.4\n";
    // Child processes inherit the environment, which is how the tools find the server behind "-S
    // bench".
    setenv("FREETDSCONF", (dir / "freetds.conf").c_str(), 1);

    // Ten digits crossed six times give the million rows, built by the server.
    std::string setup = bench::digitsTable();
    // The digits batch carries no "go" of its own, so the text starts with one. Each id from 0 to
    // 999999 comes out once: digits 3, 2, 1, 0, 0, 0 for d1 to d6 give 123. The quantity is at
    // most 9 * 11 = 99, well inside smallint.
    setup +=
        "go\n"
        "create table rows_out (id int not null, qty smallint not null, name varchar(20) null,\n"
        "    price money null, stamp datetime null, ratio float null)\n"
        "create table rows_in (id int not null, qty smallint not null, name varchar(20) null,\n"
        "    price money null, stamp datetime null, ratio float null)\n"
        "go\n"
        "insert rows_out select d1.n + 10 * d2.n + 100 * d3.n + 1000 * d4.n + 10000 * d5.n\n"
        "    + 100000 * d6.n, d1.n * 11, 'item ' + convert(varchar(10), d2.n * 7 + d3.n),\n"
        "    convert(money, d4.n * 1.25), convert(datetime, '1998-01-01'), d5.n / 4.0\n"
        "from digits d1, digits d2, digits d3, digits d4, digits d5, digits d6\n"
        "go\n";
    int rc = bsqldb(dir, setup);
    if (rc != 0) {
        std::fprintf(stderr, "creating the table failed\n");
        return 1;
    }
    // Must agree with the six-fold cross join above, since every rate is computed from it and not
    // from a count of rows copied.
    constexpr double kRows = 1'000'000;
    double serverCpu = cpuSeconds(server.pid());
    // The server's CPU seconds since the last call, per million rows.
    auto serverCpuPerMillion = [&] {
        const double now = cpuSeconds(server.pid());
        const double used = now - serverCpu;
        serverCpu = now;
        return used * 1e6 / kRows;
    };
    // quillon-cli gets no -P below; its password travels in this variable.
    setenv("QUILLON_PASSWORD", kPassword, 1);
    struct Mode {
        const char* name;
        const char* option;
    };
    const Mode modes[] = {{"native", "-n"}, {"character", "-c"}};
    bool failed = false;
    for (const Mode& mode : modes) {
        // One file per mode, shared by both tools: "out" writes it and the "in" that follows loads
        // it, so the directions must run in this order.
        const std::string data = (dir / (std::string("rows_") + mode.name + ".dat")).string();
        auto freebcp = [&](const std::string& table, const std::string& direction) {
            std::vector<std::string> args = {"freebcp",  "master.dbo." + table,
                                             direction,  data,
                                             "-S",       "bench",
                                             "-U",       "sa",
                                             "-P",       kPassword,
                                             mode.option};
            // A million rows load as 100 batches of 10,000; the quillon command uses the same
            // size.
            if (direction == "in") args.insert(args.end(), {"-b", "10000"});
            return args;
        };
        auto quillon = [&](const std::string& table, const std::string& direction) {
            std::vector<std::string> args = {QUILLON_CLI_PATH, "bcp", "master.." + table,
                                             direction,        data,  "-S",
                                             "bench",          "-U",  "sa",
                                             mode.option};
            if (direction == "in") args.insert(args.end(), {"-b", "10000"});
            return args;
        };
        double seconds[2][2] = {};  // [freebcp, quillon][out, in]
        for (int tool = 0; tool < 2; ++tool) {
            const char* name = tool == 0 ? "freebcp" : "quillon-cli bcp";
            for (int way = 0; way < 2; ++way) {
                // The run loop continues only while rc is 0, so a failure in the previous
                // direction must be cleared here.
                rc = 0;
                const std::string direction = way == 0 ? "out" : "in";
                const auto args = tool == 0 ? freebcp(way == 0 ? "rows_out" : "rows_in", direction)
                                            : quillon(way == 0 ? "rows_out" : "rows_in", direction);
                // Best of two runs, so that neither tool pays for what ran before it.
                double cpu = 0;
                // Larger than any real run, so the first successful one replaces it.
                seconds[tool][way] = 1e9;
                for (int run = 0; run < 2 && rc == 0; ++run) {
                    // Empties the target before each load, outside the timed part, so rows of
                    // earlier runs don't pile up.
                    if (way == 1 && bsqldb(dir, "truncate table rows_in\ngo\n") != 0) return 1;
                    // Called only to move the CPU baseline past the truncate; the result is
                    // dropped.
                    serverCpuPerMillion();
                    const double t = timed(args, rc);
                    const double used = serverCpuPerMillion();
                    // The CPU figure kept is that of the fastest run, not the lower of the two.
                    if (rc == 0 && t < seconds[tool][way]) {
                        seconds[tool][way] = t;
                        cpu = used;
                    }
                }
                if (rc != 0) {
                    std::fprintf(stderr, "%s %s %s failed\n", name, mode.name, direction.c_str());
                    failed = true;
                    continue;
                }
                // With cpu at 0.5 s per million rows the last figure is 2.00M; a reading of zero
                // prints 0.00 instead of dividing by it.
                std::printf(
                    "%-15s %-9s %-3s: %.0f rows in %.2f s, %8.0f rows/s, server CPU %.2f s "
                    "per million rows (%.2fM rows per server CPU second)\n",
                    name, mode.name, direction.c_str(), kRows, seconds[tool][way],
                    kRows / seconds[tool][way], cpu, cpu > 0 ? 1 / cpu : 0.0);
            }
        }
        // freebcp's time over quillon's: 3.0 s against 1.5 s prints 2.00x, so above 1 quillon is
        // faster.
        if (seconds[0][0] > 0 && seconds[1][0] > 0 && seconds[0][1] > 0 && seconds[1][1] > 0)
            std::printf("quillon/freebcp %-9s: out %.2fx, in %.2fx\n", mode.name,
                        seconds[0][0] / seconds[1][0], seconds[0][1] / seconds[1][1]);
    }
    rc = failed ? 1 : 0;
    std::filesystem::remove_all(dir);
    return rc == 0 ? 0 : 1;
}
