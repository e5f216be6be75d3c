// quillon-server: a local TDS 7.x server over SQLite.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "batch_log.h"
#include "browser_responder.h"
#include "engine.h"
#include "login_check_pool.h"
#include "login_throttle.h"
#include "tds_listener.h"

namespace {

constexpr const char* kUsage =
    "usage: quillon-server [--listen ADDR] [--port N] [--data DIR | --memory] [--sample]\n"
    "                      [--sa-password-file FILE] [--log FILE] [--browser [PORT]]\n"
    "                      [--max-connections N] [--login-timeout SECONDS]\n"
    "The sa password comes from --sa-password-file or QUILLON_SA_PASSWORD.\n";

// The settings before any argument is read. An empty optional means the option was not given,
// which main and readPassword rely on to choose a fallback.
struct Options {
    std::string listen = "127.0.0.1";
    uint16_t port = 1433;
    std::optional<std::string> dataDir;
    bool memory = false;
    bool sample = false;
    std::optional<std::string> passwordFile;
    std::optional<std::string> logFile;
    std::optional<uint16_t> browserPort;
    long maxConnections = 256;
    long loginTimeoutSeconds = 60;
};

// Takes a whole decimal number from 1 to 1000000 and leaves `out` alone on failure. The test on
// `end` refuses "12x"; a number too big for long is clamped by strtol and then fails the upper
// bound.
bool parsePositive(const std::string& text, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > 1000000) return false;
    out = v;
    return true;
}

// Port 0 passes, unlike in parsePositive: binding to it lets the system pick a port, which is why
// main prints and announces the bound port and not the requested one.
bool parsePort(const std::string& text, uint16_t& port) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// Returns 0 to go on, else the exit code (after printing why).
int parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next word as the option's value and moves `i` past it, so the loop does not
        // read it as an option. The word is taken even if it begins with a dash.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quillon-server: %s needs a value\n%s", arg.c_str(), kUsage);
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            // Negative to tell help from a usage error: main turns it into exit code 0.
            return -1;
        } else if (arg == "--listen") {
            if (!value(o.listen)) return 2;
        } else if (arg == "--port") {
            if (!value(v)) return 2;
            if (!parsePort(v, o.port)) {
                std::fprintf(stderr, "quillon-server: bad port '%s'\n", v.c_str());
                return 2;
            }
        } else if (arg == "--data") {
            if (!value(v)) return 2;
            o.dataDir = v;
        } else if (arg == "--memory") {
            o.memory = true;
        } else if (arg == "--sample") {
            o.sample = true;
        } else if (arg == "--sa-password-file") {
            if (!value(v)) return 2;
            o.passwordFile = v;
        } else if (arg == "--log") {
            if (!value(v)) return 2;
            o.logFile = v;
        } else if (arg == "--max-connections" || arg == "--login-timeout") {
            if (!value(v)) return 2;
            // Both options share the range check; the reference picks the field to fill, which
            // keeps its default if the number is bad.
            long& target = arg == "--max-connections" ? o.maxConnections : o.loginTimeoutSeconds;
            if (!parsePositive(v, target)) {
                std::fprintf(stderr, "quillon-server: bad %s '%s'\n", arg.c_str(), v.c_str());
                return 2;
            }
        } else if (arg == "--browser") {
            uint16_t p = 1434;
            // The port is optional, so the next word is taken only if it does not start with a
            // dash: "--browser 1500" uses 1500, while "--browser --log F" keeps 1434 and leaves
            // --log to the loop.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!parsePort(argv[++i], p)) {
                    std::fprintf(stderr, "quillon-server: bad browser port '%s'\n", argv[i]);
                    return 2;
                }
            }
            o.browserPort = p;
        } else {
            std::fprintf(stderr, "quillon-server: unknown argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (o.dataDir && o.memory) {
        std::fprintf(stderr, "quillon-server: --data and --memory exclude each other\n");
        return 2;
    }
    return 0;
}

