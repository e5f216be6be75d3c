#pragma once

#include <string>

struct sqlite3;

// The layout a database file's values are stored in, kept in PRAGMA user_version.
// Files without a mark were written by servers that stored money and decimal values as
// REAL; this layout stores them unscaled (value_codec.h).
namespace qsrv {

inline constexpr int kStorageFormat = 2;

// Marks the database `schema` of `db` as written in kStorageFormat.
bool markStorageFormat(sqlite3* db, const std::string& schema, std::string& error);

// Brings the main database of `db` (a file opened with the engine's extensions) to
// kStorageFormat: exact columns stored as REAL are rebuilt with every value converted to
// the column's scale, all in one transaction. False, with the file left as it was, when
// the file is of an unknown layout or a value cannot be carried over exactly.
bool upgradeStorage(sqlite3* db, std::string& error);

}  // namespace qsrv
