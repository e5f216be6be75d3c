#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "connection.h"
#include "fake_engine.h"
#include "login_check_pool.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;

// A cancelled token makes acquire() answer at once: a turn if one is free, else none.
TEST(LoginCheckPool, BoundsTurnsPerAddressAndInTotal) {
    LoginCheckPool pool(3, 10s);
    CancelToken going;
    CancelToken gone;
    gone.cancel();
    auto a1 = pool.acquire("10.0.0.1", going);
    auto a2 = pool.acquire("10.0.0.1", going);
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(pool.acquire("10.0.0.1", gone));  // its share of turns is taken
    bool got = false;
    std::thread waiter;
    {
        auto b1 = pool.acquire("10.0.0.2", going);
        EXPECT_TRUE(b1);
        EXPECT_FALSE(pool.acquire("10.0.0.3", gone));  // all turns are taken
        EXPECT_EQ(pool.running(), 3u);
        // A waiter gets the turn given back.
        waiter = std::thread([&] { got = bool(pool.acquire("10.0.0.3", going)); });
    }
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(pool.running(), 2u);
}

TEST(LoginCheckPool, AWaitEndsAtItsBound) {
    LoginCheckPool pool(1, 100ms);
    CancelToken going;
    auto held = pool.acquire("10.0.0.1", going);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.acquire("10.0.0.2", going));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 100ms);
}

struct PooledLogin {
    PooledLogin(fake::FakeServer& server, LoginCheckPool& pool) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        connection = std::make_unique<Connection>(
            fds[0], 1, ConnectionContext{&server, nullptr, 60s, nullptr, &pool});
        EXPECT_TRUE(connection->start());
        client = std::make_unique<testing::RawClient>(fds[1]);
    }
    std::unique_ptr<Connection> connection;
    std::unique_ptr<testing::RawClient> client;
};

// With every turn taken, another login is refused without its password being checked,
// while sa (compared, not hashed) still gets in.
TEST(LoginCheckPool, ABusyPoolRefusesOthersButNotSa) {
    fake::FakeServer server;
    LoginCheckPool pool(1, 100ms);
    CancelToken going;
    auto held = pool.acquire("elsewhere", going);
    testing::LoginFields bob;
    bob.user = "bob";
    PooledLogin refused(server, pool);
    const std::string reply = refused.client->login(bob);
    EXPECT_TRUE(testing::containsText(reply, "busy checking other logins"));
    EXPECT_EQ(server.loginChecks.load(), 0);
    PooledLogin sa(server, pool);
    const std::string saReply = sa.client->login();
    EXPECT_EQ(testing::lastDone(saReply).token, 0xFD);
    EXPECT_FALSE(testing::containsText(saReply, "Login failed"));
}

}  // namespace
}  // namespace qsrv::tds
