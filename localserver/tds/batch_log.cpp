/*
 * Writes batches to a log file opened for appending, each under a header with connection number
 * and local time. Masking and time stamping happen before the mutex is taken, so connections wait
 * for each other only while writing. Entries do not mix, though their stamps may be slightly out
 * of order.
 */
#include "batch_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace qsrv::tds {

BatchLog::~BatchLog() {
    if (file_) std::fclose(file_);
}

std::unique_ptr<BatchLog> BatchLog::open(const std::string& path, Redact redact, WaitsForRun waits,
                                         std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        error = "cannot open log file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The new object owns the file and closes it in its destructor.
    return std::make_unique<BatchLog>(f, std::move(redact), std::move(waits));
}

void BatchLog::append(int connection, std::string_view batch,
                      const std::vector<std::string>& passwords) {
    const std::string text = redact_ ? redact_(batch, passwords) : std::string(batch);
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[48];
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Continues at strftime's end, overwriting its terminator with the milliseconds.
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(ms));

    std::lock_guard lock(mutex_);
    std::fprintf(file_, "-- connection %d, %s\n", connection, stamp);
    std::fwrite(text.data(), 1, text.size(), file_);
    if (text.empty() || text.back() != '\n') std::fputc('\n', file_);
    // Flushed per entry, so it is in the file even if the process dies later.
    std::fflush(file_);
}

}  // namespace qsrv::tds
