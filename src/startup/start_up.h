#pragma once

#include <QString>
#include <QStringList>

// The command line: "-DEBUG" in any letter case sets debug; every other argument names the
// script file for the first query window, the last one winning. arguments[0] is the program.
struct CommandLine {
    bool debug = false;
    QString scriptFile;
};
CommandLine ParseCommandLine(const QStringList& arguments);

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
