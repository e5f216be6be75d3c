#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qsrv {

struct PreparedStatement {
    std::optional<std::string> definitions;
    std::string statement;
};

// sp_prepare's statements by handle, for sp_execute.
class PreparedStatements {
public:
    // What one session may keep prepared (701 beyond): handles, and their text in bytes.
    static constexpr std::size_t kMaxCount = 4096;
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

    // Whether one more statement of `bytes` text stays within both limits.
    bool roomFor(std::size_t bytes) const {
        std::size_t kept = bytes;
        for (const auto& [h, p] : byHandle_)
            kept += p.statement.size() + (p.definitions ? p.definitions->size() : 0);
        return byHandle_.size() < kMaxCount && kept <= kMaxBytes;
    }
    int32_t add(PreparedStatement statement) {
        const int32_t handle = next_++;
        byHandle_[handle] = std::move(statement);
        return handle;
    }
    const PreparedStatement* find(int32_t handle) const {
        const auto it = byHandle_.find(handle);
        return it == byHandle_.end() ? nullptr : &it->second;
    }
    void remove(int32_t handle) { byHandle_.erase(handle); }
    void clear() { byHandle_.clear(); }

private:
    std::map<int32_t, PreparedStatement> byHandle_;
    int32_t next_ = 1;
};

}  // namespace qsrv
