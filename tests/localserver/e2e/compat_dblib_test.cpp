// What DB-Library programs do on every SQL Server: text and image through dbwritetext
// and dbreadtext, tempdb, FOR BROWSE, sessions writing beside an open transaction.
#include <gtest/gtest.h>
#include <sybdb.h>

#include <memory>
#include <string>
#include <vector>

#include "dblib_session.h"
#include "support/local_server.h"

namespace {

using dblib_test::received;

// Runs common DB-Library calls against one server that the whole suite shares, each test on its
// own sa login held in proc_. The helpers send their batch on whatever proc_ points to at that
// moment, and on success they read the replies to the end, because DB-Library takes no new command
// while results are pending. The server outlives a single test, so tables made in one are still
// there for the next; the tests therefore keep to different table names.
class DbLibCompat : public dblib_test::ServerSuite<DbLibCompat> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->startError();
        received().clear();
        proc_ = dblib_test::openSa(server_->hostPort(), LocalServer::kSaPassword,
                                   "compat-dblib-test", DBVERSION_74);
        ASSERT_NE(proc_, nullptr);
    }
    void TearDown() override {
        // gtest calls TearDown even after a failed assertion in SetUp, so proc_ can still be null
        // here.
        if (proc_) dbclose(proc_);
    }

    // Runs a batch to its end; false when a statement failed.
    bool run(const std::string& sql) {
        if (dbcmd(proc_, sql.c_str()) != SUCCEED || dbsqlexec(proc_) != SUCCEED) return false;
        RETCODE rc;
        while ((rc = dbresults(proc_)) == SUCCEED)
            while (dbnextrow(proc_) != NO_MORE_ROWS) {
            }
        // The loop ends on NO_MORE_RESULTS or on FAIL, and only the first means the batch got
        // through.
        return rc == NO_MORE_RESULTS;
    }

    // Column 1 of every row, as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        if (dbcmd(proc_, sql.c_str()) != SUCCEED || dbsqlexec(proc_) != SUCCEED) return {"<fail>"};
        while (dbresults(proc_) == SUCCEED)
            while (dbnextrow(proc_) == REG_ROW) {
                // At most 255 bytes of a value fit; the zero fill keeps the buffer terminated.
                char buf[256] = {};
                const DBINT n =
                    dbconvert(proc_, dbcoltype(proc_, 1), dbdata(proc_, 1), dbdatlen(proc_, 1),
                              SYBCHAR, reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
                // dbconvert gives the length, or -1 when it cannot convert, so a failed conversion
                // and an empty value both come out as an empty string.
                out.emplace_back(buf, n > 0 ? size_t(n) : 0);
            }
        return out;
    }

    // Selects one text/image column of one row and keeps its pointer and timestamp.
    bool fetchPointer(const std::string& sql, std::vector<BYTE>& ptr, std::vector<BYTE>& ts) {
        if (dbcmd(proc_, sql.c_str()) != SUCCEED || dbsqlexec(proc_) != SUCCEED) return false;
        if (dbresults(proc_) != SUCCEED || dbnextrow(proc_) != REG_ROW) return false;
        const DBBINARY* p = dbtxptr(proc_, 1);
        const DBBINARY* t = dbtxtimestamp(proc_, 1);
        if (!p || !t) return false;
        // The pointer and timestamp belong to the current row, so they are copied before
        // dbcanquery discards that row.
        ptr.assign(p, p + DBTXPLEN);
        ts.assign(t, t + DBTXTSLEN);
        dbcanquery(proc_);
        while (dbresults(proc_) == SUCCEED) dbcanquery(proc_);
        return true;
    }

    // Reads column 1 of the single row with dbreadtext, in small pieces.
    std::string readText(const std::string& sql) {
        if (dbcmd(proc_, sql.c_str()) != SUCCEED || dbsqlexec(proc_) != SUCCEED) return "<fail>";
        if (dbresults(proc_) != SUCCEED) return "<no result>";
        std::string out;
        char buf[700];
        for (;;) {
            const STATUS n = dbreadtext(proc_, buf, sizeof buf);
            // dbreadtext returns 0 at the end of a row and NO_MORE_ROWS on the call after it. The
            // 0 appends nothing and the loop goes on; a second row would be joined to the first
            // without a break.
            if (n == NO_MORE_ROWS || n < 0) break;
            out.append(buf, size_t(n));
        }
        while (dbresults(proc_) == SUCCEED) dbcanquery(proc_);
        return out;
    }

    DBPROCESS* proc_ = nullptr;
};

