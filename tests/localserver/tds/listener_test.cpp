// The listener in front of the fake engine, on 127.0.0.1 with a free port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fake_engine.h"
#include "tds_listener.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;

class ListenerTest : public ::testing::Test {
protected:
    void start(size_t limit) {
        listener = std::make_unique<TdsListener>(ConnectionContext{&server, nullptr});
        listener->setConnectionLimit(limit);
        std::string error;
        ASSERT_TRUE(listener->open("127.0.0.1", 0, error)) << error;
        thread = std::thread([this] { listener->run(); });
    }
    void TearDown() override {
        if (listener) listener->stop();
        if (thread.joinable()) thread.join();
    }
    // From `from`, any address of 127.0.0.0/8 (all of it is the loopback on Linux).
    std::unique_ptr<testing::RawClient> connect(const char* from = "127.0.0.1") const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(listener->boundPort());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return std::make_unique<testing::RawClient>(fd);
    }
    // Connections end on their own threads and are reaped as the next one arrives.
    template <typename Check>
    bool eventually(Check check) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (check()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    static bool works(const testing::RawClient& c) {
        return testing::lastDone(c.login()).token == 0xFD &&
               testing::lastDone(c.batch("select 1")).count == 1;
    }

    // Declared before the listener, which keeps a pointer to it, and so destroyed after it.
    fake::FakeServer server;
    std::unique_ptr<TdsListener> listener;
    std::thread thread;
};

TEST_F(ListenerTest, ConnectionsBeyondTheLimitAreClosedAndRoomReturns) {
    start(2);
    auto a = connect();
    auto b = connect();
    ASSERT_TRUE(works(*a));
    ASSERT_TRUE(works(*b));
    auto kept = connect();  // the slot kept for a local sa
    auto refused = connect();
    EXPECT_TRUE(refused->closedByPeer());
    EXPECT_TRUE(works(*kept));
    EXPECT_EQ(testing::lastDone(a->batch("select 1")).count, 1u);  // those within go on
    a.reset();
    EXPECT_TRUE(eventually([&] { return works(*connect()); }));
}

// At the limit, one more local connection is let in, for sa only: the administrator can
// still log in to see who holds the server.
TEST_F(ListenerTest, TheKeptSlotTakesOnlySa) {
    start(1);
    auto a = connect();
    ASSERT_TRUE(works(*a));
    testing::LoginFields bob;
    bob.user = "bob";
    const std::string reply = connect()->login(bob);
    EXPECT_TRUE(testing::containsText(reply, "maximum number of '1' user connections"));
    EXPECT_TRUE(eventually([&] { return works(*connect()); }));
}

// Idle sockets of one address cannot lock out another: each address holds at most its
// share of the limit before logging in.
TEST_F(ListenerTest, OneAddressGetsOnlyItsShareBeforeLogin) {
    const size_t limit = 16;
    ASSERT_EQ(TdsListener::unauthenticatedShare(limit), 8u);
    start(limit);
    std::vector<std::unique_ptr<testing::RawClient>> idle;
    for (size_t i = 0; i < limit; ++i) idle.push_back(connect("127.0.0.1"));
    EXPECT_TRUE(connect("127.0.0.1")->closedByPeer());
    auto other = connect("127.0.0.2");
    EXPECT_TRUE(works(*other));
    // Logged-in connections no longer count against the share.
    idle.clear();
    std::vector<std::unique_ptr<testing::RawClient>> busy;
    ASSERT_TRUE(eventually([&] {
        auto c = connect("127.0.0.1");
        if (!works(*c)) return false;
        busy.push_back(std::move(c));
        return true;
    }));
    while (busy.size() < 12) {
        busy.push_back(connect("127.0.0.1"));
        ASSERT_TRUE(works(*busy.back())) << busy.size();
    }
}

}  // namespace
}  // namespace qsrv::tds
