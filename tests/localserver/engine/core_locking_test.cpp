// Sessions locking each other as SQL Server's isolation levels show it (databases in
// memory), and what databases in files do instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "core_recording_sink.h"

using namespace qsrv;
namespace fs = std::filesystem;

namespace {

// What happened, in the order it happened, across threads.
class Events {
public:
    void add(const std::string& e) {
        std::lock_guard lock(mutex_);
        list_.push_back(e);
    }
    std::vector<std::string> list() {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> list_;
};

// A batch run on its own thread; its transcript is ready after join().
class Background {
public:
    Background(Session& s, std::string sql, Events& events, std::string name)
        : thread_([&s, sql = std::move(sql), &events, name = std::move(name), this] {
              s.executeBatch(sql, sink_, cancel_);
              events.add(name);
          }) {}
    ~Background() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void cancel() { cancel_.cancel(); }
    std::string text() {
        join();
        return sink_.text();
    }

private:
    RecordingSink sink_;
    CancelToken cancel_;
    std::thread thread_;
};

// A session that wrongly does not wait has long finished by then.
void giveItTime() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

class Locking : public ::testing::Test {
protected:
    virtual bool inFiles() const { return false; }
    void SetUp() override {
        ServerOptions o;
        o.saPassword = "pw";
        if (inFiles()) {
            dir_ = fs::temp_directory_path() / ("qsrv-locking-" + std::to_string(::getpid()));
            fs::remove_all(dir_);
            o.dataDir = dir_;
        }
        std::string error;
        server_ = Server::open(o, error);
        ASSERT_TRUE(server_) << error;
        writer_ = session();
        reader_ = session();
        ASSERT_EQ(run(*writer_, "create table lk (a int)\ninsert lk values (1)"),
                  "DONE -\nDONE 1\n");
    }
    void TearDown() override {
        writer_.reset();
        reader_.reset();
        server_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::unique_ptr<Session> session() {
        SessionInfo info;
        info.login = "sa";
        return server_->createSession(info);
    }
    static std::string run(Session& s, const std::string& sql) {
        RecordingSink sink;
        CancelToken cancel;
        s.executeBatch(sql, sink, cancel);
        return sink.text();
    }

    fs::path dir_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<Session> writer_;
    std::unique_ptr<Session> reader_;
};

class LockingInFiles : public Locking {
protected:
    bool inFiles() const override { return true; }
};

// READ COMMITTED never sees another session's uncommitted change: the reader waits for the
// writer's transaction and then reads what it left.
TEST_F(Locking, ReadCommittedWaitsForTheWritersTransaction) {
    struct Case {
        const char* change;
        const char* end;
        const char* seen;
    };
    const Case cases[] = {
        {"insert lk values (7)", "commit tran", "COLS a:int\nROW 1\nROW 7\nDONE 2\n"},
        {"insert lk values (7)", "rollback tran", "COLS a:int\nROW 1\nDONE 1\n"},
        {"update lk set a = 2", "commit tran", "COLS a:int\nROW 2\nDONE 1\n"},
        {"delete lk", "rollback tran", "COLS a:int\nROW 1\nDONE 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " / " + c.end);
        run(*writer_, "begin tran");
        ASSERT_EQ(run(*writer_, c.change), "DONE 1\n");
        Events events;
        Background reader(*reader_, "select a from lk order by a", events, "read");
        giveItTime();
        events.add("end");
        run(*writer_, c.end);
        EXPECT_EQ(reader.text(), c.seen);
        EXPECT_EQ(events.list(), (std::vector<std::string>{"end", "read"}));
        run(*writer_, "delete lk insert lk values (1)");
    }
}

// READ UNCOMMITTED reads the uncommitted row at once (the lock timeout turns a wrong wait
// into an error instead of a hang).
TEST_F(Locking, ReadUncommittedSeesUncommittedRowsWithoutWaiting) {
    run(*writer_, "begin tran");
    ASSERT_EQ(run(*writer_, "insert lk values (7)"), "DONE 1\n");
    EXPECT_EQ(run(*reader_,
                  "set lock_timeout 20000\n"
                  "set transaction isolation level read uncommitted\n"
                  "select a from lk order by a"),
              "DONE -\nDONE -\nCOLS a:int\nROW 1\nROW 7\nDONE 2\n");
    // Back at READ COMMITTED the same session waits again.
    EXPECT_EQ(run(*reader_,
                  "set transaction isolation level read committed\n"
                  "set lock_timeout 0\n"
                  "select a from lk"),
              "DONE -\nDONE -\nCOLS a:int\nMSG 1222/16: Lock request time out period "
              "exceeded.\nDONE! -\n");
    run(*writer_, "rollback tran");
}

// SET LOCK_TIMEOUT ends the wait with 1222 (a SELECT has sent its columns by then); the
// error ends only the statement, and the session goes on.
TEST_F(Locking, LockTimeoutEndsTheWaitWith1222) {
    run(*writer_, "begin tran");
    ASSERT_EQ(run(*writer_, "update lk set a = 5"), "DONE 1\n");
    EXPECT_EQ(run(*reader_,
                  "set lock_timeout 200\n"
                  "select a from lk\n"
                  "select @@lock_timeout, @@error"),
              "DONE -\nCOLS a:int\nMSG 1222/16: Lock request time out period exceeded.\nDONE! -\n"
              "COLS :int :int\nROW 200|1222\nDONE 1\n");
    EXPECT_EQ(run(*reader_, "set lock_timeout 0 update lk set a = 6"),
              "DONE -\nMSG 1222/16: Lock request time out period exceeded.\nDONE! -\n");
    run(*writer_, "commit tran");
    EXPECT_EQ(run(*reader_, "set lock_timeout -1 select a from lk"),
              "DONE -\nCOLS a:int\nROW 5\nDONE 1\n");
}

// A cancel (ATTENTION) ends a session's wait for a lock while the holder keeps it.
TEST_F(Locking, CancelEndsTheWait) {
    run(*writer_, "begin tran");
    ASSERT_EQ(run(*writer_, "insert lk values (7)"), "DONE 1\n");
    Events events;
    Background reader(*reader_, "select a from lk", events, "read");
    giveItTime();
    events.add("cancel");
    reader.cancel();
    reader.join();
    events.add("end");
    run(*writer_, "rollback tran");
    EXPECT_EQ(events.list(), (std::vector<std::string>{"cancel", "read", "end"}));
    EXPECT_EQ(reader.text().find("ROW"), std::string::npos) << reader.text();
    EXPECT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
}

// REPEATABLE READ and SERIALIZABLE keep what the transaction read locked until it ends:
// a writer waits, and the reader reads the same rows again.
TEST_F(Locking, RepeatableReadKeepsReadRowsLockedUntilTheEnd) {
    for (const char* level : {"repeatable read", "serializable"}) {
        SCOPED_TRACE(level);
        run(*reader_, std::string("set transaction isolation level ") + level + "\nbegin tran");
        ASSERT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
        Events events;
        Background writer(*writer_, "update lk set a = a + 1", events, "write");
        giveItTime();
        EXPECT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
        events.add("end");
        run(*reader_, "commit tran");
        EXPECT_EQ(writer.text(), "DONE 1\n");
        EXPECT_EQ(events.list(), (std::vector<std::string>{"end", "write"}));
        run(*writer_, "update lk set a = 1");
    }
}

// Each session reads its own snapshot of a file (WAL): at every level it sees the last
// committed rows, never another session's uncommitted ones, and does not wait for them.
TEST_F(LockingInFiles, ReadsSeeTheCommittedRowsWithoutWaiting) {
    run(*writer_, "begin tran");
    ASSERT_EQ(run(*writer_, "insert lk values (7)"), "DONE 1\n");
    for (const char* level : {"read uncommitted", "read committed", "serializable"})
        EXPECT_EQ(run(*reader_, std::string("set lock_timeout 20000\n"
                                            "set transaction isolation level ") +
                                    level + "\nselect a from lk order by a"),
                  "DONE -\nDONE -\nCOLS a:int\nROW 1\nDONE 1\n")
            << level;
    run(*writer_, "commit tran");
    EXPECT_EQ(run(*reader_, "select a from lk order by a"), "COLS a:int\nROW 1\nROW 7\nDONE 2\n");
}

// Writers wait for each other's file lock; LOCK_TIMEOUT and a cancel end that wait too.
TEST_F(LockingInFiles, LockTimeoutAndCancelEndAWritersWait) {
    run(*writer_, "begin tran");
    ASSERT_EQ(run(*writer_, "update lk set a = 5"), "DONE 1\n");
    EXPECT_EQ(run(*reader_, "set lock_timeout 200 update lk set a = 6"),
              "DONE -\nMSG 1222/16: Lock request time out period exceeded.\nDONE! -\n");
    run(*reader_, "set lock_timeout -1");
    Events events;
    Background other(*reader_, "update lk set a = 6", events, "write");
    giveItTime();
    events.add("cancel");
    other.cancel();
    other.join();
    events.add("end");
    run(*writer_, "commit tran");
    EXPECT_EQ(events.list(), (std::vector<std::string>{"cancel", "write", "end"}));
    EXPECT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 5\nDONE 1\n");
}

}  // namespace
