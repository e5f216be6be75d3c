/*
 * Hands out the bytes of one message in order from chunk_, which holds either the whole message or
 * the latest piece pulled through next_. Reads that run past the chunk go through fill(), which
 * drops the used-up chunk and asks for another, so a field may straddle two of them. pos_ is the
 * read position inside chunk_, and consumed_ sums the chunks already dropped. An empty next_ means
 * that no more data will come.
 */
#include "message_stream.h"

#include <algorithm>
#include <cstring>

#include "charset.h"
#include "protocol_error.h"

namespace qsrv::tds {

MessageStream::MessageStream(std::string whole) : chunk_(std::move(whole)) {}

MessageStream::MessageStream(NextChunk next) : next_(std::move(next)) {}

bool MessageStream::fill() {
    // A loop, because a delivered chunk may itself be empty.
    while (pos_ >= chunk_.size()) {
        if (!next_) return false;
        // Added before pos_ returns to 0, so consumed() gives the same answer on both sides of the
        // switch.
        consumed_ += chunk_.size();
        chunk_.clear();
        pos_ = 0;
        if (!next_(chunk_)) {
            // Makes the end permanent: later calls return false without asking the callback again.
            next_ = nullptr;
            return false;
        }
    }
    return true;
}

bool MessageStream::atEnd() {
    return !fill();
}

void MessageStream::read(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (!fill()) throw ProtocolError("message ends in the middle of a field");
        const size_t k = std::min(n, chunk_.size() - pos_);
        std::memcpy(dst, chunk_.data() + pos_, k);
        pos_ += k;
        dst += k;
        n -= k;
    }
}

bool MessageStream::peek(uint8_t* out, size_t n) {
    if (!fill()) return false;
    if (chunk_.size() - pos_ < n && next_) {
        // Keep the unread tail and append the next packet so the bytes are contiguous.
        std::string more;
        if (next_(more)) {
            chunk_.append(more);
        } else {
            next_ = nullptr;
        }
    }
    if (chunk_.size() - pos_ < n) return false;
    std::memcpy(out, chunk_.data() + pos_, n);
    return true;
}

uint8_t MessageStream::u8() {
    if (pos_ < chunk_.size()) return static_cast<uint8_t>(chunk_[pos_++]);
    uint8_t v;
    read(&v, 1);
    return v;
}

uint16_t MessageStream::u16() {
    uint8_t b[2];
    // Fast path when both bytes are in this chunk; otherwise read() collects them across the
    // border. The low byte comes first, so 0x34 0x12 gives 0x1234.
    if (pos_ + 2 <= chunk_.size()) {
        std::memcpy(b, chunk_.data() + pos_, 2);
        pos_ += 2;
    } else {
        read(b, 2);
    }
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t MessageStream::u32() {
    uint8_t b[4];
    if (pos_ + 4 <= chunk_.size()) {
        std::memcpy(b, chunk_.data() + pos_, 4);
        pos_ += 4;
    } else {
        read(b, 4);
    }
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t MessageStream::u64() {
    // Read in its own statement because C++ does not fix which operand of | is evaluated first.
    const uint64_t lo = u32();
    return lo | (uint64_t(u32()) << 32);
}

std::string MessageStream::bytes(size_t n) {
    std::string out;
    bytes(n, out);
    return out;
}

void MessageStream::bytes(size_t n, std::string& out) {
    out.clear();
    // Grow as data arrives: a hostile length must not reserve gigabytes up front.
    while (n > 0) {
        if (!fill()) throw ProtocolError("message ends in the middle of a value");
        const size_t k = std::min(n, chunk_.size() - pos_);
        out.append(chunk_, pos_, k);
        pos_ += k;
        n -= k;
    }
}

void MessageStream::skip(size_t n) {
    while (n > 0) {
        if (!fill()) throw ProtocolError("message ends in the middle of a field");
        const size_t k = std::min(n, chunk_.size() - pos_);
        pos_ += k;
        n -= k;
    }
}

std::string MessageStream::utf16(size_t chars) {
    return utf16leToUtf8(bytes(chars * 2));
}

}  // namespace qsrv::tds
