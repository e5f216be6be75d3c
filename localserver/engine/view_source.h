#pragma once

#include <string>
#include <vector>

#include "catalog.h"
#include "result_sink.h"
#include "sql_value.h"

namespace qsrv {

class SessionImpl;
class Translator;

// The SELECT of a view as SQLite SQL with its columns, translated in the view's own
// database; parameters (none in practice) append to params. Expanded for a query, the view
// counts its tables against that query's translator.
bool translateView(SessionImpl& session, const ObjectInfo& view, std::vector<Value>& params,
                   std::vector<ColumnType>& paramTypes, std::string& sql,
                   std::vector<Column>& columns, Message& error, Translator* within = nullptr);

}  // namespace qsrv
