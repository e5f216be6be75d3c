// Sessions side by side, cancels from another thread, RPC, transaction requests, bulk load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "core_recording_sink.h"
#include "password_hash.h"

using namespace qsrv;

namespace {

// Each test has a new server in memory and one session, f.session. Tests that need a second client
// make it with newSession() on the same server.
class Sessions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.session); }
    EngineFixture f;
};

TEST_F(Sessions, TempTablesArePrivateToTheirConnection) {
    auto other = f.newSession();
    ASSERT_TRUE(other);
    EXPECT_TRUE(f.run("create table #t (a int)\ninsert #t values (1)").errors().empty());
    auto seen = f.run("select * from #t", other.get());
    // The size is asserted first because the next line reads element 0, which must exist.
    ASSERT_EQ(seen.errors().size(), 1u);
    EXPECT_EQ(seen.errors()[0].number, 208);
    // The other connection may use the same name for its own table.
    EXPECT_TRUE(f.run("create table #t (b varchar(5))\ninsert #t values ('x')", other.get())
                    .errors()
                    .empty());
    // Both sessions now have a #t, and each reads its own: the number 1 here, not the other one's
    // 'x'.
    EXPECT_EQ(f.run("select * from #t").rows(), std::vector<Row>{{Value(int64_t{1})}});
    // Dropped with the connection that made it.
    other.reset();
    // The default session's #t still exists at this point, so error 208 shows that the third
    // session sees neither that table nor the one whose session has ended.
    auto third = f.newSession();
    EXPECT_EQ(f.run("select * from #t", third.get()).errors().at(0).number, 208);
}

// The counterpart to the test above: without the # a table belongs to the database, and a row one
// session writes is there for the next.
TEST_F(Sessions, PermanentTablesAreShared) {
    auto other = f.newSession();
    EXPECT_TRUE(f.run("create table shared (a int)\ninsert shared values (5)").errors().empty());
    EXPECT_EQ(f.run("select a from shared", other.get()).rows(),
              std::vector<Row>{{Value(int64_t{5})}});
}

TEST_F(Sessions, VariablesLiveForOneBatch) {
    EXPECT_TRUE(f.run("declare @b int\nselect @b = 5").errors().empty());
    auto next = f.run("select @b");
    ASSERT_EQ(next.errors().size(), 1u);
    // 137 is the error for a variable that was not declared: @b ended with its batch.
    EXPECT_EQ(next.errors()[0].number, 137);
    // Declaring the same name again in a later batch is no redeclaration.
    auto again = f.run("declare @b int\nselect @b");
    EXPECT_TRUE(again.errors().empty()) << again.text();
    // NULL and not 5: the new variable shares only the name with the old one.
    EXPECT_EQ(again.rows(), std::vector<Row>{{Value(Null{})}});
}

// Runs a batch on a thread and cancels it after it started; the batch must stop short.
RecordingSink runCancelled(Session& s, const std::string& sql) {
    RecordingSink sink;
    CancelToken cancel;
    std::thread canceller([&] {
        // The pause lets the batch get under way, so that the cancel meets a running statement.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.cancel();
    });
    s.executeBatch(sql, sink, cancel);
    // The thread holds references to `cancel` on this stack frame, so it must have ended before
    // the function returns.
    canceller.join();
    return sink;
}

TEST_F(Sessions, CancelEndsWaitforAndTheRestOfTheBatch) {
    // The wait is far longer than the 200 ms before the cancel. No row of 'after' means that the
    // rest of the batch was given up along with the wait.
    auto sink = runCancelled(*f.session, "waitfor delay '00:00:30'\nselect 'after'");
    EXPECT_TRUE(sink.rows().empty()) << sink.text();
    // A cancelled batch still sends a DONE, so a client can tell that it ended.
    EXPECT_FALSE(sink.dones().empty());
    // The cancel belongs to its own token; the session takes the next batch as usual.
    EXPECT_EQ(f.run("select 'next'").rows().size(), 1u);
}

TEST_F(Sessions, CancelStopsALongStatement) {
    // A cross join far too large to finish: only the progress handler can stop it.
    auto sink = runCancelled(*f.session,
                             "select count(*) from syscolumns a, syscolumns b, syscolumns c, "
                             "syscolumns d, syscolumns e\nselect 'after'");
    EXPECT_TRUE(sink.rows().empty()) << sink.text();
    // Also shows that the session is free again, since this batch could not run while the join was
    // still going.
    EXPECT_EQ(f.run("select 'next'").rows().size(), 1u);
}

TEST_F(Sessions, ComputeAsExtraResultSetsForOtherClients) {
    qsrv::SessionInfo info;
    info.login = "sa";
    // Any name other than the fixture's "DB-Library" would not do by itself as proof; the
    // transcript below shows what this client gets.
    info.clientInterface = "Python TDS Library";
    auto py = f.server->createSession(info);
    ASSERT_TRUE(
        f.run("create table c (g int, v int)\ninsert c values (1, 10)\ninsert c values (1, 5)\n"
              "insert c values (2, 7)")
            .errors()
            .empty());
    // Every group becomes two result sets, its rows and then its sum: 10 + 5 = 15 for group 1 and
    // 7 for group 2. The columns are sent again each time, and no COMPUTE row appears.
    EXPECT_EQ(f.run("select g, v from c order by g compute sum(v) by g", py.get()).text(),
              "COLS g:int v:int\nROW 1|10\nROW 1|5\nDONE 2\nCOLS sum:int?\nROW 15\nDONE 1\n"
              "COLS g:int v:int\nROW 2|7\nDONE 1\nCOLS sum:int?\nROW 7\nDONE 1\n");
}

