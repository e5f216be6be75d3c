#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared_tempdb.h"
#include "sql_value.h"

// An object as the catalog tables of its database describe it; the engine's catalog
// reading fills it, translation reads it.
namespace qsrv {

struct TableColumn {
    std::string name;
    int colid = 0;
    ColumnType type;
    bool nullable = true;
    bool identity = false;
    int64_t defaultId = 0;  // sysobjects id of its default, 0 when none
    int usertype = 0;
    std::string collation;  // SQLite collation of a character column; empty for the default
};

struct ObjectInfo {
    std::string database;  // T-SQL database name ("tempdb" for #tables)
    std::string schema;    // SQLite schema
    std::string name;
    int64_t id = 0;
    std::string type;  // trimmed: "U", "V", "P", "TR", "S", "D", "K", "F"
    int64_t parent = 0;
    int64_t uid = 1;  // the owner's user id in its database (dbo 1)
    int64_t instrig = 0, updtrig = 0, deltrig = 0;
    std::vector<TableColumn> columns;  // tables and views; parameters of procedures
};

}  // namespace qsrv
