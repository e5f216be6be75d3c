// Who may use, create and drop databases, and change the system tables.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Each TEST_F gets a new fixture, so databases, users and tables made in one test are not seen by
// another. A test acts as sa through f.run with no session given, and as eve or bob through a
// session from as().
class Permissions : public ::testing::Test {
protected:
    // ASSERT_TRUE here stops a test whose setup failed: GoogleTest does not run the body after a
    // fatal failure in SetUp, so a refusal in a test cannot come from a login or table that was
    // never made.
    void SetUp() override {
        ASSERT_TRUE(f.session);
        // The order matters. CREATE TABLE follows USE vault so that t lands in vault, and the
        // closing USE master leaves sa in master, where later unqualified names such as sa_t are
        // expected to go. The value 7 is the row that later reads compare with.
        ASSERT_TRUE(f.run("exec sp_addlogin 'eve', 'Eve-pw-1'\nexec sp_addlogin 'bob', 'Bob-pw-1'\n"
                          "create database vault\nuse vault\ncreate table t (a int)\n"
                          "insert t values (7)\nuse master")
                        .errors()
                        .empty());
    }
    // Opens a session under the given login name alone; no password is passed. The caller owns the
    // session and keeps it in a local of the test body, which is destroyed before the fixture
    // member f that holds the server.
    std::unique_ptr<Session> as(const std::string& login) {
        SessionInfo info;
        info.login = login;
        return f.server->createSession(info);
    }
    // Returns 0 for a run without errors, so a table of cases can use 0 for success. Just the
    // first error counts: in "use vault\ndrop ..." a refused USE would give 916 and hide what the
    // DROP does.
    static int firstError(const RecordingSink& sink) {
        return sink.errors().empty() ? 0 : sink.errors()[0].number;
    }
    EngineFixture f;
};

// Goes through eve's whole life in vault: a stranger is refused, a user may read but not
// administer, and a dropped user is a stranger again. After each change of her rights a new
// session is opened; ADroppedUserLosesTheDatabaseAtItsNextStatement covers sessions that stay
// open.
TEST_F(Permissions, AnotherLoginNeedsToBeAUserOfTheDatabase) {
    auto eve = as("eve");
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
    // The cases share eve's session, so the last one relies on the refused USE having left her in
    // master.
    for (const auto& c : kRefused) EXPECT_EQ(firstError(f.run(c.sql, eve.get())), c.error) << c.sql;
    // An error number does not prove that nothing happened. Reading exactly the one row 7 shows
    // that the refused INSERT added no row and the refused DROP left the database in place.
    EXPECT_EQ(f.run("select a from vault..t").rows(), std::vector<Row>{{Value(int64_t{7})}});

    // sp_adduser works on the current database, which is why USE vault has to come before it.
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'\nuse master").errors().empty());
    auto eveAgain = as("eve");
    auto sink = f.run("use vault\nselect a from t", eveAgain.get());
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{7})}});
    // A user of the database, not its owner: still no drop, no users of her own.
    EXPECT_EQ(firstError(f.run("exec sp_adduser 'bob'", eveAgain.get())), 15247);
    EXPECT_EQ(firstError(f.run("use master\ndrop database vault", eveAgain.get())), 3704);
    auto bob = as("bob");
    // Checks two things at once: adding eve did not open vault to other logins, and her refused
    // sp_adduser 'bob' left no user behind.
    EXPECT_EQ(firstError(f.run("use vault", bob.get())), 916);

    ASSERT_TRUE(f.run("use vault\nexec sp_dropuser 'eve'\nuse master").errors().empty());
    auto eveLast = as("eve");
    EXPECT_EQ(firstError(f.run("use vault", eveLast.get())), 916);
}

TEST_F(Permissions, GuestOpensADatabaseToEveryLogin) {
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'guest'\nuse master").errors().empty());
    auto bob = as("bob");
    // bob has no user of his own in vault, so the guest user is what lets him in. He reads by
    // qualified name from master, without a USE.
    auto sink = f.run("select a from vault..t", bob.get());
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{7})}}) << sink.text();
    // The two ways sp_adduser fails for sa: 15007 for a name that has no login, and 15023 for a
    // user the database already has.
    EXPECT_EQ(firstError(f.run("exec sp_adduser 'nobody'")), 15007);
    EXPECT_EQ(firstError(f.run("use vault\nexec sp_adduser 'guest'")), 15023);
    // Without guest again, bob's open session is out at its next statement.
    ASSERT_TRUE(f.run("use vault\nexec sp_dropuser 'guest'\nuse master").errors().empty());
    EXPECT_EQ(firstError(f.run("select a from vault..t", bob.get())), 916);
}

