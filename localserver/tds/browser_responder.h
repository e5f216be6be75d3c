#pragma once

#include <cstdint>
#include <string>

#include "wake_pipe.h"

namespace qsrv::tds {

// Answers SQL Server Browser requests (UDP) with this server's instance and TCP port,
// so `tsql -L` and server lists find it.
class BrowserResponder {
public:
    BrowserResponder(std::string serverName, uint16_t tcpPort)
        : serverName_(std::move(serverName)), tcpPort_(tcpPort) {}
    ~BrowserResponder();
    BrowserResponder(const BrowserResponder&) = delete;
    BrowserResponder& operator=(const BrowserResponder&) = delete;

    bool open(const std::string& address, uint16_t port, std::string& error);
    uint16_t boundPort() const { return boundPort_; }
    void run();
    void stop();

    // The reply to a request datagram; empty for anything that is not a browser request.
    std::string reply(const std::string& request) const;

private:
    std::string serverName_;
    uint16_t tcpPort_;
    int fd_ = -1;
    WakePipe wake_;
    uint16_t boundPort_ = 0;
};

}  // namespace qsrv::tds
