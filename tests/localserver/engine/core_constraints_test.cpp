// CHECK constraints hold on every statement that writes rows; a broken one is error 547, the
// statement writes nothing and the batch goes on.
#include <gtest/gtest.h>

#include "core_conflict_text.h"
#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Builds the expected 547 text for a CHECK constraint: "COLUMN" becomes "COLUMN CHECK", and
// leaving `column` empty drops the column clause, which is how table constraints are reported. The
// text always names database 'master', so the #table test below spells out its own.
std::string conflict(const std::string& statement, const std::string& kind, const std::string& name,
                     const std::string& table, const std::string& column = {}) {
    return constraintConflict(statement, kind + " CHECK", name, table, column);
}

// Every test starts from a new table c holding the single row (1, 1, 'x'). It has a named column
// constraint, an unnamed one on s and a table constraint, so each kind of message can be provoked
// separately.
class CheckConstraints : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works without a
        // session or without table c.
        ASSERT_TRUE(f.session);
        auto sink = f.run(
            "create table c (a int null constraint ck_a check (a > 0), b int null,\n"
            "    s varchar(10) null check (s like '[a-z]%'),\n"
            "    constraint ck_b check (b < 10 or b is null and a is null))\n"
            "insert c values (1, 1, 'x')");
        ASSERT_TRUE(sink.errors().empty()) << sink.text();
    }
    // The sort makes the text comparable between calls whatever order the rows are stored in.
    std::string rows() { return f.run("select a, b, s from c order by a, b").text(); }
    EngineFixture f;
};

TEST_F(CheckConstraints, BrokenConstraintFailsTheStatementOnly) {
    // Taken once, since each case must leave the table as it was. Later cases rely on that: "a -
    // 1" breaks ck_a only because a is still 1 and becomes 0.
    const std::string before = rows();
    // AND binds tighter than OR in ck_b, so it reads b < 10 or (b is null and a is null). For (2,
    // 20) both parts are false and the row is refused; b = 10 is the first value outside the
    // range.
    const struct {
        const char* sql;
        std::string error;  // empty: the statement succeeds
    } kCases[] = {
        {"insert c values (-1, 5, 'x')", conflict("INSERT", "COLUMN", "ck_a", "c", "a")},
        {"insert c values (0, 5, null)", conflict("INSERT", "COLUMN", "ck_a", "c", "a")},
        {"insert c values (2, 10, 'x')", conflict("INSERT", "TABLE", "ck_b", "c")},
        // The table constraint is unknown for (1, NULL) and passes; false for (NULL, 20)
        // only through its other part.
        {"insert c (a, b) values (2, 20)", conflict("INSERT", "TABLE", "ck_b", "c")},
        {"insert c (s) values ('1x')", "COLUMN"},
        {"update c set b = 10 where a = 1", conflict("UPDATE", "TABLE", "ck_b", "c")},
        {"update c set a = a - 1", conflict("UPDATE", "COLUMN", "ck_a", "c", "a")},
        {"insert c select a - 1, b, s from c", conflict("INSERT", "COLUMN", "ck_a", "c", "a")},
        // One bad row of several: none of them is kept.
        {"insert c select 5, 1, 'y' union all select 6, 11, 'y'",
         conflict("INSERT", "TABLE", "ck_b", "c")},
    };
    for (const auto& k : kCases) {
        // The trailing select shares the batch with the failing statement, so its row shows that
        // the batch went on.
        auto sink = f.run(std::string(k.sql) + "\nselect 'after'");
        // Fatal, because the lines after it read errors()[0].
        ASSERT_EQ(sink.errors().size(), 1u) << k.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 547) << k.sql;
        EXPECT_EQ(sink.errors()[0].severity, 16) << k.sql;
        // A bare "COLUMN" marks the unnamed constraint on s. Its name is generated, so only the
        // start of the message is compared; rfind with position 0 is a starts-with test.
        if (k.error == "COLUMN")
            EXPECT_EQ(sink.errors()[0].text.rfind(
                          "INSERT statement conflicted with COLUMN CHECK constraint 'CK__c__", 0),
                      0u)
                << sink.errors()[0].text;
        else
            EXPECT_EQ(sink.errors()[0].text, k.error) << k.sql;
        // The batch goes on after the failed statement.
        EXPECT_NE(sink.text().find("ROW 'after'"), std::string::npos) << k.sql;
        // In the union case this also covers the good row (5, 1), which must vanish together with
        // the bad (6, 11).
        EXPECT_EQ(rows(), before) << k.sql;
    }
}

