// T-SQL batches run by the real engine on a server in memory: translation to SQLite, the
// functions and the mapping of SQLite's errors. A batch gets one second; then it is cancelled.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "../engine/system_ignoring_sink.h"
#include "engine.h"

namespace {

qsrv::Server& server() {
    static std::unique_ptr<qsrv::Server> s = [] {
        qsrv::ServerOptions o;
        o.saPassword = "fuzz";
        std::string error;
        return qsrv::Server::open(o, error);
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qsrv::SessionInfo info;
    info.login = "sa";
    auto session = server().createSession(info);
    if (!session) return 0;
    qsrv::CancelToken cancel;
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return finished; })) cancel.cancel();
    });
    IgnoringSink sink;
    session->executeBatch(std::string(reinterpret_cast<const char*>(data), size), sink, cancel);
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    return 0;
}
