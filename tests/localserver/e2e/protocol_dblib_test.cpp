// The protocol side as FreeTDS's DB-Library sees it: login failures, the SPID,
// cancelling (ATTENTION) during a wait and after a finished reply, and one result per
// statement.
#include <gtest/gtest.h>
#include <sybdb.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dblib_session.h"
#include "support/local_server.h"

namespace {

using namespace std::chrono_literals;

using dblib_test::received;
using dblib_test::ServerMessage;

// Checks login failure, session ids, cancelling and result boundaries over a network connection,
// repeating each test for three TDS versions. The version is the test parameter: open() hands it
// to the login, so one test body covers the three dialects. Tests open and close their own
// connection to a server shared by the suite. firstValue() reads a reply to its end, which lets a
// test send another batch on the same connection and see whether the stream is still in step.
struct Version {
    const char* name;
    DBINT dbVersion;
};

// gtest finds this overload by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Version& v, std::ostream* os) {
    *os << v.name;
}

class DbLibProtocol
    : public dblib_test::ServerSuite<DbLibProtocol, ::testing::TestWithParam<Version>> {
protected:
    DBPROCESS* open(const char* password = LocalServer::kSaPassword) {
        // Messages of an earlier login would otherwise be counted as this one's.
        received().clear();
        return dblib_test::openSa(server_->hostPort(), password, "protocol-dblib-test",
                                  GetParam().dbVersion);
    }

    // Runs `sql` and returns the first column of its first row as text.
    static std::string firstValue(DBPROCESS* proc, const char* sql) {
        std::string value;
        if (dbcmd(proc, sql) != SUCCEED || dbsqlexec(proc) != SUCCEED) return "<exec failed>";
        while (dbresults(proc) == SUCCEED) {
            // Later rows and results are read too, though their values are dropped, so that the
            // connection is free for the next batch.
            while (dbnextrow(proc) != NO_MORE_ROWS) {
                if (value.empty() && dbnumcols(proc) > 0) {
                    char buf[64] = {};
                    // dbconvert pads with blanks to 63 bytes and the last byte stays zero, so buf
                    // is a terminated string. "5" arrives with 62 blanks behind it, which the loop
                    // below removes.
                    dbconvert(proc, dbcoltype(proc, 1), dbdata(proc, 1), dbdatlen(proc, 1), SYBCHAR,
                              reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
                    value = buf;
                    while (!value.empty() && value.back() == ' ') value.pop_back();
                }
            }
        }
        return value;
    }
};

TEST_P(DbLibProtocol, BadPasswordGets18456) {
    ASSERT_TRUE(server_->running()) << server_->startError();
    EXPECT_EQ(open("wrong"), nullptr);
    bool found = false;
    for (const ServerMessage& m : received()) {
        if (m.number != 18456) continue;
        found = true;
        EXPECT_EQ(m.severity, 14);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.text, "Login failed for user 'sa'.");
    }
    EXPECT_TRUE(found);
}

TEST_P(DbLibProtocol, SpidOfTheHeadersIsTheSessions) {
    DBPROCESS* proc = open();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(firstValue(proc, "select @@spid"), std::to_string(dbspid(proc)));
    dbclose(proc);
}

TEST_P(DbLibProtocol, CancelEndsAWaitAndTheNextBatchRuns) {
    DBPROCESS* proc = open();
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(dbcmd(proc, "waitfor delay '00:00:10'"), SUCCEED);
    // Unlike dbsqlexec, dbsqlsend does not wait for the reply, so the cancel can arrive during the
    // delay.
    ASSERT_EQ(dbsqlsend(proc), SUCCEED);
    // Gives the server time to begin the wait; a cancel sent at once might come before it.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dbcancel(proc), SUCCEED);  // sends ATTENTION, reads up to its acknowledgement
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);  // the wait alone is 10 s
    // Leftovers of the cancelled reply would be read here in place of the 5.
    EXPECT_EQ(firstValue(proc, "select 5"), "5");
    EXPECT_FALSE(DBDEAD(proc));
    dbclose(proc);
}

