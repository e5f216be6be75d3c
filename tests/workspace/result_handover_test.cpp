/*
 * Feeds a ResultHandOver directly and checks which calls reach the window's side. Result lines
 * gather into a block, which goes out when it is full, old enough or flushed, and also ahead of a
 * message, at the end of a result set and before a state change, so that the order is kept. The
 * sink records calls as strings, which makes both order and grouping comparable.
 */
#include <gtest/gtest.h>

#include <thread>

#include "workspace/result_handover.h"

namespace {

// Records what reaches the window, one entry per call.
class Sink : public PaneSink {
public:
    void AppendBlock(const QString& text) override {
        calls.push_back("block:" + text.toStdString());
    }
    void AppendNotice(const QString& text) override {
        calls.push_back("notice:" + text.toStdString());
    }
    void ServerMessage(int, int number, const ::ServerMessage&) override {
        calls.push_back("message:" + std::to_string(number));
    }
    // Recorded as the enum's number: 0 is Idle, 1 Sending and 2 Fetching.
    void RunStateChanged(RunState state) override {
        calls.push_back("state:" + std::to_string(static_cast<int>(state)));
    }
    std::vector<std::string> calls;
};

TEST(HandOver, BlocksKeepTheServerOrder) {
    Sink sink;
    ResultHandOver h(sink);
    h.OnRunState(RunState::Sending);
    h.OnRunState(RunState::Fetching);
    h.OnResultLine("a", false);
    h.OnResultLine("b\nc", false);
    ServerMessage m;
    h.OnServerMessage(0, 50000, m);  // a PRINT in the middle of the rows
    h.OnResultLine("d", false);
    h.OnResultSetEnd(2);
    h.OnResultLine("e", false);
    h.OnRunState(RunState::Idle);
    EXPECT_EQ(sink.calls,
              std::vector<std::string>({"state:1", "state:2", "block:a\nb\nc", "message:50000",
                                        "block:d", "block:e", "state:0"}));
    // The count comes from OnResultSetEnd, not from the four OnResultLine calls.
    EXPECT_EQ(h.RowsRead(), 2);
}

TEST(HandOver, NoticeOnlyWhileNothingWaits) {
    Sink sink;
    ResultHandOver h(sink);
    h.OnResultLine("row", false);
    h.OnResultLine("This command did not return data", true);  // lines wait: dropped
    // Empties the waiting block, so the next notice is passed on as a call of its own.
    h.Flush();
    h.OnResultLine("notice", true);  // the window decides: its pane may be empty
    EXPECT_EQ(sink.calls, std::vector<std::string>({"block:row", "notice:notice"}));
}

TEST(HandOver, BigResultsGoInBoundedBlocks) {
    Sink sink;
    ResultHandOver h(sink);
    // Two full blocks and a rest of ten lines, hence three calls.
    const int total = ResultHandOver::kMaxLines * 2 + 10;
    for (int i = 0; i < total; ++i) h.OnResultLine("x", false);
    h.Flush();
    int lines = 0;
    for (const auto& call : sink.calls) {
        // Counting x counts lines, since the "block:" prefix has none.
        int n = static_cast<int>(std::count(call.begin(), call.end(), 'x'));
        EXPECT_LE(n, ResultHandOver::kMaxLines);
        lines += n;
    }
    EXPECT_EQ(lines, total);
    EXPECT_EQ(sink.calls.size(), 3u);
}

TEST(HandOver, ASlowStreamIsNotHeldBack) {
    Sink sink;
    ResultHandOver h(sink);
    h.OnResultLine("first", false);
    // Nothing leaves during the sleep. The block's age is looked at when the next line arrives, so
    // both lines go together.
    std::this_thread::sleep_for(ResultHandOver::kMaxDelay + std::chrono::milliseconds(5));
    h.OnResultLine("second", false);  // the block waited long enough: it goes now
    EXPECT_EQ(sink.calls, std::vector<std::string>({"block:first\nsecond"}));
}

}  // namespace
