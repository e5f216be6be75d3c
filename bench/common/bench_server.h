#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace bench {

// A quillon-server on 127.0.0.1, a free port, in memory, with sa's password kPassword;
// stopped (SIGTERM, then waited for) when this goes out of scope.
class BenchServer {
public:
    BenchServer() = default;
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;
    ~BenchServer();

    // Starts the server and reads its "listening on" line; false (with the reason on
    // stderr) when it did not start.
    bool start();

    pid_t pid() const { return pid_; }
    // "127.0.0.1:port", as the server printed it.
    const std::string& address() const { return address_; }
    int port() const;

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;  // kept open: the server may still write to it
    std::string address_;
};

}  // namespace bench