TEST_F(Sessions, SysprocessesListsSessions) {
    // Must stay alive until the query has run, because the list holds the sessions that are
    // connected.
    auto other = f.newSession("second-app");
    auto sink = f.run("select program_name from master..sysprocesses order by spid");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    // rows() returns a copy, so it has to be kept in a variable for the pointer `name` below to
    // stay valid.
    const auto rows = sink.rows();
    // The fixture's own session and `other`, in the order of their spids.
    ASSERT_EQ(rows.size(), 2u);
    auto* name = std::get_if<std::string>(&rows[1][0]);
    ASSERT_TRUE(name);
    // Compares the 10 characters of "second-app" only, so padding after the name makes no
    // difference.
    EXPECT_EQ(name->substr(0, 10), "second-app");
}

TEST_F(Sessions, RpcExecutesqlWithTypedAndOutputParameters) {
    RpcRequest rpc;
    // In TDS, procedure number 10 stands for sp_executesql, so no name is sent.
    rpc.procId = 10;
    auto param = [](std::string name, SqlType t, int len, Value v, bool out = false) {
        RpcParam p;
        p.name = std::move(name);
        p.type.type.type = t;
        p.type.type.length = len;
        p.value = std::move(v);
        p.output = out;
        return p;
    };
    rpc.params.push_back(
        param("", SqlType::NVarChar, 200, std::string("select @a + 1 select @o = @b + 'z'")));
    // The second parameter declares the variables that the statement uses; the parameters after it
    // supply their values by name.
    rpc.params.push_back(param("", SqlType::NVarChar, 200,
                               std::string("@a int, @b varchar(5), @o varchar(10) output")));
    rpc.params.push_back(param("@a", SqlType::Int, 4, int64_t{41}));
    rpc.params.push_back(param("@b", SqlType::VarChar, 5, std::string("y")));
    // An output parameter goes out as NULL and gets its value from the statement.
    rpc.params.push_back(param("@o", SqlType::VarChar, 10, Null{}, true));
    RecordingSink sink;
    CancelToken cancel;
    f.session->executeRpc(rpc, sink, cancel);
    // 41 + 1 gives the row and 'y' + 'z' the output. Each of the two SELECTs ends in its own
    // DONEINPROC, the assigning one too, though it sends no columns. The return status and the
    // outputs come before the closing DONEPROC.
    EXPECT_EQ(
        sink.text(),
        "COLS :int?\nROW 42\nDONEINPROC 1\nDONEINPROC 1\nRETURN 0\nOUTPUT @o='yz'\nDONEPROC -\n");
}

TEST_F(Sessions, RpcProcedureByNameReturnsOutputs) {
    ASSERT_TRUE(f.run("create procedure twice @x int, @y int output as select @y = @x * 2 return 3")
                    .errors()
                    .empty());
    RpcRequest rpc;
    rpc.procName = "twice";
    RpcParam x, y;
    x.name = "@x";
    x.type.type = {SqlType::Int, 4};
    x.value = int64_t{21};
    y.name = "@y";
    y.type.type = {SqlType::Int, 4};
    y.value = Null{};
    y.output = true;
    rpc.params = {x, y};
    RecordingSink sink;
    CancelToken cancel;
    f.session->executeRpc(rpc, sink, cancel);
    // 21 * 2 = 42. The SELECT only assigns, so no COLS or ROW appears, and the status 3 from
    // RETURN precedes the output.
    EXPECT_EQ(sink.text(), "DONEINPROC 1\nRETURN 3\nOUTPUT @y=42\nDONEPROC -\n");
}

TEST_F(Sessions, RpcPositionalOutputParameter) {
    ASSERT_TRUE(f.run("create procedure twice @x int, @y int output as select @y = @x * 2")
                    .errors()
                    .empty());
    RpcRequest rpc;
    rpc.procName = "twice";
    // Neither parameter gets a name here, so they are matched to @x and @y by position.
    RpcParam x, y;
    x.type.type = {SqlType::Int, 4};
    x.value = int64_t{5};
    y.type.type = {SqlType::Int, 4};
    y.value = Null{};
    y.output = true;
    rpc.params = {x, y};
    RecordingSink sink;
    CancelToken cancel;
    f.session->executeRpc(rpc, sink, cancel);
    // The output comes back as @y although the request never named it, and a procedure without a
    // RETURN reports status 0.
    EXPECT_EQ(sink.text(), "DONEINPROC 1\nRETURN 0\nOUTPUT @y=10\nDONEPROC -\n");
}

TEST_F(Sessions, RpcUnknownProcedure) {
    RpcRequest rpc;
    rpc.procName = "nosuch";
    RecordingSink sink;
    CancelToken cancel;
    f.session->executeRpc(rpc, sink, cancel);
    ASSERT_EQ(sink.errors().size(), 1u);
    // 2812 is the error for a stored procedure that was not found.
    EXPECT_EQ(sink.errors()[0].number, 2812);
}

