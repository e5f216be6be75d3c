#pragma once

#include <cstdint>
#include <vector>

#include "message_stream.h"
#include "sql_value.h"
#include "type_codec.h"

// A BULK LOAD message: COLMETADATA, then ROW (or NBCROW) tokens, perhaps a DONE.
namespace qsrv::tds {

class BulkLoadReader {
public:
    BulkLoadReader(MessageStream& in, uint32_t version) : in_(in), version_(version) {}

    // Reads the COLMETADATA that opens the message.
    void readColumns();
    const std::vector<WireType>& wireTypes() const { return types_; }
    std::vector<Column> columns() const;

    // The next row, read over what `out` holds; false once a DONE or the end of the message
    // is reached.
    bool next(Row& out);

private:
    MessageStream& in_;
    uint32_t version_;
    std::vector<WireType> types_;
    std::vector<std::string> names_;
    bool ended_ = false;
    std::string bitmap_;  // an NBCROW's nulls
};

}  // namespace qsrv::tds
