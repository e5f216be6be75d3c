// Who may use, create and drop databases, and change the system tables.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Every test starts with logins eve and bob, who are users of no database yet, and with table
// vault..t holding the single row 7. The fixture's own session belongs to sa; as() opens the
// restricted ones.
class Permissions : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // f.session again.
        ASSERT_TRUE(f.session);
        ASSERT_TRUE(f.run("exec sp_addlogin 'eve', 'Eve-pw-1'\nexec sp_addlogin 'bob', 'Bob-pw-1'\n"
                          "create database vault\nuse vault\ncreate table t (a int)\n"
                          "insert t values (7)\nuse master")
                        .errors()
                        .empty());
    }
    // Opens a session from the login name alone; no password is given on this path.
    std::unique_ptr<Session> as(const std::string& login) {
        SessionInfo info;
        info.login = login;
        return f.server->createSession(info);
    }
    // Gives 0 when the batch raised no error. Only the first error counts, so a two-statement
    // batch matches its second statement's number only if the first one passed.
    static int firstError(const RecordingSink& sink) {
        return sink.errors().empty() ? 0 : sink.errors()[0].number;
    }
    EngineFixture f;
};

TEST_F(Permissions, AnotherLoginNeedsToBeAUserOfTheDatabase) {
    auto eve = as("eve");
    // Needed because f.run takes a null session to mean its own, and the refusals below would then
    // be tried as sa.
    ASSERT_TRUE(eve);
    const struct {
        const char* sql;
        int error;
    } kRefused[] = {
        {"use vault", 916},
        {"select a from vault..t", 916},
        {"insert vault..t values (1)", 916},
        {"drop database vault", 3704},
        {"create database mine", 262},
        {"exec sp_adduser 'eve'", 15247},  // in master, which eve does not own
    };
    // All cases share one session. The refused "use vault" leaves eve in master, which the
    // sp_adduser case relies on.
    for (const auto& c : kRefused) EXPECT_EQ(firstError(f.run(c.sql, eve.get())), c.error) << c.sql;
    // The refused insert and drop changed nothing: sa still reads the one row.
    EXPECT_EQ(f.run("select a from vault..t").rows(), std::vector<Row>{{Value(int64_t{7})}});

    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'\nuse master").errors().empty());
    auto eveAgain = as("eve");
    auto sink = f.run("use vault\nselect a from t", eveAgain.get());
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{7})}});
    // A user of the database, not its owner: still no drop, no users of her own.
    EXPECT_EQ(firstError(f.run("exec sp_adduser 'bob'", eveAgain.get())), 15247);
    // The session is still in vault from the batch above, so it leaves first; the refusal then
    // concerns ownership, not a database in use.
    EXPECT_EQ(firstError(f.run("use master\ndrop database vault", eveAgain.get())), 3704);
    auto bob = as("bob");
    EXPECT_EQ(firstError(f.run("use vault", bob.get())), 916);

    ASSERT_TRUE(f.run("use vault\nexec sp_dropuser 'eve'\nuse master").errors().empty());
    auto eveLast = as("eve");
    EXPECT_EQ(firstError(f.run("use vault", eveLast.get())), 916);
}

TEST_F(Permissions, GuestOpensADatabaseToEveryLogin) {
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'guest'\nuse master").errors().empty());
    auto bob = as("bob");
    auto sink = f.run("select a from vault..t", bob.get());
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{7})}}) << sink.text();
    // guest was accepted without any sp_addlogin, but another name needs a login.
    EXPECT_EQ(firstError(f.run("exec sp_adduser 'nobody'")), 15007);
    EXPECT_EQ(firstError(f.run("use vault\nexec sp_adduser 'guest'")), 15023);
}

TEST_F(Permissions, SystemTablesAreReadOnlyEvenForSa) {
    for (const char* sql :
         {"insert sysusers (suid, uid, gid, name) values (99, 99, 0, 'x')",
          "update sysobjects set name = 'renamed' where name = 'sysobjects'", "delete sysusers",
          "truncate table sysusers", "delete master..syslogins"})
        EXPECT_EQ(firstError(f.run(sql)), 259) << sql;
    // The refused update left the row under its old name.
    EXPECT_EQ(f.run("select count(*) from sysobjects where name = 'sysobjects'").rows(),
              std::vector<Row>{{Value(int64_t{1})}});
}

TEST(PermissionsSample, TheSampleDatabaseIsOpenToEveryLogin) {
    EngineFixture f(true);
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("exec sp_addlogin 'eve', 'Eve-pw-1'").errors().empty());
    SessionInfo info;
    info.login = "eve";
    auto eve = f.server->createSession(info);
    auto sink = f.run("use sales\nselect count(*) from regions", eve.get());
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
}

}  // namespace
