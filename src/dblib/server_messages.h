#pragma once

#include <QString>
#include <cstdint>

#include "dblib/connection.h"

// The latest server message of the process. Empty: number 0, state 0, severity -1, "".
struct ServerMessage {
    std::int32_t number = 0;
    std::int32_t state = 0;
    std::int32_t severity = -1;
    char text[1024] = {};  // cut to 1023 bytes
};

// The latest DB-Library error of the process. Empty: severity -1, numbers 0, texts "".
struct DbError {
    std::int32_t severity = -1;
    std::int32_t number = 0;
    std::int32_t osNumber = 0;  // -1: no operating-system error
    char text[1024] = {};
    char osText[1024] = {};
};

// Receives the server messages of one connection, synchronously, on the thread that made
// the DB-Library call (a runner thread or the UI thread). The record is already stored; the
// target reads it with LastErrorText/LastServerMessageText (or uses `message`, the same
// message as a snapshot that no other thread can overwrite). Handing it to the UI thread is
// the target's business (a blocking invocation); the UI thread must never wait for the
// calling thread meanwhile.
class ServerMessageTarget {
public:
    virtual ~ServerMessageTarget() = default;
    virtual void OnServerMessage(int severity, int number, const ServerMessage& message) = 0;
};

// Receives every DB-Library error while it is registered as BcpWizardWindow, on the thread
// that made the call.
class DbErrorTarget {
public:
    virtual ~DbErrorTarget() = default;
    virtual void OnDbError(int severity, int number, const DbError& error) = 0;
};

// Per-connection routing. Register after OpenConnection; pass nullptr to remove. The target
// hangs off the connection and goes when its owner closes it. A target must stay valid while
// a call on its connection can run (remove it only when no call runs). Connections that
// OpenConnection did not open have no routing: their messages are only stored.
void RegisterMessageTarget(Connection connection, ServerMessageTarget* target);
// The target that holds the connection, or nullptr.
ServerMessageTarget* FindQueryWindow(Connection connection);

// The process-wide BcpWizardWindow (nullptr: no wizard open). Set from the UI thread.
void SetBcpWizardWindow(DbErrorTarget* wizard);
DbErrorTarget* BcpWizardWindow();

// The handlers; installed once by InstallMessageHandlers (dbmsghandle/dberrhandle).
// Their types are DB-Library's MHANDLEFUNC and EHANDLEFUNC.
int ServerMessageHandler(Connection dbproc, std::int32_t number, int state, int severity,
                         char* text, char* server, char* procedure, int line);
int DbErrorHandler(Connection dbproc, int severity, int number, int osNumber, char* text,
                   char* osText);
void InstallMessageHandlers();

// Copies of the records (each store and read is atomic as a whole).
ServerMessage LastServerMessage();
DbError LastDbError();
void ResetServerMessage();
void ResetDbError();

// "SQL Server error: Severity: S; Message No: N; state: T. \n" + text, or "" when the
// stored severity is below minSeverity. Shows it with ShowInfo unless quiet; always resets.
QString FormatServerMessage(bool quiet, int minSeverity);
// "DB-Library error: " + text + ", Severity: " + S [+ "\n" + OS text]; "" and no reset when
// nothing is stored. Shows it with ShowError unless quiet.
QString FormatDbError(bool quiet);
// The server message if it qualifies, else the DB-Library error.
QString LastErrorText(bool quiet, int minSeverity);
// The stored message text, unchanged, without resetting anything.
QString LastServerMessageText();
// The two-line form of FormatServerMessage for a given message, without records or boxes.
QString ServerMessageText(const ServerMessage& message);
