// What CT-Library programs do: dynamic (prepared) statements and text sent with
// ct_send_data through the pointer of a fetched row.
#include <ctpublic.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace {

// The callbacks are plain functions without access to the fixture, so they share this list. It
// takes errors from the client library as well as from the server.
std::vector<std::string>& serverErrors() {
    static std::vector<std::string> errors;
    return errors;
}

CS_RETCODE onClientMessage(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* m) {
    // The prefix tells the library's own complaints from server errors, which begin with their
    // number.
    serverErrors().push_back(std::string("client: ") + m->msgstring);
    return CS_SUCCEED;
}

CS_RETCODE onServerMessage(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* m) {
    // Severities up to 10 are information, not errors; leaving them out lets a test take an empty
    // list as success.
    if (m->severity > 10) serverErrors().push_back(std::to_string(m->msgnumber) + " " + m->text);
    return CS_SUCCEED;
}

// The server is shared by the suite, while context, connection and command are new for each test.
// Ordinary tables stay on the server, so each test needs table names of its own.
class CtLibCompat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<LocalServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->startError();
        serverErrors().clear();
        ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx_), CS_SUCCEED);
        ASSERT_EQ(ct_init(ctx_, CS_VERSION_100), CS_SUCCEED);
        // Installed on the context before the connection exists, so that errors during ct_connect
        // are recorded too.
        ct_callback(ctx_, nullptr, CS_SET, CS_CLIENTMSG_CB, (CS_VOID*)onClientMessage);
        ct_callback(ctx_, nullptr, CS_SET, CS_SERVERMSG_CB, (CS_VOID*)onServerMessage);
        ASSERT_EQ(ct_con_alloc(ctx_, &conn_), CS_SUCCEED);
        std::string address = "127.0.0.1 " + std::to_string(server_->port());
        CS_INT version = CS_TDS_74;
        ct_con_props(conn_, CS_SET, CS_USERNAME, (CS_VOID*)"sa", CS_NULLTERM, nullptr);
        ct_con_props(conn_, CS_SET, CS_PASSWORD, (CS_VOID*)LocalServer::kSaPassword, CS_NULLTERM,
                     nullptr);
        ct_con_props(conn_, CS_SET, CS_SERVERADDR, address.data(), CS_NULLTERM, nullptr);
        ct_con_props(conn_, CS_SET, CS_TDS_VERSION, &version, CS_UNUSED, nullptr);
        ASSERT_EQ(ct_connect(conn_, nullptr, 0), CS_SUCCEED) << errors();
        ASSERT_EQ(ct_cmd_alloc(conn_, &cmd_), CS_SUCCEED);
        serverErrors().clear();  // ct_connect complains of no freetds.conf entry
    }
    // Frees in reverse order of creation. GoogleTest calls this even when an ASSERT in SetUp
    // failed, so each handle may still be null.
    void TearDown() override {
        if (cmd_) ct_cmd_drop(cmd_);
        if (conn_) {
            ct_close(conn_, CS_UNUSED);
            ct_con_drop(conn_);
        }
        if (ctx_) {
            ct_exit(ctx_, CS_UNUSED);
            cs_ctx_drop(ctx_);
        }
    }

    static std::string errors() {
        std::string out;
        for (const auto& e : serverErrors()) out += e + "\n";
        return out;
    }

    // Sends the command and reads every result; the int in column 1 of each row goes to
    // `ints`. False when a result failed.
    bool sendAndRead(std::vector<int>* ints = nullptr) {
        if (ct_send(cmd_) != CS_SUCCEED) return false;
        bool ok = true;
        CS_INT type;
        CS_RETCODE rc;
        // Reads on to the end even after a failure, because unread results would block the next
        // command on this connection.
        while ((rc = ct_results(cmd_, &type)) == CS_SUCCEED) {
            if (type == CS_CMD_FAIL) ok = false;
            if (type != CS_ROW_RESULT) continue;
            CS_INT value = 0;
            CS_DATAFMT fmt{};
            fmt.datatype = CS_INT_TYPE;
            fmt.maxlength = sizeof value;
            fmt.count = 1;
            // Each fetch overwrites the same variable, so it has to be stored before the next one.
            // Without a list the rows are fetched all the same.
            ct_bind(cmd_, 1, &fmt, &value, nullptr, nullptr);
            while (ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED)
                if (ints) ints->push_back(value);
        }
        // The loop also ends when ct_results itself fails; only CS_END_RESULTS means that
        // everything was read.
        return ok && rc == CS_END_RESULTS;
    }

    // Runs one batch to its end. If ct_command fails, nothing is sent.
    bool language(const std::string& sql) {
        return ct_command(cmd_, CS_LANG_CMD, const_cast<char*>(sql.c_str()), CS_NULLTERM,
                          CS_UNUSED) == CS_SUCCEED &&
               sendAndRead();
    }

    static std::unique_ptr<LocalServer> server_;
    CS_CONTEXT* ctx_ = nullptr;
    CS_CONNECTION* conn_ = nullptr;
    CS_COMMAND* cmd_ = nullptr;
};

