#pragma once

// The one place that includes DB-Library. Include this header, never <sybdb.h> directly, and
// only from the binding's .cpp files (and its tests): no public header of the client may
// bring the library's macros along.
//
// Quillon uses Microsoft DB-Library semantics project-wide (MSDBLIB): INT_EXIT acts as
// INT_CANCEL, date parts are 1-based, and a bcp_colfmt terminator length of 0 means "no
// terminator".
#ifndef MSDBLIB
#define MSDBLIB 1
#endif
#include <sybdb.h>
#include <sybfront.h>

#include <type_traits>

#include <QString>
#include <string>
#include <string_view>

// Results of dbserverenum (it is not part of FreeTDS; Quillon provides it).
inline constexpr int ENUM_SUCCESS = 0;
inline constexpr int MORE_DATA = 1;
inline constexpr int NET_NOT_AVAIL = 2;
inline constexpr int OUT_OF_MEMORY = 4;
inline constexpr int NOT_SUPPORTED = 8;
// Search modes of dbserverenum.
inline constexpr unsigned short LOC_SEARCH = 1;  // servers configured for FreeTDS
inline constexpr unsigned short NET_SEARCH = 2;  // SQL Server Browser answers
inline constexpr unsigned short ENUM_BOTH = LOC_SEARCH | NET_SEARCH;

// Fills buffer with zero-terminated server names, one after the other: first the
// freetds.conf sections ($FREETDSCONF, ~/.freetds.conf, /etc/freetds/freetds.conf) and the
// interfaces file, then the answers of SQL Server Browsers (UDP, unicast) at the addresses of
// the setting "BrowseAddresses" (comma- or blank-separated; "host" means port 1434,
// "host:port" another port; default "127.0.0.1"), waiting at most one second.
// Browser answers are listed as "host\instance" (or "host" for the default instance).
// Returns MORE_DATA when not every name fit, ENUM_SUCCESS otherwise.
int dbserverenum(unsigned short searchMode, char* buffer, int bufferSize, unsigned short* count);

// The public headers name the handle without this header (dblib/connection.h).
static_assert(std::is_same_v<DBPROCESS, tds_dblib_dbprocess>);
static_assert(std::is_same_v<DBINT, std::int32_t>);

namespace dblib {

// Query options by meaning (FreeTDS's option numbers differ from the old Microsoft ones).
enum class Option {
    RowCount,    // value: decimal text, "0" = no limit
    Statistics,  // value: "io" or "time"
    AbortArith,  // on/off options take no value (pass "" or nullptr)
    IgnoreArith,
    NoCount,
    NoExecute,
    ParseOnly,
    ShowPlan,
};

// FreeTDS's dbsetopt sends nothing for statistics and row count, and dbclropt returns FAIL.
// These queue the matching "set ..." line on the connection instead; the queue is sent as a
// batch of its own by SqlExec right before the next batch, so an option is in force exactly
// from the next batch. Return SUCCEED, or FAIL for a null connection or a bad value.
RETCODE SetOption(DBPROCESS* dbproc, Option option, const char* value);
RETCODE ClearOption(DBPROCESS* dbproc, Option option, const char* value);
// The "set" text that SetOption/ClearOption would queue ("" for a bad value).
std::string OptionCommand(Option option, const char* value, bool on);

// dbsqlexec with the queued option lines sent first. Every batch of the program goes through
// this instead of dbsqlexec. The option batch's own results are drained here; its messages
// reach the handlers as usual. When results of an earlier batch were still pending, the
// error handler discards them and the batch is sent again, so it goes on. While a stop is
// requested and the option batch is interrupted, the options stay queued and FAIL is
// returned without sending the batch.
RETCODE SqlExec(DBPROCESS* dbproc);
// True when option lines are waiting for the next SqlExec.
bool HasPendingOptions(DBPROCESS* dbproc);

// Declared length, in characters, of a character result column (char, varchar, nchar,
// nvarchar); dbcollen for every other type (dbcollen of a character column is the client's
// byte buffer, up to four times the declared length with a UTF-8 client).
DBINT ColumnCharLength(DBPROCESS* dbproc, int column);
// True when the server holds result column `column` as nchar, nvarchar or ntext (UTF-16).
bool ColumnIsUnicode(DBPROCESS* dbproc, int column);
// The same for column `column` of compute row `computeId`: a character compute column
// (min/max) has the declared length of the column it stands under.
DBINT AltColumnCharLength(DBPROCESS* dbproc, int computeId, int column);

// True for the type tokens of character data that is laid out by characters.
bool IsCharType(int type);

}  // namespace dblib
