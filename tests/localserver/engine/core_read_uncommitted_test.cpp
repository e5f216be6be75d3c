// Switching read_uncommitted by compiling the pragma: the flag takes effect for the next
// statement's table locks, and statements prepared before the switch keep their program.
#include <gtest/gtest.h>

#include "read_uncommitted.h"
#include "sqlite_util.h"

using namespace qsrv;

namespace {

struct Connection {
    explicit Connection(const char* uri) {
        sqlite3_open_v2(uri, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr);
    }
    ~Connection() { sqlite3_close(db); }
    bool run(const char* sql) {
        std::string error;
        return system::execute(db, sql, error);
    }
    sqlite3* db = nullptr;
};

// Steps a prepared read of t once; its result code.
int readOnce(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
}

TEST(ReadUncommitted, CompiledPragmaSwitchesLocksWithoutPreparingAgain) {
    const char* uri = "file:read_uncommitted_test?mode=memory&cache=shared";
    Connection writer(uri), reader(uri);
    ASSERT_TRUE(writer.run("create table t (a int); insert into t values (1)"));
    ASSERT_TRUE(compilingSetsFlag(reader.db));
    EXPECT_EQ(readUncommitted(reader.db), true);

    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader.db, "select a from t", -1, &raw, nullptr), SQLITE_OK);
    system::StmtPtr read(raw);
    // Another connection's open write: a locking read meets its table lock, a dirty one not.
    ASSERT_TRUE(writer.run("begin; insert into t values (2)"));
    const struct {
        bool dirty;
        int rc;
    } kSteps[] = {{false, SQLITE_LOCKED}, {true, SQLITE_ROW}, {false, SQLITE_LOCKED}};
    for (const auto& k : kSteps) {
        ASSERT_TRUE(setReadUncommitted(reader.db, k.dirty, true));
        EXPECT_EQ(readUncommitted(reader.db), k.dirty);
        EXPECT_EQ(readOnce(read.get()) & 0xff, k.rc) << "dirty " << k.dirty;
    }
    EXPECT_EQ(sqlite3_stmt_status(read.get(), SQLITE_STMTSTATUS_REPREPARE, 0), 0);
    // Running the pragma does the same, at the cost of that statement's program.
    ASSERT_TRUE(setReadUncommitted(reader.db, true, false));
    EXPECT_EQ(readOnce(read.get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_stmt_status(read.get(), SQLITE_STMTSTATUS_REPREPARE, 0), 1);
    ASSERT_TRUE(writer.run("commit"));
}

}  // namespace
