#pragma once

#include "result_sink.h"
#include "sql_value.h"

// Conversions to and from uniqueidentifier, xml and sql_variant; convert() hands every
// pair with one of them here.
namespace qsrv::types {

bool involvesNewerType(SqlType from, SqlType to);
bool convertNewerType(const Value& in, const ColumnType& from, const ColumnType& to, int style,
                      Value& out, Message& error);
bool newerTypeConvertsExplicitly(SqlType from, SqlType to);
bool newerTypeConvertsImplicitly(SqlType from, SqlType to);

}  // namespace qsrv::types
