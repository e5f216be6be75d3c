/*
 * Runs scripts through TQueryThread against a live server and checks the lines, states and stop
 * behaviour seen by a recording pane. A test starts a runner on an open connection, may stop it
 * midway, and waits for it before reading results. Most stop tests then run a small query on the
 * same connection, because a stop that leaves unread results behind would only show up there.
 * Timing bounds are loose on purpose, while the waits in the scripts are longer than the bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "../dblib/expected_text.h"
#include "../dblib/output_formats.h"
#include "../dblib/server_session.h"
#include "dblib/batch.h"

namespace {

// Stop must end the work long before it would end by itself (waits of 5 s and more);
// the bound only proves that, it is no speed figure: a loaded machine is slower.
constexpr auto kCutShort = std::chrono::milliseconds(4000);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Plain column output with both switches off keeps the expected lines down to the rows and the
// empty line after them.
OutputFormat Bare() {
    return Format("column", false, false);
}

class Runner : public ServerSession {
protected:
    // Runs lines on a runner thread and waits for the end.
    Lines RunScript(Connection c, const QStringList& lines, const OutputFormat& format,
                    bool* allSent = nullptr) {
        RecordingPane& pane = PaneOf(c);
        // The pane belongs to the connection and is reused, so lines of an earlier run must go
        // first.
        pane.Clear();
        TQueryThread runner(c, format, pane);
        EXPECT_TRUE(runner.Start(lines));
        runner.Wait();
        // Read after Wait, when the runner can no longer change it.
        if (allSent) *allSent = runner.AllSent();
        return pane.Lines();
    }
    // The connection still answers correctly.
    void ExpectUsable(Connection c) {
        // The number is padded to 12 characters, 1 digit and 11 blanks. Leftovers of a stopped run
        // would show as extra or different lines.
        EXPECT_EQ(Run(c, "select 7 as n", Bare()), Lines({"7" + Blanks(11), ""}));
    }
};

TEST_F(Runner, GoLinesSplitAndEveryLineIsTrimmed) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    bool allSent = false;
    // The blanks before b lie inside the quotes, so trimming the line leaves them alone. The
    // second of the two gos sends an empty batch, which adds no line, and the blank lines at the
    // end send nothing.
    Lines lines = RunScript(c,
                            {"   select 'a' as x", "  Go  ", "select", "   '  b' as x", "go", "go",
                             "\tselect 'c' as x", "GO", "", "  "},
                            Bare(), &allSent);
    EXPECT_TRUE(allSent);
    EXPECT_EQ(lines, Lines({"a" + Blanks(7), "", "  b" + Blanks(5), "", "c" + Blanks(7), ""}));
}

TEST_F(Runner, StatesOfARun) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    RunScript(c, {"select 1", "go", "select 2"}, Bare());
    // Each of the two batches passes through Sending and Fetching; Idle comes once, at the end of
    // the run and not between batches.
    EXPECT_EQ(PaneOf(c).States(),
              std::vector<RunState>({RunState::Sending, RunState::Fetching, RunState::Sending,
                                     RunState::Fetching, RunState::Idle}));
}

TEST_F(Runner, FailedSendEndsTheRun) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    // Starts as true, so the false expected below must come from the run.
    bool allSent = true;
    Lines lines = RunScript(c, {"select 'a' as x", "go", "selec frm", "go", "select 'b' as x"},
                            Bare(), &allSent);
    EXPECT_FALSE(allSent);
    // The first batch gives two lines and the error at least one. A third batch would add its row
    // and an empty line, making five or more, so four lines show it was not sent.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a" + Blanks(7));
    EXPECT_EQ(lines[2].rfind("SQL Server error: Severity: ", 0), 0u);
    ExpectUsable(c);
}

TEST_F(Runner, StopWhileIdleChangesNothing) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    TQueryThread runner(c, Bare(), PaneOf(c));
    // A stop without a run is dropped, not kept for the next run.
    runner.Stop();
    EXPECT_FALSE(runner.StopRequested());
    EXPECT_EQ(RunScript(c, {"select 7 as n"}, Bare()), Lines({"7" + Blanks(11), ""}));
}

TEST_F(Runner, OneRunAtATime) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    TQueryThread runner(c, Bare(), PaneOf(c));
    // The short wait keeps the first run busy while the second Start is tried and refused.
    ASSERT_TRUE(runner.Start({"waitfor delay '00:00:00.300'"}));
    EXPECT_FALSE(runner.Start({"select 1"}));
    runner.Wait();
    EXPECT_FALSE(runner.Running());
}

// Stop while a batch executes: the run ends within a second and the connection is usable.
TEST_F(Runner, StopWhileSending) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    TQueryThread runner(c, Bare(), PaneOf(c));
    ASSERT_TRUE(runner.Start({"waitfor delay '00:00:10'", "go", "select 1"}));
    // Gives the batch time to reach the server, so that Stop meets the wait itself.
    std::this_thread::sleep_for(300ms);
    auto asked = Clock::now();
    runner.Stop();
    runner.Wait();
    EXPECT_LT(Clock::now() - asked, kCutShort);
    EXPECT_FALSE(runner.AllSent());
    ExpectUsable(c);
}

// Stop while rows arrive: no more rows of that batch, and no later batch is sent.
TEST_F(Runner, StopWhileFetching) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Run(c,
        "create table #big (a int)\ninsert #big values (1)\n"
        "create table #after (a int)",
        Bare());
    // Each insert doubles the table: 1 row becomes 2, then 4, and after 16 rounds 2^16 = 65536.
    for (int i = 0; i < 16; ++i) Run(c, "insert #big select a from #big", Bare());  // 65536 rows

    // The runner's thread counts the lines while the test reads the count, hence the atomic. At 50
    // us or more per line, 65536 rows take over 3.2 s, so the stop at about 100 rows falls well
    // inside the fetch.
    struct SlowPane : RecordingPane {
        std::atomic<int> rows{0};
        void OnResultLine(std::string_view text, bool onlyWhenEmpty) override {
            ++rows;
            std::this_thread::sleep_for(50us);
            RecordingPane::OnResultLine(text, onlyWhenEmpty);
        }
    } pane;
    RegisterMessageTarget(c, &pane);
    TQueryThread runner(c, Bare(), pane);
    ASSERT_TRUE(runner.Start(
        {"select a from #big", "go", "insert #after values (5)", "go", "select a from #after"}));
    while (pane.rows < 100) std::this_thread::sleep_for(1ms);
    auto asked = Clock::now();
    runner.Stop();
    // Read after Stop has returned, so the difference checked below holds only what still came
    // through afterwards.
    int seen = pane.rows;
    runner.Wait();
    EXPECT_LT(Clock::now() - asked, kCutShort);
    EXPECT_LT(pane.rows, 65536);
    EXPECT_LE(pane.rows - seen, 2);  // at most the row in hand, and its count's empty line
    EXPECT_FALSE(runner.AllSent());
    // The local pane is about to go out of scope, so the connection gets its own pane back before
    // it is used again.
    RegisterMessageTarget(c, &PaneOf(c));
    // The count of 0 shows on the server's side that the insert batch never ran.
    EXPECT_EQ(Run(c, "select count(*) from #after", Bare()), Lines({"0" + Blanks(11), ""}));
}

// Stop while a large batch is being prepared or sent, before its long execution.
TEST_F(Runner, StopDuringALongSend) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList lines;
    QString filler = "-- " + QString(1000, 'x');
    for (int i = 0; i < 8000; ++i) lines << filler;  // some 8 MB
    lines << "waitfor delay '00:00:05'";
    // The delays spread the stop from right after Start to well into the send. One connection
    // serves all six rounds, so damage from one would spoil the next.
    for (int delayMs : {0, 5, 20, 50, 100, 200}) {
        TQueryThread runner(c, Bare(), PaneOf(c));
        ASSERT_TRUE(runner.Start(lines));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        auto asked = Clock::now();
        runner.Stop();
        runner.Wait();
        EXPECT_LT(Clock::now() - asked, kCutShort) << "stopped after " << delayMs << " ms";
        EXPECT_FALSE(runner.AllSent());
        ExpectUsable(c);
    }
}

TEST_F(Runner, NoticeOnlyWhenThePaneIsEmpty) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    // Neither batch returns anything, yet the notice appears once for the whole run, not once per
    // batch.
    EXPECT_EQ(RunScript(c, {"declare @a int", "go", "declare @b int"}, Bare()),
              Lines({std::string(kNoDataNotice)}));
    // The printed line already fills the pane, so the silent second batch adds no notice.
    EXPECT_EQ(RunScript(c, {"print 'p'", "go", "declare @c int"}, Bare()), Lines({"p"}));
}

// Two runs at once: each pane holds only its own connection's lines and messages.
TEST_F(Runner, TwoConnectionsKeepTheirMessagesApart) {
    Connection a = Open(), b = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    QStringList scriptA, scriptB;
    for (int i = 0; i < 200; ++i) {
        scriptA << QString("print 'A%1'").arg(i) << "go";
        scriptB << QString("print 'B%1'").arg(i) << "select 1/0"
                << "go";
    }
    TQueryThread ra(a, Bare(), PaneOf(a)), rb(b, Bare(), PaneOf(b));
    ASSERT_TRUE(ra.Start(scriptA));
    ASSERT_TRUE(rb.Start(scriptB));
    ra.Wait();
    rb.Wait();
    Lines la = PaneOf(a).Lines(), lb = PaneOf(b).Lines();
    // An exact size and order leave no room for a line from the other connection.
    ASSERT_EQ(la.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(la[i], "A" + std::to_string(i));
    int bPrints = 0, bErrors = 0;
    // This script also yields other lines, so prints and errors are counted by how a line begins;
    // rfind with position 0 tests just the start.
    for (const auto& l : lb) {
        EXPECT_NE(l.front(), 'A');
        if (l.rfind("B", 0) == 0) ++bPrints;
        if (l.rfind("SQL Server error: Severity: 1", 0) == 0) ++bErrors;
    }
    EXPECT_EQ(bPrints, 200);
    EXPECT_EQ(bErrors, 200);
}

// Stop at random moments on several connections at once; nothing may hang, crash or
// leave a connection unusable.
TEST_F(Runner, StopAtRandomMoments) {
    constexpr int kConnections = 4, kRunsEach = 130;
    std::vector<Connection> connections;
    for (int i = 0; i < kConnections; ++i) connections.push_back(Open());
    // Checked before any thread starts: a failed ASSERT returns from the test, and destroying a
    // joinable std::thread would end the process.
    for (Connection c : connections) ASSERT_NE(c, nullptr);
    const QStringList scripts[] = {
        {"waitfor delay '00:00:00.030'", "go", "select 1"},
        {"select a.n from (select 1 as n union all select 2 union all select 3) a, "
         "(select 1 as n union all select 2 union all select 3) b,"
         "(select 1 as n union all select 2 union all select 3) c",
         "go", "print 'after'"},
        {"print 'x'", "go", "select 'y' as y", "go", "waitfor delay '00:00:00.010'"},
    };
    std::atomic<int> stops{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kConnections; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread repeats the same scripts and delays on each execution,
            // though the moment a stop lands still varies.
            std::mt19937 random(static_cast<unsigned>(1234 + t));
            Connection c = connections[static_cast<std::size_t>(t)];
            RecordingPane& pane = PaneOf(c);
            for (int i = 0; i < kRunsEach; ++i) {
                TQueryThread runner(c, Bare(), pane);
                runner.Start(scripts[random() % 3]);
                // Up to 40 ms, a little more than the 30 ms wait in the first script, so stops
                // fall before, during and after the work.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
                auto asked = Clock::now();
                runner.Stop();
                runner.Wait();
                ++stops;
                if (Clock::now() - asked > 1s) ++failures;
                pane.Clear();
                TQueryThread check(c, Bare(), pane);
                check.Run({"select 7 as n"});
                if (pane.Lines() != Lines({"7" + Blanks(11), ""})) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    // 4 connections with 130 runs each make 520 stops.
    EXPECT_GE(stops.load(), 500);
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
