/*
 * Builds TDS client messages as byte strings and exchanges them with a server over a socket. The
 * free functions stack up: the byte-order and UTF-16 helpers fill a payload, message() cuts it
 * into packets, and RawClient sends the result. Replies come back with headers removed and bodies
 * joined, ready for lastDone() or containsText(). RawClient reads one reply per request, so a
 * reply left unread would be taken for the answer to the next request.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "packet.h"

// Raw TDS from the client side, for tests that drive a server byte by byte.
namespace qsrv::testing {

inline std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
        out.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
    }
    return out;
}

// "81 01 00" -> bytes; blanks are ignored.
inline std::string unhex(std::string_view text) {
    std::string out;
    int nibble = -1;
    for (const char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            // Anything that is not a hex digit is skipped, even between the two digits of a byte;
            // a lone last digit is dropped.
            continue;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline void le16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}
inline void le32(std::string& s, uint32_t v) {
    le16(s, static_cast<uint16_t>(v));
    le16(s, static_cast<uint16_t>(v >> 16));
}

inline std::string u16(std::string_view utf8) {
    return tds::utf8ToUtf16le(utf8);
}

// The length counts the 8-byte header too and is big-endian, unlike the payload fields: 3 payload
// bytes give 00 0b. It has 16 bits, so a payload may hold at most 65527 bytes.
inline std::string packet(uint8_t type, uint8_t status, std::string_view payload, uint8_t id = 1) {
    std::string p;
    const size_t len = payload.size() + 8;
    p.push_back(static_cast<char>(type));
    p.push_back(static_cast<char>(status));
    p.push_back(static_cast<char>(len >> 8));
    p.push_back(static_cast<char>(len));
    // The count is needed: read as a C string, the literal would be empty and append nothing.
    p.append("\0\0", 2);
    p.push_back(static_cast<char>(id));
    p.push_back('\0');
    return p + std::string(payload);
}

// A message split into packets of at most `chunk` payload bytes.
inline std::string message(uint8_t type, std::string_view payload, size_t chunk = 4088) {
    std::string out;
    uint8_t id = 1;
    // Runs at least once, so an empty payload still gives one packet. chunk must be above zero, or
    // a payload would not shrink. The default plus the header makes 4096, the packet size
    // LoginFields asks for.
    do {
        const std::string_view part = payload.substr(0, chunk);
        payload.remove_prefix(part.size());
        // The payload is already shortened here, so empty means this part is the last and gets
        // status 1. The id wraps from 255 to 0.
        out += packet(type, payload.empty() ? 1 : 0, part, id++);
    } while (!payload.empty());
    return out;
}

struct LoginFields {
    uint32_t version = 0x74000004;
    uint32_t packetSize = 4096;
    std::string host = "testhost", user = "sa", password = "secret", app = "gtest";
    std::string server = "127.0.0.1", interfaceName = "DB-Library", language, database;
    uint8_t optionFlags2 = 0;
};

// Swaps the halves of a byte, then XORs it with 0xA5, as LOGIN7 wants. 's' is 73 00 in UTF-16LE:
// 73 turns to 37 and then 92, 00 turns to a5.
inline std::string scramble(std::string_view password) {
    std::string s = u16(password);
    for (char& c : s) {
        const auto b = static_cast<uint8_t>(c);
        c = static_cast<char>(static_cast<uint8_t>((b << 4) | (b >> 4)) ^ 0xA5);
    }
    return s;
}

inline std::string login7(const LoginFields& f) {
    const std::vector<std::string> strings = {
        u16(f.host),   u16(f.user),          scramble(f.password), u16(f.app),     u16(f.server),
        std::string(), u16(f.interfaceName), u16(f.language),      u16(f.database)};
    std::string fixed;
    le32(fixed, 0);  // length, patched below
    le32(fixed, f.version);
    le32(fixed, f.packetSize);
    le32(fixed, 7);
    le32(fixed, 1234);
    le32(fixed, 0);
    fixed.push_back('\xE0');
    fixed.push_back(static_cast<char>(f.optionFlags2 | 0x03));
    fixed.push_back('\0');
    fixed.push_back('\0');
    le32(fixed, 0);
    le32(fixed, 0x409);
    std::string data;
    // Size of the fixed part: 36 bytes so far, nine offset and length pairs of 4 bytes, and 22
    // bytes after the loop. A field added to it must change this number.
    size_t offset = 94;
    for (const std::string& s : strings) {
        // Offsets count bytes from the start of the message, lengths count UTF-16 units. With the
        // defaults the host is at 94 with length 8, so the user starts at 110.
        le16(fixed, static_cast<uint16_t>(offset + data.size()));
        le16(fixed, static_cast<uint16_t>(s.size() / 2));
        data += s;
    }
    fixed.append(6, '\0');                       // client id
    for (int k = 0; k < 3; ++k) le32(fixed, 0);  // SSPI, attach db, change password
    le32(fixed, 0);                              // long SSPI
    std::string all = fixed + data;
    const auto n = static_cast<uint32_t>(all.size());
    all[0] = static_cast<char>(n);
    all[1] = static_cast<char>(n >> 8);
    all[2] = static_cast<char>(n >> 16);
    all[3] = static_cast<char>(n >> 24);
    return all;
}

inline std::string prelogin(uint8_t encryption) {
    // The option table takes 11 bytes, so the version data lies at 0x0b for 6 bytes and the
    // encryption byte at 0x11, just where it is appended.
    std::string p = unhex("00 000b 0006 01 0011 0001 ff 0b 00 0000 0000");
    p.push_back(static_cast<char>(encryption));
    return p;
}

// The 22-byte ALL_HEADERS FreeTDS puts before a 7.2+ batch.
inline std::string allHeaders() {
    return unhex("16000000 12000000 0200 0000000000000000 01000000");
}

inline std::string sqlBatch(std::string_view sql) {
    return allHeaders() + u16(sql);
}

// One side of a socket pair, speaking as a client.
class RawClient {
public:
    // Takes over fd and closes it in the destructor, so the caller must not close it and the
    // object must not be copied.
    explicit RawClient(int fd) : fd_(fd) {}
    ~RawClient() { ::close(fd_); }

    bool send(std::string_view bytes) const {
        // A partial write gives false. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the test program.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Reads one whole reply message; returns false on close or timeout. `headers`
    // collects the raw 8-byte headers of its packets.
    bool readMessage(std::string& payload, std::vector<std::string>* headers = nullptr,
                     int timeoutMs = 10000) const {
        payload.clear();
        for (;;) {
            std::string h;
            if (!readExactly(h, 8, timeoutMs)) return false;
            if (headers) headers->push_back(h);
            const size_t len = (size_t(uint8_t(h[2])) << 8) | uint8_t(h[3]);
            std::string body;
            // Below 8 the subtraction would wrap to a huge size; exactly 8 is an empty body. On
            // false, payload keeps the bodies read so far.
            if (len < 8 || !readExactly(body, len - 8, timeoutMs)) return false;
            payload += body;
            if (uint8_t(h[1]) & 1) return true;
        }
    }

    // True when the server closed the connection (read returns end of file).
    bool closedByPeer(int timeoutMs = 10000) const {
        std::string rest;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // Queued data is read and dropped, and the timeout starts again after it. A receive
            // error counts as closed, silence does not.
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }

    // PRELOGIN then LOGIN7; returns the login reply.
    std::string login(const LoginFields& f = {}) const {
        std::string reply;
        send(message(0x12, prelogin(0x02)));
        // This reply must be taken off the socket first, or it would be returned as the login
        // reply.
        readMessage(reply);
        send(message(0x10, login7(f)));
        readMessage(reply);
        return reply;
    }

    std::string batch(std::string_view sql) const {
        send(message(0x01, sqlBatch(sql)));
        std::string reply;
        readMessage(reply);
        return reply;
    }

private:
    bool readExactly(std::string& out, size_t n, int timeoutMs) const {
        out.resize(n);
        size_t done = 0;
        while (done < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            const ssize_t k = ::recv(fd_, out.data() + done, n - done, 0);
            if (k <= 0) return false;
            done += static_cast<size_t>(k);
        }
        return true;
    }

    int fd_;
};

// The DONE that ends a 7.2+ reply: status, command, count.
struct DoneToken {
    uint8_t token = 0;
    uint16_t status = 0;
    uint16_t curCmd = 0;
    uint64_t count = 0;
};

// Splits the last 13 bytes into 1 for the token, 2 for the status, 2 for the command and 8 for the
// count. The token is not checked here, so the caller compares it; a shorter reply gives zeros.
inline DoneToken lastDone(std::string_view reply) {
    DoneToken d;
    if (reply.size() < 13) return d;
    const std::string_view t = reply.substr(reply.size() - 13);
    auto b = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(t[i])); };
    d.token = static_cast<uint8_t>(b(0));
    d.status = static_cast<uint16_t>(b(1) | (b(2) << 8));
    d.curCmd = static_cast<uint16_t>(b(3) | (b(4) << 8));
    for (int k = 7; k >= 0; --k) d.count = (d.count << 8) | b(5 + size_t(k));
    return d;
}

inline bool containsText(std::string_view reply, std::string_view utf8) {
    return reply.find(u16(utf8)) != std::string_view::npos;
}

}  // namespace qsrv::testing
