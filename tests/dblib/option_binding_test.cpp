/*
 * Runs option changes against a live connection and checks their effect on the batches that
 * follow. Setting or clearing an option queues it on the connection, and the next batch sent
 * carries the queue and empties it. Server options outlast a batch, so a test sees its change in
 * row counts, reported counts or messages until it clears the option again.
 */
#include <gtest/gtest.h>

#include "binding_fixture.h"

namespace {

using dblib::Option;

class OptionBindingTest : public BindingServerTest {
protected:
    void SetUp() override {
        BindingServerTest::SetUp();
        c_ = Open();
        // A failed assertion here also keeps the test body from running, so no test works on a
        // null connection.
        ASSERT_NE(c_, nullptr);
        RegisterMessageTarget(c_, &log_);
    }
    static constexpr const char* kThreeRows = "select 1 union all select 2 union all select 3";
    Connection c_ = nullptr;
    MessageLog log_;
};

TEST_F(OptionBindingTest, BadValueQueuesNothing) {
    EXPECT_EQ(dblib::SetOption(c_, Option::RowCount, "abc"), FAIL);
    EXPECT_FALSE(dblib::HasPendingOptions(c_));
    EXPECT_EQ(dblib::ClearOption(c_, Option::NoCount, ""), SUCCEED);
    EXPECT_TRUE(dblib::HasPendingOptions(c_));
    // Any batch drains the queue, even one that has nothing to do with the option.
    Rows(c_, "select 1");
    EXPECT_FALSE(dblib::HasPendingOptions(c_));
}

TEST_F(OptionBindingTest, RowCountIsInForceFromTheNextBatchAndClearingClears) {
    ASSERT_EQ(dblib::SetOption(c_, Option::RowCount, "2"), SUCCEED);
    EXPECT_TRUE(dblib::HasPendingOptions(c_));
    EXPECT_EQ(Rows(c_, kThreeRows).size(), 2u);
    EXPECT_FALSE(dblib::HasPendingOptions(c_));
    EXPECT_EQ(Rows(c_, kThreeRows).size(), 2u) << "stays in force";
    ASSERT_EQ(dblib::ClearOption(c_, Option::RowCount, "2"), SUCCEED);
    EXPECT_EQ(Rows(c_, kThreeRows).size(), 3u);
}

TEST_F(OptionBindingTest, NoCountReachesTheServer) {
    long count = 0;
    Rows(c_, kThreeRows, nullptr, &count);
    EXPECT_EQ(count, 3);
    dblib::SetOption(c_, Option::NoCount, "");
    Rows(c_, kThreeRows, nullptr, &count);
    // With nocount on the server reports no row count, which shows as -1 and not as 0.
    EXPECT_EQ(count, -1);
    dblib::ClearOption(c_, Option::NoCount, "");
    Rows(c_, kThreeRows, nullptr, &count);
    EXPECT_EQ(count, 3);
}

TEST_F(OptionBindingTest, StatisticsIoSendsItsMessagesUntilCleared) {
    Rows(c_, "create table #stat (i int)\ninsert into #stat values (1)");
    dblib::SetOption(c_, Option::Statistics, "io");
    Rows(c_, "select i from #stat");
    EXPECT_TRUE(log_.Has(3615));
    // Without this the entry from the first select would still be found after the option is
    // cleared.
    log_.entries.clear();
    dblib::ClearOption(c_, Option::Statistics, "io");
    Rows(c_, "select i from #stat");
    EXPECT_FALSE(log_.Has(3615));
}

TEST_F(OptionBindingTest, NoExecuteOnWithOtherOptionsAndOffAgain) {
    // While noexec is on the server skips other statements: the order of the sent lines
    // must not leave any option half applied.
    dblib::SetOption(c_, Option::RowCount, "1");
    dblib::SetOption(c_, Option::NoExecute, "");
    dblib::SetOption(c_, Option::NoCount, "");
    // No rows at all, though rowcount 1 was queued first: noexec covers the whole batch.
    EXPECT_TRUE(Rows(c_, kThreeRows).empty());
    dblib::ClearOption(c_, Option::NoCount, "");
    dblib::ClearOption(c_, Option::RowCount, "1");
    dblib::ClearOption(c_, Option::NoExecute, "");
    long count = 0;
    // Three rows show that rowcount is back to 0, and the count of 3 that nocount is off, though
    // both were cleared before noexec.
    EXPECT_EQ(Rows(c_, kThreeRows, nullptr, &count).size(), 3u);
    EXPECT_EQ(count, 3);
}

TEST_F(OptionBindingTest, TheWaitingBatchIsSentUnchanged) {
    dblib::SetOption(c_, Option::NoCount, "");
    // Both pieces are already in the command buffer while the option is pending, so sending the
    // option must neither drop nor split them.
    dbcmd(c_, "select 'first'\n");
    dbcmd(c_, "select 'second'\n");
    ASSERT_EQ(dblib::SqlExec(c_), SUCCEED);
    std::vector<std::string> rows;
    while (dbresults(c_) == SUCCEED)
        while (dbnextrow(c_) == REG_ROW)
            rows.emplace_back(reinterpret_cast<char*>(dbdata(c_, 1)), dbdatlen(c_, 1));
    EXPECT_EQ(rows, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
