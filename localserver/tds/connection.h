#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cancel_token.h"
#include "engine.h"
#include "packet.h"
#include "socket_address.h"

namespace qsrv::tds {

class BatchLog;
class LoginCheckPool;
class LoginThrottle;
class TdsResultSink;

// What every connection shares: the engine and the optional batch log.
struct ConnectionContext {
    Server* server = nullptr;
    BatchLog* log = nullptr;
    // A connection that has not logged in by then is closed.
    std::chrono::milliseconds loginTimeout{std::chrono::seconds(60)};
    // Slows repeated failed logins per address and name; none: no slowing.
    LoginThrottle* throttle = nullptr;
    // Bounds the password checks running at once; none: no bound.
    LoginCheckPool* checks = nullptr;
};

// One client. A reader thread keeps reading the socket while a request runs, so an
// ATTENTION cancels it at once; the connection's own thread runs the requests.
class Connection {
public:
    Connection(int fd, int number, ConnectionContext context);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the connection's threads; false (the connection then closed) when the system
    // refuses a thread.
    bool start();
    // Ends the connection from another thread: cancels the running request, closes the socket.
    void stop();
    bool finished() const { return finished_.load(); }
    bool loggedIn() const { return loggedInSeen_.load(); }
    const Peer& peer() const { return peer_; }
    // The slot kept for a local sa when the limit is reached: any other login is refused, and
    // the login must come soon. Before start().
    void reserveForSa(size_t connectionLimit);
    bool reservedForSa() const { return reservedLimit_ > 0; }
    int number() const { return number_; }
    uint16_t spid() const { return static_cast<uint16_t>(number_ + 50); }

private:
    struct Item {
        enum Kind { PacketItem, Attention, Closed } kind = Closed;
        Packet packet;
    };
    class SocketOutput : public ByteOutput {
    public:
        SocketOutput(int fd, CancelToken& cancel) : fd_(fd), cancel_(cancel) {}
        bool write(const uint8_t* data, size_t size) override;

    private:
        int fd_;
        CancelToken& cancel_;
    };

    void readerLoop();
    void run();
    void serve();
    void push(Item item);
    Item pop();
    // Before login every wait ends at the login deadline, with a Closed item.
    Item popBeforeLogin();
    // The queue's first item (none when stopping with nothing left); releases the lock.
    Item takeFront(std::unique_lock<std::mutex>& lock);
    enum class Collected { Complete, Abandoned, Closed };
    // Pops the rest of a message begun by `first`.
    Collected collect(const Packet& first, std::string& payload, bool& ignored);
    bool handlePrelogin(const std::string& payload);
    bool handleLogin(const std::string& payload);
    void loginFailed(const Message& m);
    void handleBatch(std::string payload);
    void handleRpc(std::string payload);
    void handleTransaction(std::string payload);
    void unknownRequest(const std::string& what);
    void handleBulkLoad(Packet first);
    void handleTextData(const Packet& first, SqlType type);
    void acknowledgeAttention();
    void drainMessage(bool& endSeen, bool& attention);

    int fd_;
    int number_;
    ConnectionContext context_;
    Peer peer_;
    size_t reservedLimit_ = 0;
    CancelToken cancel_;
    SocketOutput output_;
    PacketWriter writer_;
    std::unique_ptr<TdsResultSink> sink_;
    std::unique_ptr<Session> session_;
    uint32_t tdsVersion_ = 0x74000004;
    bool loggedIn_ = false;
    std::atomic<bool> loggedInSeen_{false};  // loggedIn_ for the reader thread
    bool preloginSeen_ = false;
    std::chrono::steady_clock::time_point loginDeadline_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    bool stopping_ = false;

    std::thread reader_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
};

}  // namespace qsrv::tds
