#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast.h"
#include "catalog.h"
#include "result_sink.h"

namespace qsrv {

// Where a session finds what a statement names: databases (attached as schemas), objects
// by their T-SQL names, and the place of a new object.
class CatalogAccess {
public:
    virtual ~CatalogAccess() = default;

    // The schema of a T-SQL database, attaching it when needed; nullopt and 911 when
    // there is no such database.
    virtual std::optional<std::string> attachDatabase(std::string_view name, Message& error) = 0;
    // Looks up db.owner.name (or #temp) in the catalog; missing: false, error 208 (or 911
    // for a missing database) in `error`.
    virtual bool resolveObject(const tsql::ObjectName& name, ObjectInfo& out, Message& error,
                               bool loadCols = true) = 0;
    // Where a new object of this name goes: its schema and database.
    virtual bool targetSchema(const tsql::ObjectName& name, std::string& schema,
                              std::string& database, Message& error) = 0;
};

}  // namespace qsrv
