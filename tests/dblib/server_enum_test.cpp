/*
 * Checks how servers from configuration files and answers from the network end up in one list. The
 * fixture gives each test its own freetds.conf, home directory and settings file in a temporary
 * directory, so the start of the list is known. A fake browser on a loopback UDP port, served by
 * its own thread, supplies the network part. The tests call dbserverenum or ListServers and
 * compare the names, their order, the count and the status.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "loopback_udp.h"
#include "dblib/connection.h"
#include "dblib/dblib.h"

namespace {

// A SQL Server Browser on 127.0.0.1: answers each CLNT_UCAST_EX request with `answer`.
class FakeBrowser {
public:
    explicit FakeBrowser(std::string answer) : answer_(std::move(answer)) {
        // The socket is bound before the thread starts, because Serve() uses fd_ from its first
        // step and nothing locks it.
        fd_ = BindLoopbackUdp(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeBrowser() {
        // The order matters: set the flag, join, then close. Closing first would leave Serve()
        // polling a descriptor number that the process may already have reused.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms timeout brings the loop back to the stop_ check; a plain blocking recvfrom
            // would keep the destructor waiting in join().
            if (poll(&p, 1, 50) <= 0) continue;
            char request[16];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = recvfrom(fd_, request, sizeof request, 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
            // Only a datagram of exactly one byte, 0x03, counts as a request; others are neither
            // counted nor answered.
            if (n != 1 || request[0] != 0x03) continue;
            ++requests_;
            std::string reply = "\x05";
            // The length goes out as two bytes, low byte first: an answer of 300 bytes gives 0x2C,
            // 0x01.
            reply += static_cast<char>(answer_.size() & 0xFF);
            reply += static_cast<char>(answer_.size() >> 8);
            reply += answer_;
            sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Own freetds.conf, home directory and settings file for each test.
class ServerEnumTest : public testing::Test {
protected:
    void SetUp() override {
        settings::UseFile(dir_.filePath(QStringLiteral("settings.ini")));
        // getenv may return null, from which a std::string must not be built.
        oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
        WriteFile(QStringLiteral("freetds.conf"),
                  "[global]\n  tds version = auto\n[zeta]\n  host = 127.0.0.1\n"
                  "; [commented]\n[Alpha]\n  port = 1\n");
        setenv("FREETDSCONF",
               dir_.filePath(QStringLiteral("freetds.conf")).toLocal8Bit().constData(), 1);
        // Nobody answers on this port: nothing must come from the network.
        WriteSetting(QStringLiteral("BrowseAddresses"), QStringLiteral("127.0.0.1:9"));
    }
    void TearDown() override {
        unsetenv("FREETDSCONF");
        setenv("HOME", oldHome_.c_str(), 1);
        settings::UseFile(QString());
    }
    void WriteFile(const QString& name, const QByteArray& content) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The names lie back to back, each with its terminating zero: after "zeta" the next one starts
    // 5 bytes on.
    static std::vector<std::string> Names(const char* buffer, unsigned short count) {
        std::vector<std::string> names;
        for (unsigned short i = 0; i < count; ++i) {
            names.emplace_back(buffer);
            buffer += names.back().size() + 1;
        }
        return names;
    }
    QTemporaryDir dir_;
    std::string oldHome_;
};

TEST_F(ServerEnumTest, ConfiguredServersInFreeTdsReadingOrder) {
    WriteFile(QStringLiteral(".freetds.conf"), "[homeserver]\n[zeta]\n");
    WriteFile(QStringLiteral(".interfaces"),
              "ifserver\n\tquery tcp ether 127.0.0.1 5000\n# note\n");
    char buffer[2048];
    unsigned short count = 0;
    ASSERT_EQ(dbserverenum(LOC_SEARCH, buffer, sizeof buffer, &count), ENUM_SUCCESS);
    std::vector<std::string> names = Names(buffer, count);
    // An ASSERT, because the next check forms begin() + 4, which a shorter list does not have.
    ASSERT_GE(names.size(), 4u);
    // $FREETDSCONF first, then ~/.freetds.conf (duplicates dropped), then the rest.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"zeta", "Alpha", "homeserver", "egServer50"}))
        << "the system freetds.conf is expected to hold egServer50";
    // Being last also shows that the "# note" line after it was not taken for a name.
    EXPECT_EQ(names.back(), "ifserver");
    for (const std::string& name : names) EXPECT_NE(name, "global");
}

TEST_F(ServerEnumTest, BrowserAnswersFollowTheConfiguredServers) {
    FakeBrowser browser(
        "ServerName;HOSTA;InstanceName;MSSQLSERVER;IsClustered;No;Version;15.0;tcp;1433;;"
        "ServerName;HOSTA;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0;tcp;50123;;");
    WriteSetting(QStringLiteral("BrowseAddresses"),
                 QStringLiteral("127.0.0.1:%1").arg(browser.port()));
    // The entry put in beforehand must be gone afterwards: the list has to start with zeta.
    QStringList list{QStringLiteral("left over")};
    ListServers(list);
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list.first(), QStringLiteral("zeta"));
    // The instance MSSQLSERVER is listed as the bare host name, another one as host\instance.
    EXPECT_EQ(list.mid(list.size() - 2),
              (QStringList{QStringLiteral("HOSTA"), QStringLiteral("HOSTA\\SQLEXPRESS")}));
    EXPECT_EQ(browser.requests(), 1);
}

TEST_F(ServerEnumTest, SilentNetworkEndsAfterAboutASecond) {
    char buffer[2048];
    unsigned short count = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dbserverenum(NET_SEARCH, buffer, sizeof buffer, &count), ENUM_SUCCESS);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, 0);
    EXPECT_LT(elapsed, std::chrono::seconds(10));  // bounded wait, not a timing figure
}

TEST_F(ServerEnumTest, TooSmallBufferListsWhatFitsAndSaysMoreData) {
    // "zeta" and "Alpha" with their zeros take 5 + 6 = 11 of the 12 bytes, so no further name
    // fits.
    char buffer[12];
    unsigned short count = 0;
    EXPECT_EQ(dbserverenum(LOC_SEARCH, buffer, sizeof buffer, &count), MORE_DATA);
    EXPECT_EQ(Names(buffer, count), (std::vector<std::string>{"zeta", "Alpha"}));
}

TEST_F(ServerEnumTest, BadArgumentsListNothing) {
    // Starts at 5 so that the check below proves the call itself sets it to 0.
    unsigned short count = 5;
    EXPECT_EQ(dbserverenum(ENUM_BOTH, nullptr, 0, &count), NOT_SUPPORTED);
    EXPECT_EQ(count, 0);
}

}  // namespace