// NULL is not false: a constraint whose condition is unknown lets the row in.
TEST_F(CheckConstraints, UnknownPasses) {
    // For a = 3 with b NULL, ck_b is unknown or false, which is unknown, and the row goes in. With
    // both NULL its second part is true, while ck_a and the check on s are unknown.
    auto sink = f.run(
        "insert c values (null, null, null)\n"
        "insert c (a) values (3)\n"
        "update c set b = null where a = 1");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    // NULL sorts before the numbers, so the all-NULL row comes first.
    EXPECT_EQ(rows(),
              "COLS a:int? b:int? s:varchar(10)?\nROW NULL|NULL|NULL\nROW 1|NULL|'x'\n"
              "ROW 3|NULL|NULL\nDONE 3\n");
}

// A constraint added later checks the rows already there unless WITH NOCHECK; either way it
// holds for the rows written after.
TEST_F(CheckConstraints, AddedConstraintChecksExistingRows) {
    // This row satisfies the constraints c has so far but not a < 5, so it is the one the ALTER
    // below trips over.
    ASSERT_TRUE(f.run("insert c values (7, 1, 'y')").errors().empty());
    auto sink = f.run("alter table c add constraint ck_small check (a < 5)");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 547);
    // Though the condition uses only column a, a constraint added by itself counts as a table
    // constraint, so no column is named.
    EXPECT_EQ(sink.errors()[0].text, conflict("ALTER TABLE", "TABLE", "ck_small", "c"));
    // The refused constraint leaves no object behind, which also lets the same name be used again
    // below.
    EXPECT_EQ(f.run("select count(*) from sysobjects where name = 'ck_small'").rows(),
              std::vector<Row>{{Value(int64_t{0})}});
    // Rows that satisfy it: the constraint is made.
    ASSERT_TRUE(f.run("alter table c add constraint ck_big check (a < 50)").errors().empty());
    // 60 breaks only ck_big, as 1 < 10 and 'z' satisfy the others.
    sink = f.run("insert c values (60, 1, 'z')");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text, conflict("INSERT", "TABLE", "ck_big", "c"));

    // Row 7 still breaks the condition but is not looked at. The insert of 6 that follows passes
    // ck_big (6 < 50) and is stopped by ck_small alone.
    sink = f.run("alter table c with nocheck add constraint ck_small check (a < 5)");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    sink = f.run("insert c values (6, 1, 'z')");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text, conflict("INSERT", "TABLE", "ck_small", "c"));
    // A new column's own CHECK is a column constraint.
    ASSERT_TRUE(
        f.run("alter table c add d int null constraint ck_d check (d <> 0)").errors().empty());
    // The filter keeps row 7 out of the update, since that row would break ck_small as well when
    // written again.
    sink = f.run("update c set d = 0 where a = 1");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text, conflict("UPDATE", "COLUMN", "ck_d", "c", "d"));
    // Dropped, it no longer holds.
    ASSERT_TRUE(f.run("alter table c drop constraint ck_small, ck_d").errors().empty());
    // With a = 6 and d = 0 this row would break both dropped constraints, so its success shows
    // that each is gone. It needs four values now that d exists.
    EXPECT_TRUE(f.run("insert c values (6, 1, 'z', 0)").errors().empty());
}

// SELECT INTO copies no constraints; a #table's constraints name tempdb.
TEST_F(CheckConstraints, SelectIntoCopiesNoneAndTempTablesHoldTheirs) {
    // The row put into c2 would break all three constraints of c: a is negative, b is 50 and s
    // starts with a digit.
    auto sink = f.run("select * into c2 from c\ninsert c2 values (-5, 50, '1')");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    sink = f.run(
        "create table #t (a int check (a > 0), b int, constraint tck check (b < 10))\n"
        "insert #t values (-1, 20)\n"
        "insert #t values (1, 20)\n"
        "select count(*) from #t");
    // Two errors for two inserts: (-1, 20) breaks both constraints but reports one, the column's.
    // (1, 20) breaks only tck.
    ASSERT_EQ(sink.errors().size(), 2u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text.rfind("INSERT statement conflicted with COLUMN CHECK "
                                          "constraint 'CK__#t__",
                                          0),
              0u)
        << sink.errors()[0].text;
    EXPECT_NE(sink.errors()[0].text.find("The conflict occurred in database 'tempdb', table "
                                         "'#t', column 'a'."),
              std::string::npos)
        << sink.errors()[0].text;
    EXPECT_EQ(sink.errors()[1].text,
              "INSERT statement conflicted with TABLE CHECK constraint 'tck'. The conflict "
              "occurred in database 'tempdb', table '#t'.");
    // Neither insert left a row behind.
    EXPECT_NE(sink.text().find("ROW 0\n"), std::string::npos) << sink.text();
}

