#pragma once

// What the DB-Library end-to-end tests share: the server messages DB-Library hands over,
// and a sa login to the test server.
#include <sybdb.h>

#include <string>
#include <vector>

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

}  // namespace dblib_test
