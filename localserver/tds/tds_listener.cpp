/*
 * Accepts connections and decides for each whether there is room to keep it. open() must succeed
 * before run(), which polls the listening socket together with the wake pipe. stop() merely wakes
 * that pipe, and run() then ends the connections itself. The connection list and the refusal flags
 * are used without a lock, so they belong to the thread inside run().
 */
#include "tds_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "socket_address.h"

namespace qsrv::tds {

TdsListener::~TdsListener() {
    // run() must have returned by now, since it uses the same list and descriptor.
    connections_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool TdsListener::open(const std::string& address, uint16_t port, std::string& error) {
    if (!wake_.open(error)) return false;
    listenFd_ = bindSocket(address, port, SOCK_STREAM, error);
    if (listenFd_ < 0) return false;
    if (::listen(listenFd_, 128) != 0) {
        error = "listen on " + address + ": " + std::strerror(errno);
        return false;
    }
    describeBound(listenFd_, boundAddress_, boundPort_);
    return true;
}

void TdsListener::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "quillon-server: poll: %s\n", std::strerror(errno));
            break;
        }
        // Looked at before the socket, so a stop wins over clients waiting to be accepted.
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
                std::fprintf(stderr, "quillon-server: accept: %s\n", std::strerror(errno));
            // Out of descriptors: the pending connection stays ready, so wait instead of spinning.
            if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Finished connections are reaped here, so the list stays as long as the live ones.
        connections_.remove_if([](const std::unique_ptr<Connection>& c) { return c->finished(); });
        const Peer peer = peerOf(fd);
        size_t counted = 0, waitingHere = 0;
        bool reserveTaken = false;
        for (const auto& c : connections_) {
            // The reserved connection stays out of both counts, so it takes no ordinary slot, and
            // while it lives no second one is granted.
            if (c->reservedForSa()) {
                reserveTaken = true;
                continue;
            }
            ++counted;
            if (!c->loggedIn() && c->peer().address == peer.address) ++waitingHere;
        }
        // The newcomer is not yet counted, hence >=. With the default limit of 256 the share is
        // max(32, 8) = 32, so an address with 32 connections not yet logged in is refused its
        // 33rd.
        const bool overLimit = counted >= connectionLimit_;
        const bool overShare = waitingHere >= unauthenticatedShare(connectionLimit_);
        // Over either bound, a loopback client may still get the reserved place if it is free.
        const bool reserve = (overLimit || overShare) && peer.loopback && !reserveTaken;
        if ((overLimit || overShare) && !reserve) {
            if (overLimit && !refusing_)
                std::fprintf(stderr,
                             "quillon-server: %zu connections open, the limit; refusing more\n",
                             counted);
            else if (!overLimit && refusedAddress_ != peer.address)
                std::fprintf(stderr,
                             "quillon-server: %zu connections from %s have not logged in, its "
                             "share; refusing more from there\n",
                             waitingHere, peer.address.c_str());
            refusing_ = refusing_ || overLimit;
            if (!overLimit) refusedAddress_ = peer.address;
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>(fd, nextNumber_++, context_);
        // Marked before start(), so the connection is never running without the mark.
        if (reserve) connection->reserveForSa(connectionLimit_);
        if (!connection->start()) {
            if (!refusing_)
                std::fprintf(
                    stderr,
                    "quillon-server: cannot start a thread for a connection; refusing it\n");
            refusing_ = true;
            continue;  // the connection closes its socket as it goes
        }
        // A reserved connection does not show that ordinary slots are free again, so it leaves the
        // flags that silence repeated messages alone.
        if (!reserve) {
            refusing_ = false;
            if (refusedAddress_ == peer.address) refusedAddress_.clear();
        }
        connections_.push_back(std::move(connection));
    }
    // Every connection is told to stop before the first is destroyed, so none has to wait for
    // another's destruction to hear of it.
    for (auto& c : connections_) c->stop();
    connections_.clear();
}

void TdsListener::stop() {
    wake_.wake();
}

}  // namespace qsrv::tds
