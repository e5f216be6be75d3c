#pragma once

#include <string>
#include <vector>

#include "catalog.h"
#include "result_sink.h"
#include "sql_value.h"

namespace qsrv {

class SessionImpl;

// The SELECT of a view as SQLite SQL with its columns, translated in the view's own
// database; parameters (none in practice) append to params.
bool translateView(SessionImpl& session, const ObjectInfo& view, std::vector<Value>& params,
                   std::vector<ColumnType>& paramTypes, std::string& sql,
                   std::vector<Column>& columns, Message& error);

}  // namespace qsrv
