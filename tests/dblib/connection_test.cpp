/*
 * Tests logins, connection ownership, message routing and column lengths against a real server,
 * using the shared fixture for connections, row reading and recorded message boxes. The first
 * tests need no server and check the fixed-width login fields. The later ones follow a connection
 * from its login, good or refused, through database changes and messages to its closing. The
 * server browser test starts a server of its own and uses a temporary settings file. Several
 * checks call the message handler directly, to put a message in place without a server sending it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "base/settings.h"
#include "binding_fixture.h"
#include "loopback_udp.h"

namespace {

struct FieldCase {
    int length;
    bool stored;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class LoginFieldTest : public testing::TestWithParam<FieldCase> {};

// A field of width N holds N - 1 bytes; longer text is refused, never cut.
TEST_P(LoginFieldTest, UserNameFitsOrIsRefused) {
    LoginInfo login;
    // A known earlier value shows that a refused text leaves the field as it was, not empty or
    // half written.
    SetLoginText(login.UserName, QStringLiteral("before"));
    const QString text(GetParam().length, QLatin1Char('u'));
    EXPECT_EQ(SetLoginText(login.UserName, text), GetParam().stored);
    EXPECT_EQ(LoginText(login.UserName), GetParam().stored ? text : QStringLiteral("before"));
}

// The field is 50 bytes wide: 49 characters and the zero byte fit, 50 do not. Length 0 is a valid
// text and replaces "before".
INSTANTIATE_TEST_SUITE_P(Widths, LoginFieldTest,
                         testing::Values(FieldCase{0, true}, FieldCase{49, true},
                                         FieldCase{50, false}, FieldCase{200, false}));

TEST(LoginInfoTest, WidthsCountBytesAndPasswordCanBeWiped) {
    LoginInfo login;
    EXPECT_TRUE(SetLoginText(login.ServerName, QString(254, QLatin1Char('s'))));
    EXPECT_FALSE(SetLoginText(login.ServerName, QString(255, QLatin1Char('s'))));
    // 25 two-byte characters need 50 bytes plus the zero byte.
    EXPECT_FALSE(SetLoginText(login.Password, QString(25, QChar(0xE4))));
    // 24 characters of two bytes take 48 bytes, 49 with the zero byte, and fit the width of 50.
    EXPECT_TRUE(SetLoginText(login.Password, QString(24, QChar(0xE4))));
    WipePassword(login);
    // Looks at the entire array, since clearing just the first byte would make the text empty but
    // leave the rest readable.
    for (char c : login.Password) EXPECT_EQ(c, '\0');
}

class ConnectionTest : public BindingServerTest {};

TEST_F(ConnectionTest, GoodLoginOpensAndNamesTheDatabase) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(GetCurrentDatabase(c).isEmpty());
    EXPECT_TRUE(boxes_.infos.isEmpty());
    EXPECT_TRUE(boxes_.errors.isEmpty());
    // Asking without a connection must give an empty name and not crash.
    EXPECT_EQ(GetCurrentDatabase(nullptr), QString());
}

TEST_F(ConnectionTest, LoginSendsProgramAndComputerName) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Rows(c, "select app_name()"), std::vector<std::string>{"Quillon"});
    // The zeroed buffer and the length of one less keep the name terminated even if it is cut.
    char host[64] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(Rows(c, "select host_name()"), std::vector<std::string>{host});
}

TEST_F(ConnectionTest, BulkCopyVariantNamesItselfZevoziRod) {
    Connection c = Open(ConnectionVariant::BulkCopy);
    ASSERT_NE(c, nullptr);
    // The variant passed to OpenConnection decides the program name the server sees.
    EXPECT_EQ(Rows(c, "select app_name()"), std::vector<std::string>{"Zevozi ROD"});
}

TEST_F(ConnectionTest, BadPasswordReportsTheServersMessageInAnInfoBox) {
    // The server answers this login with a message of its own, which belongs in an info box; the
    // next test covers the case where no server answers.
    LoginInfo login = SaLogin("wrong password");
    EXPECT_EQ(OpenConnection(login, ConnectionVariant::QueryWindow), nullptr);
    ASSERT_EQ(boxes_.infos.size(), 1) << boxes_.errors.join(" | ").toStdString();
    EXPECT_TRUE(boxes_.infos[0].startsWith(
        QStringLiteral("SQL Server error: Severity: 14; Message No: 18456; state: ")))
        << boxes_.infos[0].toStdString();
    EXPECT_TRUE(boxes_.infos[0].contains(QStringLiteral("\nLogin failed")));
    EXPECT_TRUE(boxes_.errors.isEmpty());
    // Severity -1 marks an empty record: reporting the failure must also clear it, or a later box
    // could show this message again.
    EXPECT_EQ(LastServerMessage().severity, -1);
    EXPECT_EQ(LastDbError().severity, -1) << "no stale error left for a later message";
}

TEST_F(ConnectionTest, UnreachableServerReportsTheLibraryErrorInAnErrorBox) {
    LoginInfo login = SaLogin();
    // Nothing is expected to listen on port 1, so the library fails by itself and there is no
    // server message to show.
    SetLoginText(login.ServerName, QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(OpenConnection(login, ConnectionVariant::Catalog), nullptr);
    EXPECT_TRUE(boxes_.infos.isEmpty());
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].startsWith(QStringLiteral("DB-Library error: ")));
}

TEST_F(ConnectionTest, LeftOverServerMessageIsEmptiedExceptForTheCatalog) {
    LoginInfo login = SaLogin();
    SetLoginText(login.ServerName, QStringLiteral("127.0.0.1:1"));
    char text[] = "left over";
    // Puts a message in the global record as if an earlier action had left it there. The login
    // that follows cannot reach a server and so adds no server message.
    ServerMessageHandler(nullptr, 50000, 1, 16, text, nullptr, nullptr, 0);
    EXPECT_EQ(OpenConnection(login, ConnectionVariant::QueryWindow), nullptr);
    EXPECT_EQ(boxes_.infos.size(), 0);
    // Stored once more, because the first attempt has emptied the record. The catalog variant
    // keeps it and shows it in its info box.
    ServerMessageHandler(nullptr, 50000, 1, 16, text, nullptr, nullptr, 0);
    EXPECT_EQ(OpenConnection(login, ConnectionVariant::Catalog), nullptr);
    ASSERT_EQ(boxes_.infos.size(), 1);
    EXPECT_TRUE(boxes_.infos[0].endsWith(QStringLiteral("left over")));
}

TEST_F(ConnectionTest, TrustedLoginIsRefusedCleanly) {
    LoginInfo login = SaLogin();
    login.Trusted = 1;
    EXPECT_EQ(OpenConnection(login, ConnectionVariant::QueryWindow), nullptr);
    // One box of either kind is accepted: the refusal must be reported, and not twice.
    EXPECT_EQ(boxes_.infos.size() + boxes_.errors.size(), 1) << "one report of the refused login";
    // The normal login still works afterwards.
    EXPECT_NE(Open(), nullptr);
}

TEST_F(ConnectionTest, UseDatabaseChangesContextAndTellsTheOwner) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    // The blank in the name makes it unusable without quoting, so the switch below also depends on
    // that.
    Rows(c, "create database [sales 2026]");
    MessageLog log;
    RegisterMessageTarget(c, &log);
    UseDatabase(c, QStringLiteral("sales 2026"));
    EXPECT_EQ(GetCurrentDatabase(c), QStringLiteral("sales 2026"));
    // 5701 is the server's message for a changed database context; it must reach the target
    // registered for this connection.
    EXPECT_TRUE(log.Has(5701));

    UseDatabase(c, QStringLiteral("no such database"));
    // A failed change leaves the earlier database current, and the error goes to the same target;
    // severities from 11 up are errors.
    EXPECT_EQ(GetCurrentDatabase(c), QStringLiteral("sales 2026"));
    ASSERT_FALSE(log.entries.empty());
    EXPECT_GE(log.entries.back().severity, 11);
    UseDatabase(c, QStringLiteral("master"));
    EXPECT_EQ(GetCurrentDatabase(c), QStringLiteral("master"));
}

TEST_F(ConnectionTest, UseDatabaseQuotesTheName) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    MessageLog log;
    RegisterMessageTarget(c, &log);
    // Unquoted, "x] select 1 --" would be a second statement; quoted it is just a name.
    UseDatabase(c, QStringLiteral("x] print 'injected' --"));
    ASSERT_FALSE(log.entries.empty());
    // The print would arrive as a message with exactly this text if the name had ended early at
    // its closing bracket.
    for (const MessageLog::Entry& e : log.entries) EXPECT_NE(e.text, "injected");
    // The error has to quote the name in full, which shows that the server took it as one
    // identifier.
    EXPECT_NE(log.entries.back().text.find("x] print 'injected' --"), std::string::npos)
        << log.entries.back().text;
    EXPECT_NE(GetCurrentDatabase(c), QStringLiteral("x] print 'injected' --"));
}

TEST_F(ConnectionTest, TwoConnectionsEachGetOnlyTheirOwnMessages) {
    Connection a = Open();
    Connection b = Open();
    Connection untargeted = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(untargeted, nullptr);
    MessageLog logA, logB;
    RegisterMessageTarget(a, &logA);
    RegisterMessageTarget(b, &logB);
    Rows(a, "print 'from a'");
    Rows(b, "print 'from b'");
    Rows(b, "raiserror('b failed', 16, 1)");
    Rows(untargeted, "print 'nobody holds this one'");
    char text[] = "during a login";
    // A message without a connection, as can come during a login, reaches neither log but is still
    // stored as the last one.
    ServerMessageHandler(nullptr, 4002, 1, 14, text, nullptr, nullptr, 0);
    ASSERT_EQ(logA.entries.size(), 1u);
    EXPECT_EQ(logA.entries[0].text, "from a");
    EXPECT_EQ(logA.entries[0].stored, "from a");
    ASSERT_EQ(logB.entries.size(), 2u);
    EXPECT_EQ(logB.entries[0].text, "from b");
    // The second entry is the raised error; both kinds of message, print and error, take the same
    // way to the target.
    EXPECT_EQ(logB.entries[1].severity, 16);
    EXPECT_EQ(FindQueryWindow(untargeted), nullptr);
    EXPECT_EQ(LastServerMessageText(), QStringLiteral("during a login")) << "stored all the same";

    // A null target ends the registration, so the log stays at one entry after the next print.
    RegisterMessageTarget(a, nullptr);
    Rows(a, "print 'after removal'");
    EXPECT_EQ(logA.entries.size(), 1u);
}

// The owner is the only way to a handle that closes; borrowing from a temporary would leave
// a handle that is closed already.
static_assert(std::is_convertible_v<OwnedConnection&, Connection>);
// Refusing the conversion from a temporary makes such borrowing a compile error.
static_assert(!std::is_convertible_v<OwnedConnection&&, Connection>);
static_assert(!std::is_copy_constructible_v<OwnedConnection>);

TEST_F(ConnectionTest, OwnerClosesOnceAndTheStateGoesWithTheHandle) {
    Connection watcher = Open();
    ASSERT_NE(watcher, nullptr);
    OwnedConnection owner = OpenConnection(SaLogin(), ConnectionVariant::QueryWindow);
    ASSERT_NE(owner, nullptr);
    // The server's number for this session, noted now so that another connection can look for it
    // after the close.
    const std::vector<std::string> spid = Rows(owner, "select @@spid");
    ASSERT_EQ(spid.size(), 1u);
    MessageLog log;
    RegisterMessageTarget(owner, &log);
    // Together with the target above and the option below this gives the connection three kinds of
    // state, whose fate is checked after the move and after the replacement.
    RequestStop(owner);
    ASSERT_EQ(dblib::SetOption(owner, dblib::Option::NoCount, ""), SUCCEED);

    const Connection handle = owner;
    OwnedConnection moved = std::move(owner);
    // After the move the old owner is empty and the handle itself is unchanged, so handles
    // borrowed earlier still match.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(moved.get(), handle);
    EXPECT_EQ(FindQueryWindow(moved), &log) << "the state moves with the owner";
    EXPECT_TRUE(StopRequested(moved));

    // Assigning another connection closes the first; closing twice closes once.
    moved = OpenConnection(SaLogin(), ConnectionVariant::QueryWindow);
    ASSERT_NE(moved, nullptr);
    // The new connection must start without the target, the stop request and the pending option of
    // the one it replaced, even if the library hands out the same address again.
    EXPECT_EQ(FindQueryWindow(moved), nullptr);
    EXPECT_FALSE(StopRequested(moved));
    EXPECT_FALSE(dblib::HasPendingOptions(moved));
    moved.Close();
    // The second call finds a null handle and must do nothing.
    moved.Close();
    EXPECT_EQ(moved, nullptr);
    EXPECT_FALSE(StopRequested(nullptr));

    const std::string alive = "select count(*) from master..sysprocesses where spid = " + spid[0];
    std::vector<std::string> count;
    // The server may notice the closed connection a little later, so the count is asked for up to
    // 100 times with 20 ms between, about two seconds of waiting.
    for (int i = 0; i < 100; ++i) {
        count = Rows(watcher, alive.c_str());
        if (count == std::vector<std::string>{"0"}) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(count, std::vector<std::string>{"0"}) << "the server saw the session end";
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ConnectionTest, CharacterColumnsReportDeclaredLengthInCharacters) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    dbcmd(c,
          "select cast(N'\xc3\xa4' as varchar(10)) as v, cast(N'x' as nvarchar(7)) as n, "
          "cast('y' as char(3)) as f, 1 as i");
    ASSERT_EQ(dblib::SqlExec(c), SUCCEED);
    ASSERT_EQ(dbresults(c), SUCCEED);
    // The declared 10 characters must come back, not a byte count: the value read below takes two
    // bytes in UTF-8 for its one character.
    EXPECT_EQ(dblib::ColumnCharLength(c, 1), 10);
    EXPECT_EQ(dblib::ColumnCharLength(c, 2), 7);
    EXPECT_EQ(dblib::ColumnCharLength(c, 3), 3);
    // A column that holds no characters falls back to the library's own length.
    EXPECT_EQ(dblib::ColumnCharLength(c, 4), dbcollen(c, 4));
    ASSERT_EQ(dbnextrow(c), REG_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dbdata(c, 1)), dbdatlen(c, 1)), "\xc3\xa4");
    // Drops what is left of the results, since the row loop was not run to its end.
    dbcancel(c);
}

TEST_F(ConnectionTest, ComputeColumnOfCharactersHasTheLengthOfItsColumn) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    Rows(c, "create table #names (v varchar(12), n int)\ninsert into #names values ('b', 1)");
    dbcmd(c, "select v, n from #names order by v compute max(v), sum(n)");
    ASSERT_EQ(dblib::SqlExec(c), SUCCEED);
    ASSERT_EQ(dbresults(c), SUCCEED);
    int row;
    // The regular rows are skipped; the loop ends at the first other return value. A positive one
    // is the number of a compute row, a negative one means there was none.
    while ((row = dbnextrow(c)) == REG_ROW) {
    }
    ASSERT_GT(row, 0) << "a compute row";
    ASSERT_EQ(dbnumalts(c, row), 2);
    // max(v) takes its 12 from varchar(12), although the longest value stored has one character;
    // the sum is no text and keeps the library's length.
    EXPECT_EQ(dblib::AltColumnCharLength(c, row, 1), 12);
    EXPECT_EQ(dblib::AltColumnCharLength(c, row, 2), dbaltlen(c, row, 2));
    dbcancel(c);
}

}  // namespace

namespace {

// Binding to port 0 lets the system choose, and the helper writes the number back through its
// argument. The socket is closed at once so that the server can take the port.
int FreeUdpPort() {
    int port = 0;
    close(BindLoopbackUdp(port));
    return port;
}

TEST(ListServersTest, FindsTheBrowserOfALocalServer) {
    QTemporaryDir dir;
    // Comes before the first setting is written, so the test's browse address lands in the
    // temporary folder and not in the user's own settings.
    settings::UseFile(dir.filePath(QStringLiteral("settings.ini")));
    const int port = FreeUdpPort();
    LocalServer server({"--memory", "--browser", std::to_string(port)});
    ASSERT_TRUE(server.running()) << server.startError();
    WriteSetting(QStringLiteral("BrowseAddresses"), QStringLiteral("127.0.0.1:%1").arg(port));
    QStringList list;
    ListServers(list);
    settings::UseFile(QString());
    // Must be fatal, because last() needs a list with at least one entry. The last entry is
    // compared, so names found ahead of it do not matter.
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.last(), QStringLiteral("QUILLON"));
}

}  // namespace

namespace {

class PendingResultsTest : public BindingServerTest {};

// A new batch while rows of the previous one are unread: the handler discards them and the
// batch goes on.
TEST_F(PendingResultsTest, NewBatchOverUnreadRowsStillRuns) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    dbcmd(c, "select 1 union all select 2");
    ASSERT_EQ(dblib::SqlExec(c), SUCCEED);
    ASSERT_EQ(dbresults(c), SUCCEED);
    // Reads one of the two rows and leaves the other waiting on the connection, which is the state
    // the next batch has to cope with.
    ASSERT_EQ(dbnextrow(c), REG_ROW);
    EXPECT_EQ(Rows(c, "select 'after'"), std::vector<std::string>{"after"});
    EXPECT_FALSE(dbdead(c));
    EXPECT_TRUE(boxes_.errors.isEmpty());
    // Discarding the old rows must leave no trace: no box, a live connection and an empty error
    // record.
    EXPECT_EQ(LastDbError().severity, -1) << "nothing failed";
}

}  // namespace
