// Rules bound with sp_bindrule hold for the values INSERT and UPDATE write into their columns
// (error 513); a user type's rule goes to its columns; a bound rule cannot be dropped.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// The whole text of error 513. The database is fixed as 'master', where the fixture's session
// works, and the text must match to the letter.
std::string conflict(const std::string& table, const std::string& column) {
    return "A column insert or update conflicts with a rule imposed by a previous CREATE RULE "
           "command. The conflict occurred in database 'master', table '" +
           table + "', column '" + column + "'.";
}

// sp_bindrule and its kin report success as informational messages; keeping their order lets a
// test compare the whole list, so an extra message fails too.
std::vector<std::string> infoTexts(const RecordingSink& sink) {
    std::vector<std::string> out;
    for (const auto& m : sink.infos()) out.push_back(m.text);
    return out;
}

// Every test starts from a new server in memory with two unbound rules and one table, so bindings
// made in one test cannot reach another.
class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.session);
        // Each entry is a batch of its own, as T-SQL asks for CREATE RULE. The row's -5 already
        // breaks r_pos, which later shows that binding a rule does not check the rows that are
        // there.
        for (const char* sql : {"create rule r_pos as @v > 0",
                                "create rule r_code as @code like '[a-z][a-z]%' and @code <> 'zz'",
                                "create table t (a int null, b varchar(10) null, n int null)\n"
                                "insert t values (-5, 'old', 1)"}) {
            auto sink = f.run(sql);
            ASSERT_TRUE(sink.errors().empty()) << sink.text();
        }
    }
    // For steps that must succeed. A failing ASSERT leaves this helper only; the calling test is
    // marked as failed but goes on.
    void run(const std::string& sql) {
        auto sink = f.run(sql);
        ASSERT_TRUE(sink.errors().empty()) << sql << "\n" << sink.text();
    }
    // 513 for `table`.`column`, or no error when `column` is empty.
    void expect(const std::string& sql, const std::string& table, const std::string& column) {
        auto sink = f.run(sql);
        if (column.empty()) {
            EXPECT_TRUE(sink.errors().empty()) << sql << "\n" << sink.text();
            return;
        }
        // The count is asserted before element 0 is read, and it also catches a second error sent
        // along with the first.
        ASSERT_EQ(sink.errors().size(), 1u) << sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 513) << sql;
        EXPECT_EQ(sink.errors()[0].severity, 16) << sql;
        EXPECT_EQ(sink.errors()[0].text, conflict(table, column)) << sql;
    }
    EngineFixture f;
};

TEST_F(Rules, BoundColumnRuleChecksWrittenValues) {
    // The rule's name may be bare or quoted, and the table's name may carry its owner.
    auto sink = f.run("exec sp_bindrule r_pos, 't.a'\nexec sp_bindrule 'r_code', 'dbo.t.b'");
    ASSERT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(infoTexts(sink), (std::vector<std::string>{"Rule bound to table column.",
                                                         "Rule bound to table column."}));
    // The cases run in order on one table, and later ones use rows that earlier ones left. 'Ab'
    // passes r_code, so its pattern ignores case here, and the n of -1 passes because no rule is
    // bound to n.
    const struct {
        const char* sql;
        const char* column;  // empty: accepted
    } kCases[] = {
        {"insert t values (0, 'ab', 1)", "a"},
        {"insert t values (1, 'a1', 1)", "b"},
        {"insert t values (1, 'zz', 1)", "b"},
        {"insert t (b) values ('ab')", ""},  // NULL is not false
        {"insert t values (3, 'Ab', -1)", ""},
        {"insert t select a + 1, 'cd', 1 from t", "a"},  // -5 + 1: one bad row
        {"update t set a = -1 where a = 3", "a"},
        // Rows from before the binding are checked only in the columns written.
        {"update t set n = 2 where b = 'old'", ""},
        {"update t set b = 'xy' where b = 'old'", ""},
    };
    for (const auto& k : kCases) expect(k.sql, "t", k.column);
    // The old row plus the two accepted inserts, 'ab' and 'Ab'. The INSERT ... SELECT added
    // nothing, though only its row with -5 + 1 = -4 was bad.
    EXPECT_EQ(f.run("select count(*) from t").rows(), std::vector<Row>{{Value(int64_t{3})}});
    // The column's domain names the rule, as in 6.5's catalog.
    EXPECT_EQ(f.run("select count(*) from syscolumns where id = object_id('t') and name = 'a'"
                    " and domain = object_id('r_pos')")
                  .rows(),
              std::vector<Row>{{Value(int64_t{1})}});

    // sp_help names each column's rule.
    sink = f.run("exec sp_help t");
    // The newline after 'r_pos' pins the rule's name to the last column of the row.
    EXPECT_NE(sink.text().find("ROW 'a'|'int'|4|'   10'|'    0'|'yes'|NULL|'r_pos'\n"),
              std::string::npos)
        << sink.text();
    // Runs on into the row of n, which places r_code at the end of b's row.
    EXPECT_NE(sink.text().find("|NULL|'r_code'\nROW 'n'"), std::string::npos) << sink.text();

    // Binding another rule replaces the first; unbinding lets every value in.
    run("exec sp_bindrule r_code, 't.a'");
    // 5 satisfies r_pos but does not start with two letters, so this error can only come from
    // r_code having taken its place.
    expect("insert t (a) values (5)", "t", "a");
    sink = f.run("exec sp_unbindrule 't.a'");
    EXPECT_EQ(infoTexts(sink), std::vector<std::string>{"Rule unbound from table column."});
    // -7 would break either rule, so it gets in only when none is left.
    expect("insert t (a) values (-7)", "t", "");
}

