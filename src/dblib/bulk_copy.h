#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "dblib/connection.h"

// Bulk copy between a table and a host data file, DB-Library style: BcpInit, BcpControl,
// the column formats (BcpColumns + BcpColfmt, or BcpReadFmt), BcpExec. Each returns true for
// SUCCEED and false for FAIL. Failures are raised as DB-Library errors (DbErrorHandler, so
// they reach LastDbError and the wizard in the order they happen); the server's messages go
// to the connection's message target as usual.
//
// FreeTDS's own bcp_exec cannot honour a last row, cannot read back the NULL of a nullable
// fixed-length column in native files, reports a failed last batch as success and has no
// bcp_writefmt; the binding therefore reads and writes the host file itself and moves rows
// with FreeTDS's row interface (bcp_bind/bcp_sendrow/bcp_batch on the way in, a plain
// select on the way out).
//
// One connection, one thread: all calls for a connection come from the thread that owns it
// for the time (the transfer worker during BcpExec).

inline constexpr int DB_IN = 1;
inline constexpr int DB_OUT = 2;

inline constexpr int BCPMAXERRS = 1;
inline constexpr int BCPFIRST = 2;
inline constexpr int BCPLAST = 3;
inline constexpr int BCPBATCH = 4;
inline constexpr int BCPKEEPIDENTITY = 8;

// Longest terminator a host field may have.
inline constexpr int kMaxTerminatorLength = 50;

// Checks the table (its columns are read) and remembers the files and the direction with
// the connection (until it is closed); the column formats and options of an earlier copy
// on the connection are forgotten. Only for connections that OpenConnection opened.
bool BcpInit(Connection connection, const QString& table, const QString& dataFile,
             const QString& errorFile, int direction);
bool BcpControl(Connection connection, int option, std::int64_t value);
// Announces n host fields (n >= 1) whose formats follow with BcpColfmt.
bool BcpColumns(Connection connection, int count);
// Host field `field` (from 1): host type token (SYBCHAR 47 ...; 0 = the column's own type),
// prefix length (-1 default, 0, 1, 2, 4), host length (-1 default), terminator bytes (at most
// kMaxTerminatorLength), table column (from 1; 0 = none).
bool BcpColfmt(Connection connection, int field, int hostType, int prefixLength,
               std::int32_t hostLength, const QByteArray& terminator, int tableColumn);
// Writes the formats set with BcpColfmt to a format file that BcpReadFmt reads back.
bool BcpWriteFmt(Connection connection, const QString& fileName);
// Reads the formats from a format file (FreeTDS's SYBCHAR ... and other programs' SQLCHAR ...
// type names); takes the place of BcpColumns and BcpColfmt.
bool BcpReadFmt(Connection connection, const QString& fileName);
// Copies; rows gets the rows copied (committed, on the way in), or is left as it was when the
// copy could not start. progress, when set, gets the rows sent or written so far after every
// row, on the calling thread (keep it cheap), and the final count at the end.
bool BcpExec(Connection connection, std::int32_t* rows,
             const std::function<void(std::int64_t)>& progress = {});
