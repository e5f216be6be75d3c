/*
 * Runs real Connection objects against a fake engine and speaks raw TDS bytes to them over socket
 * pairs, all in one process. Most tests build a Pair, log in, send hand-made packets and inspect
 * the tokens of the reply. The fake engine picks its behaviour from the batch text, such as
 * "waitfor", "rows N" or "error". Replies must be read in the order they were caused, since an
 * unread one would be taken for the answer to the next request. Many tests end with a plain
 * "select 1" to prove the connection is still in step.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

#include "connection.h"
#include "fake_engine.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;
using testing::hex;
using testing::lastDone;
using testing::message;
using testing::RawClient;
using testing::unhex;

// A Connection on one end of a socket pair, a raw client on the other.
struct Pair {
    // Starts the connection before the client exists, so the server side is already running when
    // the first bytes arrive. EXPECT is used because ASSERT returns from the function, which a
    // constructor does not allow. Tests of the login deadline pass a short timeout.
    explicit Pair(fake::FakeServer& server,
                  std::chrono::milliseconds loginTimeout = std::chrono::seconds(60)) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        connection = std::make_unique<Connection>(
            fds[0], 1, ConnectionContext{&server, nullptr, loginTimeout});
        connection->start();
        client = std::make_unique<RawClient>(fds[1]);
    }
    // Members are destroyed in reverse order, so the client goes first and the connection after
    // it.
    std::unique_ptr<Connection> connection;
    std::unique_ptr<RawClient> client;
};

class ConnectionTest : public ::testing::Test {
protected:
    // The connection keeps a pointer to this server. As a fixture member it outlives the Pair
    // objects, which are locals of the test bodies.
    fake::FakeServer server;
};

TEST_F(ConnectionTest, LoginReplyInOrderAndEndsWithDone) {
    Pair p(server);
    const std::string reply = p.client->login();
    std::vector<uint8_t> tokens;
    // Each login token has a 16-bit length after its type byte, except the final DONE.
    for (size_t at = 0; at < reply.size() && uint8_t(reply[at]) != 0xFD;) {
        tokens.push_back(uint8_t(reply[at]));
        // Skips the type byte, the two length bytes and the body: a token with length bytes 0b 00
        // takes 3 + 11 = 14 bytes.
        at += 3 + (size_t(uint8_t(reply[at + 1])) | (size_t(uint8_t(reply[at + 2])) << 8));
    }
    // E3 is an environment change, AB an information message and AD the login acknowledgement. The
    // order is part of what is tested, so a reordered reply fails even with the same tokens.
    EXPECT_EQ(tokens, (std::vector<uint8_t>{0xE3, 0xAB, 0xE3, 0xE3, 0xAB, 0xAD, 0xE3}));
    EXPECT_EQ(lastDone(reply).token, 0xFD);
    EXPECT_EQ(lastDone(reply).status, 0);
    EXPECT_TRUE(testing::containsText(reply, "Changed database context to 'master'."));
    ASSERT_EQ(server.sessions.size(), 1u);
    EXPECT_EQ(server.sessions[0].clientInterface, "DB-Library");
    EXPECT_EQ(server.sessions[0].spid, 51);
}

TEST_F(ConnectionTest, ReplyHeadersCarryTheSpid) {
    Pair p(server);
    p.client->login();
    p.client->send(message(0x01, testing::sqlBatch("select 1")));
    std::string reply;
    std::vector<std::string> headers;
    ASSERT_TRUE(p.client->readMessage(reply, &headers));
    // Bytes 4 and 5 of a packet header hold the session id, high byte first: 0x0033 is 51, the
    // spid the login test finds in the session.
    EXPECT_EQ(hex(headers[0].substr(4, 2)), "0033");
}

struct BadLoginCase {
    const char* name;
    testing::LoginFields fields;
    int32_t number;
};

testing::LoginFields withPassword(std::string pw) {
    testing::LoginFields f;
    f.password = std::move(pw);
    return f;
}
testing::LoginFields withUser(std::string user) {
    testing::LoginFields f;
    f.user = std::move(user);
    return f;
}
testing::LoginFields integrated() {
    testing::LoginFields f;
    f.optionFlags2 = 0x80;
    return f;
}
testing::LoginFields missingDatabase() {
    testing::LoginFields f;
    f.database = "missing";
    return f;
}

void PrintTo(const BadLoginCase& c, std::ostream* os) {
    *os << c.name;
}

class BadLoginTest : public ::testing::TestWithParam<BadLoginCase> {};

// A refused login must still give a readable reply: an error token with the expected number, then
// a DONE with the error status, and after that the socket closes.
TEST_P(BadLoginTest, ErrorThenClose) {
    fake::FakeServer server;
    Pair p(server);
    const std::string reply = p.client->login(GetParam().fields);
    EXPECT_EQ(uint8_t(reply[0]) == 0xAA || reply.find('\xAA') != std::string::npos, true);
    // Numbers travel low byte first, so 18456 (0x4818) is searched for as the bytes 18 48 00 00.
    std::string number;
    testing::le32(number, static_cast<uint32_t>(GetParam().number));
    EXPECT_NE(reply.find(number), std::string::npos) << hex(reply);
    EXPECT_EQ(lastDone(reply).status, done_status::kError);
    // This searches raw bytes and not parsed tokens, so an AD byte anywhere in the reply, even
    // inside a length, would fail the test.
    EXPECT_EQ(reply.find('\xAD'), std::string::npos);  // no LOGINACK
    EXPECT_TRUE(p.client->closedByPeer());
}

INSTANTIATE_TEST_SUITE_P(
    Logins, BadLoginTest,
    ::testing::Values(BadLoginCase{"wrong_password", withPassword("nope"), 18456},
                      BadLoginCase{"unknown_user", withUser("mallory"), 18456},
                      BadLoginCase{"integrated_security", integrated(), 18452},
                      BadLoginCase{"database_missing", missingDatabase(), 4060}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, BadPasswordMessageNamesTheUser) {
    Pair p(server);
    const std::string reply = p.client->login(withPassword("nope"));
    EXPECT_TRUE(testing::containsText(reply, "Login failed for user 'sa'."));
    // severity 14, state 1
    const size_t at = reply.find(unhex("18480000"));
    ASSERT_NE(at, std::string::npos);
    // The state byte follows the error number and comes before the severity, hence 01 and then 0e.
    EXPECT_EQ(hex(reply.substr(at + 4, 2)), "010e");
}

TEST_F(ConnectionTest, ClientRequiringEncryptionIsClosedAfterThePreloginReply) {
    Pair p(server);
    p.client->send(message(0x12, testing::prelogin(0x01)));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(uint8_t(reply[32]), 0x02);  // encryption: not supported
    EXPECT_TRUE(p.client->closedByPeer());
}

// Before login nothing large is expected: a stranger cannot make the server buffer it.
TEST_F(ConnectionTest, OversizedMessageBeforeLoginCloses) {
    Pair p(server);
    const std::string chunk(4000, 'x');
    // Status 0x00 means no packet ends the message, so the server must give up by itself somewhere
    // within these 80000 bytes. The result of send is not checked, because the close may come
    // while the loop is still sending.
    for (int k = 0; k < 20; ++k) p.client->send(testing::packet(0x12, 0x00, chunk, uint8_t(k + 1)));
    EXPECT_TRUE(p.client->closedByPeer());
}

TEST_F(ConnectionTest, BatchSplitOverManyPackets) {
    Pair p(server);
    p.client->login();
    // The two-byte é at the end shows that the length the engine reports is in UTF-8 bytes: 100000
    // + 2 = 100002, or 0x000186a2, which is a2 86 01 00 on the wire.
    std::string sql(100000, 'x');
    sql += "\xc3\xa9";
    p.client->send(message(0x01, testing::sqlBatch(sql), 512));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_NE(reply.find(unhex("d1 04 a2860100")), std::string::npos);  // length 100002
    EXPECT_EQ(lastDone(reply).count, 1u);
}

TEST_F(ConnectionTest, AttentionStopsAWaitAndTheConnectionGoesOn) {
    Pair p(server);
    p.client->login();
    p.client->send(message(0x01, testing::sqlBatch("waitfor")));
    // Gives the batch time to reach its wait, so that the attention interrupts a running request.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    p.client->send(testing::packet(0x06, 0x01, ""));
    std::string reply;
    // Two messages are due: first the reply of the interrupted batch, then the acknowledgement of
    // the attention. Both must be read before the next batch is sent.
    ASSERT_TRUE(p.client->readMessage(reply));
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(lastDone(reply).status, done_status::kAttention);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // the wait itself is 10 s
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
}

TEST_F(ConnectionTest, AttentionStopsStreamingRows) {
    Pair p(server);
    p.client->login();
    p.client->send(message(0x01, testing::sqlBatch("rows 1000000000")));
    std::string reply;
    std::this_thread::sleep_for(50ms);
    p.client->send(testing::packet(0x06, 0x01, ""));
    // Rows sent before the attention took effect are still in the stream and have to be drained
    // first, so an explicit limit of 30000 is given.
    ASSERT_TRUE(p.client->readMessage(reply, nullptr, 30000));
    EXPECT_LT(lastDone(reply).count, 1000000000u);
    ASSERT_TRUE(p.client->readMessage(reply));
    // The acknowledgement is a message of its own holding a single DONE: status 0x0020, no command
    // and a zero row count.
    EXPECT_EQ(hex(reply), hex(unhex("fd 2000 0000 0000000000000000")));
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
}

TEST_F(ConnectionTest, ConnectionWithoutALoginIsClosedAtTheLoginTimeout) {
    Pair silent(server, 200ms);
    EXPECT_TRUE(silent.client->closedByPeer());
    Pair prelogged(server, 200ms);  // a PRELOGIN alone is not a login
    prelogged.client->send(message(0x12, testing::prelogin(0)));
    EXPECT_TRUE(prelogged.client->closedByPeer());
    // The deadline applies to the login alone. Sleeping 400 ms, twice the timeout, shows that a
    // connection that logged in is not closed by it later.
    Pair loggedIn(server, 200ms);
    loggedIn.client->login();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(lastDone(loggedIn.client->batch("select 1")).count, 1u);
}

// Reads the resident memory of the whole process, which holds the server and the client alike. It
// gives 0 if the file cannot be opened or has no such line.
long residentKilobytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so both
// are asked. Defining the macro twice with the same value is allowed.
#define QSRV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QSRV_ASAN 1
#endif

// A client that streams attentions with payloads while it does not read its result.
TEST_F(ConnectionTest, AttentionFloodIsHeldAsOnePendingAttention) {
#ifdef QSRV_ASAN
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the figure means nothing";
#endif
    Pair p(server);
    p.client->login();
    p.client->send(message(0x01, testing::sqlBatch("rows 1000000000")));
    std::this_thread::sleep_for(50ms);  // the rows fill the socket, the request thread waits
    const long before = residentKilobytes();
    const std::string attention = testing::packet(0x06, 0x01, std::string(60000, 'x'));
    // Each send has to succeed, so the server must go on reading the socket while the request
    // thread is stuck writing rows. The 30 MB bound is half of what is sent, so keeping the
    // payloads would exceed it.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(p.client->send(attention));
    EXPECT_LT(residentKilobytes() - before, 30 * 1024);  // 60 MB were sent
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply, nullptr, 30000));
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(lastDone(reply).status, done_status::kAttention);
    // Attentions that came after one was acknowledged are acknowledged too; then the
    // connection goes on.
    p.client->send(message(0x01, testing::sqlBatch("select 1")));
    // Several attentions may share one acknowledgement, so their number is not fixed. The loop
    // stops at the first other reply, which is left in the variable and must be the answer to the
    // select.
    int acknowledgements = 0;
    while (p.client->readMessage(reply) && lastDone(reply).status == done_status::kAttention)
        ++acknowledgements;
    EXPECT_LT(acknowledgements, 1000);
    EXPECT_EQ(lastDone(reply).count, 1u);
}

TEST_F(ConnectionTest, AttentionAfterTheReplyIsStillAcknowledged) {
    Pair p(server);
    p.client->login();
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
    // No request is running now, yet the client waits for an acknowledgement, so an idle
    // connection has to answer as well.
    p.client->send(testing::packet(0x06, 0x01, ""));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(lastDone(reply).status, done_status::kAttention);
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
}

TEST_F(ConnectionTest, IgnoreBitDiscardsTheRequest) {
    Pair p(server);
    p.client->login();
    p.client->send(testing::packet(0x01, 0x00, testing::sqlBatch("sel")));
    // Status 0x03 joins end of message (0x01) with ignore (0x02). The half batch from the first
    // packet must not run; its reply is a lone DONE with the error bit and no rows.
    p.client->send(testing::packet(0x01, 0x03, "", 2));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(hex(reply), hex(unhex("fd 0200 0000 0000000000000000")));
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
}

TEST_F(ConnectionTest, MoreBitOnEveryDoneButTheLast) {
    Pair p(server);
    p.client->login();
    const std::string reply = p.client->batch("error");
    // Status 0x0003 is the more bit (0x01) plus the error bit (0x02): a statement failed, but
    // further results follow. The last DONE must have neither bit.
    const size_t first = reply.find(unhex("fd 0300 c100"));
    EXPECT_NE(first, std::string::npos) << hex(reply);
    EXPECT_EQ(lastDone(reply).status, 0);
}

// Framing errors close only the connection that sent them.
struct MalformedCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, ClosesOnlyThatConnection) {
    fake::FakeServer server;
    Pair bad(server);
    // Both connections share one server and are logged in before the bad bytes go out, so damage
    // beyond the faulty connection would show in the good one.
    Pair good(server);
    good.client->login();
    bad.client->login();
    bad.client->send(GetParam().bytes);
    EXPECT_TRUE(bad.client->closedByPeer());
    EXPECT_EQ(lastDone(good.client->batch("select 1")).count, 1u);
}

// The first case claims a packet length of 4, less than the 8-byte header itself. The second has
// three bytes of text, which cannot be UTF-16. The third sends a row (d1) before any column
// description (81). The last changes the type from 01 to 03 before the message has ended.
INSTANTIATE_TEST_SUITE_P(
    Framing, MalformedTest,
    ::testing::Values(
        MalformedCase{"length_below_header", unhex("01 01 0004 0000 0100")},
        MalformedCase{"batch_with_odd_text", message(0x01, testing::allHeaders() + "abc")},
        MalformedCase{"bulk_without_metadata", message(0x07, unhex("d1 00"))},
        MalformedCase{"type_changes_mid_message",
                      testing::packet(0x01, 0, "ab") + testing::packet(0x03, 1, "cd")}),
    [](const auto& info) { return std::string(info.param.name); });

class UnknownRequestTest : public ::testing::TestWithParam<MalformedCase> {};

// A whole message the server does not take is answered with an error; the
// connection stays in step.
TEST_P(UnknownRequestTest, AnsweredWithAnErrorAndTheConnectionStays) {
    fake::FakeServer server;
    Pair p(server);
    p.client->login();
    p.client->send(GetParam().bytes);
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(uint8_t(reply[0]), 0xAA);  // ERROR
    EXPECT_TRUE(lastDone(reply).status & 0x02);
    EXPECT_EQ(lastDone(p.client->batch("select 1")).count, 1u);
}

// These messages are framed correctly, unlike the cases above, so the server knows where the next
// one starts and can refuse the request without closing.
INSTANTIATE_TEST_SUITE_P(
    Requests, UnknownRequestTest,
    ::testing::Values(MalformedCase{"unknown_packet_type", message(0x55, "abc")},
                      MalformedCase{"login_again", message(0x10, testing::login7({}))},
                      MalformedCase{"dtc_address_request",
                                    message(0x0E, testing::allHeaders() + unhex("0000 0000"))},
                      MalformedCase{"promote_request",
                                    message(0x0E, testing::allHeaders() + unhex("0600"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset-connection bits of the header reset the session before the request runs.
TEST_F(ConnectionTest, ResetConnectionBitResetsBeforeTheRequest) {
    Pair p(server);
    p.client->login();
    struct Case {
        uint8_t bit;
        const char* said;
    };
    for (const Case& c : {Case{0x08, "reset"}, Case{0x10, "reset keeping the transaction"}}) {
        // The reset bit is joined with end of message, giving status 0x09 or 0x11 for the two
        // cases.
        p.client->send(testing::packet(0x01, uint8_t(0x01 | c.bit),
                                       testing::allHeaders() + testing::u16("select 1")));
        std::string reply;
        ASSERT_TRUE(p.client->readMessage(reply));
        const size_t said = reply.find(testing::u16(c.said));
        // The acknowledgement is an environment change of type 0x12 with empty old and new values.
        // It must come after the engine's own message about the reset and before the first row.
        const size_t ack = reply.find(unhex("e3 0300 12 00 00"));
        EXPECT_NE(said, std::string::npos) << c.said;
        EXPECT_NE(ack, std::string::npos) << c.said;
        EXPECT_LT(said, ack);
        EXPECT_LT(ack, reply.find(unhex("d1")));  // before the request's rows
        EXPECT_EQ(lastDone(reply).count, 1u);
    }
}

TEST_F(ConnectionTest, TruncatedPacketThenCloseEndsOnlyThatConnection) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto connection = std::make_unique<Connection>(fds[0], 2, ConnectionContext{&server, nullptr});
    connection->start();
    // Twelve bytes are the 8-byte header and four bytes of payload, so the server is left waiting
    // for the rest when the socket closes.
    const std::string half = message(0x12, testing::prelogin(0)).substr(0, 12);
    ASSERT_EQ(::send(fds[1], half.data(), half.size(), 0), ssize_t(half.size()));
    ::close(fds[1]);
    // The connection notices the close on its own thread, so the test polls for up to 5 seconds
    // (500 times 10 ms).
    for (int k = 0; k < 500 && !connection->finished(); ++k) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(connection->finished());
}

TEST_F(ConnectionTest, RpcParametersReachTheEngine) {
    Pair p(server);
    p.client->login();
    // sp_executesql by id with @stmt NVARCHAR(MAX) and an INTN output parameter.
    std::string rpc = testing::allHeaders() + unhex("ffff 0a00 0000");
    // An unnamed parameter of type e7, where length ffff means MAX. After the five collation bytes
    // come the total of 4 bytes as 64 bits, one chunk of 4 bytes with the text, and a zero chunk
    // that ends the value.
    rpc += unhex("00 00 e7 ffff 0904d00034 0400000000000000 04000000") + testing::u16("ab") +
           unhex("00000000");
    // The name has two characters, status 01 marks an output parameter, and 26 04 04 is a nullable
    // integer of up to 4 bytes with 4 present: 2a, or 42.
    rpc += unhex("02") + testing::u16("@x") + unhex("01 26 04 04 2a000000");
    p.client->send(message(0x03, rpc));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_NE(reply.find(unhex("79 00000000")), std::string::npos);
    // The output value comes back under its name, and the reply to an RPC ends in DONEPROC (FE)
    // where a batch ends in DONE (FD).
    EXPECT_NE(reply.find(unhex("ac 0200 02") + testing::u16("@x") + unhex("01")),
              std::string::npos);
    EXPECT_EQ(lastDone(reply).token, 0xFE);
}

TEST_F(ConnectionTest, TransactionRequests) {
    Pair p(server);
    p.client->login();
    p.client->send(message(0x0E, testing::allHeaders() + unhex("0500 00 00")));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    // Length 0x000b is 11: the type byte 08, the length byte 08, an 8-byte transaction descriptor
    // and an empty old value.
    EXPECT_EQ(hex(reply.substr(0, 5)), "e30b000808");
    // Request 7 is a commit. Its flag 01 asks for a new transaction at once, so one reply must
    // carry both the commit (type 9) and another begin (type 8).
    p.client->send(message(0x0E, testing::allHeaders() + unhex("0700 00 01 00 00")));
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(uint8_t(reply[3]), 9);  // commit, then a new transaction begins
    EXPECT_NE(reply.find(unhex("e3 0b00 08")), std::string::npos);
}

// Describes two columns, as low-byte-first fields: a, a nullable integer of up to 4 bytes (26),
// and b, a VARCHAR of at most 10 bytes (a7) with its collation. The rows of the load must match
// this layout.
std::string bulkColumns() {
    return unhex("81 0200  00000000 0900 26 04 01") + testing::u16("a") +
           unhex("00000000 0900 a7 0a00 0904d00034 01") + testing::u16("b");
}

class BulkLoadTest : public ::testing::TestWithParam<bool> {};

// freebcp sends no trailing DONE; other clients do.
TEST_P(BulkLoadTest, RowsStreamToTheEngine) {
    fake::FakeServer server;
    Pair p(server);
    p.client->login();
    std::string load = bulkColumns();
    // A row here is ten bytes: the marker d1, a length and a 4-byte 7, then a 16-bit length and
    // the CP1252 bytes e9 61. With packets of 512, rows get split between packets.
    for (int k = 0; k < 999; ++k) load += unhex("d1 04 07000000 0200 e961");
    load += unhex("d1 04 08000000 0300 c3a961");  // native-format bcp passes UTF-8 through
    // Both values are NULL: length 00 for the integer and ffff for the text. This row brings the
    // total to 999 + 1 + 1 = 1001.
    load += unhex("d1 00 ffff");
    if (GetParam()) load += unhex("fd 0000 0000 0000000000000000");
    p.client->send(message(0x07, load, 512));
    std::string reply;
    ASSERT_TRUE(p.client->readMessage(reply));
    EXPECT_EQ(lastDone(reply).count, 1001u);
    // Reads the rows back from the engine, since the count in the load's own reply does not show
    // what was stored.
    const std::string rows = p.client->batch("bulkrows");
    EXPECT_EQ(lastDone(rows).count, 1001u);
    EXPECT_NE(rows.find(unhex("04 07000000 0200 e961")), std::string::npos);  // CP1252 kept as é
}

INSTANTIATE_TEST_SUITE_P(TrailingDone, BulkLoadTest, ::testing::Bool());

}  // namespace
}  // namespace qsrv::tds
