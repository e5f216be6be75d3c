/*
 * Decodes the payload of a SQL batch, an RPC message or a transaction manager request. Each parser
 * first decides from the protocol version and the leading four bytes whether ALL_HEADERS is
 * present, then steps over it. The batch parser slices its string directly, while the other two
 * read through a MessageStream, whose exceptions report a truncated field.
 */
#include "request_parsing.h"

#include "charset.h"
#include "protocol_error.h"
#include "type_codec.h"

namespace qsrv::tds {
namespace {

// Judges by the first four bytes, read low byte first. The total must fit in the payload and be
// either 4, an empty block, or at least 10, which leaves room for the length and type of one
// header.
bool startsWithAllHeaders(std::string_view p) {
    if (p.size() < 4) return false;
    const uint32_t total = uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) |
                           (uint32_t(uint8_t(p[2])) << 16) | (uint32_t(uint8_t(p[3])) << 24);
    // Text would read as a huge total (e.g. "se" = 0x00650073).
    return total >= 4 && total <= p.size() && (total == 4 || total >= 4 + 6);
}

// Separators between RPCs in one message: batch flag (0x80, 7.2+ 0xFF) and no-exec flag (0xFE).
bool isRpcSeparator(uint8_t b) {
    return b == 0x80 || b == 0xFF || b == 0xFE;
}

}  // namespace

void skipAllHeaders(MessageStream& in, uint32_t version) {
    if (!isTds72(version)) return;
    const uint32_t total = in.u32();
    // The total includes its own four bytes, already read here: a total of 22 leaves 18 to skip.
    // Below 4 the unsigned subtraction would wrap round to a huge count.
    if (total < 4) throw ProtocolError("bad ALL_HEADERS length");
    in.skip(total - 4);
}

std::string parseSqlBatch(std::string payload, uint32_t version) {
    size_t start = 0;
    if (isTds72(version) && startsWithAllHeaders(payload)) {
        start = uint32_t(uint8_t(payload[0])) | (uint32_t(uint8_t(payload[1])) << 8) |
                (uint32_t(uint8_t(payload[2])) << 16) | (uint32_t(uint8_t(payload[3])) << 24);
    }
    // start is at most the payload size, as startsWithAllHeaders() checked, so substr() cannot
    // throw. Headers with nothing after them give an empty text.
    const std::string_view text = std::string_view(payload).substr(start);
    if (text.size() % 2 != 0) throw ProtocolError("SQL batch text has an odd number of bytes");
    return utf16leToUtf8(text);
}

std::vector<RpcRequest> parseRpc(std::string payload, uint32_t version) {
    // Must be worked out before the next line moves the payload away.
    const bool headers = isTds72(version) && startsWithAllHeaders(payload);
    MessageStream in(std::move(payload));
    if (headers) skipAllHeaders(in, version);
    std::vector<RpcRequest> rpcs;
    while (!in.atEnd()) {
        RpcRequest rpc;
        const uint16_t nameLength = in.u16();
        // 0xFFFF in place of a name length means that a numeric procedure id follows.
        if (nameLength == 0xFFFF) {
            rpc.procId = in.u16();
        } else {
            rpc.procName = in.utf16(nameLength);
        }
        in.u16();  // option flags
        while (!in.atEnd()) {
            uint8_t next;
            // Peeked, not read, because a byte that is no separator is the length of the
            // parameter's name and bVarchar() still needs it. atEnd() has just made a byte
            // available.
            in.peek(&next, 1);
            if (isRpcSeparator(next)) {
                in.u8();
                // A separator at the very end adds no empty RPC, since the outer loop tests
                // atEnd() first.
                break;
            }
            RpcParam param;
            param.name = in.bVarchar();
            const uint8_t status = in.u8();
            param.output = (status & 0x01) != 0;
            param.isDefault = (status & 0x02) != 0;
            const WireType type = readTypeInfo(in, version, false);
            param.type = type.column;
            param.value = readValue(in, type, false);
            rpc.params.push_back(std::move(param));
        }
        rpcs.push_back(std::move(rpc));
    }
    return rpcs;
}

TransactionManagerRequest parseTransactionRequest(std::string payload, uint32_t version) {
    const bool headers = isTds72(version) && startsWithAllHeaders(payload);
    MessageStream in(std::move(payload));
    if (headers) skipAllHeaders(in, version);
    TransactionManagerRequest r;
    // A name's length byte counts bytes of UTF-16, not characters, as clients send it.
    // A request may end early where the rest would be empty.
    auto name = [&] {
        if (in.atEnd()) return std::string();
        const uint8_t bytes = in.u8();
        // utf16() wants code units, so the count is halved: 6 bytes are 3 units.
        if (bytes % 2 != 0)
            throw ProtocolError("odd byte count for a name in a transaction manager request");
        return in.utf16(bytes / 2);
    };
    const uint16_t type = in.u16();
    switch (type) {
        case 5:
            r.request = TransactionRequest::Begin;
            if (!in.atEnd()) r.isolation = in.u8();
            r.name = name();
            break;
        case 7:
        case 8:
            r.request = type == 7 ? TransactionRequest::Commit : TransactionRequest::Rollback;
            r.name = name();
            // Flags whose bit 0 asks for a new transaction to begin at once.
            if (!in.atEnd()) r.beginNext = (in.u8() & 0x01) != 0;
            if (r.beginNext && !in.atEnd()) r.nextIsolation = in.u8();
            break;
        case 9:
            r.request = TransactionRequest::Save;
            r.name = name();
            break;
        default:
            // Distributed transactions (DTC address, propagate, promote) are not offered.
            throw ProtocolError("transaction manager request " + std::to_string(type) +
                                " is not supported");
    }
    // Checked once for both levels, whichever case read them; 0 to 5 pass.
    if (r.isolation > 5 || r.nextIsolation > 5)
        throw ProtocolError("bad isolation level in a transaction manager request");
    return r;
}

}  // namespace qsrv::tds
