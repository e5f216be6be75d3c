// quillon-cli when things go wrong: silent servers, timeouts, a connection that drops, and
// scripts in other encodings. None of these may end quietly with status 0.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "misbehaving_proxy.h"
#include "support/local_server.h"

namespace {

// Returns the whole file as bytes, or an empty string when it can't be opened. The wait for the
// batch log relies on that, as it may poll before the log is there.
std::string ReadFile(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// Runs the client with input as its script and returns its exit status. The password goes through
// the environment, not the command line.
int RunCli(const std::string& hostPort, std::vector<std::string> args, const std::string& input,
           std::string& out, std::string& err, int timeoutSeconds = 60) {
    std::vector<std::string> argv = {QUILLON_CLI_PATH, "-S", hostPort, "-U", "sa"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input, out, err,
                      {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword},
                      timeoutSeconds);
}

// The bcp word has to come first, and the login options follow the copy's own arguments. There is
// no script, and the run is limited to 30 seconds.
int RunBcp(const std::string& hostPort, std::vector<std::string> args, std::string& out,
           std::string& err) {
    std::vector<std::string> argv = {QUILLON_CLI_PATH, "bcp"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-S", hostPort, "-U", "sa"});
    return runProcess(argv, "", out, err,
                      {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword}, 30);
}

// A port that accepts connections (the kernel completes them) and never says a word.
struct SilentPort {
    SilentPort() {
        // The zeroed address leaves the port at 0, so the kernel picks a free one, and getsockname
        // reads it back for hostPort. The socket is already open here, because the member
        // initializer of fd runs before the constructor body.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        hostPort = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    ~SilentPort() { ::close(fd); }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool ok = false;
    std::string hostPort;
};

using Mode = MisbehavingProxy::Mode;
struct Misbehaviour {
    const char* name;
    Mode mode;
} const kMisbehaviours[] = {{"silent after the request", Mode::Silent},
                            {"no end-of-message bit", Mode::NoEndOfMessage},
                            {"DONE_MORE, then silence", Mode::DoneMoreThenSilence},
                            {"a header promising more bytes", Mode::ShortPacket},
                            {"server stopped (SIGSTOP)", Mode::StopServer}};

TEST(CliFailures, SilentServerEndsAtTheLoginTimeoutWithStatusTwo) {
    SilentPort port;
    ASSERT_TRUE(port.ok);
    std::string out, err;
    // Status 2 is for runs that never got to execute the script, here for want of a login. A
    // failure after the login gives 1, as the tests below expect.
    EXPECT_EQ(RunCli(port.hostPort, {"-l", "1"}, "select 1\n", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("no login"), std::string::npos) << err;
    EXPECT_EQ(RunBcp(port.hostPort, {"master..t", "out", "t.dat", "-n", "-l", "1"}, out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("no login"), std::string::npos) << err;
}

// The attention that the timeout sends is never acknowledged: the wait for it ends at the
// next timeout with the connection given up, instead of going on for ever.
TEST(CliFailures, ServerThatStopsAnsweringMidQueryIsGivenUpAtTheTimeout) {
    for (const Misbehaviour& m : kMisbehaviours) {
        SCOPED_TRACE(m.name);
        // Each mode gets a server of its own, since one of them leaves the server process stopped.
        LocalServer server;
        ASSERT_TRUE(server.running()) << server.startError();
        // The word trip_wire stands in the second batch only. So the first batch must come through
        // and print before, while the third must never run.
        MisbehavingProxy proxy(server.port(), m.mode, "trip_wire", server.pid());
        ASSERT_TRUE(proxy.listening());
        std::string out, err;
        // A hang ends at runProcess's limit with -1.
        EXPECT_EQ(RunCli(proxy.hostPort(), {"-t", "1"},
                         "print 'before'\ngo\nselect 1 as trip_wire\nselect 2 as second\ngo\n"
                         "print 'after'\n",
                         out, err, 30),
                  1)
            << out << err;
        EXPECT_TRUE(proxy.triggered());
        EXPECT_TRUE(proxy.brokeAsAsked());
        EXPECT_NE(out.find("before"), std::string::npos) << out;
        EXPECT_EQ(out.find("after"), std::string::npos) << out;
        EXPECT_NE(err.find("did not acknowledge the cancel"), std::string::npos) << err;
    }
}

// The wait that never ends can be a send too: a batch larger than the socket buffers to a
// server that stopped reading.
TEST(CliFailures, BatchSentToAStoppedServerIsGivenUpAtTheTimeout) {
    LocalServer server;
    ASSERT_TRUE(server.running()) << server.startError();
    MisbehavingProxy proxy(server.port(), Mode::StopServer, "trip_wire", server.pid());
    std::string script = "select 1 as trip_wire\n";
    // 100,000 lines of 41 bytes come to about 4.1 MB, all in one batch because no go divides them.
    // The trigger word is in the very first line, ahead of the bulk of the data.
    for (int i = 0; i < 100'000; ++i) script += "-- a comment line to make the batch long\n";
    std::string out, err;
    EXPECT_EQ(RunCli(proxy.hostPort(), {"-t", "1"}, script, out, err, 30), 1) << err;
    EXPECT_TRUE(proxy.triggered());
}

// Out the first statement is tripped, in the bulk load itself (its column list names
// trip_wire), on the copy's worker thread.
TEST(CliFailures, BulkCopyHasAQueryTimeoutToo) {
    QTemporaryDir dir;
    const std::string data = dir.filePath("in.dat").toStdString();
    {
        std::ofstream native(data, std::ios::binary);
        // One row in native format for the table loaded: the four bytes of id, 1 with the low byte
        // first, then a length byte of 4 for the nullable column and its value 7. The size of 9 is
        // given explicitly because the data contains zero bytes.
        native.write("\x01\x00\x00\x00\x04\x07\x00\x00\x00", 9);
    }
    for (const char* direction : {"out", "in"}) {
        for (const Misbehaviour& m : kMisbehaviours) {
            SCOPED_TRACE(std::string(direction) + ", " + m.name);
            LocalServer server;
            ASSERT_TRUE(server.running()) << server.startError();
            std::string out, err;
            // The tables are made on the direct port, not through the proxy, or their own text
            // would set off the trigger. For out the word is the table's name; for in it is a
            // column of the table loaded.
            ASSERT_EQ(RunCli(server.hostPort(), {"-d", "master"},
                             "create table trip_wire (id int not null, n int null)\n"
                             "create table loaded (id int not null, trip_wire int null)\n",
                             out, err),
                      0)
                << err;
            MisbehavingProxy proxy(server.port(), m.mode, "trip_wire", server.pid());
            const bool in = std::string(direction) == "in";
            EXPECT_EQ(RunBcp(proxy.hostPort(),
                             {in ? "master..loaded" : "master..trip_wire", direction,
                              in ? data : dir.filePath("out.dat").toStdString(), "-n",
                              "--query-timeout", "1"},
                             out, err),
                      1)
                << out << err;
            EXPECT_TRUE(proxy.triggered());
        }
    }
}

class CliAgainstServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.startError(); }
    // The order of these members matters: log needs dir, and server needs log. Destruction runs
    // the other way, so the server is gone before its directory is removed.
    QTemporaryDir dir;
    std::string log = dir.filePath("batches.log").toStdString();
    LocalServer server{{"--memory", "--log", log}};
    std::string out, err;
};

TEST_F(CliAgainstServer, QueryTimeoutEndsTheScriptWithTheLibrarysError) {
    // The server stays healthy here and is merely slow: the delay of 20 seconds far outlasts the
    // timeout of 1 second.
    EXPECT_EQ(RunCli(server.hostPort(), {"-t", "1"},
                     "print 'before'\ngo\nwaitfor delay '00:00:20'\ngo\nprint 'after'\n", out, err),
              1);
    EXPECT_NE(out.find("before"), std::string::npos) << out;
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    EXPECT_NE(err.find("DB-Library error"), std::string::npos) << err;
}

TEST_F(CliAgainstServer, ConnectionDroppedInTheMiddleIsAFailureThatSaysSo) {
    // The thread writes status, out and err, so they may be read only after the join. The -1 is no
    // status the test accepts.
    int status = -1;
    std::thread cli([&] {
        status =
            RunCli(server.hostPort(), {},
                   "select 1 as n\nwaitfor delay '00:00:30'\nselect 2 as m\ngo\nprint 'after'\n",
                   out, err);
    });
    // The server ends once the batch is there, so the client is inside its results.
    for (int i = 0; i < 600 && ReadFile(log).find("waitfor") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(ReadFile(log).find("waitfor"), std::string::npos);
    // The batch is still inside its 30-second delay, so the second select has not produced its
    // result yet.
    server.stop();
    cli.join();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    // The library's error when it reported one (as a rule); else that the connection is gone.
    EXPECT_TRUE(err.find("DB-Library error") != std::string::npos ||
                err.find("connection was lost") != std::string::npos)
        << err;
}

TEST_F(CliAgainstServer, ScriptEncodings) {
    // A little-endian byte order mark, after which each ASCII character becomes itself and a zero
    // byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("select 'x' as e\n")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    EXPECT_EQ(RunCli(server.hostPort(), {"--nocount", "--no-header", "--format", "comma"}, utf16,
                     out, err),
              0)
        << err;
    EXPECT_EQ(out, "x,\n");
    EXPECT_EQ(RunCli(server.hostPort(), {}, "print 'a'\nprint '\xE9'\n", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    // The same byte is accepted once the encoding is named, and comes out as the two UTF-8 bytes
    // C3 A9.
    EXPECT_EQ(RunCli(server.hostPort(), {"--encoding", "latin1"}, "print '\xE9'\n", out, err), 0)
        << err;
    EXPECT_EQ(out, "\xC3\xA9\n");
    // The length counts 9 + 1 + 9 + 1 = 20 characters; without it the string would end at the NUL
    // and the test would send a valid script.
    EXPECT_EQ(RunCli(server.hostPort(), {}, std::string("print 'a'\0print 'b'\n", 20), out, err),
              2);
    EXPECT_NE(err.find("NUL"), std::string::npos) << err;
}

}  // namespace
