// Databases kept in files under --data DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <unistd.h>

#include "core_recording_sink.h"

using namespace qsrv;
namespace fs = std::filesystem;

namespace {

// A fresh directory under the temporary one, removed with the fixture.
struct TempDir {
    explicit TempDir(const std::string& leaf) {
        root = fs::temp_directory_path() / ("qsrv-data-" + std::to_string(::getpid()));
        fs::remove_all(root);
        path = root / leaf;
    }
    ~TempDir() { fs::remove_all(root); }
    fs::path root;
    fs::path path;
};

std::unique_ptr<Server> openServer(const fs::path& dir) {
    ServerOptions o;
    o.saPassword = "pw";
    o.dataDir = dir;
    std::string error;
    auto server = Server::open(o, error);
    EXPECT_TRUE(server) << error;
    return server;
}

std::string run(Session& s, const std::string& sql) {
    RecordingSink sink;
    CancelToken cancel;
    s.executeBatch(sql, sink, cancel);
    return sink.text();
}

std::vector<fs::path> filesUnder(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir));
    std::sort(out.begin(), out.end());
    return out;
}

// Names that spell a path stay inside the directory; '#' and '?' in it are plain characters.
TEST(DataDirectory, NoDatabaseNameLeavesTheDirectory) {
    for (const char* leaf : {"plain", "dd#x", "d?mode=memory", "d%2e%2e", "sp ace"}) {
        TempDir dir(leaf);
        fs::create_directories(dir.root / "victim");
        {
            auto server = openServer(dir.path);
            ASSERT_TRUE(server) << leaf;
            SessionInfo info;
            info.login = "sa";
            auto s = server->createSession(info);
            ASSERT_TRUE(s) << leaf;
            for (const char* name :
                 {"[../outside]", "[../../victim/app]", "[..]", "[a.b]", "[a%2eb]"}) {
                const std::string text = run(*s, std::string("create database ") + name);
                EXPECT_EQ(text, "DONE -\n") << leaf << " " << name;
            }
            EXPECT_EQ(run(*s, "use [../outside] create table t (a int) insert t values (1)"),
                      "ENV ../outside\nMSG 5701/0: Changed database context to '../outside'.\n"
                      "DONE -\nDONE -\nDONE 1\n")
                << leaf;
        }
        EXPECT_TRUE(fs::is_empty(dir.root / "victim")) << leaf;
        const auto files = filesUnder(dir.root);
        for (const auto& f : files) EXPECT_EQ(f.begin()->string(), leaf) << leaf << ": " << f;
        EXPECT_TRUE(fs::exists(dir.path / "master.db")) << leaf;
        // The directory opens again with the same databases, and DROP removes exactly their files.
        auto server = openServer(dir.path);
        ASSERT_TRUE(server) << leaf;
        SessionInfo info;
        info.login = "sa";
        auto s = server->createSession(info);
        EXPECT_EQ(run(*s, "select a from [../outside]..t"), "COLS a:int\nROW 1\nDONE 1\n") << leaf;
        for (const char* name : {"[../outside]", "[../../victim/app]", "[..]", "[a.b]", "[a%2eb]"})
            EXPECT_EQ(run(*s, std::string("drop database ") + name), "DONE -\n") << leaf << name;
        s.reset();
        server.reset();
        // Only the databases that were there before remain (the sample one and model come
        // with a new directory).
        for (const auto& f : filesUnder(dir.path)) {
            const std::string name = f.filename().string();
            EXPECT_TRUE(name.rfind("master.db", 0) == 0 || name.rfind("sales.db", 0) == 0 ||
                        name.rfind("model.db", 0) == 0)
                << leaf << ": " << name;
        }
    }
}