// The file wins over the environment: once a file is named, the variable is not consulted, even if
// the file's first line is empty. An empty password is refused from either source.
bool readPassword(const Options& o, std::string& password) {
    if (o.passwordFile) {
        std::ifstream in(*o.passwordFile);
        if (!in) {
            std::fprintf(stderr, "quillon-server: cannot read the sa password file %s: %s\n",
                         o.passwordFile->c_str(), std::strerror(errno));
            return false;
        }
        std::getline(in, password);
        // getline drops the newline but keeps the carriage return of a file with CRLF line ends,
        // which would otherwise become part of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (const char* env = std::getenv("QUILLON_SA_PASSWORD")) {
        password = env;
    }
    if (password.empty()) {
        std::fprintf(stderr,
                     "quillon-server: no sa password: give --sa-password-file FILE or set "
                     "QUILLON_SA_PASSWORD\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Exit codes: 2 for bad arguments or a missing password, 1 when something fails to open later
    // on.
    if (const int rc = parseArguments(argc, argv, o); rc != 0) return rc < 0 ? 0 : rc;

    qsrv::ServerOptions so;
    if (!readPassword(o, so.saPassword)) return 2;
    if (o.dataDir) {
        so.dataDir = *o.dataDir;
    } else if (!o.memory) {
        std::fprintf(stderr,
                     "quillon-server: no --data DIR given: databases live in memory and end with "
                     "the server\n");
    }
    so.sample = o.sample;

    // Signals are taken by sigwait below; every thread started from here inherits the mask.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before Server::open and every thread below. A thread with these signals unblocked
    // could receive SIGINT itself, and the default action would end the process without the
    // orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    std::unique_ptr<qsrv::Server> server = qsrv::Server::open(so, error);
    if (!server) {
        std::fprintf(stderr, "quillon-server: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<qsrv::tds::BatchLog> log;
    if (o.logFile) {
        log = qsrv::tds::BatchLog::open(*o.logFile, qsrv::redactPasswords,
                                        qsrv::passwordsShowOnlyWhenRun, error);
        if (!log) {
            std::fprintf(stderr, "quillon-server: %s\n", error.c_str());
            return 1;
        }
    }

    // The listener's context holds plain pointers to the server, log, throttle and pool. They are
    // declared before the listener, so they are destroyed after it.
    qsrv::tds::LoginThrottle throttle;
    qsrv::tds::LoginCheckPool checks;
    qsrv::tds::TdsListener listener(
        qsrv::tds::ConnectionContext{server.get(), log.get(),
                                     std::chrono::seconds(o.loginTimeoutSeconds), &throttle,
                                     &checks});
    listener.setConnectionLimit(static_cast<size_t>(o.maxConnections));
    if (!listener.open(o.listen, o.port, error)) {
        std::fprintf(stderr, "quillon-server: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<qsrv::tds::BrowserResponder> browser;
    std::thread browserThread;
    if (o.browserPort) {
        // Made only after the listener is open, because the announced TCP port is the one really
        // bound.
        browser = std::make_unique<qsrv::tds::BrowserResponder>(server->serverName(),
                                                                listener.boundPort());
        if (!browser->open(o.listen, *o.browserPort, error)) {
            std::fprintf(stderr, "quillon-server: browser: %s\n", error.c_str());
            return 1;
        }
        browserThread = std::thread([&] { browser->run(); });
    }

    // Blocks until SIGINT or SIGTERM is pending, then stops the listener so that run() on the main
    // thread returns and the shutdown below proceeds.
    std::thread signalThread([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        listener.stop();
    });

    std::printf("listening on %s:%u\n", listener.boundAddress().c_str(),
                unsigned(listener.boundPort()));
    // Stdout is fully buffered when it is a pipe or file; without the flush, a program waiting for
    // this line would not see it while the server runs.
    std::fflush(stdout);
    listener.run();

    if (browser) {
        // Stop before join: the thread is inside run(), and `browser` must outlive it.
        browser->stop();
        browserThread.join();
    }
    // The listener may also end on its own (poll failure): wake the signal thread then.
    pthread_kill(signalThread.native_handle(), SIGTERM);
    // Destroying a std::thread that is still joinable would end the process through
    // std::terminate.
    signalThread.join();
    return 0;
}