// A pooled connection's reset returns to the login's options, not the bare defaults: an
// ODBC login's ANSI_NULL_DFLT_ON keeps new columns nullable after it.
TEST_F(Sessions, ResetConnectionRestoresTheLoginsOptions) {
    // The four cases cross the kind of login with the two ways to ask for a reset, so both ways
    // have to end in the same state.
    struct Case {
        const char* name;
        bool odbc;
        bool byRpc;
    };
    for (const Case& c : {Case{"odbc, header bit", true, false}, Case{"odbc, rpc", true, true},
                          Case{"plain, header bit", false, false}, Case{"plain, rpc", false, true}}) {
        SCOPED_TRACE(c.name);
        SessionInfo info;
        info.login = "sa";
        info.appName = "test";
        info.odbc = c.odbc;
        info.tdsVersion = 0x74000004;
        auto s = f.server->createSession(info);
        ASSERT_TRUE(s);
        // Taken before any SET, as the state that the reset must bring back for this kind of
        // login.
        const auto before = f.run("select @@options", s.get()).rows();
        // Moves the session away from its login's options. ansi_null_dflt_off matters most, as it
        // would make the new column below NOT NULL for the ODBC login too.
        ASSERT_TRUE(f.run("set ansi_null_dflt_off on\nset ansi_nulls off\nset quoted_identifier off"
                          "\nset textsize 10",
                          s.get())
                        .errors()
                        .empty());
        RecordingSink sink;
        CancelToken cancel;
        if (c.byRpc) {
            RpcRequest rpc;
            rpc.procName = "sp_reset_connection";
            s->executeRpc(rpc, sink, cancel);
        } else {
            s->resetConnection(false, sink);
        }
        EXPECT_TRUE(sink.errors().empty()) << sink.text();
        // Compared with this login's own starting value, so the test needs no knowledge of the
        // single option bits.
        EXPECT_EQ(f.run("select @@options", s.get()).rows(), before);
        // The column states neither NULL nor NOT NULL, so the session's option decides, and
        // inserting a NULL shows which way it went.
        auto ins = f.run("create table #n (a int)\ninsert #n values (null)", s.get());
        if (c.odbc) {
            EXPECT_TRUE(ins.errors().empty()) << ins.text();
        } else {
            ASSERT_EQ(ins.errors().size(), 1u) << ins.text();
            // 515 is the error for a NULL in a column that does not allow it: the plain login's
            // new columns are NOT NULL.
            EXPECT_EQ(ins.errors()[0].number, 515);
        }
    }
}

// Builds a request. `name` is the savepoint to set or return to, and `next` asks for a new
// transaction as soon as this one has ended.
TransactionManagerRequest tm(TransactionRequest r, std::string name = {}, bool next = false) {
    TransactionManagerRequest req;
    req.request = r;
    req.name = std::move(name);
    req.beginNext = next;
    return req;
}

TEST_F(Sessions, TransactionManagerRequests) {
    ASSERT_TRUE(f.run("create table tm (a int)").errors().empty());
    RecordingSink begin;
    f.session->transaction(tm(TransactionRequest::Begin), begin);
    // The descriptor is the number 1 in 8 bytes, lowest byte first. Its control bytes make the
    // sink print it as hex.
    EXPECT_EQ(begin.text(), "ENV 0x0100000000000000\nDONE -\n");
    f.run("insert tm values (1)");
    RecordingSink rollback;
    f.session->transaction(tm(TransactionRequest::Rollback, "", true), rollback);
    // Rolled back, and a new transaction began at once.
    EXPECT_EQ(rollback.text(), "ENV \nENV 0x0200000000000000\nDONE -\n");
    // The count of 0 shows that the insert was undone, and @@trancount of 1 that the next
    // transaction is open.
    EXPECT_EQ(f.run("select count(*), @@trancount from tm").rows(),
              (std::vector<Row>{{Value(int64_t{0}), Value(int64_t{1})}}));
    RecordingSink commit;
    f.session->transaction(tm(TransactionRequest::Commit), commit);
    // Commits the transaction that the rollback had started, which leaves none open.
    EXPECT_EQ(f.run("select @@trancount").rows(), std::vector<Row>{{Value(int64_t{0})}});
}

// A commit inside a nested transaction only lowers @@trancount; a rollback to a
// savepoint keeps the transaction; save needs one.
TEST_F(Sessions, TransactionManagerNestingAndSavepoints) {
    ASSERT_TRUE(f.run("create table tn (a int)").errors().empty());
    RecordingSink sink;
    // No transaction is open yet, so the savepoint has nothing to belong to and is refused with
    // 628.
    f.session->transaction(tm(TransactionRequest::Save, "s"), sink);
    ASSERT_EQ(sink.errors().size(), 1u);
    EXPECT_EQ(sink.errors()[0].number, 628);
    f.session->transaction(tm(TransactionRequest::Begin), sink);
    // The second level: @@trancount goes from 1 to 2, and row 1 is written before the savepoint.
    f.run("begin tran insert tn values (1)");
    f.session->transaction(tm(TransactionRequest::Save, "s"), sink);
    f.run("insert tn values (2)");
    f.session->transaction(tm(TransactionRequest::Rollback, "s"), sink);
    // Row 2 came after the savepoint and is gone, row 1 came before it and stays. Both levels are
    // still open, hence 2.
    EXPECT_EQ(f.run("select count(*), @@trancount from tn").rows(),
              (std::vector<Row>{{Value(int64_t{1}), Value(int64_t{2})}}));
    RecordingSink nested;
    f.session->transaction(tm(TransactionRequest::Commit), nested);
    EXPECT_EQ(nested.text(), "DONE -\n");  // no commit change: still in the outer one
    EXPECT_EQ(f.run("select @@trancount").rows(), std::vector<Row>{{Value(int64_t{1})}});
    // A rollback without a name ends every level, so row 1 goes as well and @@trancount drops to
    // 0.
    f.session->transaction(tm(TransactionRequest::Rollback), sink);
    EXPECT_EQ(f.run("select count(*), @@trancount from tn").rows(),
              (std::vector<Row>{{Value(int64_t{0}), Value(int64_t{0})}}));
}