std::unique_ptr<LocalServer> CtLibCompat::server_;

TEST_F(CtLibCompat, DynamicStatementPreparedOnceExecutedTwice) {
    char id[] = "plus_one";
    // The question mark is the parameter that each CS_EXECUTE below supplies.
    char sql[] = "select ? + 1";
    ASSERT_EQ(ct_dynamic(cmd_, CS_PREPARE, id, CS_NULLTERM, sql, CS_NULLTERM), CS_SUCCEED);
    ASSERT_TRUE(sendAndRead()) << errors();
    // The prepared statement describes its result.
    ASSERT_EQ(ct_dynamic(cmd_, CS_DESCRIBE_OUTPUT, id, CS_NULLTERM, nullptr, CS_UNUSED),
              CS_SUCCEED);
    // sendAndRead() will not do here: the column count has to be asked while the describe result
    // is the current one.
    ASSERT_EQ(ct_send(cmd_), CS_SUCCEED);
    // Starts at -1, so a missing describe result fails the check below.
    CS_INT type, columns = -1;
    while (ct_results(cmd_, &type) == CS_SUCCEED)
        if (type == CS_DESCRIBE_RESULT) ct_res_info(cmd_, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
    EXPECT_EQ(columns, 1);
    // Two runs with different values, 41 giving 42 and 9 giving 10, show that the statement stays
    // prepared and takes a new parameter each time.
    for (CS_INT value : {41, 9}) {
        ASSERT_EQ(ct_dynamic(cmd_, CS_EXECUTE, id, CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
        CS_DATAFMT fmt{};
        fmt.datatype = CS_INT_TYPE;
        fmt.maxlength = sizeof value;
        fmt.status = CS_INPUTVALUE;
        ASSERT_EQ(ct_param(cmd_, &fmt, &value, sizeof value, 0), CS_SUCCEED);
        std::vector<int> got;
        ASSERT_TRUE(sendAndRead(&got)) << errors();
        EXPECT_EQ(got, std::vector<int>{value + 1});
    }
    // Dropping the statement is a command like the others and takes effect only when sent and
    // read.
    ASSERT_EQ(ct_dynamic(cmd_, CS_DEALLOC, id, CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
    EXPECT_TRUE(sendAndRead()) << errors();
    EXPECT_TRUE(serverErrors().empty()) << errors();
}

TEST_F(CtLibCompat, ReadOnlyCursorFetchesEveryRow) {
    ASSERT_TRUE(
        language("create table cu (a int)\n"
                 "insert cu values (1)\ninsert cu values (2)\ninsert cu values (3)"))
        << errors();
    char name[] = "c1";
    char sql[] = "select a from cu order by a";
    // Declare, row count and open are gathered in this order on one command and go out with the
    // single ct_send below.
    ASSERT_EQ(ct_cursor(cmd_, CS_CURSOR_DECLARE, name, CS_NULLTERM, sql, CS_NULLTERM, CS_READ_ONLY),
              CS_SUCCEED);
    ASSERT_EQ(ct_cursor(cmd_, CS_CURSOR_ROWS, nullptr, CS_UNUSED, nullptr, CS_UNUSED, 2),
              CS_SUCCEED);
    ASSERT_EQ(ct_cursor(cmd_, CS_CURSOR_OPEN, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd_), CS_SUCCEED);
    std::vector<int> got;
    CS_INT type;
    while (ct_results(cmd_, &type) == CS_SUCCEED) {
        if (type != CS_CURSOR_RESULT) continue;
        // Must have room for fmt.count values, since one fetch fills up to that many.
        CS_INT value[2] = {};
        CS_DATAFMT fmt{};
        fmt.datatype = CS_INT_TYPE;
        fmt.maxlength = sizeof(CS_INT);
        fmt.count = 2;
        ASSERT_EQ(ct_bind(cmd_, 1, &fmt, value, nullptr, nullptr), CS_SUCCEED);
        CS_INT rows = 0;
        // The three rows arrive as 2 and then 1. Without the row count the second fetch would also
        // push the 2 still lying in value[1] from the first.
        while (ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows) == CS_SUCCEED)
            for (CS_INT i = 0; i < rows; ++i) got.push_back(value[i]);
    }
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3})) << errors();
    // CS_DEALLOC closes the cursor and frees it in one step.
    ASSERT_EQ(ct_cursor(cmd_, CS_CURSOR_CLOSE, nullptr, CS_UNUSED, nullptr, CS_UNUSED, CS_DEALLOC),
              CS_SUCCEED);
    EXPECT_TRUE(sendAndRead()) << errors();
    EXPECT_TRUE(serverErrors().empty()) << errors();
}

TEST_F(CtLibCompat, SendDataThroughTheFetchedPointer) {
    // Row 1 holds an empty string rather than null, because a null text has no pointer to write
    // through. Row 2 is there to show that the write touches no other row.
    ASSERT_TRUE(
        language("create table sd (id int, t text null)\n"
                 "insert sd values (1, '')\ninsert sd values (2, 'keep')"))
        << errors();
    char select[] = "select t from sd where id = 1";
    ASSERT_EQ(ct_command(cmd_, CS_LANG_CMD, select, CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd_), CS_SUCCEED);
    CS_IODESC io{};
    CS_INT type;
    bool described = false;
    while (ct_results(cmd_, &type) == CS_SUCCEED) {
        if (type != CS_ROW_RESULT) continue;
        while (ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
            char buf[64];
            CS_INT len = 0;
            // The column is deliberately not bound: it is read with ct_get_data, after which
            // ct_data_info can supply its descriptor.
            ct_get_data(cmd_, 1, buf, sizeof buf, &len);
            described = ct_data_info(cmd_, CS_GET, 1, &io) == CS_SUCCEED;
        }
    }
    ASSERT_TRUE(described) << errors();
    const std::string data = "written by ct_send_data";
    // The order is fixed: start the send-data command, set the descriptor, pass the bytes, and
    // only then let ct_send finish it, which sendAndRead() does.
    ASSERT_EQ(ct_command(cmd_, CS_SEND_DATA_CMD, nullptr, CS_UNUSED, CS_COLUMN_DATA), CS_SUCCEED);
    // Has to equal the bytes passed to ct_send_data in total, here one piece of 23.
    io.total_txtlen = CS_INT(data.size());
    io.log_on_update = CS_TRUE;
    ASSERT_EQ(ct_data_info(cmd_, CS_SET, CS_UNUSED, &io), CS_SUCCEED);
    ASSERT_EQ(ct_send_data(cmd_, const_cast<char*>(data.data()), CS_INT(data.size())), CS_SUCCEED);
    ASSERT_TRUE(sendAndRead()) << errors();
    // A text column cannot be compared with =, hence like. Each insert adds its row only if the
    // text is as expected.
    ASSERT_TRUE(
        language("create table sd_check (ok int)\n"
                 "insert sd_check select 1 from sd where id = 1 and t like '" +
                 data + "'\ninsert sd_check select 1 from sd where id = 2 and t like 'keep'"))
        << errors();
    char count[] = "select count(*) from sd_check";
    ASSERT_EQ(ct_command(cmd_, CS_LANG_CMD, count, CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    std::vector<int> got;
    ASSERT_TRUE(sendAndRead(&got));
    // 2 means that both hold: row 1 has the new text and row 2 is unchanged.
    EXPECT_EQ(got, std::vector<int>{2});
}

}  // namespace

// COMPUTE rows reach CT-Library as compute results within the select's rows, not as
// result sets of their own (each with its own columns).
TEST(CtLibCompute, ComputeRowsAreComputeResults) {
    // Uses a server and connection of its own and installs no callbacks, so failures show only in
    // return codes and results.
    LocalServer server;
    ASSERT_TRUE(server.running()) << server.startError();
    CS_CONTEXT* ctx = nullptr;
    CS_CONNECTION* conn = nullptr;
    CS_COMMAND* cmd = nullptr;
    ASSERT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx), CS_SUCCEED);
    ASSERT_EQ(ct_init(ctx, CS_VERSION_100), CS_SUCCEED);
    ASSERT_EQ(ct_con_alloc(ctx, &conn), CS_SUCCEED);
    std::string address = "127.0.0.1 " + std::to_string(server.port());
    CS_INT version = CS_TDS_74;
    ct_con_props(conn, CS_SET, CS_USERNAME, (CS_VOID*)"sa", CS_NULLTERM, nullptr);
    ct_con_props(conn, CS_SET, CS_PASSWORD, (CS_VOID*)LocalServer::kSaPassword, CS_NULLTERM,
                 nullptr);
    ct_con_props(conn, CS_SET, CS_SERVERADDR, address.data(), CS_NULLTERM, nullptr);
    ct_con_props(conn, CS_SET, CS_TDS_VERSION, &version, CS_UNUSED, nullptr);
    ASSERT_EQ(ct_connect(conn, nullptr, 0), CS_SUCCEED);
    ASSERT_EQ(ct_cmd_alloc(conn, &cmd), CS_SUCCEED);
    // COMPUTE BY needs the rows ordered by the same column. Group 1 has two rows with sum 10 + 20
    // = 30, group 2 one row with sum 5.
    char sql[] =
        "create table #c9 (a int, b int, c varchar(5))\n"
        "insert #c9 values (1, 10, 'x')\ninsert #c9 values (1, 20, 'y')\n"
        "insert #c9 values (2, 5, 'z')\n"
        "select a, b, c from #c9 order by a compute sum(b) by a";
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, sql, CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    // Per row or compute result: its kind, columns and the first column of each row.
    std::vector<std::string> results;
    CS_INT type;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
        if (type != CS_ROW_RESULT && type != CS_COMPUTE_RESULT) continue;
        CS_INT columns = 0;
        // Asked anew for each result, as row results have three columns and compute results one.
        ct_res_info(cmd, CS_NUMDATA, &columns, CS_UNUSED, nullptr);
        CS_INT value = 0;
        CS_DATAFMT fmt{};
        fmt.datatype = CS_INT_TYPE;
        fmt.maxlength = sizeof value;
        fmt.count = 1;
        ct_bind(cmd, 1, &fmt, &value, nullptr, nullptr);
        std::string r = std::string(type == CS_ROW_RESULT ? "rows" : "compute") + " " +
                        std::to_string(columns) + ":";
        while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED)
            r += " " + std::to_string(value);
        results.push_back(r);
    }
    // The row result is interrupted by each group's sum and then resumes: two rows with a = 1,
    // their sum, one row with a = 2, its sum.
    EXPECT_EQ(results, (std::vector<std::string>{"rows 3: 1 1", "compute 1: 30", "rows 3: 2",
                                                 "compute 1: 5"}));
    ct_cmd_drop(cmd);
    ct_close(conn, CS_UNUSED);
    ct_con_drop(conn);
    ct_exit(ctx, CS_UNUSED);
    cs_ctx_drop(ctx);
}