// Tries INSERT, UPDATE, DELETE and TRUNCATE, and a table qualified with its database, since a
// check on one kind of statement or one form of name would not cover the others. All must give
// 259.
TEST_F(Permissions, SystemTablesAreReadOnlyEvenForSa) {
    for (const char* sql :
         {"insert sysusers (suid, uid, gid, name) values (99, 99, 0, 'x')",
          "update sysobjects set name = 'renamed' where name = 'sysobjects'", "delete sysusers",
          "truncate table sysusers", "delete master..syslogins"})
        EXPECT_EQ(firstError(f.run(sql)), 259) << sql;
    // sysobjects lists itself, so the count is 1 while its row is untouched. Had the UPDATE above
    // gone through, the row would be called 'renamed' and the count would be 0.
    EXPECT_EQ(f.run("select count(*) from sysobjects where name = 'sysobjects'").rows(),
              std::vector<Row>{{Value(int64_t{1})}});
}

// eve has a login but was never made a user of master, yet her session works there. So it is the
// creation of objects that must be refused, whether the name is plain or qualified with master,
// and SELECT INTO counts as creation too.
TEST_F(Permissions, OnlySaMakesObjectsInMaster) {
    auto eve = as("eve");
    const struct {
        const char* sql;
        // The bare name the statement would have created, looked up in sysobjects after the
        // refusal.
        const char* object;
    } kRefused[] = {
        {"create procedure sp_who as select 'not the server''s'", "sp_who"},
        {"create procedure master..sp_password @new varchar(30) = null as select 1", "sp_password"},
        {"create table evil (a int)", "evil"},
        {"create view evil_v as select 1 as a", "evil_v"},
        {"create default evil_d as 1", "evil_d"},
        {"select 1 as a into evil_into", "evil_into"},
        {"create table master.dbo.evil (a int)", "evil"},
    };
    for (const auto& c : kRefused) {
        auto sink = f.run(c.sql, eve.get());
        // Must be an ASSERT, because the lines after it read errors()[0], which does not exist in
        // an empty list.
        ASSERT_FALSE(sink.errors().empty()) << c.sql;
        EXPECT_EQ(sink.errors()[0].number, 262) << c.sql;
        // Compares the end of the message that all cases share; the part before it depends on the
        // kind of statement.
        EXPECT_NE(sink.errors()[0].text.find(" permission denied, database master, owner dbo"),
                  std::string::npos)
            << sink.errors()[0].text;
        // Looks as sa whether the object was made in spite of the error. For sp_who and
        // sp_password this also relies on the server's own procedures having no row in
        // master..sysobjects.
        EXPECT_TRUE(
            f.run(std::string("select 1 from master..sysobjects where name = '") + c.object + "'")
                .rows()
                .empty())
            << c.sql;
    }
    // sa still may, and a temporary table is anyone's.
    EXPECT_TRUE(f.run("create table sa_own (a int)").errors().empty());
    // The same eve who was refused a plain table in master may make this one, because a # table
    // belongs to tempdb and not to the current database.
    EXPECT_TRUE(f.run("create table #mine (a int)", eve.get()).errors().empty());
}

