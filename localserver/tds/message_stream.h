#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reads the payload of one request message, either held whole or pulled packet by
// packet (a BULK LOAD streams). Every read is bounds-checked and throws
// ProtocolError when the message ends too early.
namespace qsrv::tds {

class MessageStream {
public:
    // Fills `chunk` with the next packet's payload; false when the message has ended.
    using NextChunk = std::function<bool(std::string& chunk)>;

    explicit MessageStream(std::string whole);
    explicit MessageStream(NextChunk next);

    bool atEnd();
    size_t consumed() const { return consumed_ + pos_; }

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    // Up to two bytes ahead without consuming them; false when the message has fewer.
    bool peek(uint8_t* out, size_t n);
    void read(void* out, size_t n);
    std::string bytes(size_t n);
    void bytes(size_t n, std::string& out);  // replaces what `out` held
    void skip(size_t n);
    // `chars` UTF-16 code units, returned as UTF-8.
    std::string utf16(size_t chars);
    std::string bVarchar() { return utf16(u8()); }
    std::string usVarchar() { return utf16(u16()); }

private:
    bool fill();  // makes at least one unread byte available

    std::string chunk_;
    size_t pos_ = 0;
    size_t consumed_ = 0;
    NextChunk next_;
};

}  // namespace qsrv::tds
