#pragma once

#include <QString>
#include <QStringList>

#include "dblib/query_options.h"

// quillon-cli -S SERVER [-U LOGIN | -E] [-d DATABASE] [-i FILE] [-o FILE] [-l S] [-t S]
//             [options] [FILE]
struct CliOptions {
    QString server;
    QString login;
    bool trusted = false;
    QString database;
    QString inputFile;      // "" : standard input
    QString outputFile;     // "" : standard output
    QString encoding;       // of the script; "" : UTF-8, or UTF-16 with a byte order mark
    int loginTimeout = 30;  // seconds, 0: no limit
    int queryTimeout = 0;   // seconds, 0: no limit
    QueryOptions query;     // the defaults of a new settings store, changed by the options
};

struct CliParse {
    bool ok = false;
    bool help = false;
    QString error;  // for a usage error
    CliOptions options;
};

// arguments without the program name.
CliParse ParseCliArguments(const QStringList& arguments);

QString CliUsage();
