#pragma once

#include <array>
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

    // Only while drained: the rows that follow have columns of these types and go to sink.
    void Start(std::vector<int> types, RowSink sink);
    // Copies the current regular row of view (fetching thread).
    void Add(ResultView& view);
    // Returns once every row added so far is formatted (or dropped on a stop).
    void Drain();

private:
    // Rows as one stream, each value its length (-1: NULL) and its bytes: the fewer cache
    // lines a row fills, the less the fetching thread waits for them to move to the other
    // core.
    struct Chunk {
        // Grown without zero-filling what is about to be overwritten.
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0, capacity = 0;
        unsigned char* Extend(std::size_t n);
        int rows = 0;
        long long startedMs = 0;  // when its first row came
    };
    static constexpr int kRowsPerChunk = 1024;  // fewer hand-overs, fewer wake-ups
    static constexpr std::size_t kChunksInFlight = 16;
    // Rows that come slowly go over once the chunk's first row has waited this long, as the
    // window's own hand-over does with its lines.
    static constexpr long long kMaxWaitMs = 10;

    void Send();
    void Work();
    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    const std::atomic<bool>* stop_;
    int columns_ = 0;
    std::vector<int> types_;
    RowSink sink_;
    std::unique_ptr<Chunk> filling_;

    // The shared part lives in this object, on cache lines of its own: what the formatting
    // thread writes must never share a line with the library's data, or every fetch pays
    // for the line's trip between the cores.
    struct alignas(64) Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::array<std::unique_ptr<Chunk>, kChunksInFlight> queue;  // a ring, oldest at head
        std::size_t head = 0, count = 0;
        std::array<std::unique_ptr<Chunk>, kChunksInFlight + 2> spare;
        std::size_t spares = 0;
        bool busy = false;  // the formatting thread holds a chunk
        bool quit = false;
    };
    Shared shared_;
    alignas(64) std::thread thread_;
};
