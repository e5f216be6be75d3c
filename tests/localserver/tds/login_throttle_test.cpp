/*
 * Tests the delay after failed logins twice: on LoginThrottle alone, with times passed in so that
 * nothing has to sleep, and through real connections over socket pairs, where the delay is
 * measured by the clock.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "connection.h"
#include "fake_engine.h"
#include "login_throttle.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

// Failures one to five cost nothing, the sixth costs 250, and the delay then doubles up to 8000,
// where it stays.
TEST(LoginThrottle, DelaysGrowAfterFiveFailuresPerAddress) {
    LoginThrottle t;
    const auto start = Clock::now();
    std::vector<long> delays;
    for (int i = 0; i < 12; ++i)
        delays.push_back(long(t.failed("10.0.0.1", start + i * 1s).count()));
    EXPECT_EQ(delays, (std::vector<long>{0, 0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 8000}));
    // Another address is not touched; a good login forgets; so does a quiet quarter hour.
    EXPECT_EQ(t.failed("10.0.0.2", start).count(), 0);
    // Five failures make the next one cost 250; after the success the count starts again, so the
    // same call gives 0.
    for (int i = 0; i < 5; ++i) t.failed("10.0.0.3", start);
    EXPECT_EQ(t.failed("10.0.0.3", start).count(), 250);
    t.succeeded("10.0.0.3");
    EXPECT_EQ(t.failed("10.0.0.3", start).count(), 0);
    // The last failure was at start + 11s, so this one comes two seconds after kForget has run
    // out.
    EXPECT_EQ(t.failed("10.0.0.1", start + 12s + LoginThrottle::kForget + 1s).count(), 0);
}

// The sixth wrong password in a row is answered, but only after the delay.
TEST(LoginThrottle, SlowsTheConnectionThatFails) {
    fake::FakeServer server;
    // Lives outside the loop, so the failures add up over six separate connections.
    LoginThrottle throttle;
    testing::LoginFields wrong;
    wrong.password = "wrong";
    for (int attempt = 1; attempt <= 6; ++attempt) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        Connection c(fds[0], attempt, ConnectionContext{&server, nullptr, 60s, &throttle});
        ASSERT_TRUE(c.start());
        testing::RawClient client(fds[1]);
        const auto asked = Clock::now();
        const std::string reply = client.login(wrong);
        EXPECT_TRUE(testing::containsText(reply, "Login failed")) << attempt;
        // Only a lower bound is checked, since a busy machine can make the answer later still.
        if (attempt == 6) {
            EXPECT_GE(Clock::now() - asked, LoginThrottle::kFirstDelay);
        }
    }
}

}  // namespace
}  // namespace qsrv::tds
