#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "connection.h"
#include "fake_engine.h"
#include "login_throttle.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

// How long an attempt made at `at` is held; -1 when it is refused unchecked.
long held(LoginThrottle& t, const std::string& address, const std::string& name,
          Clock::time_point at) {
    const std::optional<Clock::time_point> answer = t.attempt(address, name, at);
    return answer ? long(std::chrono::duration_cast<std::chrono::milliseconds>(*answer - at).count())
                  : -1;
}

// A client that asks again the moment it is answered, as a patient guesser does.
std::vector<long> sequentialHolds(LoginThrottle& t, const std::string& address,
                                  const std::string& name, int attempts, Clock::time_point& at) {
    std::vector<long> holds;
    for (int i = 0; i < attempts; ++i) {
        holds.push_back(held(t, address, name, at));
        at += std::chrono::milliseconds(std::max(0L, holds.back()));
    }
    return holds;
}

TEST(LoginThrottle, AnswersSpreadOutAfterFiveFailures) {
    LoginThrottle t;
    Clock::time_point at = Clock::now();
    EXPECT_EQ(sequentialHolds(t, "10.0.0.1", "bob", 12, at),
              (std::vector<long>{0, 0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 8000}));
    // A quiet quarter of an hour forgets.
    at += LoginThrottle::kForget + 1s;
    EXPECT_EQ(held(t, "10.0.0.1", "bob", at), 0);
}

// Many connections at once get no more guesses than one patient client: each answer waits
// behind the one before, and one that would wait beyond the longest delay is refused.
TEST(LoginThrottle, ParallelAttemptsQueueAndTheOverflowIsRefused) {
    LoginThrottle t;
    const auto at = Clock::now();
    std::vector<long> holds;
    for (int i = 0; i < 16; ++i) holds.push_back(held(t, "10.0.0.1", "bob", at));
    EXPECT_EQ(holds, (std::vector<long>{0, 0, 0, 0, 0, 250, 750, 1750, 3750, 7750, -1, -1, -1,
                                        -1, -1, -1}));
    // The refused ones were not counted: the queue goes on where it stood.
    EXPECT_EQ(held(t, "10.0.0.1", "bob", at + 7750ms), 8000);
}

struct Spread {
    const char* name;
    std::vector<std::pair<std::string, std::string>> failures;  // address, name
    std::pair<std::string, std::string> next;
    long expected;
};

void PrintTo(const Spread& s, std::ostream* os) { *os << s.name; }

class LoginThrottleKeys : public ::testing::TestWithParam<Spread> {};

// Failures count per address and per name, whichever way the guesser spreads them.
TEST_P(LoginThrottleKeys, HoldsTheNextAttempt) {
    const Spread& s = GetParam();
    LoginThrottle t;
    Clock::time_point at = Clock::now();
    for (const auto& [address, name] : s.failures) {
        ASSERT_GE(held(t, address, name, at), 0);
        at += 1ms;
    }
    EXPECT_EQ(held(t, s.next.first, s.next.second, at + 10ms) > 0, s.expected > 0);
}

INSTANTIATE_TEST_SUITE_P(
    , LoginThrottleKeys,
    ::testing::Values(
        Spread{"one_name_from_many_addresses",
               {{"10.0.0.1", "bob"}, {"10.0.0.2", "bob"}, {"10.0.0.3", "Bob"},
                {"10.0.0.4", "bob"}, {"10.0.0.5", "BOB"}},
               {"10.0.0.6", "bob"},
               1},
        Spread{"many_names_from_one_address",
               {{"10.0.0.1", "a"}, {"10.0.0.1", "b"}, {"10.0.0.1", "c"}, {"10.0.0.1", "d"},
                {"10.0.0.1", "e"}},
               {"10.0.0.1", "f"},
               1},
        Spread{"another_name_from_another_address",
               {{"10.0.0.1", "bob"}, {"10.0.0.1", "bob"}, {"10.0.0.1", "bob"},
                {"10.0.0.1", "bob"}, {"10.0.0.1", "bob"}},
               {"10.0.0.2", "carol"},
               0}),
    [](const auto& info) { return std::string(info.param.name); });

// A good login of another account does not wipe the guesser's record; a good login of the
// same name from the same address forgives what that pair did (a user's own typing errors).
TEST(LoginThrottle, OnlyTheSamePairsSuccessForgives) {
    LoginThrottle t;
    Clock::time_point at = Clock::now();
    sequentialHolds(t, "10.0.0.1", "bob", 5, at);
    ASSERT_TRUE(t.attempt("10.0.0.1", "mallory", at));
    t.succeeded("10.0.0.1", "mallory", at);
    at += 300ms;
    EXPECT_GT(held(t, "10.0.0.1", "bob", at), 0);

    LoginThrottle own;
    at = Clock::now();
    sequentialHolds(own, "10.0.0.1", "bob", 4, at);
    ASSERT_TRUE(own.attempt("10.0.0.1", "bob", at));
    own.succeeded("10.0.0.1", "bob", at);
    EXPECT_EQ(sequentialHolds(own, "10.0.0.1", "carol", 5, at),
              (std::vector<long>{0, 0, 0, 0, 0}));
}

// Once a name has logged in from an address, an attack on that name from elsewhere does not
// hold or refuse it there; the attacker stays held.
TEST(LoginThrottle, AKnownPairIsNotLockedOutByAnAttackOnItsName) {
    LoginThrottle t;
    Clock::time_point at = Clock::now();
    ASSERT_TRUE(t.attempt("127.0.0.1", "sa", at));
    t.succeeded("127.0.0.1", "sa", at);
    for (int i = 0; i < 40; ++i) held(t, "10.9.9.9", "sa", at);
    EXPECT_EQ(held(t, "127.0.0.1", "sa", at), 0);
    EXPECT_EQ(held(t, "10.9.9.9", "sa", at), -1);
    EXPECT_EQ(held(t, "10.9.9.10", "sa", at), -1);  // a fresh address guessing the name
}

struct ThrottledConnection {
    explicit ThrottledConnection(fake::FakeServer& server, LoginThrottle& throttle) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        connection = std::make_unique<Connection>(
            fds[0], 1, ConnectionContext{&server, nullptr, 60s, &throttle});
        EXPECT_TRUE(connection->start());
        client = std::make_unique<testing::RawClient>(fds[1]);
    }
    std::unique_ptr<Connection> connection;
    std::unique_ptr<testing::RawClient> client;
};

// Over a real connection: past the free failures even the right password waits its turn,
// so a client that gives up early cannot tell right from wrong by the silence.
TEST(LoginThrottle, HoldsTheAnswerRightOrWrong) {
    fake::FakeServer server;
    LoginThrottle throttle;
    testing::LoginFields wrong;
    wrong.user = "bob";
    wrong.password = "wrong";
    for (int attempt = 1; attempt <= LoginThrottle::kFreeFailures; ++attempt) {
        ThrottledConnection c(server, throttle);
        EXPECT_TRUE(testing::containsText(c.client->login(wrong), "Login failed")) << attempt;
    }
    ThrottledConnection c(server, throttle);
    const auto asked = Clock::now();
    const std::string reply = c.client->login();
    EXPECT_GE(Clock::now() - asked, LoginThrottle::kFirstDelay);
    EXPECT_EQ(testing::lastDone(reply).token, 0xFD);
    EXPECT_FALSE(testing::containsText(reply, "Login failed"));
}

}  // namespace
}  // namespace qsrv::tds
