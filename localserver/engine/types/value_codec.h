#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "calendar.h"
#include "int128.h"
#include "result_sink.h"
#include "sql_value.h"

// T-SQL values in their SQLite storage form: integers and bit INTEGER; real/float REAL;
// the newer date and time types as temporalStorage says;
// money and decimal up to precision 18 INTEGER of the unscaled value, wider decimals a
// 16-byte BLOB (wideExactBytes); datetime INTEGER ticks; character TEXT (char padded
// to n); binary BLOB. Exact values of one type therefore compare, sort and index
// correctly with SQLite's own operators; across types the translator converts first.
namespace qsrv::types {

inline constexpr size_t kWideExactBytes = 16;
// date as INTEGER days since 1900-01-01, time as INTEGER 100 ns since midnight, datetime2
// as INTEGER 100 ns since 1900-01-01; datetimeoffset as TEXT of 20 hex digits: the UTC
// instant in an order that sorts, then the offset. Its columns compare with the collation
// TSQL_INSTANT, which reads the instant only.
int64_t temporalStorage(const Timestamp& v);
std::string dateTimeOffsetText(const Timestamp& v);
bool temporalFromStorage(int64_t stored, const ColumnType& t, Timestamp& out);
bool temporalFromStorage(std::string_view text, const ColumnType& t, Timestamp& out);

// Whether the type's values are stored as 16-byte BLOBs rather than INTEGER.
bool storesWideExact(const ColumnType& t);
std::string wideExactBytes(Int128 unscaled);
Int128 wideExactValue(std::string_view bytes);

// The unscaled integer of a REAL stored for scale `scale` (rounded half away from zero).
Decimal decimalFromDouble(double v, uint8_t scale);
double decimalToDouble(const Decimal& d);
// Decimal brought to another scale, rounding half away from zero.
Decimal rescale(const Decimal& d, uint8_t scale);

// Brings a value of the column's family into the exact form the column stores:
// char padded to n, decimal rounded to its scale, smalldatetime to the minute.
// No conversion between families: callers convert first (convert.h).
Value normalizeForStorage(const Value& v, const ColumnType& t);

// Binds `v` (of the column's family; other families are converted implicitly) to the
// 1-based parameter `index`. False with the conversion error (or 8115 overflow).
bool bindValue(sqlite3_stmt* stmt, int index, const Value& v, const ColumnType& t, Message& error);

// Binds a value that is already of the column's type (read from the wire as that type, or
// converted to it), without converting it again. With valueOutlivesStep SQLite may keep
// pointing into `v` instead of copying it. False when SQLite refuses it.
bool bindStored(sqlite3_stmt* stmt, int index, const Value& v, const ColumnType& t,
                bool valueOutlivesStep = false);

// bindStored for one column type bound again and again (a bulk load's column): the values
// that need no normalizing go straight to sqlite3_bind_*, chosen once per column.
class StoredBinder {
public:
    explicit StoredBinder(const ColumnType& t);
    bool bind(sqlite3_stmt* stmt, int index, const Value& v, bool valueOutlivesStep) const;

private:
    ColumnType type_;
    uint8_t form_;
};

// Reads result column `col` (0-based) as a value of type `t`; SQL NULL gives Null.
// Storage of another class (an expression's TEXT where an INTEGER was expected) is
// converted as far as sensible.
Value readColumn(sqlite3_stmt* stmt, int col, const ColumnType& t);

// Reads whole rows of one result set as readColumn reads each column, into a Row kept
// from row to row so that values are assigned in place. Its statement must belong to a
// connection that one thread uses (opened without SQLite's mutex): it reads the columns
// through sqlite3_column_value, which SQLite does not guard against other threads.
class RowReader {
public:
    explicit RowReader(const std::vector<Column>& columns);
    void read(sqlite3_stmt* stmt, Row& row) const;

private:
    struct ColumnForm {
        ColumnType type;
        uint8_t form;
    };
    std::vector<ColumnForm> columns_;
};

// The same for user-defined SQL functions.
Value fromSqliteValue(sqlite3_value* v, const ColumnType& t);
void setSqliteResult(sqlite3_context* ctx, const Value& v, const ColumnType& t);

}  // namespace qsrv::types
