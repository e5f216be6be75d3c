#pragma once

#include <QString>
#include <QStringList>

#include "bcp/transfer.h"

// quillon-cli bcp DB..TABLE in|out FILE -S SERVER (-U LOGIN | -T) [-n | -c | -f FORMATFILE]
//     [-t TERM] [-r ROWTERM] [-F first] [-L last] [-m maxerrors] [-b batchsize]
//     [-e errorfile] [-E] [-l SECONDS] [--query-timeout SECONDS]
struct BcpCommand {
    TransferInputs transfer;
    QString server;
    QString login;
    bool trusted = false;
    QString format;  // "Native", "Character" or "Custom"
    QString formatFile;
    QString fieldTerminator;  // as typed (\t and \n notation allowed); "" : tab
    QString rowTerminator;    // "" : newline
    int loginTimeout = 30;    // seconds, 0: no limit
    int queryTimeout = 0;     // seconds, 0: no limit
};

struct BcpParse {
    bool ok = false;
    QString error;
    BcpCommand command;
};

// The arguments after "bcp". -e "" means no error file; without -e none is written.
BcpParse ParseBcpArguments(const QStringList& arguments);
QString BcpUsage();

// Runs the copy; 0 on success, 1 when the copy failed, 2 for bad usage or a failed login.
int RunBcpCommand(const QStringList& arguments);
