#pragma once

#include <QString>
#include <QStringList>

// The command line: "-DEBUG" in any letter case sets debug; -S SERVER, -U LOGIN, -E (trusted)
// and -d DATABASE are the first query window's login, as quillon-cli takes them; -h or
// --help and --version ask for the usage and the version; every other argument names the
// script file for the first query window, the last one winning. arguments[0] is the program.
struct CommandLine {
    bool debug = false;
    QString scriptFile;
    QString server;
    QString login;
    bool loginGiven = false;  // -U, also with an empty name
    bool trusted = false;
    QString database;
    bool help = false;
    bool version = false;
    QString error;  // a usage error, "" when none
};
CommandLine ParseCommandLine(const QStringList& arguments);
QString CommandLineUsage();

// Process-wide values, UI thread only.
QString& PendingScriptFile();

// What every program of the client runs once before its first connection: dbinit, the
// server message and error handlers, BcpWizardWindow none. Returns false when dbinit fails
// (reported with ShowError).
bool StartUpServerAccess();

// Start-up of the desktop program, in order: StartUpServerAccess, then the command line
// (PendingScriptFile; "-DEBUG" opens or creates "debug.log" in the current directory for
// appending and keeps it open). The settings store needs no opening: every access opens it.
// Returns false when StartUpServerAccess fails.
bool StartUp(const QStringList& arguments);