TEST_F(Rules, UserTypeRuleGoesToItsColumns) {
    run("exec sp_addtype posint, int, 'null'\nexec sp_addtype later, int, 'null'\n"
        "create table u (p posint, q later)");
    // Column u.p exists already, so the binding reaches the type and that column, and each is
    // reported by a message of its own.
    auto sink = f.run("exec sp_bindrule r_pos, posint");
    EXPECT_EQ(infoTexts(sink),
              (std::vector<std::string>{
                  "Rule bound to data type.",
                  "The new rule has been bound to column(s) of the specified user data type."}));
    // futureonly: the columns there already keep what they have.
    sink = f.run("exec sp_bindrule r_pos, later, futureonly");
    EXPECT_EQ(infoTexts(sink), std::vector<std::string>{"Rule bound to data type."});
    // Columns made after the futureonly binding take the type's rule, whether by CREATE TABLE
    // (u2.q) or ALTER TABLE (u.r); u.q, which is older, stays free.
    run("create table u2 (p posint, q later)\nalter table u add r later null");
    expect("insert u (p) values (0)", "u", "p");
    EXPECT_NE(f.run("exec sp_help posint").text().find("|'r_pos'\n"), std::string::npos);
    expect("insert u (q) values (0)", "u", "");
    expect("insert u (r) values (0)", "u", "r");
    expect("insert u2 (q) values (0)", "u2", "q");
    expect("update u2 set p = -1", "u2", "");  // no rows: nothing to break
    // A column bound on its own keeps its rule when the type's rule changes.
    run("exec sp_bindrule r_code, 'u2.p'\nexec sp_unbindrule posint");
    // Unbinding the type frees u.p, which had its rule from the type. u2.p keeps r_code, and 1 is
    // a value r_pos would have accepted.
    expect("insert u (p) values (0)", "u", "");
    expect("insert u2 (p) values (1)", "u2", "p");
}

TEST_F(Rules, BoundRuleCannotBeDropped) {
    // No table uses the type `code`, so the type alone holds r_code, while r_pos is held by a
    // column alone. Each case below thus meets one of the two messages.
    run("exec sp_addtype code, 'varchar(5)', 'null'\nexec sp_bindrule r_code, code, futureonly\n"
        "exec sp_bindrule r_pos, 't.n'");
    const struct {
        const char* sql;
        std::string error;
    } kCases[] = {
        {"drop rule r_pos",
         "The rule 'r_pos' cannot be dropped because it is bound to one or more column."},
        {"drop rule r_code",
         "The rule 'r_code' cannot be dropped because it is bound to one or more user data "
         "type."},
    };
    for (const auto& k : kCases) {
        auto sink = f.run(k.sql);
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 3716);
        EXPECT_EQ(sink.errors()[0].text, k.error);
    }
    // Once the bindings are gone the same drops succeed, so the refusal depends on what is bound
    // now.
    run("exec sp_unbindrule 't.n'\nexec sp_unbindrule code\ndrop rule r_pos\ndrop rule r_code");
}

TEST_F(Rules, BadCallsAreRefused) {
    // `t` exists, but as a table: an object of another kind gets the same error as a missing name.
    // A name with a dot is looked up as table and column (15104), one without as a data type
    // (15148).
    const struct {
        const char* sql;
        int number;
        std::string text;
    } kCases[] = {
        {"exec sp_bindrule nosuch, 't.a'", 15017, "The rule 'nosuch' does not exist."},
        {"exec sp_bindrule t, 't.a'", 15017, "The rule 't' does not exist."},
        {"exec sp_bindrule r_pos, 't.zz'", 15104,
         "You do not own a table named 't' that has a column named 'zz'."},
        {"exec sp_bindrule r_pos, 'nosuch.a'", 15104,
         "You do not own a table named 'nosuch' that has a column named 'a'."},
        {"exec sp_bindrule r_pos, notype", 15148,
         "The data type or table column 'notype' does not exist or you do not have permission."},
        {"exec sp_bindrule r_pos, 't.a', 'later'", 15100,
         "Usage: sp_bindrule rulename, objectname [, 'futureonly']"},
        {"exec sp_unbindrule 't.zz'", 15104,
         "You do not own a table named 't' that has a column named 'zz'."},
    };
    for (const auto& k : kCases) {
        auto sink = f.run(k.sql);
        ASSERT_EQ(sink.errors().size(), 1u) << k.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, k.number) << k.sql;
        EXPECT_EQ(sink.errors()[0].text, k.text) << k.sql;
    }
    // 0 breaks r_pos, so its acceptance shows that none of the refused calls left a binding on
    // t.a.
    expect("insert t (a) values (0)", "t", "");
}

// A column's CHECK constraint and its rule both hold.
TEST_F(Rules, RuleAndCheckTogether) {
    // The rule wants more than 0 and the CHECK less than 10, so 0 breaks only the rule, 10 only
    // the CHECK, and 5 neither.
    run("create table k (a int null constraint ck_k check (a < 10))\n"
        "exec sp_bindrule r_pos, 'k.a'");
    expect("insert k values (0)", "k", "a");
    auto sink = f.run("insert k values (10)");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    // 547 is the constraint's error, where the rule would give 513.
    EXPECT_EQ(sink.errors()[0].number, 547);
    expect("insert k values (5)", "k", "");
}

}  // namespace
