// The same select of 1,000,000 rows of six typed columns from the same quillon-server, output
// to /dev/null: a DB-Library program that only fetches (the floor), quillon-cli column
// aligned, comma separated and tab delimited, and FreeTDS's bsqldb. Each is run three times,
// interleaved; the best time of each is printed with its peak memory and its ratio to the
// floor (targets: column at most 1.10, comma and tab at most 1.20).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace {

// The status is the exit code, or -1 when the child was ended by a signal. Linux reports the peak
// resident size in kilobytes.
struct Measure {
    int status = -1;
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs argv with stdin from inputFile and output to /dev/null; wall time and peak memory.
Measure RunMeasured(const std::vector<std::string>& argv, const std::string& inputFile,
                    const std::vector<std::string>& env) {
    Measure m;
    auto start = std::chrono::steady_clock::now();
    // From here to execvp the child works on its own copy of the process, so the redirections and
    // environment changes do not touch the benchmark itself.
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inputFile.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);  // bsqldb writes its headers and counts there
        // putenv keeps the pointer instead of copying the text. The strings in env outlive the
        // execvp call, which then copies the environment into the new program.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> v;
        for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        // Reached only if execvp failed; 127 is the shell's code for a command that was not found.
        // _exit skips the stdio cleanup, which could otherwise print text buffered by the parent a
        // second time.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak among all children so far, mixing the fill with both selects.
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.maxRssKb = usage.ru_maxrss;
    return m;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    // fclose comes first so that the file is closed even after a failed write. Its result counts
    // too, because buffered text may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    LocalServer server;
    if (!server.running()) {
        std::fprintf(stderr, "quillon-server: %s\n", server.startError().c_str());
        return 1;
    }
    const std::string dir = "/tmp/quillon-bench-" + std::to_string(getpid());
    const std::string fill = dir + ".fill.sql", select = dir + ".select.sql";
    // Doubling inserts, then the surplus removed: rows of (int, varchar(30), datetime,
    // money, float, decimal(12,2)).
    std::string script =
        "create table bench (id int identity(1,1), v varchar(30), d datetime, m money, f float, "
        "n decimal(12,2))\n"
        "insert bench (v, d, m, f, n) values ('some text of some length', '2026-12-22 "
        "11:00:06', 1234.5, 3.14159265358979, 98765.43)\ngo\n";
    long have = 1;
    while (have < rows) {
        script += "insert bench (v, d, m, f, n) select v, d, m + id, f * id, n from bench\ngo\n";
        have *= 2;
    }
    script += "delete from bench where id > " + std::to_string(rows) + "\ngo\n";
    if (!WriteFile(fill, script) || !WriteFile(select, "select * from bench\n")) {
        std::fprintf(stderr, "cannot write the scripts in /tmp\n");
        return 1;
    }
    const std::string password = std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword;
    Measure setup = RunMeasured(
        {QUILLON_CLI_PATH, "-S", server.hostPort(), "-U", "sa", "--nocount", "-i", fill}, fill,
        {password});
    if (setup.status != 0) {
        std::fprintf(stderr, "filling the table failed (status %d)\n", setup.status);
        return 1;
    }
    std::printf("rows: %ld (filled in %.2f s)\n", rows, setup.seconds);

    const std::vector<std::string> cli = {
        QUILLON_CLI_PATH, "-S", server.hostPort(), "-U", "sa", "-i", select, "-o", "/dev/null"};
    auto withFormat = [&](const char* format) {
        std::vector<std::string> argv = cli;
        argv.insert(argv.end(), {"--format", format});
        return argv;
    };
    struct Program {
        const char* name;
        std::vector<std::string> argv;
        std::vector<std::string> env;
        double target;  // ratio to the floor; 0: none
        Measure best;
    };
    std::vector<Program> programs = {
        {"fetch floor", {FETCH_FLOOR_PATH, server.hostPort(), "sa", select}, {password}, 0, {}},
        {"quillon-cli column", withFormat("column"), {password}, 1.10, {}},
        {"quillon-cli comma", withFormat("comma"), {password}, 1.20, {}},
        {"quillon-cli tab", withFormat("tab"), {password}, 1.20, {}},
        {"bsqldb",
         {BSQLDB_PATH, "-S", server.hostPort(), "-U", "sa", "-P", LocalServer::kSaPassword, "-i",
          select, "-o", "/dev/null"},
         {},
         0,
         {}}};
    for (int round = 0; round < 3; ++round) {
        for (Program& p : programs) {
            Measure m = RunMeasured(p.argv, select, p.env);
            if (round == 0 || m.seconds < p.best.seconds) p.best = m;
            p.best.maxRssKb = std::max(p.best.maxRssKb, m.maxRssKb);
            if (m.status != 0) p.best.status = m.status;
        }
    }
    const double floor = programs[0].best.seconds;
    for (const Program& p : programs) {
        std::printf("%-20s %6.2f s  peak memory %7ld kB  status %d", p.name, p.best.seconds,
                    p.best.maxRssKb, p.best.status);
        if (floor > 0 && &p != &programs[0])
            std::printf("  %.2fx the floor", p.best.seconds / floor);
        if (p.target > 0) std::printf(" (target at most %.2f)", p.target);
        std::printf("\n");
    }
    std::remove(fill.c_str());
    std::remove(select.c_str());
    return 0;
}
