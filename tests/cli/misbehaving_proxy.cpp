/*
 * Relays bytes between a client and a server and spoils the server's answer once a chosen text has
 * passed. The constructor binds a loopback port and starts a thread that accepts clients, and each
 * client gets a relay thread with its own connection to the server. A relay copies both directions
 * unchanged until the marker shows up in the client's bytes. From then on requests still go to the
 * server, but at most one altered packet comes back. The loops wake every 100 ms to look at the
 * stop flag, which the destructor sets before it joins the threads.
 */
#include "misbehaving_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

constexpr std::size_t kHeader = 8;

// A socket may take fewer bytes than offered, so the rest is offered again until all are gone;
// false tells the relay that this side is lost.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes 2 and 3 hold the length of the whole packet, header included, high byte first: 0x01 0x2C
// is 300. The caller must have at least a full header in hand.
std::size_t PacketLength(const std::string& bytes) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[2])) << 8 |
           static_cast<unsigned char>(bytes[3]);
}

void SetPacketLength(std::string& packet, std::size_t length) {
    packet[2] = static_cast<char>(length >> 8 & 0xFF);
    packet[3] = static_cast<char>(length & 0xFF);
}

// The payload up to and including its first DONE whose status says more results follow;
// empty when there is none. A DONE is the token, two bytes of status, two of the current
// command and the row count (eight bytes from TDS 7.2, four before).
std::string UpToFirstDoneMore(const std::string& payload) {
    // Searches byte by byte without decoding the tokens in between, so a 0xFD inside row data can
    // look like a DONE. The status bytes, and what comes after the token, sort such bytes out.
    for (std::size_t i = 0; i + 3 <= payload.size(); ++i) {
        if (static_cast<unsigned char>(payload[i]) != 0xFD || (payload[i + 1] & 0x01) == 0 ||
            payload[i + 2] != 0)
            continue;
        // The longer count is tried first. For a token at offset 20 the end is 33 with eight bytes
        // of count and 29 with four.
        for (std::size_t count : {8u, 4u}) {
            const std::size_t end = i + 5 + count;
            // What follows must be the next result's column metadata, or nothing.
            if (end == payload.size() ||
                (end < payload.size() && static_cast<unsigned char>(payload[end]) == 0x81))
                return payload.substr(0, end);
        }
    }
    return {};
}

}  // namespace

MisbehavingProxy::MisbehavingProxy(int serverPort, Mode mode, std::string marker, pid_t serverPid)
    : serverPort_(serverPort), mode_(mode), serverPid_(serverPid) {
    // Widens each character to two bytes, low byte first, which fits plain ASCII markers.
    for (char c : marker) {
        marker_.push_back(c);
        marker_.push_back('\0');
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the port stays 0 and no thread starts, so listening() is false. Port 0 in the
    // address lets the system pick a free one, which is read back below.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0)
        return;
    socklen_t length = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

MisbehavingProxy::~MisbehavingProxy() {
    stop_ = true;
    // First, so that a relay blocked writing to the stopped server gets going again.
    if (serverStopped_) ::kill(serverPid_, SIGCONT);
    // The accepting thread goes first: after that nothing can add to sessions_, and the list can
    // be walked without the lock.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& session : sessions_) session.join();
    if (listener_ >= 0) ::close(listener_);
}

void MisbehavingProxy::Accept() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The timeout bounds how long the destructor waits for this thread.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        sessions_.emplace_back([this, client] { Relay(client); });
    }
}

void MisbehavingProxy::Relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    bool tripped = false, broken = false;
    std::string tail;    // the end of the client's bytes so far, for a marker across reads
    std::string answer;  // the server's bytes since the trip, until the mode has acted
    while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        char buffer[65536];
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            const std::string chunk(buffer, static_cast<std::size_t>(n));
            if (!tripped) {
                const std::string seen = tail + chunk;
                if (seen.find(marker_) != std::string::npos) {
                    tripped = true;
                    triggered_ = true;
                    // The stop comes before the chunk is passed on, so the request meets a server
                    // that is already stopped. The flag tells the destructor to continue it.
                    if (mode_ == Mode::StopServer && serverPid_ > 0 &&
                        ::kill(serverPid_, SIGSTOP) == 0)
                        serverStopped_ = true;
                }
                // Keeps as many bytes as the marker is long, so a marker split over two reads is
                // still found. With a marker of 10 bytes and 25 bytes seen, the last 10 remain.
                tail = seen.substr(seen.size() > marker_.size() ? seen.size() - marker_.size() : 0);
            }
            if (!WriteAll(server, chunk)) break;
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0) break;
            if (!tripped) {
                if (!WriteAll(client, std::string(buffer, static_cast<std::size_t>(n)))) break;
                continue;
            }
            // The answer is still read and dropped, so the server does not block on a full
            // connection.
            if (broken || mode_ == Mode::Silent || mode_ == Mode::StopServer) continue;
            answer.append(buffer, static_cast<std::size_t>(n));
            // Waits for the first whole packet, since one read may bring only a part of it; the
            // header must be there before its length can be read.
            if (answer.size() < kHeader || answer.size() < PacketLength(answer)) continue;
            std::string packet = answer.substr(0, PacketLength(answer));
            broken = true;
            switch (mode_) {
                case Mode::NoEndOfMessage:
                    packet[1] = static_cast<char>(packet[1] & ~0x01);
                    break;
                case Mode::ShortPacket:
                    // Promises 64 bytes more than are sent, which leaves the client waiting for
                    // them.
                    SetPacketLength(packet, packet.size() + 64);
                    break;
                case Mode::DoneMoreThenSilence: {
                    const std::string cut = UpToFirstDoneMore(packet.substr(kHeader));
                    if (cut.empty()) brokeAsAsked_ = false;
                    packet = packet.substr(0, kHeader) + cut;
                    // The shortened packet is marked as the end of the message and gets its new
                    // length, so the packet itself is well formed and only the promised results
                    // are absent.
                    packet[1] = static_cast<char>(packet[1] | 0x01);
                    SetPacketLength(packet, packet.size());
                    break;
                }
                default:
                    break;
            }
            // When no fitting DONE was found only the header is left, and nothing is sent.
            if (packet.size() > kHeader) WriteAll(client, packet);
        }
    }
    ::close(server);
    ::close(client);
}
