/*
 * Owns both ends of a pipe, whose descriptors stay -1 until open succeeds so that wake and the
 * destructor can skip them; a written byte keeps the read end readable until consumed.
 */
#include "wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qsrv::tds {

WakePipe::~WakePipe() {
    for (int fd : {read_, write_})
        if (fd >= 0) ::close(fd);
}

bool WakePipe::open(std::string& error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    read_ = pipeFds[0];
    write_ = pipeFds[1];
    return true;
}

void WakePipe::wake() {
    const char byte = 1;
    if (write_ >= 0) [[maybe_unused]]
        auto n = ::write(write_, &byte, 1);
}

}  // namespace qsrv::tds
