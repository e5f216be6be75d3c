#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "object_info.h"
#include "sql_value.h"

// Reading the catalog tables of one database schema: objects, their columns and indexes.
namespace qsrv {

struct IndexInfo {
    std::string name;
    int indid = 0;
    int status = 0;
    std::vector<std::string> keys;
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
