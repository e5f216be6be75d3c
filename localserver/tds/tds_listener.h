#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "connection.h"
#include "wake_pipe.h"

namespace qsrv::tds {

// Accepts TDS connections and gives each its own Connection (and threads).
class TdsListener {
public:
    explicit TdsListener(ConnectionContext context) : context_(context) {}
    ~TdsListener();
    TdsListener(const TdsListener&) = delete;
    TdsListener& operator=(const TdsListener&) = delete;

    // Binds and listens; false with `error` set on failure. Port 0 takes a free port.
    bool open(const std::string& address, uint16_t port, std::string& error);
    const std::string& boundAddress() const { return boundAddress_; }
    uint16_t boundPort() const { return boundPort_; }

    // Accepts until stop(); then ends every connection and returns.
    void run();
    // Safe from any thread (and from a signal-waiting thread).
    void stop();
    // Connections beyond this many are closed as soon as they are accepted, but for one kept
    // for a local sa login.
    void setConnectionLimit(size_t limit) { connectionLimit_ = limit; }
    // How many connections one address may hold before they log in: an eighth of the limit,
    // at least 8 (or the limit when it is smaller), so idle sockets of one client cannot take
    // every slot.
    static size_t unauthenticatedShare(size_t limit) {
        return std::max(limit / 8, std::min<size_t>(limit, 8));
    }

private:
    ConnectionContext context_;
    int listenFd_ = -1;
    WakePipe wake_;
    std::string boundAddress_;
    uint16_t boundPort_ = 0;
    std::list<std::unique_ptr<Connection>> connections_;
    int nextNumber_ = 1;
    size_t connectionLimit_ = 256;
    bool refusing_ = false;  // so that a flood is reported once, not per connection
    std::string refusedAddress_;  // the same for one address over its share
};

}  // namespace qsrv::tds
