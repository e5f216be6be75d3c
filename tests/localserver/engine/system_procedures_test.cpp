/*
 * Runs the sp_ system procedures against a fake context and checks the result sets, messages,
 * return codes and catalog rows they leave. The fixture registers two tables, then writes their
 * identity and index details straight into the system tables, so each test starts from the same
 * catalog. A test passes positional arguments with ctx.call, or fills ctx.args and uses
 * ctx.callWithArgs, and then reads ctx.results and ctx.messages. A later call replaces the result
 * sets of the earlier one, so what a test needs from a call must be read before the next.
 */
#include <gtest/gtest.h>

#include "proc_support.h"
#include "system_fake_context.h"

using namespace qsrv::system;
using qsrv::Row;
using qsrv::Value;

namespace {

// Yields 0 when no row has the name, so a missing object shows up as an id that matches nothing
// and not as an error.
int64_t objectId(FakeProcContext& ctx, const std::string& name) {
    Query q(ctx.connection(), "select id from sysobjects where name = ?1");
    q.bind(1, name);
    return q.step() ? q.integer(0) : 0;
}

// A table "orders" with an identity column, a clustered primary key and a
// three-column index, and a table "heap" without indexes.
class SystemProcedures : public ::testing::Test {
protected:
    // The order matters: the tables must be registered before their id can be looked up, and the
    // id is needed for every row written by hand afterwards. A fatal assertion here makes gtest
    // skip the test body.
    void SetUp() override {
        ASSERT_TRUE(ctx.ok) << ctx.setupError;
        // The columns are numbered from 1 in this order, and the index keys below refer to those
        // numbers: customer_id is 2, order_date 3, status 4. The third value marks a column that
        // takes NULL, here total and rate.
        static const TableDef orders{"orders",
                                     0,
                                     "U",
                                     {{"order_id", "int"},
                                      {"customer_id", "int"},
                                      {"order_date", "smalldatetime"},
                                      {"status", "char(1)"},
                                      {"total", "money", true},
                                      {"rate", "decimal(9,2)", true}}};
        static const TableDef heap{"heap", 0, "U", {{"a", "varchar(10)", true}}};
        std::string error;
        ASSERT_TRUE(registerInCatalog(ctx.connection(), "main", orders, error)) << error;
        ASSERT_TRUE(registerInCatalog(ctx.connection(), "main", heap, error)) << error;
        id = objectId(ctx, "orders");
        const std::string sid = std::to_string(id);
        // Bit 128 makes order_id the identity column, with seed 100 and increment 5 in
        // sysidentity. Index 1 gets status 16 | 2 | 2048 = 2066, and index 2 gets 0. The update of
        // indid 0 sets the row count on the table's own entry, which sp_statistics reports as
        // cardinality. Each sysindexkeys row holds table, index, position and column, so (2, 1, 2)
        // puts customer_id first in index 2.
        ASSERT_TRUE(
            ctx.exec("update syscolumns set status = status | 128 where id = " + sid +
                     " and name = 'order_id';"
                     "insert into sysidentity values (" +
                     sid +
                     ", 100, 5, 100);"
                     "insert into sysindexes (name, id, indid, status, keycnt, rows) values "
                     "('pk_orders', " +
                     sid +
                     ", 1, 16 | 2 | 2048, 1, 3), "
                     "('ix_cust_date_status', " +
                     sid +
                     ", 2, 0, 3, 3);"
                     "update sysindexes set rows = 3 where id = " +
                     sid +
                     " and indid = 0;"
                     "insert into sysindexkeys values (" +
                     sid + ", 1, 1, 1), (" + sid + ", 2, 1, 2), (" + sid + ", 2, 2, 3), (" + sid +
                     ", 2, 3, 4);"))
            << ctx.lastError;
    }

    // A missing set is recorded as a failure and answered with an empty one, so the caller can go
    // on; the static object keeps that reference valid. Otherwise the reference points into
    // ctx.results and should not be used after another call.
    const FakeProcContext::ResultSet& result(size_t i) {
        static const FakeProcContext::ResultSet empty;
        EXPECT_LT(i, ctx.results.size());
        return i < ctx.results.size() ? ctx.results[i] : empty;
    }
    // Keeps the column order, so comparing the list checks the positions as well as the names.
    static std::vector<std::string> names(const FakeProcContext::ResultSet& rs) {
        std::vector<std::string> out;
        for (const auto& c : rs.columns) out.push_back(c.name);
        return out;
    }
    // Blanks used as padding survive the conversion, which is why expected values such as "    9"
    // spell them out.
    static std::string text(const Value& v) { return valueText(v); }

