#pragma once

#include <sqlite3.h>

#include <map>
#include <string>

#include "sqlite_util.h"

namespace qsrv {

// Catalog queries the engine runs for every write (the rules and foreign keys of the table
// written), prepared once per connection instead of once per statement. A schema change
// makes SQLite prepare one again by itself.
class CatalogQueries {
public:
    // The statement for `sql`, reset and without bindings; nullptr when it does not prepare.
    // Each use steps it to its end (or lets the next get() reset it) before another get().
    sqlite3_stmt* get(sqlite3* db, const std::string& sql) {
        auto it = byText_.find(sql);
        if (it == byText_.end()) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &raw, nullptr) != SQLITE_OK) {
                sqlite3_finalize(raw);
                return nullptr;
            }
            it = byText_.emplace(sql, system::StmtPtr(raw)).first;
        }
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    // A statement that failed (its database detached, say) is prepared afresh next time.
    void forget(const std::string& sql) { byText_.erase(sql); }

private:
    std::map<std::string, system::StmtPtr> byText_;
};

}  // namespace qsrv
