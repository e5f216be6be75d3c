#include "dblib/row_pipeline.h"

#include <algorithm>
#include <cstring>

RowPipeline::RowPipeline(const std::atomic<bool>* stop) : stop_(stop) {}

RowPipeline::~RowPipeline() {
    Drain();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RowPipeline::Start(int columns, RowSink sink) {
    columns_ = std::max(columns, 0);
    sink_ = std::move(sink);
}

void RowPipeline::Add(ResultView& view) {
    if (!filling_) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
        if (!free_.empty()) {
            filling_ = std::move(free_.back());
            free_.pop_back();
        }
        lock.unlock();
        if (!filling_) filling_ = std::make_unique<Chunk>();
        filling_->bytes.clear();
        filling_->offsets.resize(static_cast<std::size_t>(kRowsPerChunk * columns_));
        filling_->lengths.resize(static_cast<std::size_t>(kRowsPerChunk * columns_));
        filling_->rows = 0;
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
    if (++chunk.rows == kRowsPerChunk) Send();
}

void RowPipeline::Send() {
    if (!filling_) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kChunksInFlight; });
    queue_.push_back(std::move(filling_));
    lock.unlock();
    changed_.notify_all();
}

void RowPipeline::Drain() {
    Send();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void RowPipeline::Work() {
    std::vector<FieldValue> values;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::unique_ptr<Chunk> chunk = std::move(queue_.front());
        queue_.erase(queue_.begin());
        busy_ = true;
        lock.unlock();
        changed_.notify_all();

        values.resize(static_cast<std::size_t>(columns_));
        static constexpr unsigned char kEmpty = 0;
        for (int row = 0; row < chunk->rows && !Stopped(); ++row) {
            for (int col = 0; col < columns_; ++col) {
                std::size_t at = static_cast<std::size_t>(row * columns_ + col);
                long offset = chunk->offsets[at];
                values[static_cast<std::size_t>(col)] = {
                    offset < 0 ? nullptr
                    : chunk->lengths[at] == 0 ? &kEmpty
                                              : chunk->bytes.data() + offset,
                    chunk->lengths[at]};
            }
            sink_(values.data());
        }

        lock.lock();
        free_.push_back(std::move(chunk));
        busy_ = false;
        changed_.notify_all();
    }
}
