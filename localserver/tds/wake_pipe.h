#pragma once

#include <string>

namespace qsrv::tds {

// A pipe whose read end a poll loop watches, so that another thread (or a signal-waiting
// one) can end the loop by writing one byte.
class WakePipe {
public:
    WakePipe() = default;
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // False with `error` set when the pipe cannot be made.
    bool open(std::string& error);
    int readFd() const { return read_; }
    // Safe from any thread; does nothing before open().
    void wake();

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace qsrv::tds
