#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include "socket_address.h"

namespace qsrv::tds {
namespace {

sockaddr_storage addressOf(const std::string& text) {
    sockaddr_storage ss{};
    if (text.find(':') == std::string::npos) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&ss);
        in4->sin_family = AF_INET;
        EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &in4->sin_addr), 1) << text;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
        in6->sin6_family = AF_INET6;
        EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr), 1) << text;
    }
    return ss;
}

struct PeerCase {
    const char* address;
    const char* countedAs;
    bool loopback;
};

// Test names and failure texts show the address, not the case's bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.address; }

class PeerAddress : public ::testing::TestWithParam<PeerCase> {};

// One host is one client however it spells its address: a whole IPv6 /64 counts as one, so
// walking through the addresses of one's own prefix gains no fresh share or fresh failures.
TEST_P(PeerAddress, IsCountedAs) {
    const PeerCase& c = GetParam();
    const Peer peer = peerOf(addressOf(c.address));
    EXPECT_EQ(peer.address, c.countedAs);
    EXPECT_EQ(peer.loopback, c.loopback);
}

INSTANTIATE_TEST_SUITE_P(
    , PeerAddress,
    ::testing::Values(PeerCase{"10.1.2.3", "10.1.2.3", false},
                      PeerCase{"127.0.0.1", "127.0.0.1", true},
                      PeerCase{"127.9.8.7", "127.9.8.7", true},
                      PeerCase{"::ffff:10.1.2.3", "10.1.2.3", false},
                      PeerCase{"::ffff:127.0.0.1", "127.0.0.1", true},
                      PeerCase{"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64", false},
                      PeerCase{"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64", false},
                      PeerCase{"::1", "::1", true}),
    [](const auto& info) {
        std::string name = info.param.address;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace qsrv::tds