    // gtest builds a new fixture for each test, so logins, messages and catalog changes do not
    // carry over from one to the next.
    FakeProcContext ctx;
    int64_t id = 0;
};

// The position of a set is part of what is checked: 0 is the object, 1 its columns, 2 the identity
// column, 4 the indexes and 5 the constraints. Set 3 is covered only by the total of six.
TEST_F(SystemProcedures, HelpOnTableSendsItsResultSetsInOrder) {
    ASSERT_EQ(ctx.call("sp_help", {std::string("orders")}), 0);
    ASSERT_EQ(ctx.results.size(), 6u);
    EXPECT_EQ(names(result(0)),
              (std::vector<std::string>{"Name", "Owner", "Type", "When_created"}));
    EXPECT_EQ(text(result(0).rows.at(0)[2]), "user table");
    EXPECT_EQ(text(result(0).rows.at(0)[1]), "dbo");
    EXPECT_EQ(names(result(1)),
              (std::vector<std::string>{"Column_name", "Type", "Length", "Prec", "Scale",
                                        "Nullable", "Default_name", "Rule_name"}));
    ASSERT_EQ(result(1).rows.size(), 6u);
    // The sixth declared column, decimal(9,2): precision and scale come back as text aligned right
    // in five characters, so 9 becomes four blanks and the digit.
    const Row& rate = result(1).rows[5];
    EXPECT_EQ(text(rate[1]), "decimal");
    EXPECT_EQ(text(rate[3]), "    9");
    EXPECT_EQ(text(rate[4]), "    2");
    EXPECT_EQ(text(rate[5]), "yes");
    EXPECT_EQ(text(result(1).rows[3][3]), "     ");  // char has no precision
    // Identity with the seed and increment the engine keeps.
    EXPECT_EQ(text(result(2).rows.at(0)[0]), "order_id");
    EXPECT_EQ(text(result(2).rows[0][1]), "100");
    EXPECT_EQ(text(result(2).rows[0][2]), "5");
    EXPECT_EQ(names(result(4)),
              (std::vector<std::string>{"index_name", "index_description", "index_keys"}));
    // sysindexes has three rows for this table, but the one with indid 0 stands for the table
    // itself and must not be listed as an index.
    ASSERT_EQ(result(4).rows.size(), 2u);
    // The words come from the status bits set in the fixture together with the index number; a
    // nonclustered index without bits would show neither unique nor primary key.
    EXPECT_EQ(text(result(4).rows[0][1]), "clustered, unique, primary key located on default");
    // The names follow the key position in sysindexkeys, where positions 1, 2 and 3 hold columns
    // 2, 3 and 4.
    EXPECT_EQ(text(result(4).rows[1][2]), "customer_id, order_date, status");
    EXPECT_EQ(text(result(5).rows.at(0)[0]), "PRIMARY KEY (clustered)");
}

TEST_F(SystemProcedures, HelpOnTableWithoutIndexesSaysSo) {
    // Naming the current database with the owner left out must reach the same table as the bare
    // name.
    ASSERT_EQ(ctx.call("sp_help", {std::string("sales..heap")}), 0);
    bool said = false;
    // All messages are searched, as the notice need not be the last one. Severity 0 makes it
    // information and not an error, in line with the return code 0.
    for (const auto& m : ctx.messages)
        said = said || (m.severity == 0 && m.text == "Object does not have any indexes.");
    EXPECT_TRUE(said);
    // The identity set is sent even without an identity column, with a sentence in place of the
    // name and NULL for the seed, so the sets after it keep their positions.
    EXPECT_EQ(text(result(2).rows.at(0)[0]), "No identity column defined.");
    EXPECT_TRUE(qsrv::isNull(result(2).rows[0][1]));
}

// Each case must return a nonzero code and end with one particular message of severity 16. Only
// the last message is compared, so others may come before it.
TEST_F(SystemProcedures, ErrorsComeWithSqlServersNumbers) {
    struct Case {
        const char* proc;
        std::vector<qsrv::system::ProcArgument> args;
        int number;
    };
    // An empty name makes the argument positional; the helper below fills in the name, including
    // its @, to bind by name.
    auto pos = [](std::string v) { return ProcArgument{"", Value{std::move(v)}, {}, false}; };
    auto named = [](std::string n, std::string v) {
        return ProcArgument{std::move(n), Value{std::move(v)}, {}, false};
    };
    // An object in another database counts as not found, just like an unknown one (15009). Too
    // many arguments, an unknown parameter name and a missing required one give 8144, 8145 and
    // 201. The table orders exists but has no stored text, hence 15197. varchar(300) exceeds the
    // limit of 255, and "maybe" is not a valid word for nullability. The password cases separate a
    // wrong old password (15211) from a login that does not exist (15007).
    const std::vector<Case> cases{
        {"sp_help", {pos("nosuch")}, 15009},
        {"sp_help", {pos("otherdb..orders")}, 15009},
        {"sp_help", {pos("orders"), pos("extra")}, 8144},
        {"sp_help", {named("@nosuch", "x")}, 8145},
        {"sp_helptext", {}, 201},
        {"sp_helptext", {pos("orders")}, 15197},
        {"sp_helpindex", {pos("nosuch")}, 15009},
        {"sp_helpdb", {pos("nosuch")}, 15010},
        {"sp_helpsql", {pos("frobnicate")}, 17911},
        {"sp_addtype", {pos("t1"), pos("varchar(300)")}, 15036},
        {"sp_addtype", {pos("t1"), pos("int"), pos("maybe")}, 15040},
        {"sp_addlogin", {pos("sa")}, 15025},
        {"sp_password", {pos("wrong"), pos("new")}, 15211},
        {"sp_password", {pos("x"), pos("y"), pos("nobody")}, 15007},
    };
    for (const auto& c : cases) {
        ctx.args = c.args;
        EXPECT_NE(ctx.callWithArgs(c.proc), 0) << c.proc;
        // Must stop the test here, because calling back() on an empty list is undefined behaviour.
        ASSERT_FALSE(ctx.messages.empty()) << c.proc;
        EXPECT_EQ(ctx.messages.back().number, c.number) << c.proc;
        EXPECT_EQ(ctx.messages.back().severity, 16) << c.proc;
    }
}

TEST_F(SystemProcedures, NamedArgumentsBindInAnyOrder) {
    // The index name is given before the table name, the reverse of the positional order. The
    // pattern ix% leaves out pk_orders but not the table's own row, so 1 + 3 = 4 rows remain of
    // the 5 that the pattern % yields.
    ctx.args = {{"@index_name", Value{std::string("ix%")}, {}, false},
                {"@table_name", Value{std::string("orders")}, {}, false}};
    ASSERT_EQ(ctx.callWithArgs("sp_statistics"), 0);
    ASSERT_EQ(result(0).rows.size(), 4u);  // the table's row and three key columns
}

TEST_F(SystemProcedures, StatisticsListTheTableThenEachIndexColumn) {
    // Positional order is table, owner, database, index pattern.
    ASSERT_EQ(ctx.call("sp_statistics", {std::string("orders"), std::string("dbo"),
                                         std::string("sales"), std::string("%")}),
              0);
    const auto& rs = result(0);
    EXPECT_EQ(names(rs), (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                                   "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME",
                                                   "TYPE", "SEQ_IN_INDEX", "COLUMN_NAME",
                                                   "COLLATION", "CARDINALITY", "PAGES"}));
    // One row for the table, one for the single key column of pk_orders and three for
    // ix_cust_date_status.
    ASSERT_EQ(rs.rows.size(), 5u);
    // The table's row has type 0 and no index name; its cardinality of 3 is the row count the
    // fixture stored under indid 0.
    EXPECT_EQ(text(rs.rows[0][6]), "0");
    EXPECT_TRUE(qsrv::isNull(rs.rows[0][5]));
    EXPECT_EQ(text(rs.rows[0][10]), "3");
    // Unique first (NON_UNIQUE 0), then by type and name.
    EXPECT_EQ(text(rs.rows[1][5]), "pk_orders");
    EXPECT_EQ(text(rs.rows[1][3]), "0");
    // Type 1 is the clustered index; the nonclustered one below has type 3.
    EXPECT_EQ(text(rs.rows[1][6]), "1");
    for (int seq = 1; seq <= 3; ++seq) {
        // Rows 0 and 1 belong to the table and pk_orders, so key column 1 is found in row 2 and
        // key column 3 in row 4.
        const Row& r = rs.rows[static_cast<size_t>(seq) + 1];
        EXPECT_EQ(text(r[5]), "ix_cust_date_status");
        EXPECT_EQ(text(r[3]), "1");
        EXPECT_EQ(text(r[6]), "3");
        EXPECT_EQ(text(r[7]), std::to_string(seq));
    }
    EXPECT_EQ(text(rs.rows[4][8]), "status");
}

