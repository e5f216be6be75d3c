/*
 * Starts real child processes for the tests and talks to them through pipes. LocalServer forks a
 * server, learns its port from the child's stdout and ends it in stop(), which the destructor also
 * calls. runProcess runs one command to its end, feeding stdin while it collects both outputs.
 */
#include "support/local_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers refer to the strings in args, so args must outlive the result and stay unchanged.
// exec needs the closing null.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> v;
    for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

}  // namespace

LocalServer::LocalServer(std::vector<std::string> extraArgs) {
    int out[2];
    if (pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    // Port 0 lets the system choose a free port, so servers of parallel tests do not collide.
    // Later arguments come from the caller.
    std::vector<std::string> args = {QUILLON_SERVER_PATH, "--listen", "127.0.0.1", "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = fork();
    if (pid_ == 0) {
        // A test killed by its timeout must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("QUILLON_SA_PASSWORD", kSaPassword, 1);
        auto v = argvOf(args);
        execv(v[0], v.data());
        // Reached when execv fails; _exit skips the exit handlers and buffers copied from the test
        // process.
        _exit(127);
    }
    // With our copy of the write end closed, read() returns 0 once the child is gone, which ends
    // the loop before the 20 seconds are over.
    close(out[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(out[0], &c, 1);
        if (n <= 0) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        auto pos = line.rfind(':');
        if (line.rfind("listening on ", 0) == 0 && pos != std::string::npos) {
            port_ = std::atoi(line.c_str() + pos + 1);
            break;
        }
        line.clear();
    }
    // Keep draining stdout in the child's favour: reopen our end as /dev/null.
    close(out[0]);
    if (port_ <= 0) {
        error_ = "quillon-server did not report its port (last line: " + line + ")";
        stop();
    }
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::stop() {
    // Makes a second call harmless, and keeps -1 away from kill(), where it would mean every
    // process we may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits up to 100 times 20 ms, about 2 seconds, for a normal exit before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int runProcess(const std::vector<std::string>& argv, const std::string& input, std::string& out,
               std::string& err, const std::vector<std::string>& env, int timeoutSeconds) {
    int in[2], o[2], e[2];
    if (pipe(in) || pipe(o) || pipe(e)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(o[1], 1);
        dup2(e[1], 2);
        for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]}) close(fd);
        for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
        auto v = argvOf(argv);
        execvp(v[0], v.data());
        _exit(127);
    }
    close(in[0]);
    close(o[1]);
    close(e[1]);
    // A large input must not block us in write() while the child itself waits for us to read its
    // output.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // Closing stdin at once gives the child its end of file; otherwise that happens after the last
    // byte is written.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    out.clear();
    err.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool openOut = true, openErr = true;
    while ((openOut || openErr) && std::chrono::steady_clock::now() < deadline) {
        pollfd p[3] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        int n = poll(p, in[1] >= 0 ? 3 : 2, 200);
        if (n <= 0) continue;
        char buf[65536];
        if (openOut && (p[0].revents & (POLLIN | POLLHUP))) {
            ssize_t r = read(o[0], buf, sizeof buf);
            if (r > 0) out.append(buf, size_t(r)); else openOut = false;
        }
        if (openErr && (p[1].revents & (POLLIN | POLLHUP))) {
            ssize_t r = read(e[0], buf, sizeof buf);
            if (r > 0) err.append(buf, size_t(r)); else openErr = false;
        }
        if (in[1] >= 0 && (p[2].revents & (POLLOUT | POLLERR))) {
            ssize_t w = write(in[1], input.data() + written, input.size() - written);
            if (w > 0) written += size_t(w);
            // EAGAIN means the pipe is full, so the rest waits for the next round. Another error
            // gives up the remaining input by counting it as written.
            if (w < 0 && errno != EAGAIN) written = input.size();
            if (written >= input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(o[0]);
    close(e[0]);
    int status = 0;
    // An output still open here means the deadline passed. The child is killed so that waitpid can
    // return, and the result is then -1, as for other deaths by signal.
    if (openOut || openErr) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
