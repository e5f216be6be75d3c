#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_value.h"

// Reading the catalog tables of one database schema: objects, their columns and indexes.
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

struct IndexInfo {
    std::string name;
    int indid = 0;
    int status = 0;
    std::vector<std::string> keys;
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

// Maps syscolumns' type/usertype/length/prec/scale to a ColumnType.
ColumnType columnTypeFromCatalog(int type, int usertype, int length, int prec, int scale);

std::optional<ObjectInfo> findObject(sqlite3* db, const std::string& schema, std::string_view name);
std::optional<ObjectInfo> findObjectById(sqlite3* db, const std::string& schema, int64_t id);
void loadColumns(sqlite3* db, ObjectInfo& obj);
std::vector<IndexInfo> loadIndexes(sqlite3* db, const std::string& schema, int64_t tableId);
// Text of syscomments rows joined in order.
std::string objectSource(sqlite3* db, const std::string& schema, int64_t id);
int64_t nextObjectId(sqlite3* db, const std::string& schema);

// Stores `text` in syscomments split into rows of at most 255 characters.
bool storeSource(sqlite3* db, const std::string& schema, int64_t id, std::string_view text,
                 std::string& error);

}  // namespace qsrv
