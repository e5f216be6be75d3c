/*
 * Checks the two parsers of the connection handshake, Login7 and prelogin, and the values agreed
 * on in it: protocol version, packet size and encryption. Well-formed messages come from builders
 * in the test client and are then damaged at known offsets, while replies are compared byte by
 * byte as hex.
 */
#include <gtest/gtest.h>

#include "login7.h"
#include "prelogin.h"
#include "protocol_error.h"
#include "tds_test_client.h"

namespace qsrv::tds {
namespace {

using testing::hex;
using testing::unhex;

// Non-ASCII text must come back as UTF-8. The host, application and server names are not set here
// and come from the builder.
TEST(Login7Test, ReadsEveryFieldByItsOffset) {
    testing::LoginFields f;
    f.user = "s\xc3\xa4";
    f.password = "p\xc3\xa4ss";
    f.database = "sales";
    f.language = "us_english";
    f.interfaceName = "Python TDS Library";
    f.packetSize = 8192;
    const LoginRequest r = parseLogin7(testing::login7(f));
    EXPECT_EQ(r.tdsVersion, 0x74000004u);
    EXPECT_EQ(r.packetSize, 8192u);
    EXPECT_EQ(r.hostName, "testhost");
    EXPECT_EQ(r.userName, "s\xc3\xa4");
    EXPECT_EQ(r.password, "p\xc3\xa4ss");
    EXPECT_EQ(r.appName, "gtest");
    EXPECT_EQ(r.serverName, "127.0.0.1");
    EXPECT_EQ(r.clientInterface, "Python TDS Library");
    EXPECT_EQ(r.language, "us_english");
    EXPECT_EQ(r.database, "sales");
    EXPECT_FALSE(r.integratedSecurity);
}

TEST(Login7Test, IntegratedSecurityBit) {
    testing::LoginFields f;
    f.optionFlags2 = 0x80;
    EXPECT_TRUE(parseLogin7(testing::login7(f)).integratedSecurity);
}

// Each byte of the UTF-16 text has its halves swapped and is then XORed with A5. Backwards: A2 XOR
// A5 is 07, swapped 70, which is "p"; A5 gives the zero high byte.
TEST(Login7Test, PasswordAsFreeTdsScramblesIt) {
    EXPECT_EQ(decodePassword(unhex("a2 a5 d2 a5")), "pw");
    EXPECT_EQ(decodePassword(""), "");
}

TEST(Login7Test, MalformedLoginsAreRejected) {
    const std::string good = testing::login7({});
    // Each case breaks one rule: a message cut at 50 bytes, a total length whose low bytes are
    // FFFF, a user name offset of 7FF0 (little-endian F0 7F), and no data at all.
    std::string lengthTooBig = good;
    lengthTooBig[0] = static_cast<char>(0xFF);
    lengthTooBig[1] = static_cast<char>(0xFF);
    std::string fieldOutside = good;
    fieldOutside[40] = static_cast<char>(0xF0);  // user name offset far past the end
    fieldOutside[41] = static_cast<char>(0x7F);
    for (const std::string& bad : {good.substr(0, 50), lengthTooBig, fieldOutside, std::string()})
        EXPECT_THROW(parseLogin7(bad), ProtocolError) << hex(bad.substr(0, 8));
}

TEST(Login7Test, NegotiatesTheVersionAsked) {
    // The five known versions come back unchanged. Below the lowest gives the lowest, above the
    // highest gives the highest, and 0x72000002 gives 0x72090002.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x71000001, 0x71000001}, {0x72090002, 0x72090002}, {0x730A0003, 0x730A0003},
        {0x730B0003, 0x730B0003}, {0x74000004, 0x74000004}, {0x70000000, 0x71000001},
        {0x72000002, 0x72090002}, {0x08000000, 0x71000001}, {0x75000000, 0x74000004}};
    for (const auto& [asked, answer] : cases)
        EXPECT_EQ(negotiateTdsVersion(asked), answer) << std::hex << asked;
}

TEST(Login7Test, PacketSizeWithinLimits) {
    // Zero means no wish and gives 4096; other sizes are brought into the range 512 to 32767.
    EXPECT_EQ(negotiatePacketSize(0), 4096u);
    EXPECT_EQ(negotiatePacketSize(4096), 4096u);
    EXPECT_EQ(negotiatePacketSize(100), 512u);
    EXPECT_EQ(negotiatePacketSize(1000000), 32767u);
}

TEST(PreloginTest, ReplyIsTheVerifiedOne) {
    // Five entries of five bytes and the closing ff make 26 bytes, so the first data lies at
    // offset 001a. Its six version bytes put the encryption byte at 0020, and so on.
    EXPECT_EQ(
        hex(preloginReply()),
        hex(unhex("00 001a 0006 01 0020 0001 02 0021 0001 03 0022 0000 04 0022 0001 ff 06 32 00c9 "
                  "0000 02 00 00")));
}

TEST(PreloginTest, EncryptionWish) {
    const std::pair<uint8_t, bool> cases[] = {
        {0x00, false}, {0x02, false}, {0x01, true}, {0x03, true}};
    for (const auto& [value, required] : cases)
        EXPECT_EQ(parsePrelogin(testing::prelogin(value)).requiresEncryption(), required)
            << int(value);
}

TEST(PreloginTest, MalformedOptionTables) {
    // In turn: no table, an entry cut short, an offset beyond the data, and a table without its
    // closing ff.
    for (const char* bad : {"", "00 0010", "01 00ff 0001 ff", "00 0006 0006"})
        EXPECT_THROW(parsePrelogin(unhex(bad)), ProtocolError) << bad;
}

}  // namespace
}  // namespace qsrv::tds
