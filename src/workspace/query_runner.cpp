#include "workspace/query_runner.h"

#include "workspace/batch_split.h"

TQueryThread::TQueryThread(Connection connection, const OutputFormat& format,
                           RunDestination& destination)
    : connection_(connection), format_(format), destination_(destination) {}

TQueryThread::~TQueryThread() {
    if (running_.load()) Stop();
    Wait();
}

bool TQueryThread::SetFormat(const OutputFormat& format) {
    if (running_.load()) return false;
    format_ = format;
    return true;
}

bool TQueryThread::Start(QStringList lines) {
    // The exchange claims the run atomically, so of two simultaneous callers one gets false. The
    // connection is tested first, so a refusal for its lack leaves running_ unclaimed.
    if (!connection_ || running_.exchange(true)) return false;
    // A finished run leaves its thread joinable, and assigning to a joinable std::thread would
    // terminate the program.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = false;
        aborted_ = false;
        ClearStop(connection_);
    }
    thread_ = std::thread([this, lines = std::move(lines)] { RunBatches(lines); });
    return true;
}

void TQueryThread::Run(const QStringList& lines) {
    if (!connection_ || running_.exchange(true)) return;
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = false;
        aborted_ = false;
        ClearStop(connection_);
    }
    RunBatches(lines);
}

void TQueryThread::Stop() {
    std::lock_guard lock(stopMutex_);
    if (!running_.load()) return;
    // Wakes the runner if it is blocked inside the library; it cancels on its own thread.
    // The connection's flag goes first: whoever sees stopRequested_ may clear both.
    RequestStop(connection_);
    stopRequested_ = true;
}

void TQueryThread::Abort() {
    // Set before Stop, so that a runner that acknowledges the stop finds aborted_ at its next
    // batch and sends nothing more.
    aborted_ = true;
    Stop();
}

void TQueryThread::Wait() {
    // A thread cannot join itself, so a call from the runner thread returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TQueryThread::SetState(RunState state) {
    if (state_.exchange(state) != state) destination_.OnRunState(state);
}

void TQueryThread::AcknowledgeStop() {
    std::lock_guard lock(stopMutex_);
    if (stopRequested_.load()) ClearStop(connection_);
}

void TQueryThread::RunBatches(const QStringList& lines) {
    RunnerScope scope(connection_);
    allSent_ = true;
    state_ = RunState::Idle;
    SetState(RunState::Sending);
    for (const QStringList& batch : SplitBatches(lines)) {
        if (aborted_.load()) {
            allSent_ = false;
            break;
        }
        SetState(RunState::Sending);
        int sent = ExecuteBatch(connection_, batch);
        if (sent != 1) {
            // A first statement that failed ends only itself: read what the server went on
            // with. A batch refused as a whole ends the run.
            SetState(RunState::Fetching);
            if (stopRequested_.load() ||
                !FetchResult(connection_, nullptr, format_, &destination_, &stopRequested_,
                             FetchStart::AfterFailedExecute)) {
                allSent_ = false;
                break;
            }
            AcknowledgeStop();
            continue;
        }
        SetState(RunState::Fetching);
        if (!stopRequested_.load()) {
            FetchResult(connection_, nullptr, format_, &destination_, &stopRequested_);
        }
        AcknowledgeStop();
        // Stop ends the run: the later batches would otherwise change data out of sight.
        if (stopRequested_.load()) {
            allSent_ = false;
            break;
        }
    }
    SetState(RunState::Idle);
    // A stop that comes too late must not linger on the connection.
    std::lock_guard lock(stopMutex_);
    running_ = false;
    ClearStop(connection_);
}