// Runs `insert bulk` and one BULK LOAD of `rows` with the wire columns `wire` (the pending
// columns when empty).
RecordingSink bulkLoad(EngineFixture& f, const std::string& insertBulk, std::vector<Row> rows,
                       std::vector<Column> wire = {}) {
    auto prep = f.run(insertBulk);
    EXPECT_TRUE(prep.errors().empty()) << prep.text();
    // `insert bulk` sets the pending columns and the load clears them, so they have to be read
    // between the two.
    if (wire.empty()) wire = f.session->pendingBulkColumns();
    std::size_t next = 0;
    RecordingSink sink;
    CancelToken cancel;
    f.session->bulkLoad(
        wire,
        [&](Row& out) {
            // The load pulls one row per call; false tells it that there are no more.
            if (next >= rows.size()) return false;
            out = rows[next++];
            return true;
        },
        sink, cancel);
    // Holds whether the load succeeded or failed, so each load needs an `insert bulk` of its own.
    EXPECT_TRUE(f.session->pendingBulkColumns().empty());
    return sink;
}

TEST_F(Sessions, BulkLoadKeepsNullsAndCountsRows) {
    ASSERT_TRUE(f.run("create table b (id int identity, a int not null, s varchar(10) null)")
                    .errors()
                    .empty());
    // The ids 77 and 78 are sent on purpose, to show below that they are not the ones stored.
    auto sink = bulkLoad(
        f, "insert bulk b ([id] int, [a] int, [s] varchar(10))",
        {{int64_t{77}, int64_t{1}, std::string("one")}, {int64_t{78}, int64_t{2}, Null{}}});
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    ASSERT_FALSE(sink.dones().empty());
    // Compared as a whole: the count bit alone, with no error bit beside it.
    EXPECT_EQ(sink.dones().back()->status, done_status::kCount);
    EXPECT_EQ(sink.dones().back()->count, 2u);
    // Identity values from the file are replaced without KEEPIDENTITY.
    EXPECT_EQ(f.run("select id, a, s from b order by a").text(),
              "COLS id:int a:int s:varchar(10)?\nROW 1|1|'one'\nROW 2|2|NULL\nDONE 2\n");
}

// A row that breaks a rule ends the load with SQL Server's error and an error DONE, and
// none of the batch's rows stay; the rows of an earlier batch do.
TEST_F(Sessions, BulkLoadRowBreakingARuleUndoesItsBatch) {
    ASSERT_TRUE(f.run("create table bb (id int identity, a int not null, s varchar(5) null,\n"
                      "    n int null)\n"
                      "create unique index ua on bb (a)")
                    .errors()
                    .empty());
    const std::string insert = "insert bulk bb ([id] int, [a] int, [s] varchar(5), [n] int)";
    // This row comes from an earlier, finished load and has to survive every failure below.
    ASSERT_TRUE(bulkLoad(f, insert, {{int64_t{0}, int64_t{100}, std::string("kept"), Null{}}})
                    .errors()
                    .empty());
    // Runs `insert bulk` just to get the column list and changes the type of column 3, which is n.
    // bulkLoad() runs the statement again before it loads.
    auto wireWithText = [&] {
        f.run(insert);
        auto cols = f.session->pendingBulkColumns();
        cols[3].type = {SqlType::VarChar, 10};  // a client that sends n as text
        return cols;
    };
    // Goes ahead of the bad row in each case, so there is something to undo. Its key 1 is also the
    // one that the duplicate case repeats.
    const Row good = {int64_t{0}, int64_t{1}, std::string("one"), int64_t{5}};
    struct Case {
        const char* name;
        Row bad;
        int32_t error;
        bool textForN;
    } cases[] = {
        {"null into not null", {int64_t{0}, Null{}, std::string("x"), Null{}}, 515, false},
        {"too long", {int64_t{0}, int64_t{2}, std::string("sixsix"), Null{}}, 4815, false},
        {"bad conversion", {int64_t{0}, int64_t{3}, Null{}, std::string("abc")}, 245, true},
        {"duplicate key", {int64_t{0}, int64_t{1}, Null{}, Null{}}, 2601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid row behind the bad one, which must not be stored either.
        const Row after = {int64_t{0}, int64_t{9}, std::string("nine"), Null{}};
        auto sink = c.textForN ? bulkLoad(f, insert, {good, c.bad, after}, wireWithText())
                               : bulkLoad(f, insert, {good, c.bad, after});
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        EXPECT_EQ(sink.errors()[0].number, c.error);
        // Exactly one DONE with the error bit alone: the failed load reports no count.
        ASSERT_EQ(sink.dones().size(), 1u);
        EXPECT_EQ(sink.dones()[0]->status, done_status::kError);
        // With only 100 left, the good row was undone too, and the next case starts from the same
        // table.
        EXPECT_EQ(f.run("select a from bb order by a").rows(),
                  std::vector<Row>{{Value(int64_t{100})}});
    }
    // The table takes the same rows once they break no rule.
    ASSERT_TRUE(bulkLoad(f, insert, {good}).errors().empty());
    // The good row's key 1 is free again, so the failed loads left nothing behind in the unique
    // index.
    EXPECT_EQ(f.run("select a from bb order by a").rows(),
              (std::vector<Row>{{Value(int64_t{1})}, {Value(int64_t{100})}}));
}

// As bcp, a load skips CHECK constraints unless the client asks for them with
// CHECK_CONSTRAINTS; then a row that breaks one undoes the batch.
TEST_F(Sessions, BulkLoadChecksConstraintsOnlyWhenAsked) {
    ASSERT_TRUE(f.run("create table bk (a int constraint bk_a check (a > 0))").errors().empty());
    // The middle row breaks the CHECK, with a valid row on either side of it.
    const std::vector<Row> rows = {{int64_t{1}}, {int64_t{-1}}, {int64_t{2}}};
    EXPECT_TRUE(bulkLoad(f, "insert bulk bk ([a] int)", rows).errors().empty());
    auto sink = bulkLoad(f, "insert bulk bk ([a] int) with (check_constraints)", rows);
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 547);
    EXPECT_EQ(sink.errors()[0].text,
              "INSERT statement conflicted with COLUMN CHECK constraint 'bk_a'. The conflict "
              "occurred in database 'master', table 'bk', column 'a'.");
    ASSERT_FALSE(sink.dones().empty());
    EXPECT_EQ(sink.dones().back()->status, done_status::kError);
    // The three rows are those of the first load, -1 among them. The second load added none, not
    // even the 1 that came before its bad row.
    EXPECT_EQ(f.run("select count(*) from bk").rows(), std::vector<Row>{{Value(int64_t{3})}});
    // Rows that hold load as before, with the hint or without.
    EXPECT_TRUE(bulkLoad(f, "insert bulk bk ([a] int) with (check_constraints)", {{int64_t{4}}})
                    .errors()
                    .empty());
    // Three from before plus the 4. The -1 already stored does not hinder a checked load, since
    // only the rows being loaded are tested.
    EXPECT_EQ(f.run("select count(*) from bk").rows(), std::vector<Row>{{Value(int64_t{4})}});
}

