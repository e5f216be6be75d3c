/*
 * Rows travel from the fetching thread to a worker through a ring of chunks guarded by one mutex
 * and one condition variable. Add packs each row into filling_, which only the fetching thread
 * touches; Send moves it into the ring, and Work takes chunks out oldest first, unpacks them for
 * the sink and keeps the emptied chunks for reuse. Work reads columns_ and sink_ without the lock,
 * so Start may change them only after Drain.
 */
#include "dblib/row_pipeline.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A clock of a few milliseconds' resolution that costs next to nothing to read per row.
long long CoarseMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// The returned pointer holds only until the next call, which may move the bytes. Growth leaves
// slack: 4 bytes into an empty chunk allocate 4100.
unsigned char* RowPipeline::Chunk::Extend(std::size_t n) {
    if (size + n > capacity) {
        std::size_t grown = std::max(2 * capacity, size + n + 4096);
        auto larger = std::make_unique_for_overwrite<unsigned char[]>(grown);
        if (size > 0) std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity = grown;
    }
    unsigned char* at = bytes.get() + size;
    size += n;
    return at;
}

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

void RowPipeline::Start(std::vector<int> types, RowSink sink) {
    types_ = std::move(types);
    columns_ = static_cast<int>(types_.size());
    sink_ = std::move(sink);
}

void RowPipeline::Add(ResultView& view) {
    if (!filling_) {
        std::unique_lock lock(shared_.mutex);
        // The thread starts with the first row, so a pipeline that gets none has nothing to join.
        if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
        if (shared_.spares > 0) filling_ = std::move(shared_.spare[--shared_.spares]);
        lock.unlock();
        if (!filling_) filling_ = std::make_unique<Chunk>();
        filling_->size = 0;
        filling_->rows = 0;
        filling_->startedMs = CoarseMs();
    }
    Chunk& chunk = *filling_;
    for (int col = 1; col <= columns_; ++col) {
        const unsigned char* data = view.ColData(col);
        // -1 marks NULL, while 0 stays an empty value.
        std::int32_t length = data ? std::max(view.ColDataLen(col), 0) : -1;
        const int type = types_[static_cast<std::size_t>(col - 1)];
        // A decimal's buffer is mostly unused: copy only what its text is made from.
        if (data && (type == token::Decimal || type == token::Numeric))
            length = NumericTextBytes(data, length);
        unsigned char* at =
            chunk.Extend(sizeof length + static_cast<std::size_t>(std::max(length, 0)));
        std::memcpy(at, &length, sizeof length);
        if (length > 0) std::memcpy(at + sizeof length, data, static_cast<std::size_t>(length));
    }
    if (++chunk.rows == kRowsPerChunk || CoarseMs() - chunk.startedMs >= kMaxWaitMs) Send();
}

void RowPipeline::Send() {
    if (!filling_) return;
    std::unique_lock lock(shared_.mutex);
    // Blocks the fetching thread while the ring is full; this is what bounds the memory.
    shared_.changed.wait(lock, [&] { return shared_.count < kChunksInFlight; });
    // With head 14 and count 3 the chunk goes to slot 17 % 16 = 1. The move leaves filling_ null,
    // so the next Add begins a new chunk.
    shared_.queue[(shared_.head + shared_.count++) % kChunksInFlight] = std::move(filling_);
    lock.unlock();
    shared_.changed.notify_all();
}

void RowPipeline::Drain() {
    Send();
    std::unique_lock lock(shared_.mutex);
    // An empty ring is not enough: the last chunk may have left it and still be in formatting.
    shared_.changed.wait(lock, [&] { return shared_.count == 0 && !shared_.busy; });
}

void RowPipeline::Work() {
    std::vector<FieldValue> values;
    std::unique_lock lock(shared_.mutex);
    for (;;) {
        shared_.changed.wait(lock, [&] { return shared_.quit || shared_.count > 0; });
        // On quit the thread ends only once the ring is empty.
        if (shared_.count == 0) return;
        std::unique_ptr<Chunk> chunk = std::move(shared_.queue[shared_.head]);
        shared_.head = (shared_.head + 1) % kChunksInFlight;
        --shared_.count;
        shared_.busy = true;
        lock.unlock();
        shared_.changed.notify_all();

        values.resize(static_cast<std::size_t>(columns_));
        static constexpr unsigned char kEmpty = 0;
        const unsigned char* p = chunk->bytes.get();
        for (int row = 0; row < chunk->rows && !Stopped(); ++row) {
            for (int col = 0; col < columns_; ++col) {
                std::int32_t length;
                std::memcpy(&length, p, sizeof length);
                p += sizeof length;
                // An empty value gets a non-null pointer, so the sink can tell it from NULL. The
                // pointers stay valid only during the sink call, because the chunk is reused.
                const unsigned char* data = length < 0 ? nullptr : length == 0 ? &kEmpty : p;
                values[static_cast<std::size_t>(col)] = {data, std::max(length, 0)};
                p += std::max(length, 0);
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