TEST_P(DbLibProtocol, CancelAfterAFinishedReply) {
    DBPROCESS* proc = open();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(firstValue(proc, "select 1"), "1");
    // Nothing is pending at this point, so the cancel must not leave an acknowledgement for the
    // next batch to trip over.
    EXPECT_EQ(dbcancel(proc), SUCCEED);
    EXPECT_EQ(firstValue(proc, "select 2"), "2");
    dbclose(proc);
}

// Each statement is its own result with its own count: -1 where no rows were counted.
TEST_P(DbLibProtocol, EveryStatementIsItsOwnResult) {
    DBPROCESS* proc = open();
    ASSERT_NE(proc, nullptr);
    const char* batch =
        "create table #r (a int)\n"
        "declare @n int\n"
        "insert #r values (1)\n"
        "print 'between'\n"
        "insert #r select a + 1 from #r\n"
        "select @n = count(*) from #r\n"
        "raiserror ('note', 10, 1)\n"
        "select a from #r order by a\n"
        "drop table #r";
    ASSERT_EQ(dbcmd(proc, batch), SUCCEED);
    ASSERT_EQ(dbsqlexec(proc), SUCCEED);
    std::vector<std::pair<int, DBINT>> results;  // columns and count of each
    while (dbresults(proc) == SUCCEED) {
        while (dbnextrow(proc) != NO_MORE_ROWS) {
        }
        results.emplace_back(dbnumcols(proc), DBCOUNT(proc));
    }
    // The DECLARE is no result of its own.
    const std::vector<std::pair<int, DBINT>> expected = {{0, -1}, {0, 1},  {0, -1}, {0, 1},
                                                         {0, 1},  {0, -1}, {1, 2},  {0, -1}};
    EXPECT_EQ(results, expected);
    dbclose(proc);
}

// What dbresults gives first: the SELECT after a DECLARE, an empty result for a SET
// option, and the SELECT of bcp's `SET FMTONLY ON select ...` (freebcp reads its columns
// from the first result).
TEST_P(DbLibProtocol, FirstResultAfterDeclareAndSet) {
    DBPROCESS* proc = open();
    ASSERT_NE(proc, nullptr);
    struct Case {
        const char* batch;
        std::vector<std::pair<int, DBINT>> results;  // columns and count of each
    };
    const Case cases[] = {
        {"declare @a int select 1 as a", {{1, 1}}},
        {"declare @a int\nset @a = 2\nselect @a", {{0, 1}, {1, 1}}},
        {"set textsize 100\nselect 1", {{0, -1}, {1, 1}}},
        {"set nocount on\nselect 1\nset nocount off", {{0, -1}, {1, -1}, {0, -1}}},
        {"SET FMTONLY ON select * from sysusers SET FMTONLY OFF", {{0, -1}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(dbcmd(proc, c.batch), SUCCEED);
        ASSERT_EQ(dbsqlexec(proc), SUCCEED) << c.batch;
        std::vector<std::pair<int, DBINT>> results;
        while (dbresults(proc) == SUCCEED) {
            while (dbnextrow(proc) != NO_MORE_ROWS) {
            }
            results.emplace_back(dbnumcols(proc), DBCOUNT(proc));
        }
        if (std::string(c.batch).starts_with("SET FMTONLY")) {
            ASSERT_EQ(results.size(), 1u) << c.batch;
            EXPECT_GT(results[0].first, 0) << c.batch;
        } else {
            EXPECT_EQ(results, c.results) << c.batch;
        }
    }
    dbclose(proc);
}

INSTANTIATE_TEST_SUITE_P(Versions, DbLibProtocol,
                         ::testing::Values(Version{"tds71", DBVERSION_71},
                                           Version{"tds72", DBVERSION_72},
                                           Version{"tds74", DBVERSION_74}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
