#pragma once

#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

#include "dblib/batch.h"
#include "dblib/connection.h"
#include "dblib/output_format.h"

enum class RunState { Idle, Sending, Fetching };

// What a run writes to: the result pane of a query window, or quillon-cli's output. Every
// call is made on the runner thread and must return only after it took effect (the window
// uses a blocking invocation into its UI thread, which never waits for the runner).
// Server messages of the connection reach the owner through its ServerMessageTarget.
class RunDestination : public ResultLineTarget {
public:
    // Sending when a batch is being sent (the first one: the run has started), Fetching
    // while its results are read, Idle when the run has ended.
    virtual void OnRunState(RunState state) = 0;
};

// The batch runner of one connection: splits a script at "go" lines, sends each batch
// and reads its results into the destination with a copy of the given format. One run at
// a time.
class TQueryThread {
public:
    TQueryThread(Connection connection, const OutputFormat& format, RunDestination& destination);
    ~TQueryThread();  // stops a running run and waits for it
    TQueryThread(const TQueryThread&) = delete;
    TQueryThread& operator=(const TQueryThread&) = delete;

    // The format of the following runs (a copy is kept); false while a run is active.
    bool SetFormat(const OutputFormat& format);

    // Starts a run of lines on a thread of its own; false (nothing done) while a run is
    // active or without a connection.
    bool Start(QStringList lines);
    // Runs lines on the calling thread and returns when the run has ended.
    void Run(const QStringList& lines);
    // Any thread, never blocks on the runner: the run stops within a second.
    void Stop();
    // Stop, and send no further batch of this run (a window that closes).
    void Abort();
    // Waits until a run started with Start has ended. It blocks: a UI thread that serves
    // the destination's blocking hand-over must not call it (nor destroy the runner) while
    // Running() is true, or the two wait for each other.
    void Wait();

    bool Running() const { return running_.load(); }
    RunState State() const { return state_.load(); }
    bool StopRequested() const { return stopRequested_.load(); }
    // After a run: true when every batch of it was sent and executed.
    bool AllSent() const { return allSent_.load(); }

private:
    void RunBatches(const QStringList& lines);
    void SetState(RunState state);
    // A stop that was seen is done with: the connection takes new batches again.
    void AcknowledgeStop();

    Connection connection_;
    OutputFormat format_;
    RunDestination& destination_;
    std::thread thread_;
    std::mutex stopMutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<RunState> state_{RunState::Idle};
    std::atomic<bool> allSent_{true};
};
