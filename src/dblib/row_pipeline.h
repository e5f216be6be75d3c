#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dblib/result_format.h"
#include "dblib/result_view.h"

// Formats rows on a second thread while the first fetches the next ones. The fetching
// thread copies each row out of the library's buffers (they change with the next row) and
// hands rows over in chunks; the second thread formats them in order. A bounded number of
// chunks is in flight, so memory stays flat however many rows come.
class RowPipeline {
public:
    // Called on the formatting thread for each row, in order.
    using RowSink = std::function<void(const FieldValue* values)>;

    // stop (may be null): once set, rows not yet formatted are dropped.
    explicit RowPipeline(const std::atomic<bool>* stop);
    ~RowPipeline();  // drains and ends the thread
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Only while drained: the rows that follow have this many columns and go to sink.
    void Start(int columns, RowSink sink);
    // Copies the current regular row of view (fetching thread).
    void Add(ResultView& view);
    // Returns once every row added so far is formatted (or dropped on a stop).
    void Drain();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        std::vector<long> offsets;  // per value: into bytes, -1 for NULL
        std::vector<int> lengths;
        int rows = 0;
    };
    static constexpr int kRowsPerChunk = 1024;  // fewer hand-overs, fewer wake-ups
    static constexpr std::size_t kChunksInFlight = 4;

    void Send();
    void Work();
    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    const std::atomic<bool>* stop_;
    int columns_ = 0;
    RowSink sink_;
    std::unique_ptr<Chunk> filling_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Chunk>> queue_;  // oldest first
    std::vector<std::unique_ptr<Chunk>> free_;
    bool busy_ = false;  // the formatting thread holds a chunk
    bool quit_ = false;
    std::thread thread_;
};
