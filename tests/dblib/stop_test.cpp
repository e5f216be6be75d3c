#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "binding_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class StopTest : public BindingServerTest {
protected:
    void SetUp() override {
        BindingServerTest::SetUp();
        c_ = Open();
        ASSERT_NE(c_, nullptr);
    }
    void ExpectUsable() {
        ClearStop(c_);
        EXPECT_EQ(Rows(c_, "select 42"), std::vector<std::string>{"42"});
        EXPECT_FALSE(dbdead(c_));
    }
    Connection c_ = nullptr;
};

TEST_F(StopTest, StopEndsAWaitForAtOnceAndKeepsTheConnection) {
    RETCODE rc = SUCCEED;
    Clock::time_point returned;
    std::thread runner([&] {
        RunnerScope scope(c_);
        dbcmd(c_, "waitfor delay '00:00:30'");
        rc = dblib::SqlExec(c_);
        returned = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point asked = Clock::now();
    RequestStop(c_);
    runner.join();
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(returned - asked);
    std::printf("stop latency: %lld ms\n", static_cast<long long>(latency.count()));
    EXPECT_EQ(rc, FAIL);
    // Far below the 30 s of the statement; the figure itself is printed, not judged.
    EXPECT_LT(latency, std::chrono::seconds(10));
    EXPECT_EQ(LastDbError().severity, -1) << "a requested stop is not a library error";
    ExpectUsable();
}

TEST_F(StopTest, StopWithoutRunnerScopeStillEndsTheWait) {
    RETCODE rc = SUCCEED;
    std::thread runner([&] {
        dbcmd(c_, "waitfor delay '00:00:30'");
        rc = dblib::SqlExec(c_);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RequestStop(c_);
    runner.join();
    EXPECT_EQ(rc, FAIL);
    ExpectUsable();
}

TEST_F(StopTest, FlagStaysUntilClearedAndIsPerConnection) {
    Connection other = Open();
    ASSERT_NE(other, nullptr);
    RequestStop(c_);
    EXPECT_TRUE(StopRequested(c_));
    EXPECT_FALSE(StopRequested(other));
    ClearStop(c_);
    EXPECT_FALSE(StopRequested(c_));
}

// A stop while a long batch is still being written must not cut the request off: the
// server would read the next batch as the rest of this one.
TEST_F(StopTest, StopDuringALongSendLeavesTheNextBatchIntact) {
    std::string big;
    for (int i = 0; i < 50000; ++i)
        big += "select 'padding padding padding padding padding' where 1 = 0\n";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 40);
    for (int round = 0; round < 8; ++round) {
        ClearStop(c_);
        std::thread runner([&] {
            RunnerScope scope(c_);
            dbcmd(c_, big.c_str());
            if (dblib::SqlExec(c_) == SUCCEED) dbcancel(c_);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        RequestStop(c_);
        runner.join();
        ClearStop(c_);
        ASSERT_EQ(Rows(c_, "select 42"), std::vector<std::string>{"42"}) << "round " << round;
    }
}

// Stop at random moments of a run that sends, waits and reads rows; the runner checks the
// flag between rows and cancels on its own thread, as a batch runner does.
TEST_F(StopTest, RandomStopMomentsNeverBreakTheConnection) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay(0, 120);
    for (int round = 0; round < 40; ++round) {
        ClearStop(c_);
        std::thread runner([&] {
            RunnerScope scope(c_);
            dbcmd(c_,
                  "select 1 union all select 2\nwaitfor delay '00:00:00.100'\n"
                  "select 3 union all select 4");
            if (dblib::SqlExec(c_) != SUCCEED) return;
            while (dbresults(c_) == SUCCEED) {
                while (dbnextrow(c_) == REG_ROW) {
                    if (StopRequested(c_)) {
                        dbcancel(c_);
                        return;
                    }
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        RequestStop(c_);
        runner.join();
        ClearStop(c_);
        ASSERT_EQ(Rows(c_, "select 42"), std::vector<std::string>{"42"}) << "round " << round;
    }
}

}  // namespace
