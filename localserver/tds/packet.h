#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// TDS packets: the 8-byte header, and a writer that splits a reply into packets.
namespace qsrv::tds {

namespace packet_type {
inline constexpr uint8_t kSqlBatch = 0x01;
inline constexpr uint8_t kRpc = 0x03;
inline constexpr uint8_t kReply = 0x04;
inline constexpr uint8_t kAttention = 0x06;
inline constexpr uint8_t kBulkLoad = 0x07;
inline constexpr uint8_t kTransaction = 0x0E;
inline constexpr uint8_t kLogin7 = 0x10;
inline constexpr uint8_t kSspi = 0x11;
inline constexpr uint8_t kPrelogin = 0x12;
}  // namespace packet_type

namespace packet_status {
inline constexpr uint8_t kEndOfMessage = 0x01;
inline constexpr uint8_t kIgnore = 0x02;
inline constexpr uint8_t kResetConnection = 0x08;
inline constexpr uint8_t kResetConnectionSkipTransaction = 0x10;
}  // namespace packet_status

inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kDefaultPacketSize = 4096;
inline constexpr size_t kMinPacketSize = 512;
inline constexpr size_t kMaxPacketSize = 32767;

struct Packet {
    uint8_t type = 0;
    uint8_t status = 0;
    std::string payload;
    bool endOfMessage() const { return (status & packet_status::kEndOfMessage) != 0; }
    bool ignore() const { return (status & packet_status::kIgnore) != 0; }
};

// Where finished packets go: a socket, or a string in tests.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    virtual bool write(const uint8_t* data, size_t size) = 0;
};

// Builds one reply message at a time into a large buffer of whole packets and
// writes it out whenever the buffer fills, so a long result streams with few
// system calls and never sits whole in memory.
class PacketWriter {
public:
    PacketWriter(ByteOutput& out, uint16_t spid, size_t packetSize = kDefaultPacketSize);

    void setPacketSize(size_t size);
    size_t packetSize() const { return packetSize_; }

    void begin(uint8_t type = packet_type::kReply);
    // Marks the last packet end-of-message and writes everything out.
    void end();
    bool inMessage() const { return inMessage_; }
    bool failed() const { return failed_; }

    void put(const void* data, size_t size) {
        if (size <= static_cast<size_t>(packetEnd_ - pos_)) {
            std::memcpy(pos_, data, size);
            pos_ += size;
            return;
        }
        putSlow(static_cast<const uint8_t*>(data), size);
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void u8(uint8_t v) {
        if (pos_ < packetEnd_) {
            *pos_++ = v;
            return;
        }
        putSlow(&v, 1);
    }
    // Little-endian on the wire. Built in a register, not byte by byte in memory: a copy
    // of bytes just stored one at a time stalls the processor.
    void u16(uint16_t v) {
        if constexpr (std::endian::native != std::endian::little) v = byteSwapped(v);
        put(&v, sizeof v);
    }
    void u32(uint32_t v) {
        if constexpr (std::endian::native != std::endian::little) v = byteSwapped(v);
        put(&v, sizeof v);
    }
    void u64(uint64_t v) {
        if constexpr (std::endian::native != std::endian::little) v = byteSwapped(v);
        put(&v, sizeof v);
    }

private:
    template <class T>
    static T byteSwapped(T v) {
        T out = 0;
        for (size_t k = 0; k < sizeof v; ++k) out = T((out << 8) | ((v >> (8 * k)) & 0xFF));
        return out;
    }
    void putSlow(const uint8_t* data, size_t size);
    void startPacket();
    void finishPacket(bool last);
    void flush();

    ByteOutput& out_;
    uint16_t spid_;
    size_t packetSize_;
    size_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* packetStart_ = nullptr;
    uint8_t* pos_ = nullptr;
    uint8_t* packetEnd_ = nullptr;
    uint8_t type_ = packet_type::kReply;
    uint8_t packetId_ = 1;
    bool inMessage_ = false;
    bool failed_ = false;
};

}  // namespace qsrv::tds