TEST_F(DbLibCompat, WriteTextAndReadTextThroughTheRowsPointer) {
    // Row 1 starts with empty strings rather than NULL, since a NULL text column may have no text
    // pointer and fetchPointer would then return false. The TEXTSIZE of 100000 stays set for the
    // session and lies above both values read back below.
    ASSERT_TRUE(
        run("create table tx (id int, t text null, i image null)\n"
            "insert tx values (1, '', '')\ninsert tx values (2, 'other', 0x01)\n"
            "set textsize 100000"));
    std::string text;
    for (int k = 0; text.size() < 20000; ++k) text += "line " + std::to_string(k) + "\n";
    std::string image;
    // Multiplying by 7 runs through all 256 byte values, zero included, so a read that stopped at
    // a terminator would show. At 700 bytes a piece, the 9000 bytes take at least 13 reads.
    for (int k = 0; k < 9000; ++k) image.push_back(char(k * 7));
    struct Case {
        const char* column;
        const std::string* data;
    };
    for (const Case& c : {Case{"t", &text}, Case{"i", &image}}) {
        SCOPED_TRACE(c.column);
        std::vector<BYTE> ptr, ts;
        ASSERT_TRUE(
            fetchPointer(std::string("select ") + c.column + " from tx where id = 1", ptr, ts));
        const std::string object = std::string("tx.") + c.column;
        // The timestamp has to be the one fetched with the pointer: dbwritetext uses it to detect
        // that the value has changed since it was read.
        EXPECT_EQ(dbwritetext(proc_, const_cast<char*>(object.c_str()), ptr.data(), DBTXPLEN,
                              ts.data(), TRUE, DBINT(c.data->size()),
                              reinterpret_cast<BYTE*>(const_cast<char*>(c.data->data()))),
                  SUCCEED);
        EXPECT_EQ(readText(std::string("select ") + c.column + " from tx where id = 1"), *c.data);
    }
    // The other row kept its values.
    EXPECT_EQ(column("select t from tx where id = 2"), std::vector<std::string>{"other"});
    EXPECT_EQ(column("select datalength(i) from tx where id = 2"), std::vector<std::string>{"1"});
}

TEST_F(DbLibCompat, TempdbHoldsTheTemporaryTables) {
    // SQL Server gives tempdb the database id 2; column() returns the first column only.
    EXPECT_EQ(column("select db_id('tempdb'), db_id('model')"), std::vector<std::string>{"2"});
    ASSERT_TRUE(run("create table #work (a int)"));
    EXPECT_EQ(column("select name from tempdb..sysobjects where name = '#work'"),
              std::vector<std::string>{"#work"});
    ASSERT_TRUE(run("use tempdb"));
    // dbname reports what the server announced on USE, not what the batch text said.
    EXPECT_STREQ(dbname(proc_), "tempdb");
    EXPECT_EQ(column("select count(*) from #work"), std::vector<std::string>{"0"});
    EXPECT_EQ(column("select name from sysobjects where name = '#work'"),
              std::vector<std::string>{"#work"});
    EXPECT_FALSE(run("drop database tempdb"));
    EXPECT_FALSE(run("create database model"));
}

// A session holding a transaction that has read stops none of several others that write,
// in their own transactions or not; it then reads what they committed.
TEST_F(DbLibCompat, WritersGoOnBesideAnOpenReadingTransaction) {
    ASSERT_TRUE(run("create table held (a int) insert held values (0)"));
    ASSERT_TRUE(run("begin tran"));
    EXPECT_EQ(column("select count(*) from held"), std::vector<std::string>{"1"});
    DBPROCESS* const holder = proc_;
    std::vector<DBPROCESS*> writers;
    for (int i = 0; i < 4; ++i)
        writers.push_back(dblib_test::openSa(server_->hostPort(), LocalServer::kSaPassword,
                                             "compat-dblib-writer", DBVERSION_74));
    for (std::size_t i = 0; i < writers.size(); ++i) {
        if (!writers[i]) continue;
        // run() works on proc_, so each writer takes its place for one batch. A login that failed
        // is skipped here and shows up later as a row count below 5.
        proc_ = writers[i];
        // A wrong wait ends in 1222 instead of hanging the test.
        EXPECT_TRUE(run("set lock_timeout 5000 insert held values (" + std::to_string(i + 1) +
                        ") begin tran update held set a = a where a = 0 commit tran"))
            << "writer " << i;
    }
    // The holder must be back before the writers are closed, as the last checks and TearDown use
    // proc_.
    proc_ = holder;
    for (DBPROCESS* w : writers)
        if (w) dbclose(w);
    // One row from the setup and one from each of the four writers make 5.
    EXPECT_EQ(column("select count(*), @@trancount from held"), std::vector<std::string>{"5"});
    EXPECT_EQ(column("select @@trancount"), std::vector<std::string>{"1"});
    EXPECT_TRUE(run("commit tran"));
    // Severity 10 and below is informational; received() holds the messages of the holder and the
    // writers alike.
    for (const auto& m : received()) EXPECT_LE(m.severity, 10) << m.number << ": " << m.text;
}

TEST_F(DbLibCompat, ForBrowseNamesTablesAndSourceColumns) {
    ASSERT_TRUE(run("create table br (a int, b int, c varchar(5))\ninsert br values (1, 2, 'x')"));
    ASSERT_EQ(dbcmd(proc_, "select a, b + 1, c as renamed from br for browse"), SUCCEED);
    ASSERT_EQ(dbsqlexec(proc_), SUCCEED);
    ASSERT_EQ(dbresults(proc_), SUCCEED);
    struct Case {
        int column;
        const char* table;
        const char* source;
    };
    // Column 2 is an expression, so it has no table; column 3 is renamed, yet its source is still
    // c.
    for (const Case& c :
         {Case{1, "[dbo].[br]", "a"}, Case{2, "", ""}, Case{3, "[dbo].[br]", "c"}}) {
        SCOPED_TRACE(c.column);
        DBCOL info{};
        // DB-Library checks the structure's size, so it is set before the call.
        info.SizeOfStruct = sizeof info;
        ASSERT_EQ(dbtablecolinfo(proc_, c.column, &info), SUCCEED);
        EXPECT_STREQ(info.TableName, c.table);
        if (*c.table) {
            const char* source = dbcolsource(proc_, c.column);
            EXPECT_STREQ(source ? source : "", c.source);
        }
    }
    while (dbnextrow(proc_) != NO_MORE_ROWS) {
    }
    while (dbresults(proc_) == SUCCEED) dbcanquery(proc_);
}

}  // namespace
