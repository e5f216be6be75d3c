#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_util.h"
#include "system_procedures.h"

// What the system procedures share: argument binding, result columns, messages and
// looking objects up in the catalog.
namespace qsrv::system {

// Binds the caller's arguments to a procedure's parameter list (names with '@').
class ProcArgs {
public:
    // Reports 8144/8145 and leaves ok() false when the call does not fit.
    ProcArgs(ProcContext& ctx, std::string_view procName,
             std::initializer_list<std::string_view> params);
    bool ok() const { return ok_; }
    // The argument as text; nullopt when not given or NULL.
    std::optional<std::string> text(std::string_view param) const;
    const ProcArgument* find(std::string_view param) const;

private:
    std::vector<std::string> params_;
    std::vector<const ProcArgument*> bound_;
    bool ok_ = true;
};

std::string valueText(const Value& v);

// Messages as SQL Server's system procedures send them (a PRINT is number 0).
void sendError(ProcContext& ctx, int number, int severity, std::string text, std::string_view proc,
               int state = 1);
void sendInfo(ProcContext& ctx, std::string text, std::string_view proc);
// 201: a required parameter is missing.
int missingParameter(ProcContext& ctx, std::string_view proc, std::string_view param);

// Result column shapes.
Column varcharCol(std::string name, int length, bool nullable = true);
Column charCol(std::string name, int length, bool nullable = true);
Column intCol(std::string name, bool nullable = true);
Column smallintCol(std::string name, bool nullable = true);
Column tinyintCol(std::string name, bool nullable = true);
Column datetimeCol(std::string name, bool nullable = true);

// Sends a result built in code; a character column too narrow for a value (a name
// longer than 30 characters) is widened so that nothing is cut.
void sendFitted(ProcContext& ctx, std::vector<Column> columns, const std::vector<Row>& rows);
// The same for the procedures SQL Server runs under SET NOCOUNT ON (sp_help,
// sp_helpindex): their DONEINPROC carries no row count.
void sendFittedUncounted(ProcContext& ctx, std::vector<Column> columns,
                         const std::vector<Row>& rows);

Value textOrNull(const std::optional<std::string>& s);
std::string padRight(std::string s, size_t n);

// A name as a caller writes it: [db.][owner.]name with [..] or ".." quoting.
struct ObjectName {
    std::string database;  // empty: current
    std::string owner;     // empty: any
    std::string name;
};
std::optional<ObjectName> parseObjectName(std::string_view text);

// One row of sysobjects.
struct ObjectInfo {
    int64_t id = 0;
    std::string name;
    std::string owner;
    std::string type;  // trimmed: "U", "V", "P", "TR", "S", "D", "K", "F"
    int64_t uid = 0;
    int64_t crdate = 0;
    int64_t parent = 0;
};

// The schema of a database in this session; nullopt when it does not exist.
std::optional<std::string> schemaFor(ProcContext& ctx, const std::string& database);
std::optional<ObjectInfo> findObject(ProcContext& ctx, const std::string& schema,
                                     const ObjectName& name);
std::vector<ObjectInfo> listObjects(ProcContext& ctx, const std::string& schema);

// One row of syscolumns (a table's column or a procedure's parameter).
struct ColumnInfo {
    std::string name;
    int colid = 0;
    int type = 0;
    int usertype = 0;
    int length = 0;
    int prec = 0;
    int scale = 0;
    int status = 0;
    int64_t cdefault = 0;
    std::string typeName;  // systypes name of usertype
    std::string ruleName;  // the rule bound to it (syscolumns.domain), empty for none
    bool nullable() const { return (status & 8) != 0; }
    bool identity() const { return (status & 128) != 0; }
    bool output() const { return (status & 64) != 0; }
};
std::vector<ColumnInfo> objectColumns(ProcContext& ctx, const std::string& schema, int64_t id);

struct IndexInfo {
    std::string name;
    int indid = 0;
    int status = 0;
    int64_t rows = 0;
    std::vector<std::string> keys;
    bool clustered() const { return indid == 1 || (status & 16) != 0; }
    bool unique() const { return (status & 2) != 0; }
};
// The table's indexes (indid 1 and up, not the table's own row), by indid.
std::vector<IndexInfo> tableIndexes(ProcContext& ctx, const std::string& database,
                                    const std::string& schema, int64_t tableId);
int64_t tableRows(ProcContext& ctx, const std::string& schema, int64_t tableId);

// "user table", "view", ... as sp_help names a sysobjects type.
std::string objectTypeDescription(std::string_view type);

// SQL's LIKE with % and _ (case-insensitive), for name patterns.
bool likeMatch(std::string_view text, std::string_view pattern);

}  // namespace qsrv::system
