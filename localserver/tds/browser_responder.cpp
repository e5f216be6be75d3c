/*
 * Answers UDP discovery requests with a text naming the server, its instance, version and TCP
 * port. open() must succeed before run(), which loops on one thread, passing each datagram to
 * reply() and sending back what that returns. stop() is meant for another thread and ends the loop
 * through the wake pipe.
 */
#include "browser_responder.h"

#include "server_version.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "socket_address.h"

namespace qsrv::tds {
namespace {
constexpr char kInstance[] = "MSSQLSERVER";
}

BrowserResponder::~BrowserResponder() {
    if (fd_ >= 0) ::close(fd_);
}

bool BrowserResponder::open(const std::string& address, uint16_t port, std::string& error) {
    if (!wake_.open(error)) return false;
    fd_ = bindSocket(address, port, SOCK_DGRAM, error);
    if (fd_ < 0) return false;
    std::string bound;
    describeBound(fd_, bound, boundPort_);
    return true;
}

std::string BrowserResponder::reply(const std::string& request) const {
    if (request.empty()) return {};
    const auto kind = static_cast<uint8_t>(request[0]);
    // The name ends at the first NUL or the end of the datagram, and its case is ignored: 0x04
    // followed by "mssqlserver" matches.
    if (kind == 0x04) {  // one named instance: answer only for ours
        std::string name = request.substr(1);
        if (const size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
        if (strcasecmp(name.c_str(), kInstance) != 0) return {};
    } else if (kind != 0x02 && kind != 0x03) {
        return {};
    }
    const std::string body = "ServerName;" + serverName_ + ";InstanceName;" + kInstance +
                             ";IsClustered;No;Version;" + server_version::kText + ";tcp;" +
                             std::to_string(tcpPort_) + ";;";
    std::string out;
    out.push_back(0x05);
    // The body length goes out low byte first: 300 bytes give 44, then 1.
    out.push_back(static_cast<char>(body.size() & 0xFF));
    out.push_back(static_cast<char>(body.size() >> 8));
    return out + body;
}

void BrowserResponder::run() {
    for (;;) {
        // The wake pipe is polled along with the socket, so a stop gets through while no requests
        // arrive.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the socket is read, so a stop wins over a waiting request.
        if (fds[1].revents != 0) return;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        char buf[1024];
        const ssize_t n =
            ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // An empty datagram or a failed receive is dropped and the loop goes on; n must be
        // positive before the cast to size_t.
        if (n <= 0) continue;
        const std::string answer = reply(std::string(buf, static_cast<size_t>(n)));
        // Only the asking address gets an answer: this never broadcasts.
        if (!answer.empty())
            ::sendto(fd_, answer.data(), answer.size(), MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

void BrowserResponder::stop() {
    wake_.wake();
}

}  // namespace qsrv::tds
