#pragma once

#include <sqlite3.h>

#include <functional>
#include <vector>

#include "system_procedures.h"

// master..sysprocesses as a SQLite virtual table that reads the live session list.
namespace qsrv::system {

inline constexpr const char* kSysprocessesModule = "qsrv_sysprocesses";

bool registerSysprocessesModule(sqlite3* db, std::function<std::vector<ProcessInfo>()> processes);

// One row of sysprocesses in storage form, in the column order of sysprocessesDef().
Row sysprocessesRow(const ProcessInfo& p);

}  // namespace qsrv::system
