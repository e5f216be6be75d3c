#pragma once

#include <string>
#include <string_view>

#include "sql_value.h"

// How a sql_variant is stored: a key that orders as SQL Server orders sql_variant values
// (family first, then the value: numbers by value, text case-insensitively without its
// trailing blanks), then the value's own bytes (variant_value.h) and their length. So
// ORDER BY, MIN, MAX and indexes follow SQL Server's order with SQLite's own BLOB order.
namespace qsrv::types {

// SQL Server's order of the sql_variant families of base types, lowest (uniqueidentifier)
// first.
int variantFamilyRank(SqlType t);

std::string variantStorage(std::string_view variantBytes);
// The value's bytes back; empty when `stored` is not in this form.
std::string_view variantFromStorage(std::string_view stored);

}  // namespace qsrv::types
