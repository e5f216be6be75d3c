#include "dblib/row_pipeline.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace {

// A clock of a few milliseconds' resolution that costs next to nothing to read per row.
long long CoarseMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

RowPipeline::RowPipeline(const std::atomic<bool>* stop) : stop_(stop) {}

RowPipeline::~RowPipeline() {
    Drain();
    {
        std::lock_guard lock(shared_.mutex);
        shared_.quit = true;
    }
    shared_.changed.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RowPipeline::Start(int columns, RowSink sink) {
    columns_ = std::max(columns, 0);
    sink_ = std::move(sink);
}

void RowPipeline::Add(ResultView& view) {
    if (!filling_) {
        std::unique_lock lock(shared_.mutex);
        if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
        if (shared_.spares > 0) filling_ = std::move(shared_.spare[--shared_.spares]);
        lock.unlock();
        if (!filling_) filling_ = std::make_unique<Chunk>();
        filling_->bytes.clear();
        filling_->offsets.resize(static_cast<std::size_t>(kRowsPerChunk * columns_));
        filling_->lengths.resize(static_cast<std::size_t>(kRowsPerChunk * columns_));
        filling_->rows = 0;
        filling_->startedMs = CoarseMs();
    }
    Chunk& chunk = *filling_;
    std::size_t at = static_cast<std::size_t>(chunk.rows * columns_);
    for (int col = 1; col <= columns_; ++col, ++at) {
        const unsigned char* data = view.ColData(col);
        int length = data ? std::max(view.ColDataLen(col), 0) : 0;
        chunk.offsets[at] = data ? static_cast<long>(chunk.bytes.size()) : -1;
        chunk.lengths[at] = length;
        if (length > 0) chunk.bytes.insert(chunk.bytes.end(), data, data + length);
    }
    if (++chunk.rows == kRowsPerChunk || CoarseMs() - chunk.startedMs >= kMaxWaitMs) Send();
}

void RowPipeline::Send() {
    if (!filling_) return;
    std::unique_lock lock(shared_.mutex);
    shared_.changed.wait(lock, [&] { return shared_.count < kChunksInFlight; });
    shared_.queue[(shared_.head + shared_.count++) % kChunksInFlight] = std::move(filling_);
    lock.unlock();
    shared_.changed.notify_all();
}

void RowPipeline::Drain() {
    Send();
    std::unique_lock lock(shared_.mutex);
    shared_.changed.wait(lock, [&] { return shared_.count == 0 && !shared_.busy; });
}

void RowPipeline::Work() {
    std::vector<FieldValue> values;
    std::unique_lock lock(shared_.mutex);
    for (;;) {
        shared_.changed.wait(lock, [&] { return shared_.quit || shared_.count > 0; });
        if (shared_.count == 0) return;
        std::unique_ptr<Chunk> chunk = std::move(shared_.queue[shared_.head]);
        shared_.head = (shared_.head + 1) % kChunksInFlight;
        --shared_.count;
        shared_.busy = true;
        lock.unlock();
        shared_.changed.notify_all();

        values.resize(static_cast<std::size_t>(columns_));
        static constexpr unsigned char kEmpty = 0;
        for (int row = 0; row < chunk->rows && !Stopped(); ++row) {
            for (int col = 0; col < columns_; ++col) {
                std::size_t at = static_cast<std::size_t>(row * columns_ + col);
                long offset = chunk->offsets[at];
                values[static_cast<std::size_t>(col)] = {offset < 0 ? nullptr
                                                         : chunk->lengths[at] == 0
                                                             ? &kEmpty
                                                             : chunk->bytes.data() + offset,
                                                         chunk->lengths[at]};
            }
            sink_(values.data());
        }

        lock.lock();
        if (shared_.spares < shared_.spare.size())
            shared_.spare[shared_.spares++] = std::move(chunk);
        shared_.busy = false;
        shared_.changed.notify_all();
    }
}
