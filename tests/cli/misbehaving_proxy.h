#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 in front of a quillon-server that passes the login and everything
// else through until a request of the client holds the marker (in the UTF-16 of a SQL
// batch); from then on the server's answer is broken in the chosen way and the rest of it,
// the acknowledgement of an attention included, never reaches the client.
class MisbehavingProxy {
public:
    enum class Mode {
        Silent,               // nothing more
        NoEndOfMessage,       // the answer's first packet without its end-of-message bit
        DoneMoreThenSilence,  // the answer up to its first DONE that promises more results
        ShortPacket,          // a packet header that promises more bytes than come
        StopServer,           // the server is stopped (SIGSTOP) before the request reaches it
    };

    // serverPid is needed for StopServer only; it is continued again on destruction.
    MisbehavingProxy(int serverPort, Mode mode, std::string marker, pid_t serverPid = -1);
    ~MisbehavingProxy();
    MisbehavingProxy(const MisbehavingProxy&) = delete;
    MisbehavingProxy& operator=(const MisbehavingProxy&) = delete;

    bool listening() const { return port_ > 0; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    bool triggered() const { return triggered_.load(); }
    // False when the mode could not break the answer as it should (the answer had no such
    // DONE): the fixture, not the client, is then at fault.
    bool brokeAsAsked() const { return brokeAsAsked_.load(); }

private:
    void Accept();
    void Relay(int client);

    int serverPort_;
    Mode mode_;
    std::string marker_;  // UTF-16LE
    pid_t serverPid_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> triggered_{false};
    std::atomic<bool> brokeAsAsked_{true};
    std::atomic<bool> serverStopped_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> sessions_;
};
