#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace qsrv::tds {

// A socket of `type` bound to a numeric or named address; -1 with `error` set on failure.
int bindSocket(const std::string& address, uint16_t port, int type, std::string& error);
// The numeric address and port a socket is bound to.
void describeBound(int fd, std::string& address, uint16_t& port);

// Under which address a client's connections and failed logins are counted: IPv4 as it is,
// IPv6 by its /64 (one host usually holds the whole prefix), IPv4-mapped IPv6 as IPv4.
struct Peer {
    std::string address = "local";  // for sockets without an IP address (socket pairs)
    bool loopback = true;
};
Peer peerOf(int fd);
Peer peerOf(const sockaddr_storage& address);

}  // namespace qsrv::tds
