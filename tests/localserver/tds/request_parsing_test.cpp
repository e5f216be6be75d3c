#include <gtest/gtest.h>

#include "protocol_error.h"
#include "request_parsing.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using testing::u16;
using testing::unhex;

TEST(SqlBatchTest, WithAndWithoutAllHeaders) {
    EXPECT_EQ(parseSqlBatch(testing::sqlBatch("select 1"), 0x74000004), "select 1");
    EXPECT_EQ(parseSqlBatch(u16("select 1"), 0x74000004), "select 1");
    EXPECT_EQ(parseSqlBatch(u16("se"), 0x74000004), "se");
    EXPECT_EQ(parseSqlBatch(u16("select 1"), 0x71000001), "select 1");
    EXPECT_EQ(parseSqlBatch(testing::allHeaders(), 0x74000004), "");
    EXPECT_THROW(parseSqlBatch(testing::allHeaders() + "x", 0x74000004), ProtocolError);
}

TEST(RpcTest, ProcedureByNameWithSeveralRpcs) {
    std::string p = testing::allHeaders();
    p += unhex("0700") + u16("my_proc") + unhex("0000");
    p += unhex("00 00 26 04 04 05000000");  // positional int 5
    p += unhex("02") + u16("@s") + unhex("00 a7 0a00 0904d00034 0200 e961");
    p += unhex("ff");  // next RPC
    p += unhex("ffff 0c00 0000");
    const std::vector<RpcRequest> rpcs = parseRpc(p, 0x74000004);
    ASSERT_EQ(rpcs.size(), 2u);
    EXPECT_EQ(rpcs[0].procName, "my_proc");
    ASSERT_EQ(rpcs[0].params.size(), 2u);
    EXPECT_EQ(rpcs[0].params[0].name, "");
    EXPECT_TRUE(rpcs[0].params[0].value == Value{int64_t{5}});
    EXPECT_EQ(rpcs[0].params[1].name, "@s");
    EXPECT_TRUE(rpcs[0].params[1].value == Value{std::string("\xc3\xa9"
                                                             "a")});
    EXPECT_EQ(rpcs[0].params[1].type.type.type, SqlType::VarChar);
    EXPECT_EQ(rpcs[1].procId, 12);
    EXPECT_TRUE(rpcs[1].params.empty());
}

TEST(RpcTest, UnsupportedTypeIsReported) {
    std::string p = testing::allHeaders() + unhex("ffff 0a00 0000 00 00 f1 00");
    EXPECT_THROW(parseRpc(p, 0x74000004), ProtocolError);
}

struct TransactionCase {
    const char* bytes;
    TransactionRequest request;
    bool beginNext;
    const char* name;
    uint8_t isolation;
};

// As pytds sends them (names empty), and with names and isolation levels as other
// clients send them.
TEST(TransactionTest, Requests) {
    const TransactionCase cases[] = {
        {"0500 00 00", TransactionRequest::Begin, false, "", 0},
        {"0700 00 01 00 00", TransactionRequest::Commit, true, "", 0},
        {"0700 00 00", TransactionRequest::Commit, false, "", 0},
        {"0800 00 00", TransactionRequest::Rollback, false, "", 0},
        // A name's length is its byte count (tedious sends "t1" as 04 7400 3100).
        {"0500 01 04 7400 3100", TransactionRequest::Begin, false, "t1", 1},
        {"0900 04 7300 3100", TransactionRequest::Save, false, "s1", 0},
        {"0800 04 7300 3100 00", TransactionRequest::Rollback, false, "s1", 0},
        {"0700 06 7400 7800 3200 01 02", TransactionRequest::Commit, true, "tx2", 0},
        {"0500", TransactionRequest::Begin, false, "", 0},
    };
    for (const TransactionCase& c : cases) {
        const auto r = parseTransactionRequest(testing::allHeaders() + unhex(c.bytes), 0x74000004);
        EXPECT_EQ(r.request, c.request) << c.bytes;
        EXPECT_EQ(r.beginNext, c.beginNext) << c.bytes;
        EXPECT_EQ(r.name, c.name) << c.bytes;
        EXPECT_EQ(r.isolation, c.isolation) << c.bytes;
    }
    // Distributed transactions and nonsense are refused (the connection answers an error).
    for (const char* bytes : {"0000 0000", "0100 0000", "0600", "0500 09 00", "0500 00 03 7400 31"})
        EXPECT_THROW(parseTransactionRequest(testing::allHeaders() + unhex(bytes), 0x74000004),
                     ProtocolError)
            << bytes;
}

}  // namespace
}  // namespace qsrv::tds
