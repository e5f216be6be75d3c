// The listener in front of the fake engine, on 127.0.0.1 with a free port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fake_engine.h"
#include "tds_listener.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;

// Runs a real listener on its own thread, with the test acting as the client over TCP.
class ListenerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which connect() reads back through boundPort(). A
    // failed ASSERT leaves this method before the thread starts, and TearDown() copes with that.
    void start(size_t limit) {
        listener = std::make_unique<TdsListener>(ConnectionContext{&server, nullptr});
        listener->setConnectionLimit(limit);
        std::string error;
        ASSERT_TRUE(listener->open("127.0.0.1", 0, error)) << error;
        thread = std::thread([this] { listener->run(); });
    }
    void TearDown() override {
        // The stop comes before the join, which would otherwise wait on run(). The join is needed
        // because destroying a joinable thread ends the program.
        if (listener) listener->stop();
        if (thread.joinable()) thread.join();
    }
    std::unique_ptr<testing::RawClient> connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(listener->boundPort());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return std::make_unique<testing::RawClient>(fd);
    }
    // The batch is sent only if the login ended in a DONE (0xFD), so a refused connection gives
    // false here.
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
    // The TCP connect itself succeeds even over the limit; the refusal shows as the listener
    // closing the socket.
    auto refused = connect();
    EXPECT_TRUE(refused->closedByPeer());
    EXPECT_EQ(testing::lastDone(a->batch("select 1")).count, 1u);  // those within go on
    a.reset();
    // The closed connection is reaped as the next one arrives; give it a moment to end.
    bool accepted = false;
    // Up to 100 tries with 50 ms between them, so about five seconds of waiting before the test
    // fails.
    for (int attempt = 0; attempt < 100 && !accepted; ++attempt) {
        auto c = connect();
        accepted = works(*c);
        if (!accepted) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(accepted);
}

}  // namespace
}  // namespace qsrv::tds
