#pragma once

// What the DB-Library end-to-end tests share: the server messages DB-Library hands over,
// and a sa login to the test server.
#include <gtest/gtest.h>
#include <sybdb.h>

#include <memory>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace dblib_test {

struct ServerMessage {
    int number, state, severity;
    std::string text, procedure;
};

// DB-Library's handlers are process-wide; the tests use one connection at a time.
inline std::vector<ServerMessage>& received() {
    static std::vector<ServerMessage> messages;
    return messages;
}

inline int onMessage(DBPROCESS*, DBINT number, int state, int severity, char* text, char*,
                     char* procedure, int) {
    received().push_back(
        {static_cast<int>(number), state, severity, text ? text : "", procedure ? procedure : ""});
    return 0;
}

inline int onError(DBPROCESS*, int, int, int, char*, char*) {
    return INT_CANCEL;
}

// dbinit with the handlers above; dbexit undoes it.
inline void initDbLib() {
    dbinit();
    dberrhandle(onError);
    dbmsghandle(onMessage);
}

// Logs in as sa (UTF-8); null when the login fails, the reason in received().
inline DBPROCESS* openSa(const std::string& hostPort, const char* password, const char* app,
                         DBINT version) {
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, password);
    DBSETLAPP(login, app);
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, version);
    DBPROCESS* proc = dbopen(login, hostPort.c_str());
    dbloginfree(login);
    return proc;
}

// One server for a test suite `Suite`, with DB-Library set up before its first test and
// ended after its last. `Base` is the gtest fixture kind; a suite that needs other server
// arguments defines its own SetUpTestSuite calling startSuite.
template <class Suite, class Base = ::testing::Test>
class ServerSuite : public Base {
protected:
    static void startSuite(std::vector<std::string> serverArgs = {"--memory"}) {
        server_ = std::make_unique<LocalServer>(std::move(serverArgs));
        initDbLib();
    }
    static void SetUpTestSuite() { startSuite(); }
    static void TearDownTestSuite() {
        dbexit();
        server_.reset();
    }

    static inline std::unique_ptr<LocalServer> server_;
};

}  // namespace dblib_test
