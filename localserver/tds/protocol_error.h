#pragma once

#include <stdexcept>
#include <string>

namespace qsrv::tds {

// Malformed or truncated input from a client. Thrown inside the TDS layer only;
// the connection catches it, logs it and closes itself.
class ProtocolError : public std::runtime_error {
public:
    explicit ProtocolError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace qsrv::tds
