/*
 * Runs the benchmarks' external tools as child processes and reads a process's CPU time from
 * /proc. spawn hands the caller a pid that must be passed to waitFor to be reaped; quietly joins
 * the two for tools whose output does not matter. Children inherit the current environment, so
 * variables set with setenv beforehand reach them.
 */
#include "bench_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace bench {

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns an error number and may leave pid unspecified on failure, hence the
    // reset to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int quietly(const std::vector<std::string>& args) {
    std::FILE* out = std::fopen("/dev/null", "w");
    // If /dev/null cannot be opened, -1 makes the tool write to our own streams.
    const int fd = out ? fileno(out) : -1;
    const pid_t pid = spawn(args, fd, fd);
    const int rc = pid > 0 ? waitFor(pid) : -1;
    if (out) std::fclose(out);
    return rc;
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    // Counting starts at 3 because the pid and name were cut off. Fields 14 and 15 are user and
    // system time in clock ticks: 250 + 50 at 100 ticks a second gives 3.0.
    for (int k = 3; k <= 15 && fields >> f; ++k)
        if (k == 14 || k == 15) ticks += std::strtod(f.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench
