// FOREIGN KEY constraints hold on both sides: a referencing row holds a key of the referenced
// table (or a NULL), and a referenced key does not go while rows refer to it. A broken one is
// error 547; the statement writes nothing and the batch goes on.
#include <gtest/gtest.h>

#include "core_conflict_text.h"
#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Builds a small set of linked tables through an engine session, then sends SQL batches and
// compares the recorded errors, messages and rows with what is expected. The fixture gives each of
// its tests the same starting rows in a single-column key, a two-column key and a table that
// refers to itself. Tests read the sink that a run returns: its errors for number and text, its
// rows or full text for the data left behind. Statements within a test often build on earlier
// ones, so their order matters. The last test stands apart from the fixture and makes its own
// database.
class ForeignKeys : public ::testing::Test {
protected:
    // The rows set up the cases used later: p row 3 has no referrer, c row 2 and c2 row (5, null)
    // hold a NULL, emp row 3 is its own boss, and c2 holds 'X' where p2 holds 'x'. Referenced rows
    // go in before their referrers, since each insert is checked. A fatal failure here keeps the
    // test body from running on partial data.
    void SetUp() override {
        ASSERT_TRUE(f.session);
        auto sink = f.run(
            "create table p (id int constraint pk_p primary key, name varchar(10) null)\n"
            "create table c (id int, pid int null constraint fk_c references p (id))\n"
            "create table p2 (a int, b varchar(3), constraint pk_p2 primary key (a, b))\n"
            "create table c2 (a int null, b varchar(3) null,\n"
            "    constraint fk_c2 foreign key (a, b) references p2)\n"
            "create table emp (id int primary key, boss int null constraint fk_boss\n"
            "    references emp (id))\n"
            "insert p values (1, 'one')\n"
            "insert p values (2, 'two')\n"
            "insert p values (3, 'three')\n"
            "insert c values (1, 1)\n"
            "insert c values (2, null)\n"
            "insert p2 values (1, 'x')\n"
            "insert p2 values (2, 'y')\n"
            "insert c2 values (1, 'X')\n"
            "insert c2 values (5, null)\n"
            "insert emp values (1, null)\n"
            "insert emp values (2, 1)\n"
            "insert emp values (3, 3)");
        ASSERT_TRUE(sink.errors().empty()) << sink.text();
    }
    // Gives the key columns of the five tables as one string, so a single comparison shows whether
    // a statement changed any of them. The ORDER BY clauses keep the text the same from call to
    // call. p.name is not read, so a change to it alone would not show.
    std::string rows() {
        return f
            .run(
                "select id, pid from c order by id\nselect id from p order by id\n"
                "select a, b from c2 order by a\nselect a, b from p2 order by a\n"
                "select id, boss from emp order by id")
            .text();
    }
    EngineFixture f;
};

TEST_F(ForeignKeys, BrokenKeyFailsTheStatementOnly) {
    // Taken once for the whole list: each case must leave the data as it was, so the next one
    // starts from the same rows.
    const std::string before = rows();
    // The expected text depends on the side that broke. A bad referencing row gives FOREIGN KEY
    // with the referenced table and column; a key still in use gives REFERENCE with the
    // referencing table and column. Two-column keys say TABLE instead of COLUMN and name no
    // column. In the INSERT ... SELECT case, p's ids 1, 2, 3 become pids 3, 4, 5, of which only 3
    // exists.
    const struct {
        const char* sql;
        std::string error;
    } kCases[] = {
        {"insert c values (3, 9)",
         constraintConflict("INSERT", "COLUMN FOREIGN KEY", "fk_c", "p", "id")},
        // One row of several refers to nothing: none is kept.
        {"insert c select id + 10, id + 2 from p",
         constraintConflict("INSERT", "COLUMN FOREIGN KEY", "fk_c", "p", "id")},
        {"update c set pid = 4 where id = 2",
         constraintConflict("UPDATE", "COLUMN FOREIGN KEY", "fk_c", "p", "id")},
        {"insert c2 values (2, 'x')",
         constraintConflict("INSERT", "TABLE FOREIGN KEY", "fk_c2", "p2")},
        {"update c2 set b = 'z' where a = 1",
         constraintConflict("UPDATE", "TABLE FOREIGN KEY", "fk_c2", "p2")},
        {"delete p where id = 1",
         constraintConflict("DELETE", "COLUMN REFERENCE", "fk_c", "c", "pid")},
        {"delete p", constraintConflict("DELETE", "COLUMN REFERENCE", "fk_c", "c", "pid")},
        {"update p set id = 7 where id = 1",
         constraintConflict("UPDATE", "COLUMN REFERENCE", "fk_c", "c", "pid")},
        // The key matches as character data compares: 'X' refers to 'x'.
        {"delete p2 where b = 'x'", constraintConflict("DELETE", "TABLE REFERENCE", "fk_c2", "c2")},
        {"delete emp where id = 1",
         constraintConflict("DELETE", "COLUMN REFERENCE", "fk_boss", "emp", "boss")},
        {"insert emp values (4, 5)",
         constraintConflict("INSERT", "COLUMN FOREIGN KEY", "fk_boss", "emp", "id")},
    };
    for (const auto& k : kCases) {
        // The trailing SELECT is in the same batch, so its row appears only if execution went on
        // past the error.
        auto sink = f.run(std::string(k.sql) + "\nselect 'after'");
        ASSERT_EQ(sink.errors().size(), 1u) << k.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 547) << k.sql;
        EXPECT_EQ(sink.errors()[0].severity, 16) << k.sql;
        EXPECT_EQ(sink.errors()[0].text, k.error) << k.sql;
        EXPECT_NE(sink.text().find("ROW 'after'"), std::string::npos) << k.sql;
        EXPECT_EQ(rows(), before) << k.sql;
    }
}

TEST_F(ForeignKeys, KeptKeysAndNullsPass) {
    // These run in order on the same data. Row 3 of p is renumbered to 30 and then deleted under
    // that id. Employee 11 names boss 10 from the same INSERT, so a check made before the whole
    // statement's rows count would refuse it. In the last entry c2 is emptied first because its
    // row (1, 'X') still refers to p2.
    const char* kStatements[] = {
        "insert c values (3, 2)",
        "insert c values (4, null)",
        "insert c2 values (7, null)",  // a NULL part: not checked
        "update c set id = id + 100",  // the key columns are not written
        "update p set name = 'uno' where id = 1",
        "update p set id = 30 where id = 3",  // nothing refers to it
        "delete p where id = 30",
        "insert emp values (4, 4)",  // a row may refer to itself
        "insert emp select 10, null union all select 11, 10",
        "delete emp where id in (10, 11)",  // referrer and referred go together
        // Every row goes at once: no row is left referring.
        "delete c2\ndelete p2",
    };
    for (const char* sql : kStatements) {
        auto sink = f.run(sql);
        EXPECT_TRUE(sink.errors().empty()) << sql << "\n" << sink.text();
    }
    EXPECT_EQ(f.run("select count(*) from p2").rows(), std::vector<Row>{{Value(int64_t{0})}});
    // Rows 1 and 2 are linked, and 3 and 4 refer to themselves; one DELETE takes them all, so no
    // referrer remains.
    EXPECT_TRUE(f.run("delete emp").errors().empty());
}

TEST_F(ForeignKeys, ReferencedTableKeepsItsRowsAndKey) {
    // Each statement would take away the key that fk_c relies on, and each has its own error
    // number rather than 547.
    const struct {
        const char* sql;
        int number;
        std::string text;
    } kCases[] = {
        {"truncate table p", 4712,
         "Cannot truncate table 'p' because it is being referenced by a FOREIGN KEY constraint."},
        {"drop table p", 3726,
         "Could not drop object 'p' because it is referenced by a FOREIGN KEY constraint."},
        {"alter table p drop constraint pk_p", 3725,
         "The constraint 'pk_p' is being referenced by table 'c', foreign key constraint 'fk_c'."},
    };
    for (const auto& k : kCases) {
        auto sink = f.run(k.sql);
        ASSERT_EQ(sink.errors().size(), 1u) << k.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, k.number) << k.sql;
        EXPECT_EQ(sink.errors()[0].text, k.text) << k.sql;
    }
    // All three rows are still there, so the refused TRUNCATE and DROP had no effect.
    EXPECT_EQ(f.run("select count(*) from p").rows(), std::vector<Row>{{Value(int64_t{3})}});
    // Without its referrers the table goes.
    auto sink = f.run("alter table c drop constraint fk_c\ntruncate table p\ndrop table p");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
}

