#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// PRELOGIN: the client's encryption wish, and the server's answer (no encryption).
namespace qsrv::tds {

namespace encryption {
inline constexpr uint8_t kOff = 0x00;
inline constexpr uint8_t kOn = 0x01;
inline constexpr uint8_t kNotSupported = 0x02;
inline constexpr uint8_t kRequired = 0x03;
}  // namespace encryption

struct PreloginRequest {
    uint8_t encryption = encryption::kOff;
    // A client that insists on TLS must be turned away: it would carry on in clear text.
    bool requiresEncryption() const {
        return encryption == encryption::kOn || encryption == encryption::kRequired;
    }
};

PreloginRequest parsePrelogin(std::string_view payload);
std::string preloginReply();

}  // namespace qsrv::tds
