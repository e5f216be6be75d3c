// The server's table of file write locks: who waits for whom, in which order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lock_wait_graph.h"

using qsrv::system::WriteLockGraph;

namespace {

constexpr std::chrono::milliseconds kNow{0};

void holds(WriteLockGraph& g, const int& who, const char* database) {
    g.holdOnly(&who, std::vector<std::string>{database});
}

// Session i holds database "d<i>"; each case lets sessions ask for others' databases in turn:
// only the request that closes a cycle is refused.
TEST(WriteLockGraph, RefusesTheWaitThatClosesACycle) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> asks;  // session, the session whose database it asks for
        std::vector<bool> granted;
    };
    const Case cases[] = {
        {"two sessions", {{0, 1}, {1, 0}}, {true, false}},
        {"three in a ring", {{0, 1}, {1, 2}, {2, 0}}, {true, true, false}},
        {"a chain", {{0, 1}, {1, 2}, {3, 0}}, {true, true, true}},
        {"two waiting for one", {{1, 0}, {2, 0}, {0, 3}}, {true, true, true}},
        {"the last in line closes it", {{1, 0}, {2, 0}, {0, 2}}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLockGraph g;
        const int sessions[4] = {0, 1, 2, 3};
        const char* names[4] = {"d0", "d1", "d2", "d3"};
        for (int i = 0; i < 4; ++i) holds(g, sessions[i], names[i]);
        for (std::size_t k = 0; k < c.asks.size(); ++k)
            EXPECT_EQ(g.startWait(&sessions[c.asks[k].first], names[c.asks[k].second]),
                      c.granted[k])
                << "request " << k;
    }
}

// The lock goes to those waiting in the order they came, also once its holder let go.
TEST(WriteLockGraph, HandsTheLockOnInTheOrderOfWaiting) {
    WriteLockGraph g;
    const int a = 0, b = 0, c = 0;
    holds(g, a, "x");
    ASSERT_TRUE(g.startWait(&b, "x"));
    ASSERT_TRUE(g.startWait(&c, "x"));
    EXPECT_TRUE(g.awaitTurn(&b, kNow));  // first in line: it tries the lock itself
    EXPECT_FALSE(g.awaitTurn(&c, kNow));
    g.releaseAll(&a);
    EXPECT_FALSE(g.awaitTurn(&c, kNow)) << "c went before b, who waited longer";
    g.endWait(&b);
    EXPECT_TRUE(g.awaitTurn(&c, kNow));
    // A refused request leaves no trace in the line.
    holds(g, b, "x");
    holds(g, c, "y");
    g.endWait(&c);
    ASSERT_TRUE(g.startWait(&b, "y"));
    EXPECT_FALSE(g.startWait(&c, "x"));
    g.endWait(&b);
    ASSERT_TRUE(g.startWait(&a, "x"));
    EXPECT_TRUE(g.awaitTurn(&a, kNow));
}

}  // namespace
