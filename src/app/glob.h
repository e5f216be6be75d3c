#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The shared message boxes and the busy cursor go through this interface: the desktop
// program shows boxes, quillon-cli writes each message as one line to stderr, tests record.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowInfo(const QString& text) = 0;
    virtual bool Confirm(const QString& text) = 0;  // true only for Yes
    virtual void SetBusyCursor(bool on) { (void)on; }
    virtual void ProcessPendingMessages() {}
};

// Installs the process's implementation (not owned; nullptr restores the default, which
// writes each message as one line to stderr and answers Confirm with No). Returns the
// previous one.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

void ShowError(const QString& text);
void ShowInfo(const QString& text);
bool Confirm(const QString& text);
// Busy cursor on or off, then ProcessPendingMessages so that the change shows at once.
void SetBusyCursor(bool on);
void ProcessPendingMessages();

// Copy of text with every `from` replaced by `to`.
QString ReplaceChar(const QString& text, QChar from, QChar to);

// Version information of a program. There are no version resources on Linux: the
// information is a text file of "Key=Value" lines (UTF-8; blank lines and lines starting with
// '#' are ignored; keys compare exactly), e.g. "FileVersion=1.0.0.12". fileName names that
// file, or a program whose information sits beside it as "<program>.version".
// Copies the value of `key` into buffer (at most size - 1 bytes, always zero-terminated)
// when buffer is given; sets *version to the packed numbers (1.2.3.4 -> 0x01020304; parts
// separated by '.' or ',', decimal, 0x hexadecimal or leading-0 octal, low 8 bits each,
// missing parts 0) when given. Returns the length of the value, or 0 (buffer untouched) when
// there is no such information.
int ReadVersionString(const QString& fileName, const QString& key, char* buffer, int size,
                      std::uint32_t* version = nullptr);
// The version information file of this program (written by the build beside the programs).
QString ProgramVersionFile();

// The command line: "-DEBUG" in any letter case sets debug; every other argument names the
// script file for the first query window, the last one winning. arguments[0] is the program.
struct CommandLine {
    bool debug = false;
    QString scriptFile;
};
CommandLine ParseCommandLine(const QStringList& arguments);

// Process-wide values, UI thread only.
QString& PendingScriptFile();

// Start-up of the core, in order: settings store, dbinit, message and error handlers, the
// command line (PendingScriptFile; "-DEBUG" opens or creates "debug.log" in the current
// directory for appending and keeps it open). Returns false when dbinit fails (reported).
bool StartUp(const QStringList& arguments);