// A condition that could never be checked as written is refused when it is defined.
TEST_F(CheckConstraints, UncheckableConditionsAreRefused) {
    // A subquery gives 1046, wherever it stands in the condition. A column's own check that uses
    // another existing column gives 8141, and a name that is no column of the table gives 207.
    const struct {
        const char* sql;
        int32_t error;
    } kCases[] = {
        {"create table r (a int check (a in (select 1)))", 1046},
        {"create table r (a int, constraint rk check (exists (select * from c)))", 1046},
        {"create table r (a int check (b > 0), b int)", 8141},
        {"create table r (a int, constraint rk check (zz > 0))", 207},
        {"alter table c add constraint rk check (a > (select max(a) from c))", 1046},
        {"alter table c add constraint rk check (nosuch = 1)", 207},
    };
    for (const auto& k : kCases) {
        auto sink = f.run(k.sql);
        ASSERT_EQ(sink.errors().size(), 1u) << k.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, k.error) << k.sql << "\n" << sink.text();
        // Neither the table nor the constraint may remain after a refusal; the cases also reuse
        // the names r and rk.
        EXPECT_EQ(f.run("select count(*) from sysobjects where name in ('r', 'rk')").rows(),
                  std::vector<Row>{{Value(int64_t{0})}})
            << k.sql;
    }
    // The text is stored with its outer parentheses and with no extra ones around the AND part.
    EXPECT_EQ(f.run("select text from syscomments where id = object_id('ck_b')").rows(),
              std::vector<Row>{{Value(std::string("(b < 10 or b is null and a is null)"))}});
}

// The stored condition keeps the grouping it was written with.
TEST(CheckConstraintText, ConditionKeepsItsGrouping) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The convert term holds for any int a, because a whole number never equals 12.5; it is there
    // to have such an expression in a condition.
    auto sink = f.run(
        "create table g (a int, b int,\n"
        "    constraint g1 check ((a > 0 or b > 0) and b < 100),\n"
        "    constraint g2 check ((a + 1) * 2 <= 1000 and a - (b - 1) > -1000),\n"
        "    constraint g3 check (not (a = 7 and b = 7)),\n"
        "    constraint g4 check (convert(numeric(5, 1), a) <> 12.5 and a not between 40 and 41\n"
        "        and b not in (66, 67) and case when a = 3 then b else 0 end <> 33))");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    // The values sit where lost parentheses would change the answer. (5, 200) would pass g1 read
    // as a > 0 or (b > 0 and b < 100). (500, 0) gives 501 * 2 = 1002 and fails g2, but 500 + 1 * 2
    // would pass. (-950, 50) gives -950 - 49 = -999 and passes, where -950 - 50 - 1 would not. (7,
    // 8) would fail g3 if NOT covered only a = 7.
    const struct {
        int a, b;
        const char* broken;  // nullptr: the row goes in
    } kCases[] = {
        {5, 200, "g1"},      {-1, 5, nullptr}, {499, 0, nullptr}, {500, 0, "g2"},
        {-950, 50, nullptr}, {-951, 50, "g2"}, {7, 7, "g3"},      {7, 8, nullptr},
        {40, 1, "g4"},       {1, 66, "g4"},    {3, 33, "g4"},     {3, 34, nullptr},
    };
    for (const auto& k : kCases) {
        sink = f.run("insert g values (" + std::to_string(k.a) + ", " + std::to_string(k.b) + ")");
        if (!k.broken) {
            EXPECT_TRUE(sink.errors().empty()) << k.a << "," << k.b << "\n" << sink.text();
            continue;
        }
        ASSERT_EQ(sink.errors().size(), 1u) << k.a << "," << k.b << "\n" << sink.text();
        // Looks for the constraint's name only, since this test is about which condition failed,
        // not the wording.
        EXPECT_NE(sink.errors()[0].text.find(std::string("constraint '") + k.broken + "'"),
                  std::string::npos)
            << k.a << "," << k.b << ": " << sink.errors()[0].text;
    }
}

}  // namespace

