// LOGIN7 payloads as a stranger may send them before any login.
#include <cstdint>
#include <string_view>

#include "login7.h"
#include "protocol_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        qsrv::tds::parseLogin7(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qsrv::tds::ProtocolError&) {
    }
    return 0;
}
