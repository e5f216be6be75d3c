#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "packet.h"

namespace qsrv::testing {

// A ByteOutput that keeps everything written to it, and how many writes it took.
class StringOutput : public tds::ByteOutput {
public:
    bool write(const uint8_t* data, size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
        ++writes;
        return true;
    }
    std::string bytes;
    int writes = 0;
};

}  // namespace qsrv::testing
