#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A quillon-server started for one test: 127.0.0.1, port 0, in memory unless the
// caller passes other arguments. The sa password is "Quillon-Test-1".
class LocalServer {
public:
    static constexpr const char* kSaPassword = "Quillon-Test-1";

    explicit LocalServer(std::vector<std::string> extraArgs = {"--memory"});
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& startError() const { return error_; }
    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

// Runs a command with the given stdin text; returns its exit status and fills the outputs.
int runProcess(const std::vector<std::string>& argv, const std::string& input, std::string& out,
               std::string& err, const std::vector<std::string>& env = {}, int timeoutSeconds = 60);