// Writers in files once met stale snapshots: one waited out the busy timeout, then was
// made a deadlock victim. They must simply take turns.
// A database is dropped only while no other session is in it, and then it is gone for every
// session: none writes on into the deleted file, nor into the old one once it is made again.
TEST(DataDirectory, ADroppedDatabaseIsGoneForEverySession) {
    TempDir dir("drop");
    auto server = openServer(dir.path);
    ASSERT_TRUE(server);
    auto session = [&](int32_t spid) {
        SessionInfo info;
        info.login = "sa";
        info.spid = spid;
        return server->createSession(info);
    };
    auto admin = session(60);
    auto other = session(61);
    run(*admin, "create database vault\nuse vault\ncreate table t (a int)\nuse master");
    run(*other, "use vault\ninsert t values (1)");
    EXPECT_NE(run(*admin, "drop database vault")
                  .find("MSG 3702/16: Cannot drop the database 'vault' because it is currently "
                        "in use."),
              std::string::npos);
    EXPECT_EQ(run(*admin, "select count(*) from vault..t"), "COLS :int\nROW 1\nDONE 1\n");

    // Out of it, but writing to it in a transaction still open.
    run(*other, "use master\nbegin transaction\ninsert vault..t values (2)");
    EXPECT_NE(run(*admin, "drop database vault").find("MSG 3702/16"), std::string::npos);
    run(*other, "commit transaction");
    EXPECT_EQ(run(*admin, "select count(*) from vault..t"), "COLS :int\nROW 2\nDONE 1\n");
    // Still attached to the other session, now idle.
    EXPECT_EQ(run(*admin, "drop database vault"), "DONE -\n");
    run(*admin, "create database vault\nuse vault\ncreate table t (a int)\nuse master");
    EXPECT_EQ(run(*other, "insert vault..t values (3)"), "DONE 1\n");
    EXPECT_EQ(run(*admin, "select a from vault..t"), "COLS a:int\nROW 3\nDONE 1\n");
    EXPECT_EQ(run(*admin, "drop database vault"), "DONE -\n");
    EXPECT_NE(run(*other, "insert vault..t values (4)").find("MSG 911/16"), std::string::npos);
}

// A transaction reads the file as it was when it began; a dropped user still loses access.
TEST(DataDirectory, ADroppedUserLosesTheDatabaseInsideATransaction) {
    TempDir dir("dropuser");
    auto server = openServer(dir.path);
    ASSERT_TRUE(server);
    SessionInfo saInfo;
    saInfo.login = "sa";
    auto admin = server->createSession(saInfo);
    run(*admin,
        "exec sp_addlogin 'eve', 'Eve-pw-1'\ncreate database vault\nuse vault\n"
        "exec sp_adduser 'eve'\ncreate table t (a int)\ninsert t values (1)\nuse master");
    SessionInfo info;
    info.login = "eve";
    auto eve = server->createSession(info);
    EXPECT_NE(run(*eve, "begin transaction\nselect a from vault..t").find("ROW 1\n"),
              std::string::npos);
    run(*admin, "use vault\nexec sp_dropuser 'eve'\nuse master");
    EXPECT_NE(run(*eve, "select a from vault..t").find("MSG 916/14"), std::string::npos);
    EXPECT_NE(run(*eve, "insert vault..t values (2)").find("MSG 916/14"), std::string::npos);
    run(*eve, "rollback transaction");
    EXPECT_NE(run(*eve, "select a from vault..t").find("MSG 916/14"), std::string::npos);
}

TEST(DataDirectory, ConcurrentWritersTakeTurnsWithoutErrors) {
    TempDir dir("writers");
    auto server = openServer(dir.path);
    ASSERT_TRUE(server);
    SessionInfo info;
    info.login = "sa";
    auto setup = server->createSession(info);
    ASSERT_EQ(run(*setup, "create table log (id int identity, who int, n int, note varchar(20))"),
              "DONE -\n");
    constexpr int kClients = 10, kBatches = 10;
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            auto s = server->createSession(info);
            const std::string me = std::to_string(c);
            for (int b = 0; b < kBatches; ++b) {
                // Reads before it writes, and (every other batch) inside a transaction.
                const std::string insert =
                    "insert log (who, n, note) select " + me + ", count(*), 'x' from log\n";
                const std::string batch =
                    b % 2 ? "begin tran\n" + insert + insert + "commit tran\n" : insert + insert;
                RecordingSink sink;
                CancelToken cancel;
                s->executeBatch(batch, sink, cancel);
                if (!sink.errors().empty()) failures[c] += sink.text();
            }
        });
    }
    for (auto& t : clients) t.join();
    for (int c = 0; c < kClients; ++c) EXPECT_EQ(failures[c], "") << "client " << c;
    EXPECT_EQ(run(*setup, "select count(*), count(distinct id), max(id) from log"),
              "COLS :int :int :int?\nROW 200|200|200\nDONE 1\n");
}

}  // namespace
