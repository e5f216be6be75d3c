// A whole client byte stream (packets of any type, split anywhere) into one connection in
// front of a fake engine: the packet reader, message reassembly, login, batches, RPC, bulk
// load and attention handling.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>

#include "connection.h"
#include "fake_engine.h"

namespace {

// Writes all of `data` while reading (and dropping) whatever the server answers, so that
// neither side waits on a full socket; then reads until the server closes.
void converse(int fd, const uint8_t* data, size_t size) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    bool shut = false;
    for (int idle = 0; idle < 200;) {
        if (sent == size && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, short(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 10) <= 0) {
            ++idle;
            continue;
        }
        if (p.revents & POLLIN) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
        if (!shut && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qsrv::fake::FakeServer server("secret");
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    {
        auto connection = std::make_unique<qsrv::tds::Connection>(
            fds[0], 1, qsrv::tds::ConnectionContext{&server, nullptr, std::chrono::seconds(2)});
        if (connection->start()) converse(fds[1], data, size);
        ::close(fds[1]);
    }  // the connection ends, joining its threads, and closes fds[0]
    return 0;
}