// Foreign keys too: unchecked without the hint, as bcp; with it one dangling key fails the load.
TEST_F(Sessions, BulkLoadChecksForeignKeysOnlyWhenAsked) {
    ASSERT_TRUE(f.run("create table bp (id int primary key)\ninsert bp values (1)\n"
                      "create table bf (pid int constraint bf_p references bp (id))")
                    .errors()
                    .empty());
    // 1 has its parent row in bp, 9 has none.
    const std::vector<Row> rows = {{int64_t{1}}, {int64_t{9}}};
    EXPECT_TRUE(bulkLoad(f, "insert bulk bf ([pid] int)", rows).errors().empty());
    auto sink = bulkLoad(f, "insert bulk bf ([pid] int) with (check_constraints)", rows);
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    // The error names the table and column referred to, bp.id, and not bf.pid, where the bad value
    // was headed.
    EXPECT_EQ(sink.errors()[0].text,
              "INSERT statement conflicted with COLUMN FOREIGN KEY constraint 'bf_p'. The "
              "conflict occurred in database 'master', table 'bp', column 'id'.");
    // Both rows are from the unchecked load, the dangling 9 included; the checked one left
    // nothing.
    EXPECT_EQ(f.run("select count(*) from bf").rows(), std::vector<Row>{{Value(int64_t{2})}});
}

// Rows reach SQLite in groups of many: a load of several groups and a few rows more must
// store every row as it came, in order (identity values follow the rows), with the values
// converted from the client's types intact, and count them all.
TEST_F(Sessions, BulkLoadOfManyRowsKeepsEachRowAndItsOrder) {
    ASSERT_TRUE(f.run("create table bm (id int identity, a int not null, s varchar(12) null,\n"
                      "    n varchar(8) null, m money null)")
                    .errors()
                    .empty());
    const std::string insert =
        "insert bulk bm ([id] int, [a] int, [s] varchar(12), [n] varchar(8), [m] money)";
    f.run(insert);
    auto wire = f.session->pendingBulkColumns();
    // Index 3 is n, a varchar column, so each of its numbers must be converted to text on the way
    // in.
    wire[3].type = {SqlType::Int, 4};  // a client that sends n as a number
    // The cases of the next test put a group at 32 rows, so 100 make three full groups and 4 rows
    // more.
    constexpr int kRows = 100;
    std::vector<Row> rows;
    // a falls while the identity rises, so swapped rows would show. s is NULL for k = 3, 10, 17
    // and so on; as 7 does not divide 32, the NULLs fall on different places in each group.
    for (int k = 0; k < kRows; ++k)
        rows.push_back({int64_t{0}, int64_t{1000 - k},
                        k % 7 == 3 ? Value{Null{}} : Value{"row " + std::to_string(k)},
                        int64_t{k * 3}, Decimal{int64_t{k} * 12345, 4}});
    auto sink = bulkLoad(f, insert, rows, wire);
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    ASSERT_FALSE(sink.dones().empty());
    EXPECT_EQ(sink.dones().back()->count, uint64_t(kRows));
    const auto stored = f.run("select id, a, s, n, m from bm order by id").rows();
    ASSERT_EQ(stored.size(), size_t(kRows));
    for (int k = 0; k < kRows; ++k) {
        SCOPED_TRACE(k);
        // For k = 5 that is id 6, a 995, s "row 5" and n '15', the number 15 having become text.
        EXPECT_EQ(stored[k], (Row{int64_t{k + 1}, int64_t{1000 - k}, rows[k][2],
                                  std::to_string(k * 3), Decimal{int64_t{k} * 12345, 4}}));
    }
}

