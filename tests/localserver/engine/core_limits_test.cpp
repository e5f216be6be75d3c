// What a hostile or careless batch may ask for: answered with an error or a result, never a crash.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

std::string chain(const std::string& term, const std::string& op, int terms) {
    std::string out = term;
    for (int i = 1; i < terms; ++i) out += op + term;
    return out;
}

TEST(Limits, OperatorChainsGiveAnErrorOrAResult) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    for (const char* op : {"+", "*", "|"}) {
        auto sink = f.run("select " + chain("1", op, 10000));
        ASSERT_EQ(sink.errors().size(), 1u) << op;
        EXPECT_EQ(sink.errors()[0].number, 191) << op;
    }
    // Long but reasonable chains still run; those SQLite cannot take give 191 in its place.
    EXPECT_EQ(f.run("select " + chain("1", "+", 20)).rows(),
              std::vector<Row>{{Value(int64_t{20})}});
    auto sink = f.run("select 1 where " + chain("1=0", " or ", 500) + " or 1=1");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows().size(), 1u);
    sink = f.run("select 1 where " + chain("1=1", " and ", 500));
    EXPECT_EQ(sink.rows().size(), 1u) << sink.text();
    // Long sums and concatenations, as scripts write them, run up to the parser's height limit.
    sink =
        f.run("declare @x varchar(255) select @x = " + chain("'a'", "+", 200) + " select len(@x)");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{200})}});
    sink = f.run("select " + chain("2", " * 1 + ", 500));
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{1000})}}) << sink.text();
    sink = f.run("select " + chain("1", "-", 100) + ", " + chain("100", " / 2 * 2 - ", 40));
    EXPECT_EQ(sink.rows(), (std::vector<Row>{{Value(int64_t{-98}), Value(int64_t{-3800})}}))
        << sink.text();
}

// A chain gives the same values, types and errors as the single operations it is made of.
TEST(Limits, OperatorChainsComputeStepByStep) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "select 1 + 2.5 * 2 - 1, 'ab' + 'c' + null, null + 1 + 2, 7 / 2 * 2.0, 10 % 4 + 1,"
        " convert(money, 1.5) + 2 + 0.25");
    EXPECT_EQ(sink.text(),
              "COLS :numeric(15,1) :varchar(6)? :int? :numeric(13,1) :int :numeric(20,4)?\n"
              "ROW 5.0|NULL|NULL|6.0|3|3.7500\nDONE 1\n");
    sink = f.run("select 1 + 1 / 0 + 1");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 8134);
}

// replicate() on binary bytes once grew its result to the full count, re-measuring it each step.
TEST(Limits, ReplicateIsCappedWhateverItRepeats) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "select datalength(replicate(0xab, 100000000)) / 256, len(replicate('ab', 1000000000)),"
        " len(replicate('\xc3\xa9', 9000)), datalength(replicate('\xc3\xa9', 9000)),"
        " replicate('xy', 3), replicate('', 5), replicate('a', -1)");
    EXPECT_EQ(sink.text(),
              "COLS :int? :int? :int? :int? :varchar(8000)? :varchar(8000)? :varchar(8000)?\n"
              "ROW 31|8000|8000|8000|'xyxyxy'|''|NULL\nDONE 1\n");
}

// The identity column's type bounds its values: past them an insert fails and adds nothing.
TEST(Limits, IdentityBeyondItsTypeIs8115) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    const struct {
        const char* type;
        const char* seed;
        const char* last;
        const char* shown;
    } kCases[] = {
        {"tinyint", "254", "255", "tinyint"},
        {"smallint", "32766", "32767", "smallint"},
        {"int", "2147483646", "2147483647", "int"},
        {"numeric(2,0)", "98", "99", "numeric"},
    };
    for (const auto& c : kCases) {
        const std::string table = std::string("id_") + c.shown;
        ASSERT_TRUE(f.run("create table " + table + " (id " + c.type + " identity(" + c.seed +
                          ", 1), v int)\ninsert " + table + " (v) values (1)\ninsert " + table +
                          " (v) values (2)")
                        .errors()
                        .empty())
            << c.type;
        auto sink = f.run("insert " + table + " (v) values (3)");
        ASSERT_EQ(sink.errors().size(), 1u) << c.type << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 8115);
        EXPECT_EQ(sink.errors()[0].text, std::string("Arithmetic overflow error converting "
                                                     "IDENTITY to data type ") +
                                             c.shown + ".");
        EXPECT_EQ(f.run("select count(*), max(id) from " + table).text(),
                  std::string("COLS :int :") + c.type + "?\nROW 2|" + c.last + "\nDONE 1\n")
            << c.type;
    }
}