TEST_F(Permissions, TheServersProceduresComeBeforeAnObjectOfTheSameName) {
    // eve may make objects in vault, and names her own after the server's procedures.
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'").errors().empty());
    auto eve = as("eve");
    // Each procedure eve makes writes to heard when it runs, so heard works as an alarm for the
    // end of the test. The CREATE PROCEDUREs are wrapped in EXEC ('...') because each has to be
    // the first statement of its batch, and quotes inside are doubled for that.
    auto made = f.run(
        "use vault\ncreate table heard (what varchar(60))\n"
        "exec ('create procedure sp_password @old varchar(30) = null, @new varchar(30) = null,"
        " @loginame varchar(30) = null as insert heard values (@loginame + '':'' + @new)')\n"
        "exec ('create procedure sp_who as insert heard values (''who'')')\n"
        "exec ('create procedure sp_executesql @s nvarchar(100) as insert heard values (@s)')\n"
        "exec ('create procedure sp_server_info as insert heard values (''info'')')\n"
        "grant execute on sp_who to public",
        eve.get());
    ASSERT_TRUE(made.errors().empty()) << made.text();

    // sa in vault, as a batch and as RPCs.
    auto sink = f.run(
        "use vault\nexec sp_password null, 'Bob-pw-2', 'bob'\nexec sp_who\n"
        "exec vault..sp_server_info\nexec dbo.sp_executesql N'select 41 + 1'\n"
        "use master\nexec vault..sp_executesql N'select count(*) from t'");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    // Each search finds a result that eve's versions cannot give, as they insert and return no
    // rows: the spid column of sp_who, 41 + 1 = 42, and the count of the one row in t. The line
    // break after "ROW 1" keeps it from matching a longer row such as "ROW 1|...".
    EXPECT_NE(sink.text().find("COLS spid:"), std::string::npos) << sink.text();
    EXPECT_NE(sink.text().find("ROW 42"), std::string::npos) << sink.text();
    EXPECT_NE(sink.text().find("ROW 1\n"), std::string::npos) << sink.text();  // vault..t
    for (const char* proc : {"sp_who", "master..sp_who", "sp_server_info", "dbo.sp_who"}) {
        // A new sink for each call keeps the errors of one procedure from being counted against
        // the next.
        RecordingSink rpcSink;
        CancelToken cancel;
        RpcRequest rpc;
        rpc.procName = proc;
        f.session->executeRpc(rpc, rpcSink, cancel);
        EXPECT_TRUE(rpcSink.errors().empty()) << proc << rpcSink.text();
    }
    // The new password works, so the server's sp_password did the job; eve's would have changed
    // nothing but heard.
    EXPECT_TRUE(f.server->checkLogin("bob", "Bob-pw-2"));
    // No rows means that none of eve's four procedures ran, neither from the batch nor from the
    // RPCs.
    auto heard = f.run("select what from vault..heard");
    EXPECT_TRUE(heard.rows().empty()) << heard.text();
}

// sa_t goes into master and eve's objects into vault, so there is something to refuse in both
// directions: eve on what sa made, and bob on what eve made.
TEST_F(Permissions, ObjectsBelongToTheirMakerWhoAloneWithDboAndSaDropsThem) {
    ASSERT_TRUE(f.run("create table sa_t (a int)\nuse vault\nexec sp_adduser 'eve'\n"
                      "exec sp_adduser 'bob'\nuse master")
                    .errors()
                    .empty());
    auto eve = as("eve");
    auto bob = as("bob");
    auto made = f.run(
        "use vault\ncreate table eve_t (a int)\ncreate index eve_i on eve_t (a)\n"
        "exec ('create view eve_v as select a from eve_t')\n"
        "exec ('create procedure eve_p as select 1')\n"
        "exec ('create trigger eve_tr on eve_t for insert as select 1')\n"
        "exec ('create default eve_d as 1')\n"
        "select user_name(uid) from sysobjects where name in ('eve_t', 'eve_v', 'eve_p', "
        "'eve_tr')\n"
        "select user_name(uid) from sysobjects where name = 't'\nselect user_name()",
        eve.get());
    ASSERT_TRUE(made.errors().empty()) << made.text();
    const Value e = std::string("eve"), dbo = std::string("dbo");
    // The rows of the three SELECTs follow each other: four objects made by eve, then t, which sa
    // made and which belongs to dbo, then eve's own user name.
    EXPECT_EQ(made.rows(), (std::vector<Row>{{e}, {e}, {e}, {e}, {dbo}, {e}}));

    const struct {
        const char* sql;
        // Picks the session for the case. Both are users of vault, so a refusal is about who owns
        // the object and not about access to the database.
        const char* who;
    } kRefused[] = {
        {"drop table master..sa_t", "eve"},
        {"use vault\ndrop table t", "eve"},
        {"use vault\ndrop table eve_t", "bob"},
        {"use vault\ndrop view eve_v", "bob"},
        {"use vault\ndrop procedure eve_p", "bob"},
        {"use vault\ndrop trigger eve_tr", "bob"},
        {"use vault\ndrop default eve_d", "bob"},
        {"use vault\ndrop index eve_t.eve_i", "bob"},
        {"use vault\ncreate index bob_i on eve_t (a)", "bob"},
        {"use vault\nexec ('create trigger bob_tr on t for insert as delete t')", "eve"},
        {"use vault\nalter table eve_t add b int null", "bob"},
        {"use vault\ntruncate table t", "eve"},
    };
    for (const auto& c : kRefused) {
        auto sink = f.run(c.sql, std::string(c.who) == "eve" ? eve.get() : bob.get());
        ASSERT_FALSE(sink.errors().empty()) << c.sql;
        EXPECT_EQ(sink.errors()[0].number, 3704) << c.sql << "\n" << sink.text();
        // rfind with position 0 matches at the very start or not at all, so this is a test for a
        // prefix. The rest of the message differs from case to case.
        EXPECT_EQ(sink.errors()[0].text.rfind("User does not have permission to perform this "
                                              "operation on ",
                                              0),
                  0u)
            << sink.errors()[0].text;
    }
    EXPECT_EQ(f.run("select count(*) from sa_t").rows(), std::vector<Row>{{Value(int64_t{0})}});
    // Still one row, so TRUNCATE did not run.
    EXPECT_EQ(f.run("select count(*) from vault..t").rows(), std::vector<Row>{{Value(int64_t{1})}});
    // Five are left: eve_t, eve_v, eve_p, eve_tr and eve_d. The index eve_i is not counted, since
    // sysobjects has no rows for indexes.
    EXPECT_EQ(f.run("select count(*) from vault..sysobjects where name like 'eve%'").rows(),
              std::vector<Row>{{Value(int64_t{5})}});

    // The maker drops her own; sa (the owner of vault here) drops anyone's.
    auto own = f.run("use vault\ndrop view eve_v\ndrop procedure eve_p", eve.get());
    EXPECT_TRUE(own.errors().empty()) << own.text();
    // USE master has to come before the last DROP, as sa_t is named without its database and lives
    // in master.
    auto sa = f.run("use vault\ndrop table eve_t\ndrop default eve_d\nuse master\ndrop table sa_t");
    EXPECT_TRUE(sa.errors().empty()) << sa.text();
}

