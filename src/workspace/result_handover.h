#pragma once

#include <QString>
#include <chrono>
#include <string>

#include "dblib/server_messages.h"
#include "workspace/query_runner.h"

// The window side of a run's hand-over. Every call comes from the runner thread (or from
// the UI thread itself for statements it runs there) and returns only when the window has
// taken effect; the window serves them on its UI thread, which never waits for the runner.
class PaneSink {
public:
    virtual ~PaneSink() = default;
    // Lines joined by "\n" (no trailing break), added below what the pane holds.
    virtual void AppendBlock(const QString& text) = 0;
    // The no-data notice: added only when the pane holds no line at all.
    virtual void AppendNotice(const QString& text) = 0;
    virtual void ServerMessage(int severity, int number, const ::ServerMessage& message) = 0;
    virtual void RunStateChanged(RunState state) = 0;
};

// Collects a run's result lines into blocks so that the window takes one insertion per
// block instead of one per line. A block goes over when it holds kMaxLines lines or its
// first line waited kMaxDelay, before every server message, at the end of every result
// set and whenever the run changes state, so the pane shows everything in the server's
// order and nothing waits while the runner blocks for the server.
class ResultHandOver final : public RunDestination, public ServerMessageTarget {
public:
    static constexpr int kMaxLines = 4000;
    static constexpr std::chrono::milliseconds kMaxDelay{20};

    explicit ResultHandOver(PaneSink& sink) : sink_(sink) {}

    void OnResultLine(std::string_view text, bool onlyWhenEmpty) override;
    void OnResultSetEnd(long rows) override;
    void OnRunState(RunState state) override;
    void OnServerMessage(int severity, int number, const ServerMessage& message) override;

    // Rows read since the last ResetCounts (runner thread during a run).
    long RowsRead() const { return rows_; }
    void ResetCounts() { rows_ = 0; }

    void Flush();

private:
    PaneSink& sink_;
    std::string block_;  // UTF-8 lines, each ended by "\n"
    int lines_ = 0;
    std::chrono::steady_clock::time_point first_{};
    long rows_ = 0;
};
