// RPC requests with their parameters; the first byte picks the TDS version they are read for.
#include <cstdint>
#include <string>

#include "protocol_error.h"
#include "request_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const uint32_t kVersions[] = {0x71000001, 0x72090002, 0x730B0003, 0x74000004};
    const uint32_t version = kVersions[data[0] % 4];
    try {
        qsrv::tds::parseRpc(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                            version);
    } catch (const qsrv::tds::ProtocolError&) {
    }
    return 0;
}
