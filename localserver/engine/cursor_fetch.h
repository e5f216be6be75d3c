#pragma once

#include <algorithm>
#include <cstdint>

namespace qsrv {

// sp_cursorfetch's fetch types.
namespace fetch_type {
inline constexpr int64_t kFirst = 0x01, kNext = 0x02, kPrev = 0x04, kLast = 0x08, kAbsolute = 0x10,
                         kRelative = 0x20;
}

// Where a static cursor stands: the 1-based first row of its current rowset (0 before the
// first row, total + 1 past the last) and how many rows that rowset asked for.
struct CursorPosition {
    int64_t start = 0;
    int64_t size = 1;
};

// Moves `pos` as a fetch of `type` with `rownum` and a rowset of `count` rows does, over
// `total` rows. False for an unknown type. The rows to send are then
// [pos.start, min(total, pos.start + count - 1)] when 1 <= pos.start <= total, else none:
// a move before the first row gives no data rather than row 1. A `count` of 0 sends no
// rows and leaves the cursor just before the row a fetch of one row would have started at.
inline bool moveCursor(CursorPosition& pos, int64_t type, int64_t rownum, int64_t count,
                       int64_t total) {
    using namespace fetch_type;
    const bool moveOnly = count == 0;
    if (moveOnly) count = 1;
    const int64_t before = 0, after = total + 1;
    // Where a rowset would begin; positions off either end stay off it.
    auto clampOff = [&](int64_t start) {
        return start < 1 ? before : start > total ? after : start;
    };
    int64_t start = pos.start;
    switch (type & 0xFF) {
        case kFirst:
            start = 1;
            break;
        case kNext:
            start = pos.start <= before ? 1 : pos.start >= after ? after : pos.start + pos.size;
            break;
        case kPrev:
            if (pos.start <= 1)
                start = before;
            else if (pos.start >= after)
                start = std::max<int64_t>(1, total - count + 1);
            else
                start = std::max<int64_t>(1, pos.start - count);
            break;
        case kLast:
            start = std::max<int64_t>(1, total - count + 1);
            break;
        case kAbsolute:
            start = rownum >= 0 ? rownum : total + rownum + 1;
            break;
        case kRelative:
            start = pos.start <= before  ? (rownum > 0 ? rownum : before)
                    : pos.start >= after ? (rownum < 0 ? total + 1 + rownum : after)
                                         : pos.start + rownum;
            break;
        default:
            return false;
    }
    pos.start = clampOff(start);
    pos.size = count;
    if (moveOnly && pos.start >= 1 && pos.start <= total) --pos.start;
    return true;
}

}  // namespace qsrv