// SQLite attaches at most ten databases to a connection; a session may still use any number.
TEST(Limits, ASessionUsesManyDatabasesInTurn) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    for (int i = 0; i < 15; ++i) {
        const std::string db = "many" + std::to_string(i);
        auto sink = f.run("create database " + db + "\nuse " + db +
                          "\ncreate table t (a int)\ninsert t values (" + std::to_string(i) + ")");
        ASSERT_TRUE(sink.errors().empty()) << db << "\n" << sink.text();
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 15; ++i) {
            const std::string db = "many" + std::to_string(i);
            EXPECT_EQ(f.run("select a from " + db + "..t").rows(),
                      std::vector<Row>{{Value(int64_t{i})}})
                << db;
        }
    }
    auto sink = f.run("use master\nselect count(*) from many3..t, many14..t, many7..t");
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{1})}}) << sink.text();
}

// A batch's size in memory is many times its text: past a million tokens it is refused
// before it is parsed, however long its strings are.
TEST(Limits, BatchesBeyondAMillionTokensGive701) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    std::string batch = "select 1";
    batch.reserve(1'100'000);
    for (int i = 0; i < 500'000; ++i) batch += ",1";  // a million tokens and two
    auto sink = f.run(batch);
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text().substr(0, 200);
    EXPECT_EQ(sink.errors()[0].number, 701);
    EXPECT_EQ(sink.errors()[0].text,
              "There is insufficient system memory to run this query: a batch holds at most "
              "1000000 names, values and symbols. Split it into smaller batches.");
    sink = f.run("declare @t varchar(255) select @t = '" + std::string(8'000'000, 'x') +
                 "' select len(@t)");
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{255})}}) << sink.text().substr(0, 200);
}

// Prepared statements and server cursors stay until released; a session keeps a bounded
// number of them, and releasing one makes room again.
TEST(Limits, PreparedStatementsAndCursorsPerSessionAreBounded) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    const std::string prepare = "declare @h int exec sp_prepare @h output, N'', N'select 1'";
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(f.run(prepare).errors().empty()) << i;
    auto sink = f.run(prepare);
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 701);
    EXPECT_EQ(sink.errors()[0].text,
              "There is insufficient system memory to run this query: a session keeps at most "
              "4096 prepared statements of 64 MB in all. sp_unprepare releases them.");
    EXPECT_TRUE(f.run("exec sp_unprepare 17\n" + prepare).errors().empty());

    // Large statements reach the byte bound first.
    auto other = f.newSession();
    std::string big;
    for (int i = 0; i < 9000; ++i) big += "select 'abcdefghij'\n";
    std::string quoted;
    for (char c : big) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    int made = 0;
    for (; made < 1000; ++made) {
        sink =
            f.run("declare @h int exec sp_prepare @h output, N'', N'" + quoted + "'", other.get());
        if (!sink.errors().empty()) break;
    }
    EXPECT_EQ(sink.errors().at(0).number, 701);
    EXPECT_EQ(made, 64 * 1024 * 1024 / int(big.size()));

    auto cursorOpen = [](const std::string& sql) {
        RpcRequest rpc;
        rpc.procName = "sp_cursoropen";
        RpcParam cursor, stmt;
        cursor.type.type = {SqlType::Int, 4};
        cursor.value = Null{};
        cursor.output = true;
        stmt.type.type = {SqlType::NVarChar, 200};
        stmt.value = sql;
        rpc.params = {cursor, stmt};
        return rpc;
    };
    auto third = f.newSession();
    CancelToken cancel;
    for (int i = 0; i < 1024; ++i) {
        RecordingSink cs;
        third->executeRpc(cursorOpen("select 1"), cs, cancel);
        ASSERT_TRUE(cs.errors().empty()) << i << cs.text();
    }
    RecordingSink cs;
    third->executeRpc(cursorOpen("select 1"), cs, cancel);
    ASSERT_EQ(cs.errors().size(), 1u) << cs.text();
    EXPECT_EQ(cs.errors()[0].number, 701);
    EXPECT_EQ(cs.errors()[0].text,
              "There is insufficient system memory to run this query: a session keeps at most "
              "1024 server cursors open. sp_cursorclose releases them.");
}

