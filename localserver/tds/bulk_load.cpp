/*
 * Decodes a bulk load from a message stream, one row at a time, so the whole load need not be in
 * memory. readColumns must run first: the types it collects tell next() how to decode each value
 * and how long a null bitmap is. next() is then called until it returns false, and malformed input
 * throws ProtocolError.
 */
#include "bulk_load.h"

#include "protocol_error.h"
#include "tds_result_sink.h"

namespace qsrv::tds {

void BulkLoadReader::readColumns() {
    if (in_.u8() != token::kColMetadata)
        throw ProtocolError("BULK LOAD does not start with COLMETADATA");
    const uint16_t count = in_.u16();
    // This count stands for "no metadata" and leaves the reader without columns.
    if (count == 0xFFFF) return;
    types_.reserve(count);
    for (uint16_t k = 0; k < count; ++k) {
        // The user type, four bytes wide from TDS 7.2 and two before, is skipped to stay in step.
        if (isTds72(version_)) {
            in_.u32();
        } else {
            in_.u16();
        }
        const uint16_t flags = in_.u16();
        WireType t = readTypeInfo(in_, version_, true);
        t.column.name = in_.bVarchar();
        t.column.nullable = (flags & 0x01) != 0;
        t.column.identity = (flags & 0x10) != 0;
        types_.push_back(std::move(t));
    }
}

std::vector<Column> BulkLoadReader::columns() const {
    std::vector<Column> cols;
    cols.reserve(types_.size());
    for (const WireType& t : types_) cols.push_back(t.column);
    return cols;
}

bool BulkLoadReader::next(Row& out) {
    // Once ended, further calls leave the stream untouched.
    if (ended_) return false;
    if (in_.atEnd()) {
        ended_ = true;
        return false;
    }
    const uint8_t tok = in_.u8();
    // Values are read over the previous row's, keeping their buffers.
    out.resize(types_.size());
    switch (tok) {
        case token::kRow:
            for (size_t k = 0; k < types_.size(); ++k) readValue(in_, types_[k], true, out[k]);
            return true;
        case token::kNbcRow: {
            // One bit per column, lowest bit first: ten columns take two bytes, and column index 9
            // is bit 1 of the second.
            in_.bytes((types_.size() + 7) / 8, bitmap_);
            for (size_t k = 0; k < types_.size(); ++k) {
                const bool null = (static_cast<uint8_t>(bitmap_[k / 8]) >> (k % 8)) & 1;
                if (null) {
                    // A null has no bytes in the row, so reading one here would eat the next
                    // column's value.
                    out[k].emplace<Null>();
                } else {
                    readValue(in_, types_[k], true, out[k]);
                }
            }
            return true;
        }
        case token::kDone:
        case token::kDoneProc:
        case token::kDoneInProc:
            // The DONE that some clients append; whatever follows it is not ours to read.
            ended_ = true;
            return false;
        default:
            throw ProtocolError("unexpected token " + std::to_string(tok) + " in BULK LOAD");
    }
}

}  // namespace qsrv::tds
