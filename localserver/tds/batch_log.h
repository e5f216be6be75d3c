#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qsrv::tds {

// The --log file: every batch received, after a line naming its connection and time.
class BatchLog {
public:
    // The batch and the passwords its procedures received, to be masked.
    using Redact = std::function<std::string(std::string_view, const std::vector<std::string>&)>;
    // Whether a batch's entry must wait until it has run (to mask what reached a password).
    using WaitsForRun = std::function<bool(std::string_view)>;

    BatchLog(std::FILE* file, Redact redact, WaitsForRun waits = {})
        : file_(file), redact_(std::move(redact)), waits_(std::move(waits)) {}
    ~BatchLog();
    BatchLog(const BatchLog&) = delete;
    BatchLog& operator=(const BatchLog&) = delete;

    // Opens `path` for appending; nullptr with `error` set on failure.
    static std::unique_ptr<BatchLog> open(const std::string& path, Redact redact, WaitsForRun waits,
                                          std::string& error);

    bool waitsForRun(std::string_view batch) const { return waits_ && waits_(batch); }
    void append(int connection, std::string_view batch,
                const std::vector<std::string>& passwords = {});

private:
    std::mutex mutex_;
    std::FILE* file_;
    Redact redact_;
    WaitsForRun waits_;
};

}  // namespace qsrv::tds
