// Server cursors through their RPCs: what sp_cursoropen and sp_cursorfetch send back.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Without a value the parameter goes out as a typed NULL, which is how an output parameter starts.
RpcParam intParam(std::optional<int64_t> v, bool output = false) {
    RpcParam p;
    p.type.type = {SqlType::Int, 4};
    p.value = v ? Value{*v} : Value{Null{}};
    p.output = output;
    return p;
}

// The parameters are positional: first the cursor handle, an output that starts as NULL, then the
// statement. The optional ones after them are left out.
RpcRequest cursorOpen(const std::string& sql) {
    RpcRequest rpc;
    rpc.procName = "sp_cursoropen";
    RpcParam stmt;
    stmt.type.type = {SqlType::NVarChar, 200};
    stmt.value = sql;
    rpc.params = {intParam(std::nullopt, true), stmt};
    return rpc;
}

// Positional as well: handle, fetch type, row number and number of rows, in that order.
RpcRequest cursorFetch(int64_t cursor, int64_t type, int64_t rownum, int64_t nrows) {
    RpcRequest rpc;
    rpc.procName = "sp_cursorfetch";
    rpc.params = {intParam(cursor), intParam(type), intParam(rownum), intParam(nrows)};
    return rpc;
}

std::string call(EngineFixture& f, const RpcRequest& rpc) {
    RecordingSink sink;
    CancelToken cancel;
    f.session->executeRpc(rpc, sink, cancel);
    return sink.text();
}

// A statement without a result set runs once, directly: no cursor and no error.
TEST(ServerCursor, StatementWithoutRowsRunsOnceWithoutACursor) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table once (i int)").errors().empty());
    // The order matters, since the second statement drops the table that the first one fills. A
    // second run would show either way: two rows after the insert, an error after the drop.
    for (const char* sql : {"insert once values (7)", "drop table once"}) {
        const std::string out = call(f, cursorOpen(sql));
        EXPECT_EQ(out.find("MSG"), std::string::npos) << sql << "\n" << out;
        // A handle of 0 tells the client that no cursor was opened.
        EXPECT_NE(out.find("OUTPUT @cursor=0\n"), std::string::npos) << sql << "\n" << out;
        if (std::string(sql).starts_with("insert")) {
            EXPECT_EQ(f.run("select count(*) from once").rows().at(0).at(0), Value{int64_t{1}});
        }
    }
    // NULL shows that the drop really ran.
    EXPECT_EQ(f.run("select object_id('once')").rows().at(0).at(0), Value{Null{}});
}

// nrows 0 only moves the cursor (ODBC's ABSOLUTE 3 on a dynamic cursor: FIRST with no
// rows, then RELATIVE 3).
TEST(ServerCursor, FetchOfNoRowsOnlyMoves) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    ASSERT_TRUE(f.run("create table five (i int)\ninsert five values (1)\ninsert five values (2)\n"
                      "insert five values (3)\ninsert five values (4)\ninsert five values (5)")
                    .errors()
                    .empty());
    const std::string opened = call(f, cursorOpen("select i from five order by i"));
    const auto at = opened.find("OUTPUT @cursor=");
    ASSERT_NE(at, std::string::npos) << opened;
    // 15 is the length of "OUTPUT @cursor="; stoll stops at the newline after the digits.
    const int64_t id = std::stoll(opened.substr(at + 15));
    // FIRST with no rows leaves the cursor before row 1, not on it.
    const std::string moved = call(f, cursorFetch(id, 0x01, 0, 0));
    EXPECT_EQ(moved.find("ROW"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("MSG"), std::string::npos) << moved;
    // RELATIVE 3 from before the first row lands on row 3, so three rows give 3, 4 and 5. Had the
    // move stopped on row 1, the fetch would begin at 4.
    const std::string rows = call(f, cursorFetch(id, 0x20, 3, 3));
    EXPECT_NE(rows.find("ROW 3\nROW 4\nROW 5\nDONEINPROC 3\n"), std::string::npos) << rows;
}

}  // namespace
