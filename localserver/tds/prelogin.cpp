/*
 * Reads the encryption byte from a client's PRELOGIN option list and builds the fixed answer. Both
 * use the same layout: five-byte entries holding an option number, a big-endian offset and a
 * big-endian length, then 0xFF, then the data. Offsets count from the start of the payload.
 */
#include "prelogin.h"

#include "server_version.h"

#include "protocol_error.h"

namespace qsrv::tds {

PreloginRequest parsePrelogin(std::string_view p) {
    PreloginRequest req;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
    for (size_t i = 0;; i += 5) {
        if (i >= p.size()) throw ProtocolError("PRELOGIN option list has no terminator");
        const uint8_t option = byte(i);
        // The terminator is a single byte, so it is tested before five bytes are demanded.
        // Otherwise a list with nothing after its 0xFF would be refused as truncated.
        if (option == 0xFF) break;
        if (i + 5 > p.size()) throw ProtocolError("truncated PRELOGIN option");
        // Bytes 00 1A give offset 26. Two 16-bit values cannot overflow size_t when added below.
        const size_t offset = (size_t(byte(i + 1)) << 8) | byte(i + 2);
        const size_t length = (size_t(byte(i + 3)) << 8) | byte(i + 4);
        if (offset + length > p.size()) throw ProtocolError("PRELOGIN option outside the packet");
        // Other options are bounds-checked and then ignored. An empty encryption option leaves the
        // default kOff, and if the option is repeated the last non-empty one wins.
        if (option == 0x01 && length >= 1) req.encryption = byte(offset);
    }
    return req;
}

std::string preloginReply() {
    // Five entries of five bytes and the terminator take 26 bytes, so the data starts at 0x1A.
    // VERSION fills six bytes, which puts ENCRYPTION at 0x20 and INSTOPT at 0x21. THREADID is
    // empty, so it shares offset 0x22 with MARS. Adding an entry moves all the data by five bytes,
    // and every offset must grow to match.
    static constexpr unsigned char kReply[] = {0x00,
                                               0x00,
                                               0x1A,
                                               0x00,
                                               0x06,  // VERSION
                                               0x01,
                                               0x00,
                                               0x20,
                                               0x00,
                                               0x01,  // ENCRYPTION
                                               0x02,
                                               0x00,
                                               0x21,
                                               0x00,
                                               0x01,  // INSTOPT
                                               0x03,
                                               0x00,
                                               0x22,
                                               0x00,
                                               0x00,  // THREADID
                                               0x04,
                                               0x00,
                                               0x22,
                                               0x00,
                                               0x01,  // MARS
                                               0xFF,
                                               server_version::kMajor,
                                               server_version::kMinor,
                                               uint8_t(server_version::kBuild >> 8),
                                               uint8_t(server_version::kBuild & 0xFF),
                                               0x00,
                                               0x00,
                                               encryption::kNotSupported,
                                               0x00,
                                               0x00};
    // The size is passed explicitly because the table contains zero bytes; the very first one
    // would end a C string.
    return std::string(reinterpret_cast<const char*>(kReply), sizeof kReply);
}

}  // namespace qsrv::tds
