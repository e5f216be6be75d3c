#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "sql_value.h"

// Definitions of the system tables this module adds, and how a table is entered in
// the catalog (sysobjects, syscolumns, sysindexes) of its database.
namespace qsrv::system {

struct ColumnDef {
    std::string_view name;
    std::string_view type;  // T-SQL type as declared: "smallint", "char(10)"
    bool nullable = false;
};

struct TableDef {
    std::string_view name;
    int32_t preferredId;          // the id SQL Server gives it; another when taken
    std::string_view objectType;  // "S" system table, "U" user table
    std::vector<ColumnDef> columns;
};

const TableDef& systypesDef();
const TableDef& sysusersDef();
const TableDef& sysprotectsDef();
const TableDef& sysdatabasesDef();
const TableDef& sysprocessesDef();
const TableDef& sptDatatypeInfoDef();
const TableDef& sptServerInfoDef();

// "CREATE TABLE x(...)" column list in SQLite storage classes.
std::string sqliteColumnList(const TableDef& def, const std::string& collation);

// Adds the catalog rows of a table that exists already in `schema`.
bool registerInCatalog(sqlite3* db, const std::string& schema, const TableDef& def,
                       std::string& error);

// Inserts rows (values in column order, in storage form) into schema.table.
bool insertRows(sqlite3* db, const std::string& schema, const TableDef& def,
                const std::vector<Row>& rows, std::string& error);

}  // namespace qsrv::system