TEST_F(SystemProcedures, ColumnsGiveOdbcTypes) {
    ASSERT_EQ(ctx.call("sp_columns", {std::string("orders")}), 0);
    const auto& rs = result(0);
    ASSERT_EQ(rs.rows.size(), 6u);
    struct Expect {
        const char* column;
        const char* typeName;
        int dataType;
        const char* precision;
        const char* length;
        int nullable;
    };
    // The identity bit turns the type name into "int identity" while the code stays 4. For money
    // and decimal the length is the precision plus 2, leaving room for sign and decimal point: 19
    // gives 21 and 9 gives 11.
    const Expect expected[] = {{"order_id", "int identity", 4, "10", "4", 0},
                               {"customer_id", "int", 4, "10", "4", 0},
                               {"order_date", "smalldatetime", 11, "16", "16", 0},
                               {"status", "char", 1, "1", "1", 0},
                               {"total", "money", 3, "19", "21", 1},
                               {"rate", "decimal", 3, "9", "11", 1}};
    // The row count was asserted to be 6 above; without that, surplus rows would index past the
    // end of expected.
    for (size_t i = 0; i < rs.rows.size(); ++i) {
        const Row& r = rs.rows[i];
        EXPECT_EQ(text(r[3]), expected[i].column);
        EXPECT_EQ(text(r[5]), expected[i].typeName) << expected[i].column;
        EXPECT_EQ(text(r[4]), std::to_string(expected[i].dataType)) << expected[i].column;
        EXPECT_EQ(text(r[6]), expected[i].precision) << expected[i].column;
        EXPECT_EQ(text(r[7]), expected[i].length) << expected[i].column;
        EXPECT_EQ(text(r[10]), std::to_string(expected[i].nullable)) << expected[i].column;
    }
}

