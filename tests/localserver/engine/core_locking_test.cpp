// Sessions locking each other as SQL Server's isolation levels show it (databases in
// memory), and what databases in files do instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <sstream>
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

// REPEATABLE READ in a file reads one snapshot; a write after another session changed the
// database cannot keep it: the transaction is the deadlock victim, rolled back as any.
TEST_F(LockingInFiles, RepeatableReadWriteAfterAnotherCommitIsAVictim) {
    run(*reader_, "set transaction isolation level repeatable read begin tran");
    ASSERT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
    run(*writer_, "set lock_timeout 2000");
    ASSERT_EQ(run(*writer_, "insert lk values (2)"), "DONE 1\n");
    EXPECT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
    const std::string write = run(*reader_, "update lk set a = 5");
    EXPECT_NE(write.find("MSG 1205/13: Your server command (process id "), std::string::npos)
        << write;
    EXPECT_EQ(run(*reader_, "select @@trancount, count(*) from lk where a = 5"),
              "COLS :int :int\nROW 0|0\nDONE 1\n");
}

// The same rules with databases in memory and in files.
class LockingEitherWay : public Locking, public ::testing::WithParamInterface<bool> {
protected:
    bool inFiles() const override { return GetParam(); }
    void SetUp() override {
        Locking::SetUp();
        // A session that wrongly waits gets 1222 instead of hanging.
        run(*writer_, "set lock_timeout 2000");
        run(*reader_, "set lock_timeout 2000");
    }
    void addOtherDatabase() {
        ASSERT_EQ(run(*writer_, "create database other"), "DONE -\n");
        ASSERT_EQ(run(*writer_, "create table other..ot (b int)"), "DONE -\n");
    }
    // The transcript without its transaction ENVCHANGEs (their descriptors count up).
    static std::string withoutEnv(const std::string& text) {
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at + 1);
            if (line.rfind("ENV ", 0) != 0) out += line;
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Storage, LockingEitherWay, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Files" : "Memory"; });

// Writers wait for each other's lock (in line, in memory); LOCK_TIMEOUT and a cancel end
// that wait too.
TEST_P(LockingEitherWay, LockTimeoutAndCancelEndAWritersWait) {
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

// A transaction that has only read (at READ COMMITTED or below) holds no lock: other
// sessions write the table it read, and begin and commit their own transactions. So does
// one that wrote another database before it read.
TEST_P(LockingEitherWay, ReadingTransactionsDoNotBlockWriters) {
    addOtherDatabase();
    const char* readers[] = {
        "begin tran select 1",
        "begin tran select a from lk",
        "begin tran select count(*) from lk where a > 0 select @@trancount",
        "set transaction isolation level read uncommitted begin tran select a from lk",
        "begin tran insert other..ot values (1) select a from lk",
        "begin tran save tran s select a from lk",
    };
    for (const char* reader : readers) {
        SCOPED_TRACE(reader);
        run(*reader_, reader);
        EXPECT_EQ(withoutEnv(run(*writer_,
                                 "insert lk values (2)\n"
                                 "begin tran update lk set a = a + 1 "
                                 "delete lk where a = 3 commit tran")),
                  "DONE 1\nDONE -\nDONE 2\nDONE 1\nDONE -\n")
            << "waited for the reading transaction";
        // The reader still sees its own write, and its rollback undoes it.
        run(*reader_, "rollback tran");
        EXPECT_EQ(run(*reader_, "select count(*) from other..ot"), "COLS :int\nROW 0\nDONE 1\n");
        run(*writer_, "delete lk insert lk values (1)");
    }
}

// The same through the transaction manager, as DB-API clients begin their transactions
// (and at once the next one after each commit).
TEST_P(LockingEitherWay, TransactionManagerBeginHoldsNoLock) {
    RecordingSink sink;
    TransactionManagerRequest begin;
    begin.request = TransactionRequest::Begin;
    reader_->transaction(begin, sink);
    ASSERT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
    TransactionManagerRequest commit;
    commit.request = TransactionRequest::Commit;
    commit.beginNext = true;
    reader_->transaction(commit, sink);
    EXPECT_EQ(run(*writer_, "insert lk values (2)"), "DONE 1\n");
    EXPECT_EQ(run(*reader_, "select @@trancount"), "COLS :int\nROW 1\nDONE 1\n");
}

// Writes to different databases never wait for each other, in transactions or not.
TEST_P(LockingEitherWay, WritesToOtherDatabasesDoNotWait) {
    addOtherDatabase();
    run(*reader_, "begin tran insert other..ot values (1)");
    EXPECT_EQ(withoutEnv(run(*writer_,
                             "insert lk values (2)\n"
                             "begin tran insert lk values (3) commit tran")),
              "DONE 1\nDONE -\nDONE 1\nDONE -\n");
    run(*reader_, "commit tran");
    EXPECT_EQ(run(*writer_, "select count(*) from lk select count(*) from other..ot"),
              "COLS :int\nROW 3\nDONE 1\nCOLS :int\nROW 1\nDONE 1\n");
}

// A transaction that read, then writes after another session committed a change of the
// same table, goes on (it is no deadlock victim of a stale read).
TEST_P(LockingEitherWay, ReadThenWriteAfterAnotherCommit) {
    run(*reader_, "begin tran");
    ASSERT_EQ(run(*reader_, "select a from lk"), "COLS a:int\nROW 1\nDONE 1\n");
    ASSERT_EQ(run(*writer_, "insert lk values (2)"), "DONE 1\n");
    EXPECT_EQ(run(*reader_, "select count(*) from lk"), "COLS :int\nROW 2\nDONE 1\n");
    EXPECT_EQ(run(*reader_, "update lk set a = a * 10"), "DONE 2\n");
    run(*reader_, "commit tran");
    EXPECT_EQ(run(*writer_, "select a from lk order by a"), "COLS a:int\nROW 10\nROW 20\nDONE 2\n");
}

// Two transactions each wait for the other's database: one of them is told at once that it
// is the deadlock victim and rolled back, the other goes on.
TEST_P(LockingEitherWay, DeadlockEndsWithOneVictim) {
    addOtherDatabase();
    Session& first = *writer_;
    Session& second = *reader_;
    run(first, "set lock_timeout 20000 begin tran insert lk values (10)");
    run(second, "set lock_timeout 20000 begin tran insert other..ot values (20)");
    Events events;
    Background waiting(first, "insert other..ot values (11)", events, "first");
    giveItTime();
    const std::string secondText = run(second, "insert lk values (21)");
    const std::string firstText = waiting.text();
    const char* lostText = "MSG 1205/13: Your server command (process id ";
    const bool firstLost = firstText.find(lostText) != std::string::npos;
    const bool secondLost = secondText.find(lostText) != std::string::npos;
    ASSERT_NE(firstLost, secondLost) << firstText << "\n--\n" << secondText;
    Session& victim = firstLost ? first : second;
    Session& survivor = firstLost ? second : first;
    EXPECT_EQ(firstLost ? secondText : firstText, "DONE 1\n");
    const std::string& lost = firstLost ? firstText : secondText;
    EXPECT_NE(lost.find("deadlocked with another process and has been chosen as deadlock victim. "
                        "Re-run your command\n"),
              std::string::npos);
    EXPECT_NE(lost.find("ENV \n"), std::string::npos) << lost;  // its transaction rolled back
    EXPECT_EQ(run(victim, "select @@trancount"), "COLS :int\nROW 0\nDONE 1\n");
    run(survivor, "commit tran");
    EXPECT_EQ(run(victim, "select a from lk order by a select b from other..ot order by b"),
              firstLost ? "COLS a:int\nROW 1\nROW 21\nDONE 2\nCOLS b:int\nROW 20\nDONE 1\n"
                        : "COLS a:int\nROW 1\nROW 10\nDONE 2\nCOLS b:int\nROW 11\nDONE 1\n");
}

// After its first write a transaction reads what it wrote (in any database, temporary
// tables too) in itself, and the rest as committed by others.
TEST_P(LockingEitherWay, ReadsAfterAWriteSeeTheTransactionsOwnRows) {
    addOtherDatabase();
    run(*reader_, "begin tran insert other..ot values (3)");
    ASSERT_EQ(run(*writer_, "insert lk values (2)"), "DONE 1\n");
    struct Case {
        const char* read;
        const char* seen;
    };
    const Case cases[] = {
        {"select a from lk order by a", "COLS a:int\nROW 1\nROW 2\nDONE 2\n"},
        {"select b from other..ot", "COLS b:int\nROW 3\nDONE 1\n"},
        {"select a, b from lk, other..ot order by a",
         "COLS a:int b:int\nROW 1|3\nROW 2|3\nDONE 2\n"},
        {"declare @n int select @n = count(*) from lk select @n",
         "DONE 1\nCOLS :int?\nROW 2\nDONE 1\n"},
        {"create table #t (c int) insert #t values (4) select c from #t",
         "DONE -\nDONE 1\nCOLS c:int\nROW 4\nDONE 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(run(*reader_, c.read), c.seen);
    }
    run(*reader_, "rollback tran");
    EXPECT_EQ(run(*reader_, "select count(*) from other..ot select object_id('tempdb..#t')"),
              "COLS :int\nROW 0\nDONE 1\nCOLS :int?\nROW NULL\nDONE 1\n");
}

// A read after a write that has to wait for another transaction waits in the transaction,
// where a deadlock is seen: one of the two is the victim.
TEST_F(Locking, ReadsThatWaitAfterAWriteStillFindDeadlocks) {
    ASSERT_EQ(run(*writer_, "create database other"), "DONE -\n");
    ASSERT_EQ(run(*writer_, "create table other..ot (b int)"), "DONE -\n");
    run(*writer_, "set lock_timeout 20000 begin tran insert lk values (10)");
    run(*reader_, "set lock_timeout 20000 begin tran insert other..ot values (20)");
    Events events;
    Background waiting(*writer_, "select b from other..ot", events, "first");
    giveItTime();
    const std::string second = run(*reader_, "select a from lk");
    const std::string first = waiting.text();
    const char* victim = "MSG 1205/13: Your server command (process id ";
    EXPECT_NE(first.find(victim) != std::string::npos, second.find(victim) != std::string::npos)
        << first << "\n--\n"
        << second;
    run(*writer_, "if @@trancount > 0 rollback tran");
    run(*reader_, "if @@trancount > 0 rollback tran");
}

// Sessions that keep writing one table each get their turn in the order they asked: between
// two of a session's writes the others write at most about once each, never many times over.
TEST_F(Locking, ContendingWritersEachGetTheirTurn) {
    constexpr int kSessions = 5;
    constexpr int kRounds = 12;
    ASSERT_EQ(run(*writer_, "create table turns (n int identity, who int)"), "DONE -\n");
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kSessions; ++i) sessions.push_back(session());
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i)
        threads.emplace_back([&, i] {
            // The lock is held a while, so that everybody else is in line by then.
            const std::string write = "begin tran insert turns (who) values (" + std::to_string(i) +
                                      ") waitfor delay '00:00:00.002' commit tran";
            for (int r = 0; r < kRounds; ++r) run(*sessions[i], write);
        });
    for (auto& t : threads) t.join();
    const std::string rows = run(*writer_, "select who from turns order by n");
    std::vector<int> order;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ROW ", 0) == 0) order.push_back(std::stoi(line.substr(4)));
    ASSERT_EQ(order.size(), std::size_t(kSessions * kRounds)) << rows;
    // Turns lost: others' writes between two writes of one session.
    int mostLost = 0;
    std::vector<int> last(kSessions, -1);
    for (int at = 0; at < int(order.size()); ++at) {
        if (last[order[at]] >= 0) mostLost = std::max(mostLost, at - last[order[at]] - 1);
        last[order[at]] = at;
    }
    EXPECT_LE(mostLost, 2 * (kSessions - 1)) << rows;
}

// The SQLite transaction opens at the first write, yet everything the T-SQL transaction
// changed since BEGIN (savepoints included) is undone by its rollback.
TEST_P(LockingEitherWay, RollbackUndoesWhatTheFirstWriteOpened) {
    struct Case {
        const char* batch;
        const char* after;  // select a from lk order by a
    };
    const Case cases[] = {
        {"begin tran save tran s insert lk values (2) rollback tran s commit tran",
         "COLS a:int\nROW 1\nDONE 1\n"},
        {"begin tran save tran s rollback tran s insert lk values (2) commit tran",
         "COLS a:int\nROW 1\nROW 2\nDONE 2\n"},
        {"begin tran save tran s save tran t insert lk values (2) rollback tran t "
         "insert lk values (3) rollback tran s commit tran",
         "COLS a:int\nROW 1\nDONE 1\n"},
        {"begin tran truncate table lk rollback tran", "COLS a:int\nROW 1\nDONE 1\n"},
        {"begin tran create table lk2 (b int) insert lk select 5 rollback tran",
         "COLS a:int\nROW 1\nDONE 1\n"},
        {"begin tran begin tran insert lk values (2) commit tran rollback tran",
         "COLS a:int\nROW 1\nDONE 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        run(*writer_, c.batch);
        EXPECT_EQ(run(*reader_, "select a from lk order by a"), c.after);
        EXPECT_EQ(run(*writer_, "select @@trancount, object_id('lk2')"),
                  "COLS :int :int?\nROW 0|NULL\nDONE 1\n");
        run(*writer_, "delete lk insert lk values (1)");
    }
}

}  // namespace
