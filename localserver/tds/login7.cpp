/*
 * Decodes a client's LOGIN7 message and picks the protocol version and packet size to answer with.
 * parseLogin7 checks the fixed part and the stated length first, then follows the offset/length
 * pairs in that part to the strings. The byte readers index without a check of their own, so they
 * rely on that size test having run. Nothing here keeps state between calls.
 */
#include "login7.h"

#include <algorithm>

#include "charset.h"
#include "packet.h"
#include "protocol_error.h"

namespace qsrv::tds {
namespace {

uint32_t le32(std::string_view p, size_t at) {
    return uint32_t(uint8_t(p[at])) | (uint32_t(uint8_t(p[at + 1])) << 8) |
           (uint32_t(uint8_t(p[at + 2])) << 16) | (uint32_t(uint8_t(p[at + 3])) << 24);
}

uint16_t le16(std::string_view p, size_t at) {
    return static_cast<uint16_t>(uint8_t(p[at]) | (uint8_t(p[at + 1]) << 8));
}

// The raw UTF-16 bytes of the string whose offset/length pair is at `at`.
std::string_view field(std::string_view p, size_t at) {
    const size_t offset = le16(p, at);
    // The length counts UTF-16 code units: offset 94 with length 4 covers bytes 94 to 101.
    const size_t bytes = size_t(le16(p, at + 2)) * 2;
    // An empty field returns before the bounds test, so its offset may hold anything.
    if (bytes == 0) return {};
    if (offset + bytes > p.size()) throw ProtocolError("LOGIN7 field outside the packet");
    return p.substr(offset, bytes);
}

}  // namespace

std::string decodePassword(std::string_view scrambled) {
    std::string plain(scrambled);
    for (char& c : plain) {
        // The XOR must come before the swap: 0xB3 gives 0x16, then 0x61, which is 'a'.
        const auto b = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(static_cast<uint8_t>((b << 4) | (b >> 4)));
    }
    return utf16leToUtf8(plain);
}

LoginRequest parseLogin7(std::string_view p) {
    constexpr size_t kFixedPart = 86;  // through the client id and the 7.0 fields
    if (p.size() < kFixedPart) throw ProtocolError("LOGIN7 too short");
    const uint32_t length = le32(p, 0);
    if (length < kFixedPart || length > p.size())
        throw ProtocolError("LOGIN7 length does not match");
    // Drops bytes beyond the stated length, so field() checks offsets against the message's own
    // end.
    p = p.substr(0, length);
    LoginRequest r;
    r.tdsVersion = le32(p, 4);
    r.packetSize = le32(p, 8);
    r.clientPid = le32(p, 16);
    r.optionFlags1 = uint8_t(p[24]);
    r.optionFlags2 = uint8_t(p[25]);
    r.typeFlags = uint8_t(p[26]);
    r.optionFlags3 = uint8_t(p[27]);
    r.integratedSecurity = (r.optionFlags2 & 0x80) != 0;
    r.hostName = utf16leToUtf8(field(p, 36));
    r.userName = utf16leToUtf8(field(p, 40));
    r.password = decodePassword(field(p, 44));
    r.appName = utf16leToUtf8(field(p, 48));
    r.serverName = utf16leToUtf8(field(p, 52));
    r.clientInterface = utf16leToUtf8(field(p, 60));
    r.language = utf16leToUtf8(field(p, 64));
    r.database = utf16leToUtf8(field(p, 68));
    return r;
}

uint32_t negotiateTdsVersion(uint32_t asked) {
    // The top byte alone picks the family, so 0x72000000 is answered with 0x72090002.
    switch (asked >> 24) {
        case 0x71:
            return 0x71000001;
        case 0x72:
            return 0x72090002;
        case 0x73:
            return asked == 0x730A0003 ? asked : 0x730B0003;
        case 0x74:
            return 0x74000004;
        default:
            // Anything below 7.1 is raised to 7.1, anything above the 0x74 family is lowered to
            // 7.4.
            return asked < 0x71000000 ? 0x71000001 : 0x74000004;
    }
}

uint32_t negotiatePacketSize(uint32_t asked) {
    if (asked == 0) return kDefaultPacketSize;
    // A wish of 100 becomes 512, and 65536 becomes 32767.
    return std::clamp<uint32_t>(asked, kMinPacketSize, kMaxPacketSize);
}

}  // namespace qsrv::tds