namespace {

// A trigger runs inside its statement's transaction, also in autocommit: a ROLLBACK there
// undoes the statement and any open transaction, and ends the batch after the trigger.
TEST(TriggerRollback, UndoesTheStatementAndEndsTheBatch) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // tr_log's identity column gives the order in which the trigger wrote its lines. tr_other has
    // no trigger and shows whether writes around the triggering statement survive.
    auto sink = f.run(
        "create table tr_t (a int)\n"
        "create table tr_log (id int identity, n int, c int)\n"
        "create table tr_other (a int)");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    // The trigger logs once before the rollback and once after. The first line is undone with the
    // statement, so a refused statement leaves only the second, with @@trancount 0.
    sink = f.run(
        "create trigger tr_i on tr_t for insert, update, delete as\n"
        "insert tr_log (n, c) select @@trancount, count(*) from inserted\n"
        "if exists (select * from inserted where a < 0) or exists (select * from deleted "
        "where a = 99)\n"
        "begin\n"
        "  rollback transaction\n"
        // What the trigger does after the rollback stays; it still sees its rows.
        "  insert tr_log (n, c) select @@trancount, count(*) from inserted\n"
        "  raiserror ('refused', 16, 1)\n"
        "end");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    // The insert into tr_other must not run once the trigger has rolled back, which shows that the
    // rollback ends the calling procedure too.
    ASSERT_TRUE(f.run("create proc tr_p as\ninsert tr_t values (-3)\ninsert tr_other values (4)")
                    .errors()
                    .empty());
    // In "update in a transaction" the setup insert logs 1:1 and commits. The update finds 99
    // among the deleted rows and rolls back, leaving 0:1 and the row 99, so one row remains.
    // "delete" ends in 0:0 because inserted is empty there.
    const struct {
        const char* name;
        const char* setup;
        const char* batch;
        int64_t rows;     // in tr_t afterwards
        const char* log;  // tr_log afterwards: "@@trancount:rows" as the trigger saw them
        int envChanges;   // begin and rollback of a transaction the client began
    } kCases[] = {
        {"autocommit", "", "insert tr_t values (-1)\nselect 'after'", 0, "0:1", 0},
        {"autocommit, two rows", "", "insert tr_t select 1 union all select -2\nselect 'after'", 0,
         "0:2", 0},
        {"explicit transaction", "",
         "begin tran\ninsert tr_other values (1)\ninsert tr_t values (-1)\n"
         "insert tr_other values (2)\ncommit",
         0, "0:1", 2},
        {"update in a transaction", "insert tr_t values (99)",
         "begin tran\nupdate tr_t set a = 5\ninsert tr_other values (3)", 1, "1:1 0:1", 2},
        {"delete", "insert tr_t values (99)", "delete tr_t\nselect 'after'", 1, "1:1 0:0", 0},
        {"from a procedure", "insert tr_t values (99)", "exec tr_p\nselect 'after'", 1, "1:1 0:1",
         0},
    };
    for (const auto& k : kCases) {
        // Clearing tr_t with DELETE would fire the trigger, and a 99 left by an earlier case would
        // make it roll back.
        SCOPED_TRACE(k.name);
        // TRUNCATE fires no trigger.
        ASSERT_TRUE(
            f.run("truncate table tr_t\ntruncate table tr_log\ndelete tr_other").errors().empty());
        // Runs as its own batch, so its row is committed before the tested batch and outlives the
        // rollback.
        if (*k.setup) {
            ASSERT_TRUE(f.run(k.setup).errors().empty());
        }
        sink = f.run(k.batch);
        // No 3903: the trigger's own RAISERROR is the only error.
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        EXPECT_EQ(sink.errors()[0].text, "refused");
        // Two cases select no 'after'; for them the empty tr_other below shows that the batch
        // stopped.
        EXPECT_EQ(sink.text().find("after"), std::string::npos) << sink.text();
        // A transaction the client began gives two changes, its begin and its rollback; the one
        // that autocommit puts around a statement is not reported.
        int envChanges = 0;
        for (const auto& e : sink.events) envChanges += e.kind == RecordedEvent::EnvChange;
        EXPECT_EQ(envChanges, k.envChanges) << sink.text();
        EXPECT_EQ(f.run("select @@trancount").rows(), std::vector<Row>{{Value(int64_t{0})}});
        EXPECT_EQ(f.run("select count(*) from tr_t").rows(), std::vector<Row>{{Value(k.rows)}});
        // Empty in every case: what was written before the trigger is rolled back, and what would
        // come after never runs.
        EXPECT_EQ(f.run("select count(*) from tr_other").rows(),
                  std::vector<Row>{{Value(int64_t{0})}});
        // Joins the log lines as "n:c" with spaces, the form used in the case table.
        std::string log;
        for (const auto& r : f.run("select n, c from tr_log order by id").rows())
            log += (log.empty() ? "" : " ") + std::to_string(std::get<int64_t>(r[0])) + ":" +
                   std::to_string(std::get<int64_t>(r[1]));
        EXPECT_EQ(log, k.log);
    }
    // Without a rollback the trigger sees @@trancount 1 and the batch goes on.
    ASSERT_TRUE(f.run("truncate table tr_log").errors().empty());
    sink = f.run("insert tr_t values (1)\nselect 'after'");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_NE(sink.text().find("after"), std::string::npos);
    // One line, 1:1: a single inserted row, seen inside the statement's own transaction although
    // the client began none.
    EXPECT_EQ(f.run("select n, c from tr_log").rows(),
              (std::vector<Row>{{Value(int64_t{1}), Value(int64_t{1})}}));
}

}  // namespace
