// COMPUTE rows and server messages as a DB-Library client sees them.
#include <gtest/gtest.h>
#include <sybdb.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dblib_session.h"
#include "support/local_server.h"

namespace {

using dblib_test::received;
using dblib_test::ServerMessage;

// Checks compute rows, server messages and STATISTICS IO output against a server started with
// sample data. Tests send a batch with run(), which leaves the results unread, then walk them with
// dbresults and dbnextrow. Messages arrive on the side through the handler that fills received(),
// while the results are being read, so a test must drain the batch before it looks at messages().
// run() empties that shared list first, which ties the messages to the latest batch.
class DbLib : public dblib_test::ServerSuite<DbLib> {
protected:
    // Hides the base class function of the same name, because these tests read the sales database
    // and need the extra argument. The inherited teardown still ends the server.
    static void SetUpTestSuite() { startSuite({"--memory", "--sample"}); }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->startError();
        proc_ = dblib_test::openSa(server_->hostPort(), LocalServer::kSaPassword,
                                   "system-dblib-test", DBVERSION_74);
        ASSERT_NE(proc_, nullptr);
        // Cleared after the login here, so that the messages the login brought do not count as a
        // batch's.
        received().clear();
    }
    void TearDown() override {
        if (proc_) dbclose(proc_);
    }

    // Returns once the reply has begun; the caller must read the results to the end before the
    // next run().
    bool run(const std::string& sql) {
        received().clear();
        return dbcmd(proc_, sql.c_str()) == SUCCEED && dbsqlexec(proc_) == SUCCEED;
    }
    // Both arguments count from 1: the compute clause within the statement, then the aggregate
    // within that clause. Converting to a float lets money sums and integer counts share one
    // helper.
    double number(int computeId, int column) {
        DBFLT8 out = 0;
        dbconvert(proc_, dbalttype(proc_, computeId, column), dbadata(proc_, computeId, column),
                  dbadlen(proc_, computeId, column), SYBFLT8, reinterpret_cast<BYTE*>(&out),
                  sizeof out);
        return out;
    }
    double columnNumber(int column) {
        DBFLT8 out = 0;
        dbconvert(proc_, dbcoltype(proc_, column), dbdata(proc_, column), dbdatlen(proc_, column),
                  SYBFLT8, reinterpret_cast<BYTE*>(&out), sizeof out);
        return out;
    }
    // Every message of the last batch with this number.
    std::vector<ServerMessage> messages(int number) {
        std::vector<ServerMessage> out;
        for (const auto& m : received())
            if (m.number == number) out.push_back(m);
        return out;
    }

    DBPROCESS* proc_ = nullptr;
};

TEST_F(DbLib, ComputeByGivesARowAtEveryGroupBreak) {
    ASSERT_TRUE(
        run("select region_id, credit_limit from sales..customers "
            "where region_id is not null order by region_id "
            "compute sum(credit_limit), count(credit_limit) by region_id"));
    // The layout of the compute rows is known as soon as the result is opened, so it is checked
    // before a row is read.
    ASSERT_EQ(dbresults(proc_), SUCCEED);
    ASSERT_EQ(dbnumcompute(proc_), 1);
    ASSERT_EQ(dbnumalts(proc_, 1), 2);
    EXPECT_EQ(dbaltop(proc_, 1, 1), SYBAOPSUM);
    EXPECT_EQ(dbaltop(proc_, 1, 2), SYBAOPCNT);
    // The aggregate refers to select-list column 2, credit_limit.
    EXPECT_EQ(dbaltcolid(proc_, 1, 1), 2);
    EXPECT_EQ(dbalttype(proc_, 1, 1), SYBMONEY);
    EXPECT_EQ(dbalttype(proc_, 1, 2), SYBINT4);
    int byCount = 0;
    // DB-Library owns the returned array, which holds select-list positions: region_id is column
    // 1.
    BYTE* by = dbbylist(proc_, 1, &byCount);
    ASSERT_EQ(byCount, 1);
    EXPECT_EQ(by[0], 1);

    std::map<int, double> sums;
    std::map<int, int> counts, seen;
    // Kept across iterations because a compute row does not carry its region; it belongs to the
    // last regular row before it.
    int region = -1;
    std::vector<int> breaks;
    for (RETCODE rc; (rc = dbnextrow(proc_)) != NO_MORE_ROWS;) {
        ASSERT_NE(rc, FAIL);
        // dbnextrow returns REG_ROW for a regular row and the compute clause's id for a compute
        // row, here 1.
        if (rc == REG_ROW) {
            region = static_cast<int>(columnNumber(1));
            sums[region] += columnNumber(2);
            ++counts[region];
        } else {
            ASSERT_EQ(rc, 1);
            breaks.push_back(region);
            EXPECT_DOUBLE_EQ(number(1, 1), sums[region]) << "region " << region;
            EXPECT_EQ(static_cast<int>(number(1, 2)), counts[region]) << "region " << region;
            ++seen[region];
        }
    }
    // One break per region, in order. A group split in two would repeat its region in this list.
    EXPECT_EQ(breaks, (std::vector<int>{1, 2, 3, 4, 5}));
    while (dbresults(proc_) != NO_MORE_RESULTS) {
    }
}

