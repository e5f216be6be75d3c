#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qsrv::tds {

// The --log file: every batch received, after a line naming its connection and time.
class BatchLog {
public:
    using Redact = std::function<std::string(std::string_view)>;

    BatchLog(std::FILE* file, Redact redact) : file_(file), redact_(std::move(redact)) {}
    ~BatchLog();
    BatchLog(const BatchLog&) = delete;
    BatchLog& operator=(const BatchLog&) = delete;

    // Opens `path` for appending; nullptr with `error` set on failure.
    static std::unique_ptr<BatchLog> open(const std::string& path, Redact redact,
                                          std::string& error);

    void append(int connection, std::string_view batch);

private:
    std::mutex mutex_;
    std::FILE* file_;
    Redact redact_;
};

}  // namespace qsrv::tds
