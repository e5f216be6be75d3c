#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "catalog.h"

// SET STATISTICS TIME / IO messages for one statement.
namespace qsrv {

class SessionImpl;

// 3613 after compiling, 3612 after running, when STATISTICS TIME is on.
class StatementTimer {
public:
    explicit StatementTimer(SessionImpl& s);
    void compiled();
    void finished();

private:
    SessionImpl& s_;
    std::chrono::steady_clock::time_point start_;
    std::clock_t cpuStart_;
};

// 3615 per table read, when STATISTICS IO is on: pages from the table's size and the
// rows the statement touched.
class IoCounter {
public:
    IoCounter(SessionImpl& s, std::vector<ObjectInfo> tables);
    void report(uint64_t rowsTouched);

private:
    SessionImpl& s_;
    std::vector<ObjectInfo> tables_;
};

}  // namespace qsrv