// A bad row anywhere in a load -- early in a group, last of one, first of the next, among
// the rows after the last full group -- undoes the load with that row's error. When two rows
// are bad, the error is the earlier row's, whether SQLite or the check of a row as it
// arrives (a value too long) finds it.
TEST_F(Sessions, BulkLoadReportsTheFirstBadRowWhereverItIs) {
    ASSERT_TRUE(f.run("create table bq (a int not null, s varchar(5) null)\n"
                      "create unique index uq on bq (a)")
                    .errors()
                    .empty());
    // The first two faults are found when rows are stored, giving 515 and 2601. TooLong is found
    // as the row arrives, giving 4815.
    enum Fault { NullKey, DuplicateKey, TooLong };
    struct Bad {
        // Counted from 0, so row 31 is the 32nd.
        int row;
        Fault fault;
    };
    // With groups of 32 the rows fall into 0-31, 32-63, 64-95 and the rest, 96-99. The positions
    // 31, 32, 97 and 99 are picked from these borders.
    const struct Case {
        const char* name;
        std::vector<Bad> bad;
        int32_t error;
    } cases[] = {
        {"early in the first group", {{4, NullKey}}, 515},
        {"last of a group", {{31, DuplicateKey}}, 2601},
        {"first of the second group", {{32, TooLong}}, 4815},
        {"after the last full group", {{97, NullKey}}, 515},
        {"the last row", {{99, DuplicateKey}}, 2601},
        {"stored error before a refused row", {{10, DuplicateKey}, {20, TooLong}}, 2601},
        {"refused row before a stored error", {{10, TooLong}, {12, NullKey}}, 4815},
        {"two stored errors", {{40, NullKey}, {41, DuplicateKey}}, 515},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> rows;
        // The keys 1 to 100 are all different, so a row breaks a rule only if a fault is put into
        // it below.
        for (int k = 0; k < 100; ++k) rows.push_back({int64_t{k + 1}, std::string("ok")});
        for (const Bad& b : c.bad) {
            Row& r = rows[size_t(b.row)];
            if (b.fault == NullKey) r[0] = Null{};
            // Repeats the key of row 0, which none of the cases alters.
            if (b.fault == DuplicateKey) r[0] = int64_t{1};
            if (b.fault == TooLong) r[1] = std::string("sixsix");
        }
        auto sink = bulkLoad(f, "insert bulk bq ([a] int, [s] varchar(5))", rows);
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        // Rows 10 and 20 share a group, so row 20 can be refused on arrival while row 10 still
        // waits to be stored. The rows held back must be stored first for row 10's 2601 to win.
        EXPECT_EQ(sink.errors()[0].number, c.error);
        ASSERT_EQ(sink.dones().size(), 1u);
        EXPECT_EQ(sink.dones()[0]->status, done_status::kError);
        // An empty table shows that the full groups stored before the bad row were undone as well,
        // and it lets the next case use the same keys.
        EXPECT_EQ(f.run("select count(*) from bq").rows(), std::vector<Row>{{Value(int64_t{0})}});
    }
}

TEST_F(Sessions, BulkLoadFailureInsideATransactionKeepsTheTransaction) {
    ASSERT_TRUE(f.run("create table bt (a int not null)").errors().empty());
    ASSERT_TRUE(f.run("begin transaction\ninsert bt values (1)").errors().empty());
    auto sink = bulkLoad(f, "insert bulk bt ([a] int)", {{int64_t{2}}, {Null{}}});
    ASSERT_EQ(sink.errors().size(), 1u);
    // The load's own row 2 is gone, while the transaction and the row inserted by hand before the
    // load are still there.
    EXPECT_EQ(f.run("select @@trancount, count(*) from bt").rows(),
              (std::vector<Row>{{Value(int64_t{1}), Value(int64_t{1})}}));
    // Ends the transaction that the failed load left open.
    f.run("rollback");
}

TEST_F(Sessions, DatabaseMadeAgainIsFreshForEverySession) {
    auto other = f.newSession();
    ASSERT_TRUE(f.run("create database again\ncreate table again..t (a int)").errors().empty());
    // Lets the other session use the first database before it is dropped, so anything it keeps
    // about that one is in place.
    EXPECT_TRUE(f.run("select * from again..t", other.get()).errors().empty());
    ASSERT_TRUE(f.run("drop database again\ncreate database again").errors().empty());
    auto seen = f.run("select * from again..t", other.get());
    ASSERT_EQ(seen.errors().size(), 1u) << seen.text();
    // 208 for the table: the new database has the old name but no t, and the other session must
    // not go on seeing the old one.
    EXPECT_EQ(seen.errors()[0].number, 208);
}

TEST_F(Sessions, UseDatabaseAtLogin) {
    Message err;
    EXPECT_FALSE(f.session->useDatabaseAtLogin("nodb", err));
    // 911 is the error for a database that does not exist.
    EXPECT_EQ(err.number, 911);
    ASSERT_TRUE(f.run("create database other").errors().empty());
    // The name is found whatever its case, and the session then reports it as it was created,
    // "other".
    EXPECT_TRUE(f.session->useDatabaseAtLogin("OTHER", err));
    EXPECT_EQ(f.session->currentDatabase(), "other");
}

TEST_F(Sessions, LoginsAreHashedAndChecked) {
    EXPECT_TRUE(f.server->checkLogin("sa", "Quillon-Test-1"));
    // The case of a login name does not matter; that of a password does, as the check with
    // 'secret-9' shows.
    EXPECT_TRUE(f.server->checkLogin("SA", "Quillon-Test-1"));
    EXPECT_FALSE(f.server->checkLogin("sa", "wrong"));
    EXPECT_FALSE(f.server->checkLogin("nobody", "x"));
    auto sink = f.run("exec sp_addlogin 'joe', 'Secret-9'");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_TRUE(f.server->checkLogin("joe", "Secret-9"));
    EXPECT_FALSE(f.server->checkLogin("joe", "secret-9"));
    // Nothing readable holds the password itself.
    auto stored = f.run("select password from master..syslogins where name = 'joe'");
    // The row for joe is there, but its password column reads as NULL.
    EXPECT_EQ(stored.rows(), std::vector<Row>{{Value(Null{})}});
}

