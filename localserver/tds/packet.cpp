/*
 * Frames a reply as packets in one buffer and hands them to the ByteOutput. Each packet starts
 * with a gap for its header, which is filled in when the packet closes and its length is known.
 * Between messages the three pointers coincide, so the first non-empty put takes the slow path,
 * which begins a message by itself.
 */
#include "packet.h"

#include <algorithm>

namespace qsrv::tds {
namespace {
constexpr size_t kPacketsPerWrite = 16;
}

PacketWriter::PacketWriter(ByteOutput& out, uint16_t spid, size_t packetSize)
    : out_(out), spid_(spid), packetSize_(0) {
    setPacketSize(packetSize);
}

void PacketWriter::setPacketSize(size_t size) {
    size = std::clamp(size, kMinPacketSize, kMaxPacketSize);
    // A real change replaces the buffer and drops whatever it held, so it belongs between
    // messages.
    if (size == packetSize_) return;
    packetSize_ = size;
    capacity_ = size * kPacketsPerWrite;
    buffer_ = std::make_unique<uint8_t[]>(capacity_);
    packetStart_ = pos_ = packetEnd_ = buffer_.get();
}

void PacketWriter::begin(uint8_t type) {
    type_ = type;
    packetId_ = 1;
    inMessage_ = true;
    pos_ = buffer_.get();
    startPacket();
}

void PacketWriter::startPacket() {
    // Makes room for a whole packet. With 4096-byte packets the buffer holds 16, so starting the
    // 17th writes out the first 16.
    if (static_cast<size_t>(buffer_.get() + capacity_ - pos_) < packetSize_) flush();
    packetStart_ = pos_;
    pos_ += kHeaderSize;
    packetEnd_ = packetStart_ + packetSize_;
}

void PacketWriter::finishPacket(bool last) {
    const size_t length = static_cast<size_t>(pos_ - packetStart_);
    packetStart_[0] = type_;
    packetStart_[1] = last ? 0x01 : 0x00;
    packetStart_[2] = static_cast<uint8_t>(length >> 8);
    // The length includes the header and is big-endian: 4096 is stored as 10 00.
    packetStart_[3] = static_cast<uint8_t>(length);
    packetStart_[4] = static_cast<uint8_t>(spid_ >> 8);
    packetStart_[5] = static_cast<uint8_t>(spid_);
    // The number wraps from 255 to 0 in a long message.
    packetStart_[6] = packetId_++;
    packetStart_[7] = 0;
}

void PacketWriter::putSlow(const uint8_t* data, size_t size) {
    if (!inMessage_) begin();
    while (size > 0) {
        // A full packet is closed only when more data follows, so a message ending exactly on the
        // boundary gets no empty packet after it.
        if (pos_ == packetEnd_) {
            finishPacket(false);
            startPacket();
        }
        const size_t n = std::min(size, static_cast<size_t>(packetEnd_ - pos_));
        std::memcpy(pos_, data, n);
        pos_ += n;
        data += n;
        size -= n;
    }
}

void PacketWriter::end() {
    if (!inMessage_) begin();
    finishPacket(true);
    flush();
    inMessage_ = false;
    packetStart_ = pos_ = packetEnd_ = buffer_.get();
}

void PacketWriter::flush() {
    const size_t n = static_cast<size_t>(pos_ - buffer_.get());
    // After one failed write later output is dropped, yet the position still resets, so callers
    // can go on and ask failed() afterwards.
    if (n > 0 && !failed_ && !out_.write(buffer_.get(), n)) failed_ = true;
    pos_ = buffer_.get();
}

}  // namespace qsrv::tds
