#pragma once

#include <string>

#include "dblib/dblib.h"

namespace dblib {

// FreeTDS 1.3's DB-Library hands a sql_variant over without its base type: dbdata gives the
// base value's bytes and dbcoltype says only "variant", while dbconvert and dbbind read those
// bytes as the library's own variant record (wrong data, or a crash). The base type is only
// in that record. These read it, with every read checked (a pointer that does not lead where
// the library's own calls say gives no value, never a fault), and replace out with the value
// in the form of value_text.h (the base type's token, then the base value's bytes).
// False when the value is NULL or its base type cannot be learned; out is then empty.
bool VariantColumnValue(DBPROCESS* dbproc, int column, std::string& out);
bool VariantComputeValue(DBPROCESS* dbproc, int computeId, int column, std::string& out);

}  // namespace dblib
