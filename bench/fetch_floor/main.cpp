// bench_fetch_floor SERVER LOGIN SCRIPT: logs in (password from QUILLON_PASSWORD), sends the
// script as one batch and reads every row, touching each value, without formatting anything.
// Prints the number of rows read.
#define MSDBLIB 1
#include <sybdb.h>
#include <sybfront.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Quiet(DBPROCESS*, int, int, int, char* text, char*) {
    std::fprintf(stderr, "%s\n", text);
    return INT_CANCEL;
}
// Installed as Quillon installs its own, so that the library reads the wire the same way.
int NoInterrupt(void*) {
    return FALSE;
}
int Continue(void*) {
    return INT_CONTINUE;
}

int NoMessages(DBPROCESS*, DBINT, int, int, char*, char*, char*, int) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_fetch_floor SERVER LOGIN SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[3]);
    std::stringstream script;
    script << in.rdbuf();
    const char* password = std::getenv("QUILLON_PASSWORD");
    if (dbinit() != SUCCEED) return 1;
    dberrhandle(Quiet);
    dbmsghandle(NoMessages);
    LOGINREC* login = dblogin();
    DBSETLUSER(login, argv[2]);
    DBSETLPWD(login, password ? password : "");
    DBSETLCHARSET(login, "UTF-8");
    DBPROCESS* dbproc = dbopen(login, argv[1]);
    dbloginfree(login);
    if (!dbproc) return 1;
    dbsetinterrupt(dbproc, NoInterrupt, Continue);
    if (dbcmd(dbproc, script.str().c_str()) != SUCCEED || dbsqlexec(dbproc) != SUCCEED) return 1;
    long rows = 0;
    unsigned long sum = 0;
    RETCODE rc;
    while ((rc = dbresults(dbproc)) != NO_MORE_RESULTS && rc != FAIL) {
        int columns = dbnumcols(dbproc);
        while (dbnextrow(dbproc) != NO_MORE_ROWS) {
            ++rows;
            for (int col = 1; col <= columns; ++col) {
                const BYTE* data = dbdata(dbproc, col);
                if (data) sum += data[0] + static_cast<unsigned long>(dbdatlen(dbproc, col));
            }
        }
    }
    dbclose(dbproc);
    dbexit();
    std::printf("%ld rows (%lu)\n", rows, sum);
    return 0;
}