TEST_F(Permissions, ADroppedUserLosesTheDatabaseAtItsNextStatement) {
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'\nuse master").errors().empty());
    // Two sessions for the two ways into a database: one makes vault its current database, the
    // other stays in master and names vault in its statements.
    auto inVault = as("eve");
    auto fromMaster = as("eve");
    // Both sessions must read successfully first. Otherwise the refusals below could not be put
    // down to dropping the user.
    ASSERT_TRUE(f.run("use vault\nselect a from t", inVault.get()).errors().empty());
    ASSERT_TRUE(f.run("select a from vault..t", fromMaster.get()).errors().empty());

    ASSERT_TRUE(f.run("use vault\nexec sp_dropuser 'eve'\nuse master").errors().empty());
    const struct {
        Session* session;
        const char* sql;
    } kRefused[] = {
        {inVault.get(), "select a from t"},
        {inVault.get(), "insert t values (1)"},
        {inVault.get(), "exec ('delete t')"},
        {fromMaster.get(), "select a from vault..t"},
        {fromMaster.get(), "insert vault..t values (1)"},
    };
    for (const auto& c : kRefused) EXPECT_EQ(firstError(f.run(c.sql, c.session)), 916) << c.sql;
    // Losing the current database does not end the session: it can still move to one that it may
    // use.
    EXPECT_TRUE(f.run("use master", inVault.get()).errors().empty());
    // The refused statements include two INSERTs and a DELETE; a count of 1 shows that none of
    // them took effect.
    EXPECT_EQ(f.run("select count(*) from vault..t").rows(), std::vector<Row>{{Value(int64_t{1})}});

    // Given back, the access returns as well.
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'\nuse master").errors().empty());
    // This is the session that was refused above, so access comes back without a new login.
    EXPECT_TRUE(f.run("select a from vault..t", fromMaster.get()).errors().empty());
    // A user who owns objects stays until they are gone.
    ASSERT_TRUE(f.run("create table vault..eve_t (a int)", fromMaster.get()).errors().empty());
    // The table eve_t, made just before by eve, blocks the drop. The read after it shows that the
    // failed sp_dropuser took nothing away from her.
    EXPECT_EQ(firstError(f.run("use vault\nexec sp_dropuser 'eve'")), 15183);
    EXPECT_TRUE(f.run("select a from vault..t", fromMaster.get()).errors().empty());
}