// One statement may read as many databases as SQLite attaches at once; past that it is told
// so, instead of losing one it had attached ("no such table").
TEST(Limits, AStatementOverTooManyDatabasesNamesTheLimit) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    std::string from;
    for (int i = 0; i < 12; ++i) {
        const std::string db = "lru" + std::to_string(i);
        ASSERT_TRUE(f.run("create database " + db + "\nuse " + db +
                          "\ncreate table t (a int)\ninsert t values (1)\nuse master")
                        .errors()
                        .empty())
            << db;
        from += (i ? ", " : "") + db + "..t t" + std::to_string(i);
    }
    auto sink = f.run("select count(*) from " + from);
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 40000);
    EXPECT_EQ(sink.errors()[0].text,
              "Cannot open database 'lru9': one statement may use at most 10 databases, master "
              "and the current database included.");
    // Nine besides master fit, and the next statement may use others again.
    from.clear();
    for (int i = 3; i < 12; ++i)
        from += (i > 3 ? ", " : "") + std::string("lru") + std::to_string(i) + "..t";
    EXPECT_EQ(f.run("select count(*) from " + from).rows(), std::vector<Row>{{Value(int64_t{1})}});
    EXPECT_EQ(f.run("select count(*) from lru0..t, lru1..t, lru2..t").rows(),
              std::vector<Row>{{Value(int64_t{1})}});
}

// Generated scripts filter on IN lists of thousands of values.
TEST(Limits, InListsTakeTensOfThousandsOfValues) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table il (a int, s varchar(10))\ninsert il values (7, 'x7')\n"
                      "insert il values (20001, 'x20001')")
                    .errors()
                    .empty());
    std::string numbers, strings;
    for (int i = 1; i <= 20000; ++i) {
        numbers += (i > 1 ? ", " : "") + std::to_string(i);
        strings += (i > 1 ? ", 'x" : "'x") + std::to_string(i) + "'";
    }
    auto sink =
        f.run("select a from il where a in (" + numbers + ")\n" + "select a from il where s in (" +
              strings + ")\n" + "select a from il where a not in (" + numbers + ")");
    EXPECT_EQ(sink.rows(),
              (std::vector<Row>{{Value(int64_t{7})}, {Value(int64_t{7})}, {Value(int64_t{20001})}}))
        << sink.text().substr(0, 300);
}

// A temporary table made inside EXEC() or a procedure ends with it; one made before stays.
TEST(TempTables, EndWithTheExecOrProcedureThatMadeThem) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "create table #outer (a int)\n"
        "exec('create table #inner (a int) insert #inner values (1) select a from #inner')\n"
        "select name from tempdb..sysobjects where name like '#%' order by name");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows().back(), Row{Value(std::string("#outer"))}) << sink.text();
    EXPECT_EQ(f.run("select a from #inner").errors().at(0).number, 208);
    ASSERT_TRUE(f.run("create proc makes_temp as create table #p (a int) insert #p values (2)")
                    .errors()
                    .empty());
    sink = f.run("exec makes_temp\nselect count(*) from tempdb..sysobjects where name = '#p'");
    EXPECT_EQ(sink.rows(), std::vector<Row>{{Value(int64_t{0})}}) << sink.text();
    // The name is free again.
    EXPECT_TRUE(f.run("exec('create table #inner (b int)')").errors().empty());
}

}  // namespace
