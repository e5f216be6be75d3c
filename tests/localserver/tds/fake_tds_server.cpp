// The TDS layer in front of the fake engine, for client tests that must not depend
// on the real engine: fake_tds_server [PASSWORD]; prints "listening on ADDR:PORT".
#include <csignal>
#include <cstdio>
#include <thread>

#include "fake_engine.h"
#include "tds_listener.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    qsrv::fake::FakeServer server(argc > 1 ? argv[1] : "secret");
    qsrv::tds::TdsListener listener(qsrv::tds::ConnectionContext{&server, nullptr});
    std::string error;
    if (!listener.open("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", listener.boundAddress().c_str(),
                unsigned(listener.boundPort()));
    std::fflush(stdout);
    listener.run();
    return 0;
}
