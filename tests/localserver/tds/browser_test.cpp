/*
 * Checks the datagrams a BrowserResponder gives for raw request strings, without opening a socket.
 * Each case pairs a request with whether it deserves an answer; refused requests must give an
 * empty string, and accepted ones the same full description of the one instance.
 */
#include <gtest/gtest.h>

#include "browser_responder.h"

namespace qsrv::tds {
namespace {

struct BrowserCase {
    const char* name;
    std::string request;
    bool answered;
};

void PrintTo(const BrowserCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserTest : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserTest, AnswersBrowserRequestsOnly) {
    const BrowserResponder responder("QUILLON", 4321);
    const std::string reply = responder.reply(GetParam().request);
    if (!GetParam().answered) {
        EXPECT_EQ(reply, "");
        return;
    }
    const std::string body =
        "ServerName;QUILLON;InstanceName;MSSQLSERVER;IsClustered;No;Version;6.50.201;tcp;4321;;";
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(reply[0]), 0x05);
    // The length is 16 bits, low byte first, and leaves out the three header bytes. The body here
    // has 86 characters, so the bytes are 56 00.
    EXPECT_EQ(
        static_cast<size_t>(static_cast<uint8_t>(reply[1]) | (static_cast<uint8_t>(reply[2]) << 8)),
        body.size());
    EXPECT_EQ(reply.substr(3), body);
}

// Requests ending in NUL need an explicit length, or std::string would stop before it: 1 + 11 + 1
// = 13.
INSTANTIATE_TEST_SUITE_P(
    Requests, BrowserTest,
    ::testing::Values(BrowserCase{"broadcast", "\x02", true}, BrowserCase{"unicast", "\x03", true},
                      BrowserCase{"our_instance", std::string("\x04MSSQLSERVER\0", 13), true},
                      BrowserCase{"instance_any_case", "\x04mssqlserver", true},
                      BrowserCase{"other_instance", std::string("\x04SQLEXPRESS\0", 12), false},
                      BrowserCase{"dedicated_admin", "\x0f\x01", false},
                      BrowserCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qsrv::tds