// The time a failed login takes must not tell whether the name exists: a missing name is
// hashed against a stand-in. (The bound is loose; before, a missing name cost a lookup only.)
TEST_F(Sessions, AMissingLoginTakesAsLongAsAWrongPassword) {
    ASSERT_TRUE(f.run("exec sp_addlogin 'joe', 'Secret-9'").errors().empty());
    using Clock = std::chrono::steady_clock;
    // Times one refused login. The password is wrong for either name, so both calls end in the
    // same answer.
    auto cost = [&](const char* name) {
        const auto start = Clock::now();
        EXPECT_FALSE(f.server->checkLogin(name, "wrong"));
        return Clock::now() - start;
    };
    cost("nobody");  // the stand-in is made on first use
    Clock::duration missing = Clock::duration::max(), existing = Clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        // The shortest of three runs counts, since a busy machine can only make a run longer.
        missing = std::min(missing, cost("nobody"));
        existing = std::min(existing, cost("joe"));
    }
    // If a wrong password for joe takes 80 ms, a missing name must take at least 20. Only this
    // side is bounded, so a missing name that takes longer passes.
    EXPECT_GE(missing, existing / 4);
}

TEST(PasswordHash, KnownVectors) {
    // Published SHA-256 values; the empty input also covers a message that is nothing but padding.
    EXPECT_EQ(toHex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(toHex(sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // RFC 7914's PBKDF2-HMAC-SHA256 vector.
    EXPECT_EQ(toHex(pbkdf2Sha256("passwd", "salt", 1, 16)), "554dd37fe6a9693b2cee02541a3cf978");
    // 64 bytes take two SHA-256 blocks of 32, so this one also covers the block counter and
    // joining the blocks.
    EXPECT_EQ(
        toHex(pbkdf2Sha256("Password", "NaCl", 80000, 64)),
        "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb8"
        "41b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // A login stored by an earlier server still logs in.
    EXPECT_TRUE(
        verifyPassword("Joe-Secret-1",
                       "pbkdf2-sha256$100000$000102030405060708090a0b0c0d0e0f$87dfee7d915f13"
                       "ee5d7889cc635df7f255923816044408455a3ca8b3e14b04fa"));
}

TEST(PasswordHash, ConstantTimeEquals) {
    EXPECT_TRUE(constantTimeEquals("secret", "secret"));
    EXPECT_FALSE(constantTimeEquals("secret", "secreT"));
    // The lengths differ though one text begins with the other: a comparison that stops at the
    // shorter one would wrongly call them equal.
    EXPECT_FALSE(constantTimeEquals("secret", "secret2"));
    EXPECT_FALSE(constantTimeEquals("", "x"));
    EXPECT_TRUE(constantTimeEquals("", ""));
}

TEST(PasswordHash, SaltedAndVerified) {
    std::string a = hashPassword("pw"), b = hashPassword("pw");
    // The same password gives two different strings because each call draws a new salt.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("pw$"), std::string::npos);
    // Only the password and the stored string are passed in, so the string has to carry the salt
    // and the number of rounds itself.
    EXPECT_TRUE(verifyPassword("pw", a));
    EXPECT_FALSE(verifyPassword("pW", a));
    // Stored text that cannot be read, here a salt that is no hex and next an empty string, must
    // come back as a plain false.
    EXPECT_FALSE(verifyPassword("pw", "pbkdf2-sha256$1$zz$00"));
    EXPECT_FALSE(verifyPassword("pw", ""));
}

}  // namespace

namespace {

TEST(DataDirectory, DatabasesSurviveARestart) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("qsrv-core-" + std::to_string(::getpid()));
    // Removes what an earlier run with the same process id may have left; a failing ASSERT returns
    // before the cleanup at the end.
    fs::remove_all(dir);
    ServerOptions o;
    o.saPassword = "pw";
    o.dataDir = dir;
    std::string error;
    {
        // The block ends the session and then the server, so the files are closed before they are
        // looked for and opened again.
        auto server = Server::open(o, error);
        ASSERT_TRUE(server) << error;
        SessionInfo info;
        info.login = "sa";
        auto s = server->createSession(info);
        RecordingSink sink;
        CancelToken cancel;
        s->executeBatch(
            "create database keep\nuse keep\ncreate table t (a int identity, b varchar(5))\n"
            "insert t (b) values ('x')",
            sink, cancel);
        ASSERT_TRUE(sink.errors().empty()) << sink.text();
    }
    EXPECT_TRUE(fs::exists(dir / "master.db"));
    EXPECT_TRUE(fs::exists(dir / "keep.db"));
    {
        // Opened with the same options, so all it knows of `keep` comes from the directory.
        auto server = Server::open(o, error);
        ASSERT_TRUE(server) << error;
        SessionInfo info;
        info.login = "sa";
        auto s = server->createSession(info);
        RecordingSink sink;
        CancelToken cancel;
        s->executeBatch("insert keep..t (b) values ('y')\nselect a, b from keep..t", sink, cancel);
        // The old row is back, and the new one gets 2: the identity counter survived the restart
        // along with the data and the column types.
        EXPECT_EQ(sink.text(), "DONE 1\nCOLS a:int b:varchar(5)\nROW 1|'x'\nROW 2|'y'\nDONE 2\n");
    }
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(Concurrency, TwentySessionsWorkAtOnce) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table shared_log (who int, n int)").errors().empty());
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes its own element only, so no lock is
    // needed.
    std::vector<std::string> failures(20);
    for (int i = 0; i < 20; ++i) {
        // i is captured by value because the loop goes on changing it; the rest is shared by
        // reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, i] {
            auto s = f.newSession();
            std::string me = std::to_string(i);
            for (int round = 0; round < 5; ++round) {
                RecordingSink sink;
                CancelToken cancel;
                // All twenty use the name #mine at the same time, and each drops it at the end of
                // a round so that the next round can create it again.
                s->executeBatch("create table #mine (a int)\ninsert #mine values (" + me +
                                    ")\n"
                                    "insert shared_log values (" +
                                    me + ", " + std::to_string(round) +
                                    ")\n"
                                    "select a from #mine\ndrop table #mine",
                                sink, cancel);
                if (!sink.errors().empty()) failures[i] = sink.text();
                // A session must read back its own number and nothing else; another number would
                // mean that the temp tables had mixed.
                if (sink.rows() != std::vector<Row>{{Value(int64_t{i})}})
                    failures[i] += sink.text();
            }
        });
    }
    // All threads must be done before `failures` is read.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(failures[i], "") << "session " << i;
    // 20 sessions times 5 rounds: no insert into the shared table was lost or made twice.
    EXPECT_EQ(f.run("select count(*) from shared_log").rows(),
              std::vector<Row>{{Value(int64_t{100})}});
}

}  // namespace