TEST_F(ForeignKeys, AddedKeyChecksExistingRowsUnlessNocheck) {
    // Of the two rows, 1 is a key in p and 8 is not, so 8 alone makes the later ADD CONSTRAINT
    // fail.
    ASSERT_TRUE(f.run("create table d (pid int null)\ninsert d values (1)\ninsert d values (8)")
                    .errors()
                    .empty());
    auto sink = f.run("alter table d add constraint fk_d foreign key (pid) references p (id)");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text,
              constraintConflict("ALTER TABLE", "COLUMN FOREIGN KEY", "fk_d", "p", "id"));
    // The refused constraint leaves no catalog entry, which also leaves the name fk_d free for the
    // next attempt.
    EXPECT_EQ(f.run("select count(*) from sysobjects where name = 'fk_d'").rows(),
              std::vector<Row>{{Value(int64_t{0})}});
    // WITH NOCHECK leaves the rows there; new ones are checked.
    sink = f.run("alter table d with nocheck add constraint fk_d foreign key (pid) references p");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    sink = f.run("insert d values (9)");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text,
              constraintConflict("INSERT", "COLUMN FOREIGN KEY", "fk_d", "p", "id"));
    // The unmatched row 8 can be deleted, as removing a referencing row breaks no key, and 2 is a
    // key in p.
    EXPECT_TRUE(f.run("delete d where pid = 8\ninsert d values (2)").errors().empty());
}

TEST_F(ForeignKeys, KeysThatCannotBeCheckedAreRefused) {
    // Keys compare as stored: the types must agree.
    auto sink = f.run("create table x1 (pid varchar(10) constraint fk_x1 references p (id))");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 1778);
    EXPECT_EQ(sink.errors()[0].text,
              "Column 'p.id' is not the same data type as referencing column 'x1.pid' in foreign "
              "key 'fk_x1'.");
    // In x4 the first column matches and only nvarchar against varchar differs, so one mismatched
    // part is enough to refuse the key. at(0) throws if no error was recorded, which fails the
    // test instead of reading past the end.
    for (const char* sql : {"create table x3 (pid datetime null references p (id))",
                            "create table x4 (a int, b nvarchar(3) null,\n"
                            "    foreign key (a, b) references p2)"})
        EXPECT_EQ(f.run(sql).errors().at(0).number, 1778) << sql;
    // A smallint column may refer to an int key, so the declared integer types need not be
    // identical.
    EXPECT_TRUE(f.run("create table x2 (pid smallint null references p (id))").errors().empty());
    // Across databases: refused, as SQL Server does.
    sink = f.run(
        "create database fkdb\n"
        "create table fkdb..pp (id int primary key)\n"
        "create table xd (pid int constraint fk_xd references fkdb..pp (id))");
    // One error for the batch means the database and its table were created and only the
    // cross-database reference was refused.
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 1763);
    // A #table's foreign key is skipped with a warning, as on SQL Server.
    sink = f.run(
        "create table #t (pid int constraint fk_t references p (id))\n"
        "insert #t values (99)");
    // p has no row 99, so the insert passes only because the key is not enforced on #t.
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    ASSERT_FALSE(sink.infos().empty());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(sink.infos()[0].text.rfind("Skipping FOREIGN KEY constraint 'fk_t'", 0), 0u);
}

// Each session sees the other's committed rows: a key another session removed is gone.
TEST_F(ForeignKeys, ChecksSeeOtherSessionsCommittedRows) {
    auto other = f.newSession();
    // The second argument picks the session that runs the batch. Key 20 is added by the other
    // session, used by the fixture's own session, then deleted by the other one, so each check
    // depends on a row written elsewhere.
    ASSERT_TRUE(f.run("insert p values (20, 'twenty')", other.get()).errors().empty());
    EXPECT_TRUE(f.run("insert c values (20, 20)").errors().empty());
    auto sink = f.run("delete p where id = 20", other.get());
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 547);
}

}  // namespace

namespace {

// The catalog queries behind the checks outlive a database dropped and made again.
TEST(ForeignKeysAcrossDatabases, HoldInADatabaseMadeAgain) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The second round repeats the same names in the same session, so anything kept from the first
    // database would be met again here.
    for (int round = 0; round < 2; ++round) {
        auto sink = f.run(
            "create database fkagain\n"
            "use fkagain\n"
            "create table t (a int primary key)\n"
            "create table c (a int constraint fk_again references t (a))\n"
            "insert t values (1)\n"
            "insert c values (1)\n"
            "insert c values (2)\n"
            "delete t\n"
            "use master\n"
            "drop database fkagain");
        // The two errors come from inserting 2, which t lacks, and from deleting t while c still
        // holds 1. A third would mean that creating or dropping the database failed, or that the
        // valid insert was refused.
        ASSERT_EQ(sink.errors().size(), 2u) << round << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].text.rfind("INSERT statement conflicted with COLUMN FOREIGN "
                                              "KEY constraint 'fk_again'",
                                              0),
                  0u);
        EXPECT_EQ(sink.errors()[1].text.rfind("DELETE statement conflicted with COLUMN "
                                              "REFERENCE constraint 'fk_again'",
                                              0),
                  0u);
    }
}

}  // namespace
