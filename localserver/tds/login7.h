#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// LOGIN7: what a client sends to log in.
namespace qsrv::tds {

struct LoginRequest {
    uint32_t tdsVersion = 0;
    uint32_t packetSize = 0;
    uint32_t clientPid = 0;
    uint8_t optionFlags1 = 0;
    uint8_t optionFlags2 = 0;
    uint8_t typeFlags = 0;
    uint8_t optionFlags3 = 0;
    bool integratedSecurity = false;
    std::string hostName;
    std::string userName;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string clientInterface;
    std::string language;
    std::string database;
};

LoginRequest parseLogin7(std::string_view payload);

// The version to answer: the one asked when it is a known 7.1-7.4 value, else the nearest one.
uint32_t negotiateTdsVersion(uint32_t asked);
// The packet size to use: the client's wish within the limits, 4096 when it has none.
uint32_t negotiatePacketSize(uint32_t asked);

// The password as FreeTDS and others scramble it (each byte XOR 0xA5, nibbles swapped).
std::string decodePassword(std::string_view scrambled);

}  // namespace qsrv::tds
