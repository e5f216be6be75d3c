/*
 * Opens bound sockets and turns socket addresses into text. bindSocket() tries the resolved
 * candidates in order until one binds, and describeBound() asks the system for the result, which
 * is how a requested port 0 becomes a real number. The peerOf() overloads reduce a client's
 * address to the key it is counted under; the one taking a descriptor fetches the address and
 * passes it to the other.
 */
#include "socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qsrv::tds {

int bindSocket(const std::string& address, uint16_t port, int type, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + address + ": " + ::gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
        if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        // Composed before close(), which could overwrite errno.
        error = "cannot bind " + address + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    // A failed socket() leaves no text of its own, so the caller gets this one.
    if (fd < 0 && error.empty()) error = "cannot bind " + address + ":" + service;
    return fd;
}

void describeBound(int fd, std::string& address, uint16_t& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    char host[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
        port = ntohs(in4->sin_port);
    }
    address = host;
}

Peer peerOf(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return Peer{};
    return peerOf(ss);
}

Peer peerOf(const sockaddr_storage& ss) {
    Peer peer;
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (ss.ss_family == AF_INET) {
        v4 = reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr;
    } else if (ss.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            // A mapped address carries the IPv4 one in its last 4 bytes, already in network order.
            // The shared IPv4 code below then gives both forms the same key.
            std::memcpy(&v4, a.s6_addr + 12, 4);
        } else {
            peer.loopback = IN6_IS_ADDR_LOOPBACK(&a);
            in6_addr prefix{};
            // Copying 8 bytes into a zeroed address clears the host half. Loopback differs from
            // the all-zero address in its last byte alone, so it needs all 16.
            std::memcpy(prefix.s6_addr, a.s6_addr, peer.loopback ? 16 : 8);
            ::inet_ntop(AF_INET6, &prefix, text, sizeof text);
            peer.address = peer.loopback ? std::string(text) : std::string(text) + "/64";
            return peer;
        }
    } else {
        return peer;
    }
    ::inet_ntop(AF_INET, &v4, text, sizeof text);
    peer.address = text;
    // After ntohl() the first octet is the top byte, so the whole 127 block counts as loopback.
    peer.loopback = (ntohl(v4.s_addr) >> 24) == 127;
    return peer;
}

}  // namespace qsrv::tds
