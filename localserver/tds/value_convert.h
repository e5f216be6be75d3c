#pragma once

#include <cstdint>
#include <string>

#include "sql_value.h"

// Lenient conversions between the alternatives of Value, so a column is encoded
// by its declared type whatever alternative the engine filled in.
namespace qsrv::tds {

int64_t toInt64(const Value& v);
double toDouble(const Value& v);
// The exact number at `scale` digits, rounded half away from zero.
Int128 toScaled(const Value& v, uint8_t scale);
DateTime toDateTime(const Value& v);
// datetime as datetime2; other alternatives give 1900-01-01.
Timestamp toTimestamp(const Value& v);
// UTF-8 text of a value (character columns); bytes of a Bytes value.
std::string toText(const Value& v);

Int128 rescale(Int128 unscaled, uint8_t from, uint8_t to);
std::string formatDateTime(const DateTime& d);

}  // namespace qsrv::tds
