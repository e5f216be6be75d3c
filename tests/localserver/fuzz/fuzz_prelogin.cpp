// PRELOGIN payloads, the first thing any client sends.
#include <cstdint>
#include <string_view>

#include "prelogin.h"
#include "protocol_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        qsrv::tds::parsePrelogin(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qsrv::tds::ProtocolError&) {
    }
    return 0;
}
