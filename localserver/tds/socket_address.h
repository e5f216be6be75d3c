#pragma once

#include <cstdint>
#include <string>

namespace qsrv::tds {

// A socket of `type` bound to a numeric or named address; -1 with `error` set on failure.
int bindSocket(const std::string& address, uint16_t port, int type, std::string& error);
// The numeric address and port a socket is bound to.
void describeBound(int fd, std::string& address, uint16_t& port);

}  // namespace qsrv::tds
