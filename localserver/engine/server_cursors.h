#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "cursor_fetch.h"
#include "sql_value.h"

namespace qsrv {

// A cursor of sp_cursoropen: a static copy of the result and the last row fetched.
struct ServerCursor {
    std::vector<Column> columns;
    std::vector<Row> rows;
    CursorPosition position;
};

// The session's open server cursors by handle.
class ServerCursors {
public:
    static constexpr std::size_t kMaxOpen = 1024;  // at once in one session (701 beyond)

    bool full() const { return byHandle_.size() >= kMaxOpen; }
    // A new empty cursor and its handle.
    ServerCursor& open(int32_t& handle) {
        handle = next_++;
        return byHandle_[handle];
    }
    ServerCursor* find(int32_t handle) {
        const auto it = byHandle_.find(handle);
        return it == byHandle_.end() ? nullptr : &it->second;
    }
    void close(int32_t handle) { byHandle_.erase(handle); }
    void clear() { byHandle_.clear(); }

private:
    std::map<int32_t, ServerCursor> byHandle_;
    int32_t next_ = 180150000;  // handles as SQL Server's look, far from 0
};

}  // namespace qsrv
