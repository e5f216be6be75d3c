/*
 * Runs a server child for the length of a benchmark. start() blocks on the pipe until the server
 * announces its address, so clients can connect once it returns true; the destructor ends the
 * process before closing the pipe.
 */
#include "bench_server.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "bench_process.h"

namespace bench {

BenchServer::~BenchServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitFor(pid_);
    }
    if (out_) std::fclose(out_);
}

bool BenchServer::start() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    setenv("QUILLON_SA_PASSWORD", kPassword, 1);
    pid_ = spawn({QUILLON_SERVER_PATH, "--memory", "--port", "0"}, pipeFds[1]);
    // With our copy of the write end closed, a server that exits early gives fgets end of file
    // instead of an endless wait.
    close(pipeFds[1]);
    if (pid_ < 0) {
        close(pipeFds[0]);
        std::fprintf(stderr, "cannot start %s\n", QUILLON_SERVER_PATH);
        return false;
    }
    out_ = fdopen(pipeFds[0], "r");
    char line[256] = {};
    if (!out_ || !std::fgets(line, sizeof line, out_) ||
        std::string(line).rfind("listening on ", 0) != 0) {
        std::fprintf(stderr, "quillon-server did not start\n");
        return false;
    }
    // 13 is the length of "listening on ".
    address_ = std::string(line).substr(13);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
        address_.pop_back();
    return true;
}

int BenchServer::port() const {
    return std::atoi(address_.c_str() + address_.rfind(':') + 1);
}

}  // namespace bench
