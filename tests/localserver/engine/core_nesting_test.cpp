// Statements nested deeper than a session thread's stack can follow end in 191, not a crash.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

constexpr const char* kTooDeep =
    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up "
    "into smaller queries.";

// Runs fn on a thread with a stack of the given size, as a session runs on its own thread.
void onThreadWithStack(std::size_t bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// "t0 <join> t1 <on> <join> t2 <on> ..." over `tables` references of one table.
std::string joinChain(int tables, const std::string& join, const std::string& on) {
    std::string out = "jt j0";
    for (int i = 1; i < tables; ++i) out += join + "jt j" + std::to_string(i) + on;
    return out;
}

TEST(Nesting, LongJoinChainsGive191InEveryStatement) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table jt (a int)\ninsert jt values (1)").errors().empty());
    const std::string inner = joinChain(8000, " join ", " on 1 = 1");
    const std::string left = joinChain(8000, " left join ", " on 1 = 1");
    const std::string cross = joinChain(8000, " cross join ", "");
    const std::string kCases[] = {
        "select count(*) from " + inner,
        "select count(*) from " + left,
        "select count(*) from " + cross,
        "insert jt select j0.a from " + inner,
        "update jt set a = 2 from " + inner,
        "delete jt from " + left,
        "create view jv as select j0.a from " + inner,
        "if exists (select * from " + cross + ") select 1",
        "set showplan on\nselect count(*) from " + inner,
        "create proc jp as select count(*) from " + joinChain(50000, " join ", " on 1 = 1"),
    };
    for (const auto& sql : kCases) {
        auto sink = f.run(sql);
        ASSERT_EQ(sink.errors().size(), 1u) << sql.substr(0, 60) << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 191) << sql.substr(0, 60);
        EXPECT_EQ(sink.errors()[0].text, kTooDeep);
        f.run("set showplan off");
    }
    // Nothing was made or changed, and joins of ordinary length still run.
    auto sink = f.run(
        "select count(*) from sysobjects where name in ('jv', 'jp')\n"
        "select a from jt\n"
        "select count(*) from " +
        joinChain(20, " join ", " on 1 = 1"));
    EXPECT_EQ(sink.text(),
              "COLS :int\nROW 0\nDONE 1\nCOLS a:int\nROW 1\nDONE 1\nCOLS :int\nROW 1\nDONE 1\n");
}

// Each view is expanded inside the one that selects from it: the chain ends where the
// session thread's stack would, whatever its size.
TEST(Nesting, ViewChainsEndIn191BeforeTheStackDoes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table vbase (a int)\ninsert vbase values (7)").errors().empty());
    ASSERT_TRUE(f.run("create view v0 as select a from vbase").errors().empty());
    int level = 1;
    onThreadWithStack(1024 * 1024, [&] {
        for (; level < 3000; ++level) {
            auto sink = f.run("create view v" + std::to_string(level) + " as select a from v" +
                              std::to_string(level - 1));
            if (!sink.errors().empty()) {
                EXPECT_EQ(sink.errors()[0].number, 191) << level << "\n" << sink.text();
                break;
            }
        }
        auto sink = f.run("select a from v" + std::to_string(level - 1));
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 191);
    });
    EXPECT_LT(level, 3000);
    EXPECT_GT(level, 20);
    // SQLite itself takes subqueries some fifteen deep.
    auto sink = f.run("select a from v10");
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{7})}}) << sink.text();
    // Derived tables nest the same way.
    std::string derived = "select a from vbase";
    for (int i = 0; i < 240; ++i) derived = "select a from (" + derived + ") d" + std::to_string(i);
    onThreadWithStack(512 * 1024, [&] {
        auto sink = f.run(derived);
        ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 191);
    });
}

// Each view joins the one before twice, so expanding one doubles the tables per level: the
// translation stops at a bound instead of running (and ignoring attention) for minutes.
TEST(Nesting, ViewsThatDoubleEndAtTheTableLimit) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table dbase (a int)\ninsert dbase values (3)").errors().empty());
    ASSERT_TRUE(f.run("create view d0 as select a from dbase").errors().empty());
    int level = 1;
    RecordingSink sink;
    for (; level <= 24; ++level) {
        const std::string prev = "d" + std::to_string(level - 1);
        sink = f.run("create view d" + std::to_string(level) + " as select x.a from " + prev +
                     " x join " + prev + " y on x.a = y.a");
        if (!sink.errors().empty()) break;
    }
    ASSERT_EQ(sink.errors().size(), 1u) << level;
    EXPECT_EQ(sink.errors()[0].number, 4414);
    EXPECT_EQ(sink.errors()[0].text,
              "Could not allocate ancillary table for view or function resolution. The maximum "
              "number of tables in a query (4096) was exceeded.");
    EXPECT_LT(level, 14);
    EXPECT_EQ(f.run("select a from d4").rows(), std::vector<Row>{{Value(int64_t{3})}});
    // Deeper ones are more than SQLite plans: its limits read as SQL Server's.
    for (int deep = 7; deep < level; ++deep) {
        sink = f.run("select count(*) from d" + std::to_string(deep));
        ASSERT_EQ(sink.errors().size(), 1u) << deep << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 8623) << deep << sink.text();
    }
    // The bound is per statement: the same views again, and a query that reads many tables.
    sink = f.run("select count(*) from d" + std::to_string(level - 1));
    EXPECT_NE(sink.errors().at(0).number, 4414) << sink.text();
    EXPECT_EQ(f.run("select a from d4").rows(), std::vector<Row>{{Value(int64_t{3})}});
    std::string unions = "select a from dbase";
    for (int i = 0; i < 400; ++i) unions += " union all select a from d0";
    EXPECT_EQ(f.run("select count(*) from (" + unions + ") u").rows(),
              std::vector<Row>{{Value(int64_t{401})}});
}

}  // namespace