namespace {

// Records what a client learns beside the rows: the ORDER columns and the text pointers.
class SideSink : public RecordingSink {
public:
    // One entry for each order() call, so an empty list means that no ORDER was sent at all.
    std::vector<std::vector<uint16_t>> orders;
    // One entry for each row that came with pointers, holding one string per column.
    std::vector<std::vector<std::string>> pointers;
    // Neither of these two overrides calls add(), so they do not show in text() and their place
    // among the rows is not kept.
    void order(const std::vector<uint16_t>& c) override { orders.push_back(c); }
    void textPointers(const std::vector<std::string>& p) override { pointers.push_back(p); }
};

// Does what EngineFixture::run does on the default session, but with a SideSink, since run()
// returns the plain sink and would lose both lists.
SideSink runSide(EngineFixture& f, const std::string& sql) {
    SideSink sink;
    CancelToken cancel;
    f.session->executeBatch(sql, sink, cancel);
    return sink;
}

TEST_F(Sessions, OrderColumnsOfASortedSelect) {
    ASSERT_TRUE(f.run("create table o (a int, b int)\ninsert o values (1, 2)").errors().empty());
    struct Case {
        const char* sql;
        std::vector<std::vector<uint16_t>> orders;
    };
    // Columns are numbered from 1 by their place in the select list: in the first case b is 2 and
    // the literal 1 means a, giving {2, 1}. The second shows that an alias is followed and that
    // DESC leaves no trace in the number.
    const Case cases[] = {{"select a, b from o order by b, 1", {{2, 1}}},
                          {"select b as x, a from o order by x desc", {{1}}},
                          {"select a from o order by b", {}},  // not in the select list
                          {"select a, b from o", {}}};
    for (const Case& c : cases) {
        const SideSink sink = runSide(f, c.sql);
        EXPECT_TRUE(sink.errors().empty()) << c.sql;
        EXPECT_EQ(sink.orders, c.orders) << c.sql;
    }
}

// Text pointers travel beside the rows of a plain select only; the rows themselves keep
// their visible columns.
TEST_F(Sessions, TextPointersBesideTheRows) {
    ASSERT_TRUE(f.run("create table tp (id int, t text null, i image null)\n"
                      "insert tp values (1, 'x', 0x01)\ninsert tp values (2, null, null)")
                    .errors()
                    .empty());
    const SideSink plain = runSide(f, "select id, t, i from tp order by id");
    ASSERT_EQ(plain.pointers.size(), 2u);
    // id is not a text or image column, so its place holds an empty string and the positions still
    // match the columns.
    EXPECT_EQ(plain.pointers[0][0], "");
    // A text pointer is 16 bytes long.
    EXPECT_EQ(plain.pointers[0][1].size(), 16u);
    EXPECT_EQ(plain.pointers[0][2].size(), 16u);
    // Two columns of the same row must have different pointers, since each one leads to a single
    // value.
    EXPECT_NE(plain.pointers[0][1], plain.pointers[0][2]);
    EXPECT_EQ(plain.pointers[1][1], "");  // NULL: no pointer yet
    // The row still has only its three selected columns; whatever was read to make the pointers
    // must not show here.
    EXPECT_EQ(plain.rows().at(0).size(), 3u);
    // None of these is a plain select of a text column from a table: a union, an aggregate, no
    // text column at all, a subquery as a value and a derived table.
    for (const char* sql :
         {"select t from tp union all select t from tp", "select count(*) from tp",
          "select id from tp", "select (select t from tp where id = 1)",
          "select d.id from (select * from tp) d where d.id = 1"}) {
        const SideSink none = runSide(f, sql);
        EXPECT_TRUE(none.errors().empty()) << sql;
        EXPECT_TRUE(none.pointers.empty()) << sql;
    }
    // SELECT INTO and INSERT ... SELECT get no hidden columns.
    EXPECT_TRUE(
        f.run("select * into #copy from tp\ninsert #copy select * from tp").errors().empty());
    // Three columns, as in tp: `select *` into a new table copied nothing beyond id, t and i.
    EXPECT_EQ(f.run("select count(*) from syscolumns where id = object_id('tempdb..#copy')").rows(),
              std::vector<Row>{{Value(int64_t{3})}});
}

}  // namespace