TEST_F(DbLib, ComputeWithoutByComesOnceAtTheEnd) {
    ASSERT_TRUE(
        run("select order_id, total from sales..orders order by order_id "
            "compute count(order_id), max(total), min(total), avg(total)"));
    ASSERT_EQ(dbresults(proc_), SUCCEED);
    ASSERT_EQ(dbnumalts(proc_, 1), 4);
    // The aggregates must come in the order the compute clause names them.
    const int ops[] = {SYBAOPCNT, SYBAOPMAX, SYBAOPMIN, SYBAOPAVG};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dbaltop(proc_, 1, i + 1), ops[i]) << i;
    int regular = 0, computes = 0;
    // The start values lie outside the range of the totals, so the first row replaces both.
    double max = -1e300, min = 1e300, sum = 0;
    for (RETCODE rc; (rc = dbnextrow(proc_)) != NO_MORE_ROWS;) {
        ASSERT_NE(rc, FAIL);
        if (rc == REG_ROW) {
            EXPECT_EQ(computes, 0) << "a row after the compute row";
            double t = columnNumber(2);
            max = std::max(max, t);
            min = std::min(min, t);
            sum += t;
            ++regular;
        } else {
            ++computes;
            EXPECT_EQ(static_cast<int>(number(1, 1)), 25);
            EXPECT_DOUBLE_EQ(number(1, 2), max);
            EXPECT_DOUBLE_EQ(number(1, 3), min);
            // The tolerance is half a unit of the fourth decimal, the room that rounding to four
            // decimals needs.
            EXPECT_NEAR(number(1, 4), sum / regular, 0.00005);
        }
    }
    EXPECT_EQ(regular, 25);
    EXPECT_EQ(computes, 1);
    while (dbresults(proc_) != NO_MORE_RESULTS) {
    }
}

TEST_F(DbLib, MessagesCarryNumberSeverityStateAndText) {
    struct Case {
        const char* sql;
        int number, severity, state;
        const char* text;
        const char* procedure;
    };
    const Case cases[] = {
        {"print 'hello there'", 0, 0, 1, "hello there", ""},
        {"raiserror ('boom %d at %s', 16, 3, 42, 'noon')", 50000, 16, 3, "boom 42 at noon", ""},
        {"select * from nosuch_table", 208, 16, 1, "Invalid object name 'nosuch_table'.", ""},
        {"use sales", 5701, 0, 2, "Changed database context to 'sales'.", ""},
        {"exec sp_help nosuch_object", 15009, 16, 1,
         "The object 'nosuch_object' does not exist in database 'sales'.", "sp_help"},
        {"exec sp_helpindex type_samples", 0, 0, 1, "Object does not have any indexes.",
         "sp_helpindex"},
        {"exec sp_nosuch", 2812, 16, 62, "Could not find stored procedure 'sp_nosuch'.", ""},
    };
    // Later cases rely on this database: the sp_help text names it, and type_samples is given
    // without a qualifier.
    ASSERT_TRUE(run("use sales"));
    while (dbresults(proc_) != NO_MORE_RESULTS) {
    }
    for (const auto& c : cases) {
        // The result is ignored because several cases are meant to fail; their messages reach the
        // handler all the same.
        run(c.sql);
        while (dbresults(proc_) == SUCCEED)
            while (dbnextrow(proc_) != NO_MORE_ROWS) {
            }
        auto got = messages(c.number);
        // Exactly one message may carry the number, so a message sent twice fails too.
        ASSERT_EQ(got.size(), 1u) << c.sql;
        EXPECT_EQ(got[0].severity, c.severity) << c.sql;
        EXPECT_EQ(got[0].text, c.text) << c.sql;
        if (c.number != 2812) {
            EXPECT_EQ(got[0].state, c.state) << c.sql;
        }
        // The procedure name is compared just for the cases that give one.
        if (*c.procedure) {
            EXPECT_EQ(got[0].procedure, c.procedure) << c.sql;
        }
    }
}

TEST_F(DbLib, StatisticsIoNamesEveryTableRead) {
    // The option belongs to the session and stays on until the end of this test switches it off.
    ASSERT_TRUE(run("set statistics io on"));
    while (dbresults(proc_) != NO_MORE_RESULTS) {
    }
    ASSERT_TRUE(
        run("select c.name, o.total from sales..customers c, sales..orders o "
            "where o.customer_id = c.customer_id"));
    while (dbresults(proc_) == SUCCEED)
        while (dbnextrow(proc_) != NO_MORE_ROWS) {
        }
    auto got = messages(3615);
    ASSERT_EQ(got.size(), 2u);
    // The doubled blanks are part of the format. Groups 1 to 3 capture the table, the scan count
    // and the logical reads.
    const std::regex shape(
        "^Table: (\\w+)  scan count (\\d+),  logical reads: (\\d+),  physical reads: (\\d+),  "
        "read ahead reads: (\\d+)$");
    std::vector<std::string> tables;
    for (const auto& m : got) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(m.text, match, shape)) << m.text;
        EXPECT_EQ(m.severity, 0);
        EXPECT_GE(std::stoi(match[2]), 1) << m.text;
        EXPECT_GE(std::stoi(match[3]), 1) << m.text;
        tables.push_back(match[1]);
    }
    // The server may report the joined tables in either order.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"customers", "orders"}));

    // The figures follow the work: reading 500 rows costs more than reading 5.
    auto logicalReads = [&](const std::string& sql) {
        // Gives -1 unless the batch reports exactly one table; run() has dropped earlier messages,
        // so old figures cannot leak in.
        run(sql);
        while (dbresults(proc_) == SUCCEED)
            while (dbnextrow(proc_) != NO_MORE_ROWS) {
            }
        auto m = messages(3615);
        std::smatch match;
        if (m.size() != 1 || !std::regex_match(m[0].text, match, shape)) return -1;
        return std::stoi(match[3]);
    };
    int small = logicalReads("select * from sales..regions");
    int large = logicalReads("select * from sales..order_items");
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
    ASSERT_TRUE(run("set statistics io off"));
    while (dbresults(proc_) != NO_MORE_RESULTS) {
    }
    // With the option off no message arrives, which the helper turns into -1.
    EXPECT_EQ(logicalReads("select * from sales..regions"), -1);
}

}  // namespace