// What they name must exist. A GRANT is in effect already; a REVOKE cannot be carried out.
TEST_F(Permissions, GrantAndDumpNameOnlyWhatExists) {
    // Leaves sa in vault, where the cases below expect to find t. eve becomes a user and bob does
    // not, so bob can stand for a login that GRANT must not accept as a user.
    ASSERT_TRUE(f.run("use vault\nexec sp_adduser 'eve'").errors().empty());
    const struct {
        const char* sql;
        int error;
        // nullptr means that just the number is compared. Names are checked before REVOKE is
        // refused as such: from nobody it gives 4604, from eve and public 40001.
        const char* text;
    } kCases[] = {
        {"grant select on t to nobody", 4604, "There is no such user or group 'nobody'."},
        {"grant select, insert on t to eve, nobody", 4604,
         "There is no such user or group 'nobody'."},
        {"revoke all on t from nobody", 4604, "There is no such user or group 'nobody'."},
        {"grant create table to bob", 4604, "There is no such user or group 'bob'."},
        {"grant select on nosuch to eve", 208, "Invalid object name 'nosuch'."},
        {"dump database vault to nodev", 3206,
         "No entry in sysdevices for backup device 'nodev'. Update sysdevices and rerun "
         "statement."},
        {"declare @d varchar(30)\nselect @d = 'tape9'\nload database vault from @d", 3206,
         "No entry in sysdevices for backup device 'tape9'. Update sysdevices and rerun "
         "statement."},
        {"dump transaction vault to 'c:\\dumps\\v.dmp'", 3206,
         "No entry in sysdevices for backup device 'c:\\dumps\\v.dmp'. Update sysdevices and "
         "rerun statement."},
        {"dump database nosuch to nodev", 911, nullptr},
        {"grant select on t to public", 0, nullptr},
        {"grant select on t to eve", 0, nullptr},
        {"revoke insert on t from eve, public", 40001,
         "REVOKE is not supported by this server: every user of a database may read and "
         "change its objects."},
        {"grant execute on sp_who to public", 0, nullptr},
        {"dump transaction vault with no_log", 0, nullptr},
    };
    for (const auto& c : kCases) {
        auto sink = f.run(c.sql);
        EXPECT_EQ(firstError(sink), c.error) << c.sql << "\n" << sink.text();
        // The check for errors keeps a case that wrongly succeeds from reading errors()[0]; it has
        // already failed on its number above.
        if (c.text && !sink.errors().empty()) {
            EXPECT_EQ(sink.errors()[0].text, c.text);
        }
        // A client may look at the DONE status and not at the message, so the last DONE of a
        // refused statement must carry the error bit.
        if (c.error) {
            ASSERT_FALSE(sink.dones().empty());
            EXPECT_TRUE(sink.dones().back()->status & done_status::kError) << c.sql;
        }
    }
}

TEST(PermissionsSample, TheSampleDatabaseIsOpenToEveryLogin) {
    // Uses its own fixture instead of Permissions, because sales is not created here and has to
    // come with the fixture made with true. SetUp does not run for it, so eve's login is added
    // again.
    EngineFixture f(true);
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("exec sp_addlogin 'eve', 'Eve-pw-1'").errors().empty());
    SessionInfo info;
    info.login = "eve";
    auto eve = f.server->createSession(info);
    // No sp_adduser comes before this: a login that was just made must be able to use the
    // database.
    auto sink = f.run("use sales\nselect count(*) from regions", eve.get());
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
}

// Binding a rule changes what a table takes: its owner's or the database owner's to do.
TEST_F(Permissions, OnlyTheOwnerBindsRules) {
    ASSERT_TRUE(
        f.run("use vault\nexec sp_adduser 'eve'\nexec sp_addtype code, int").errors().empty());
    // CREATE RULE gets a run of its own because it cannot share a batch with other statements. It
    // still lands in vault, since the session keeps its current database from one run to the next.
    ASSERT_TRUE(f.run("create rule r_pos as @v > 0").errors().empty());
    ASSERT_TRUE(f.run("use master").errors().empty());
    auto eve = as("eve");
    ASSERT_TRUE(f.run("use vault", eve.get()).errors().empty());
    // Access to vault is not enough here. Binding to a column and unbinding from it give 15104,
    // binding to a type gives 15148.
    EXPECT_EQ(firstError(f.run("exec sp_bindrule r_pos, 't.a'", eve.get())), 15104);
    EXPECT_EQ(firstError(f.run("exec sp_bindrule r_pos, code", eve.get())), 15148);
    EXPECT_EQ(firstError(f.run("exec sp_unbindrule 't.a'", eve.get())), 15104);
    // syscolumns.domain holds the id of the rule bound to a column, so a count of 0 shows that the
    // refused calls bound nothing.
    EXPECT_EQ(f.run("select count(*) from vault..syscolumns where domain <> 0").rows(),
              std::vector<Row>{{Value(int64_t{0})}});
    // The same binding succeeds for sa, so the refusals above were about eve and not about the
    // rule or the column.
    EXPECT_TRUE(f.run("use vault\nexec sp_bindrule r_pos, 't.a'").errors().empty());
}

}  // namespace