// @ODBCVer 3 gives the date and time types ODBC 3's codes; ODBC 2's stay the default.
TEST_F(SystemProcedures, OdbcVersionThreeDateTimeCodes) {
    // A procedure with a datetime parameter (type 61) and an int parameter (type 56), entered by
    // hand because only the catalog rows matter here.
    ASSERT_TRUE(ctx.exec(
        "insert into sysobjects (id, name, uid, type, crdate) values (901, 'stamp_it', 1, "
        "'P ', 0);"
        "insert into syscolumns (id, number, colid, status, type, length, usertype, name, prec, "
        "scale) values (901, 0, 1, 8, 61, 8, 12, '@at', 23, 3), "
        "(901, 0, 2, 8, 56, 4, 7, '@n', 10, 0);"))
        << ctx.lastError;
    // Stands for the owner and database parameters that are skipped, so that the column name and
    // @ODBCVer can still be passed by position.
    const qsrv::Value null = qsrv::Null{};
    struct Case {
        const char* proc;
        std::vector<qsrv::Value> args;
        // DATA_TYPE is at index 4 in sp_columns but at 5 in sp_sproc_columns.
        size_t dataTypeColumn;
        std::vector<std::string> codes;  // DATA_TYPE by row
    };
    // Leaving the version out must give the same code as passing 2, namely 11, while 3 gives 93.
    // The char column keeps its code 1 under version 3, and in the procedure only the middle row
    // changes: the return value and @n remain 4.
    const Case cases[] = {
        {"sp_columns", {std::string("orders"), null, null, std::string("order_date")}, 4, {"11"}},
        {"sp_columns",
         {std::string("orders"), null, null, std::string("order_date"), int64_t{2}},
         4,
         {"11"}},
        {"sp_columns",
         {std::string("orders"), null, null, std::string("order_date"), int64_t{3}},
         4,
         {"93"}},
        {"sp_columns",
         {std::string("orders"), null, null, std::string("status"), int64_t{3}},
         4,
         {"1"}},
        {"sp_sproc_columns", {std::string("stamp_it")}, 5, {"4", "11", "4"}},
        {"sp_sproc_columns",
         {std::string("stamp_it"), null, null, null, int64_t{3}},
         5,
         {"4", "93", "4"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ctx.call(c.proc, c.args), 0) << c.proc;
        std::vector<std::string> got;
        for (const auto& r : result(0).rows) got.push_back(text(r[c.dataTypeColumn]));
        EXPECT_EQ(got, c.codes) << c.proc << " " << c.args.size();
    }
}

TEST_F(SystemProcedures, TablesFilterByTypeList) {
    // The type list carries its own quotes inside the string. The answer is sorted by name, since
    // heap comes first although orders was registered first.
    ASSERT_EQ(ctx.call("sp_tables", {Value{qsrv::Null{}}, Value{qsrv::Null{}}, Value{qsrv::Null{}},
                                     std::string("'TABLE'")}),
              0);
    std::vector<std::string> got;
    for (const auto& r : result(0).rows) got.push_back(text(r[2]));
    EXPECT_EQ(got, (std::vector<std::string>{"heap", "orders"}));
    ASSERT_EQ(ctx.call("sp_tables", {std::string("sys%")}), 0);
    for (const auto& r : result(0).rows) EXPECT_EQ(text(r[3]), "SYSTEM TABLE");
    // The loop above passes without checking anything when there are no rows, so this makes sure
    // there were some.
    EXPECT_FALSE(result(0).rows.empty());
}

TEST_F(SystemProcedures, SprocColumnsStartWithTheReturnValue) {
    // Status 8 marks an input parameter and 72 = 64 | 8 an output one; the checks below expect
    // them as column types 1 and 2. Type 38 with length 4 is the nullable form of int.
    ASSERT_TRUE(ctx.exec(
        "insert into sysobjects (id, name, uid, type, crdate) values (900, 'place_order', 1, "
        "'P ', 0);"
        "insert into syscolumns (id, number, colid, status, type, length, usertype, name, prec, "
        "scale) values (900, 0, 1, 8, 38, 4, 7, '@customer_id', 10, 0), "
        "(900, 0, 2, 72, 38, 4, 7, '@order_id', 10, 0);"))
        << ctx.lastError;
    ASSERT_EQ(ctx.call("sp_sproc_columns", {std::string("place_order")}), 0);
    const auto& rs = result(0);
    // The two stored parameters plus a row for the return value, which has no entry in syscolumns;
    // its column type is 5 and it is not nullable.
    ASSERT_EQ(rs.rows.size(), 3u);
    EXPECT_EQ(text(rs.rows[0][3]), "@RETURN_VALUE");
    EXPECT_EQ(text(rs.rows[0][4]), "5");
    EXPECT_EQ(text(rs.rows[0][11]), "0");
    EXPECT_EQ(text(rs.rows[1][4]), "1");
    EXPECT_EQ(text(rs.rows[2][3]), "@order_id");
    EXPECT_EQ(text(rs.rows[2][4]), "2");
    EXPECT_EQ(text(rs.rows[2][6]), "int");
    // The procedure's group number is added to its name, and the stored number 0 is shown as 1.
    EXPECT_EQ(text(rs.rows[2][2]), "place_order;1");
}

TEST_F(SystemProcedures, AddTypeMakesAUserTypeThatHelpShows) {
    ASSERT_EQ(ctx.call("sp_addtype",
                       {std::string("phone"), std::string("varchar(20)"), std::string("null")}),
              0);
    ASSERT_EQ(ctx.call("sp_addtype", {std::string("code"), std::string("char(3)")}), 0);
    Query q(ctx.connection(),
            "select usertype, type, length, allownulls from systypes where name = 'phone'");
    ASSERT_TRUE(q.step());
    // User types are numbered from 100 up, apart from the built-in ones.
    EXPECT_GE(q.integer(0), 100);
    EXPECT_EQ(q.integer(1), 39);
    EXPECT_EQ(q.integer(2), 20);
    EXPECT_EQ(q.integer(3), 1);
    ASSERT_EQ(ctx.call("sp_help", {std::string("phone")}), 0);
    EXPECT_EQ(text(result(0).rows.at(0)[1]), "varchar");
    // Without an argument the second set lists the user types by name, without the built-in ones;
    // "code" precedes "phone" although it was added later.
    ASSERT_EQ(ctx.call("sp_help"), 0);
    std::vector<std::string> types;
    for (const auto& r : result(1).rows) types.push_back(text(r[0]));
    EXPECT_EQ(types, (std::vector<std::string>{"code", "phone"}));
    // Type names clash regardless of case, so the existing "phone" blocks this one.
    EXPECT_NE(ctx.call("sp_addtype", {std::string("PHONE"), std::string("int")}), 0);
    EXPECT_EQ(ctx.messages.back().number, 15029);
}

TEST_F(SystemProcedures, HelpSqlFindsKeywordsLoosely) {
    struct Case {
        const char* topic;
        const char* firstLine;
    };
    // Case, leading blanks and repeated blanks are ignored. A topic may be shorter than the entry
    // ("create" finds CREATE TABLE) or longer ("select * from t" still finds SELECT).
    for (auto c :
         {Case{"select", "SELECT [ALL | DISTINCT] select_list"},
          Case{"  Create   Table ", "CREATE TABLE [[database.]owner.]table ("},
          Case{"create", "CREATE TABLE [[database.]owner.]table ("},
          Case{"select * from t", "SELECT [ALL | DISTINCT] select_list"}, Case{"begin", "BEGIN"}}) {
        ASSERT_EQ(ctx.call("sp_helpsql", {std::string(c.topic)}), 0) << c.topic;
        EXPECT_EQ(text(result(0).rows.at(0)[0]), c.firstLine) << c.topic;
        EXPECT_EQ(result(0).columns.at(0).name, "helptext");
    }
    ASSERT_EQ(ctx.call("sp_helpsql"), 0);
    EXPECT_GT(result(0).rows.size(), 20u);
}

TEST_F(SystemProcedures, LoginsNeedSaAndNeverEchoPasswords) {
    // The context starts out with a login that may add others; the test changes ctx.info.login
    // below to act as someone else.
    ASSERT_EQ(ctx.call("sp_addlogin", {std::string("clerk"), std::string("pw-123")}), 0);
    EXPECT_EQ(ctx.logins["clerk"], "pw-123");
    for (const auto& m : ctx.messages) EXPECT_EQ(m.text.find("pw-123"), std::string::npos);
    ctx.info.login = "clerk";
    EXPECT_NE(ctx.call("sp_addlogin", {std::string("other"), std::string("x")}), 0);
    EXPECT_EQ(ctx.messages.back().number, 15247);
    // A user changes only their own password, and needs the old one.
    EXPECT_NE(ctx.call("sp_password", {std::string("x"), std::string("y"), std::string("sa")}), 0);
    EXPECT_EQ(ctx.messages.back().number, 15247);
    // With no login named, the caller's own password is changed, so the old one must match.
    ASSERT_EQ(ctx.call("sp_password", {std::string("pw-123"), std::string("pw-456")}), 0);
    EXPECT_EQ(ctx.logins["clerk"], "pw-456");
    // sa sets anyone's password without the old one.
    ctx.info.login = "sa";
    ASSERT_EQ(
        ctx.call("sp_password", {Value{qsrv::Null{}}, std::string("reset"), std::string("clerk")}),
        0);
    EXPECT_EQ(ctx.logins["clerk"], "reset");
}

TEST_F(SystemProcedures, WhoListsSessionsAndFilters) {
    ProcessInfo a;
    a.info.spid = 12;
    a.info.login = "sa";
    a.info.hostName = "ws1";
    a.database = "sales";
    // The copy shares host and database with a. Only b sets command and status, so a shows what an
    // idle session reports by default.
    ProcessInfo b = a;
    b.info.spid = 3;
    b.info.login = "clerk";
    b.command = "SELECT";
    b.status = "runnable";
    ctx.processList = {a, b};
    ASSERT_EQ(ctx.call("sp_who"), 0);
    const auto& rs = result(0);
    EXPECT_EQ(names(rs), (std::vector<std::string>{"spid", "status", "loginame", "hostname", "blk",
                                                   "dbname", "cmd"}));
    ASSERT_EQ(rs.rows.size(), 2u);
    // Rows are ordered by spid: 3 comes before 12 although the session list has them the other way
    // round.
    EXPECT_EQ(text(rs.rows[0][0]), "3");
    // The status is padded to ten characters and the blocking spid is aligned right in five.
    EXPECT_EQ(text(rs.rows[0][1]), "runnable  ");
    EXPECT_EQ(text(rs.rows[0][4]), "    0");
    EXPECT_EQ(text(rs.rows[1][6]), "AWAITING COMMAND");
    // The argument may be a login name or, when it is a number as below, a spid.
    ASSERT_EQ(ctx.call("sp_who", {std::string("clerk")}), 0);
    ASSERT_EQ(result(0).rows.size(), 1u);
    ASSERT_EQ(ctx.call("sp_who", {std::string("12")}), 0);
    ASSERT_EQ(result(0).rows.size(), 1u);
    EXPECT_EQ(text(result(0).rows[0][2]), "sa");
}

// A name longer than its column's declared width widens the column instead of being cut.
TEST_F(SystemProcedures, LongNamesAreNotCut) {
    const std::string name(40, 'n');
    ASSERT_TRUE(ctx.exec("insert into sysobjects (id, name, uid, type, crdate) values (902, '" +
                         name + "', 1, 'V ', 0)"))
        << ctx.lastError;
    ASSERT_EQ(ctx.call("sp_help"), 0);
    bool found = false;
    for (const auto& r : result(0).rows) found = found || text(r[0]) == name;
    EXPECT_TRUE(found);
    // Finding the full value in a row is not enough; the length declared for the column has to
    // grow with it.
    EXPECT_GE(result(0).columns[0].type.length, 40);
}

TEST_F(SystemProcedures, HelpDbListsEveryDatabase) {
    ASSERT_EQ(ctx.call("sp_helpdb"), 0);
    const auto& rs = result(0);
    EXPECT_EQ(names(rs),
              (std::vector<std::string>{"name", "db_size", "owner", "dbid", "created", "status"}));
    // The context knows two databases, master and sales.
    ASSERT_EQ(rs.rows.size(), 2u);
    EXPECT_EQ(text(rs.rows[1][0]), "sales");
    // Eleven characters hold a date without a time, such as "Jan  1 1996".
    EXPECT_EQ(text(rs.rows[1][4]).size(), 11u);
    // The name matches regardless of case, and asking for one database adds a second result set.
    ASSERT_EQ(ctx.call("sp_helpdb", {std::string("SALES")}), 0);
    EXPECT_EQ(ctx.results.size(), 2u);
}

TEST_F(SystemProcedures, ServerInfoComesFromItsTable) {
    ASSERT_EQ(ctx.call("sp_server_info"), 0);
    const auto& rs = result(0);
    ASSERT_GT(rs.rows.size(), 20u);
    EXPECT_EQ(text(rs.rows[0][1]), "DBMS_NAME");
    EXPECT_EQ(text(rs.rows[0][2]), "SQL Server");
    // An attribute number, passed as an integer, narrows the list to that single row.
    ASSERT_EQ(ctx.call("sp_server_info", {int64_t{500}}), 0);
    ASSERT_EQ(result(0).rows.size(), 1u);
    EXPECT_EQ(text(result(0).rows[0][1]), "SYS_SPROC_VERSION");
}

TEST_F(SystemProcedures, HelpTextReturnsTheStoredRows) {
    // The second piece of text is inserted first, so the right order can only come from sorting by
    // colid.
    ASSERT_TRUE(ctx.exec(
        "insert into sysobjects (id, name, uid, type, crdate) values (901, 'v1', 1, 'V ', 0);"
        "insert into syscomments (id, number, colid, texttype, language, text) values "
        "(901, 0, 2, 0, 0, 'second'), (901, 0, 1, 0, 0, 'create view v1 as');"))
        << ctx.lastError;
    ASSERT_EQ(ctx.call("sp_helptext", {std::string("v1")}), 0);
    ASSERT_EQ(result(0).rows.size(), 2u);
    EXPECT_EQ(text(result(0).rows[0][0]), "create view v1 as");
    EXPECT_EQ(result(0).columns[0].name, "text");
}

}  // namespace
