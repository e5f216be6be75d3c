#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dblib/dblib.h"
#include "dblib/result_format.h"
#include "dblib/server_messages.h"

namespace {

// The own conversion of the numeric types must give exactly what dbconvert gives.
std::string ByLibrary(int type, const std::vector<unsigned char>& v) {
    char buffer[64];
    DBINT n = dbconvert(nullptr, type, const_cast<BYTE*>(v.data()), static_cast<DBINT>(v.size()),
                        SYBCHAR, reinterpret_cast<BYTE*>(buffer), sizeof buffer);
    return n < 0 ? "<fail>" : std::string(buffer, static_cast<std::size_t>(n));
}

std::string Own(int type, const std::vector<unsigned char>& v) {
    char buffer[64];
    int n = FastNumberText(type, v.data(), static_cast<int>(v.size()), buffer);
    return n < 0 ? "<none>" : std::string(buffer, static_cast<std::size_t>(n));
}

template <typename T>
std::vector<unsigned char> Bytes(T value) {
    std::vector<unsigned char> v(sizeof value);
    std::memcpy(v.data(), &value, sizeof value);
    return v;
}

std::vector<unsigned char> Money(long long units) {
    DBMONEY m;
    m.mnyhigh = static_cast<DBINT>(units >> 32);
    m.mnylow = static_cast<DBUINT>(units & 0xFFFFFFFF);
    return Bytes(m);
}

class FastNumbers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dbinit();
        InstallMessageHandlers();
    }
    void Check(int type, const std::vector<unsigned char>& v) {
        EXPECT_EQ(Own(type, v), ByLibrary(type, v)) << "type " << type;
    }
};

TEST_F(FastNumbers, EdgeValuesMatchTheLibrary) {
    for (int v : {0, 1, 127, 128, 255}) Check(SYBINT1, Bytes(static_cast<std::uint8_t>(v)));
    for (int v : {0, 1}) Check(SYBBIT, Bytes(static_cast<std::uint8_t>(v)));
    for (int v : {0, -1, 32767, -32768}) Check(SYBINT2, Bytes(static_cast<std::int16_t>(v)));
    for (std::int32_t v : {0, -1, 42, std::numeric_limits<std::int32_t>::max(),
                           std::numeric_limits<std::int32_t>::min()})
        Check(SYBINT4, Bytes(v));
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()})
        Check(SYBINT8, Bytes(v));
    for (double v : {0.0, -0.0, 0.1, 1.0 / 3, 1e20, 1e-5, 1.5, -2.5, 1e300, 5e-324, 100.0,
                     123456789012345678.0, std::numeric_limits<double>::max()})
        Check(SYBFLT8, Bytes(v));
    for (float v : {0.0f, 0.1f, 1.5f, -3.25f, 1e30f, 1e-30f, 16777216.0f}) Check(SYBREAL, Bytes(v));
    for (long long v :
         {0LL, 1LL, -1LL, 5000LL, -5000LL, 12345LL, -123456789LL,
          std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()})
        Check(SYBMONEY, Money(v));
    for (std::int32_t v : {0, 1, -1, 9999, -10000, std::numeric_limits<std::int32_t>::max(),
                           std::numeric_limits<std::int32_t>::min()})
        Check(SYBMONEY4, Bytes(v));
}

TEST_F(FastNumbers, RandomValuesMatchTheLibrary) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (d == d && d - d == 0) Check(SYBFLT8, Bytes(d));  // finite values only
        float f;
        auto low = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &low, sizeof f);
        if (f == f && f - f == 0) Check(SYBREAL, Bytes(f));
        Check(SYBMONEY, Money(static_cast<long long>(bits)));
        Check(SYBINT4, Bytes(static_cast<std::int32_t>(bits)));
    }
}

// Decimal and numeric of every precision and scale, from the library's own binary form.
TEST_F(FastNumbers, DecimalsMatchTheLibrary) {
    std::mt19937_64 random(5);
    auto decimal = [](const std::string& text, int precision, int scale) {
        DBNUMERIC value{};
        DBTYPEINFO info{precision, scale};
        DBINT n =
            dbconvert_ps(nullptr, SYBCHAR, reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str())),
                         -1, SYBDECIMAL, reinterpret_cast<BYTE*>(&value), sizeof value, &info);
        std::vector<unsigned char> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return n < 0 ? std::vector<unsigned char>() : bytes;
    };
    for (int precision = 1; precision <= 38; ++precision) {
        for (int scale : {0, 1, precision / 2, precision}) {
            if (scale > precision) continue;
            for (int i = 0; i < 20; ++i) {
                std::string digits;
                int count = static_cast<int>(random() % static_cast<unsigned>(precision)) + 1;
                for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
                if (i == 0) digits = std::string(static_cast<std::size_t>(precision), '9');
                if (i == 1) digits = "0";
                std::string text = (random() % 2 ? "-" : "") + digits;
                if (scale > 0) {
                    // The last `scale` digits (zero-padded in front) are the decimals.
                    if (static_cast<int>(text.size()) - (text[0] == '-') <= scale)
                        text.insert(
                            text[0] == '-' ? 1 : 0,
                            std::string(static_cast<std::size_t>(scale + 1) - digits.size(), '0'));
                    text.insert(text.size() - static_cast<std::size_t>(scale), ".");
                }
                auto bytes = decimal(text, precision, scale);
                ASSERT_FALSE(bytes.empty()) << text;
                EXPECT_EQ(Own(SYBDECIMAL, bytes), ByLibrary(SYBDECIMAL, bytes))
                    << text << " (" << precision << "," << scale << ")";
                EXPECT_EQ(Own(SYBNUMERIC, bytes), ByLibrary(SYBNUMERIC, bytes)) << text;
            }
        }
    }
}

std::string OwnDate(int type, const std::vector<unsigned char>& v) {
    char buffer[32];
    int n = OwnDateTimeText(type, v.data(), static_cast<int>(v.size()), buffer);
    return n < 0 ? "<none>" : std::string(buffer, static_cast<std::size_t>(n));
}

// The own datetime text is used only where it equals the library's; in this build's locale
// it must, for every fraction of a second and dates across the whole range.
TEST_F(FastNumbers, DateTimesMatchTheLibrary) {
    EXPECT_TRUE(OwnDateTimeMatchesLibrary());
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        DBDATETIME dt;
        dt.dtdays = static_cast<DBINT>(random() % (2958463 + 53690)) - 53690;  // 1753..9999
        dt.dttime = i < 300 ? i + 300 * 3600 * (i % 24) : static_cast<DBINT>(random() % 25920000);
        EXPECT_EQ(OwnDate(SYBDATETIME, Bytes(dt)), ByLibrary(SYBDATETIME, Bytes(dt)))
            << dt.dtdays << " " << dt.dttime;
        DBDATETIME4 small;
        small.days = static_cast<DBUSMALLINT>(random());
        small.minutes = static_cast<DBUSMALLINT>(random() % 1440);
        EXPECT_EQ(OwnDate(SYBDATETIME4, Bytes(small)), ByLibrary(SYBDATETIME4, Bytes(small)));
    }
}

}  // namespace
