/*
 * Brings an unmarked database file to the current storage layout by rebuilding each table that
 * still keeps money or decimal columns as REAL. Control runs from the version check through the
 * catalog's table list; a table needing work is described from SQLite's own schema, then copied by
 * generated SQL that calls back into a C++ function for each old exact value. The list of stored
 * columns is shared between the SQL text and that callback, which finds a column by its position.
 * Everything happens in one transaction, and the version mark is written last before the commit,
 * so a failure anywhere leaves the file unmarked and unchanged.
 */
#include "storage_format.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "catalog.h"
#include "sqlite_util.h"
#include "text_case.h"
#include "type_names.h"
#include "value_codec.h"

namespace qsrv {
namespace {

using system::Query;

constexpr const char* kUpgradeFunction = "qsrv_upgrade_exact";
// One name per table, so no user table of that name can be in the way.
constexpr const char* kUpgradeTable = "qsrv_upgrade_";

// What the rebuild needs to declare one column again. The position in the vector matters: it is
// the first argument of the SQL function.
struct StoredColumn {
    std::string name;
    std::string declared;  // SQLite's declared type, without the collation
    std::string collation;
    bool notNull = false;
    std::optional<ColumnType> exact;  // an exact column still declared REAL
};

// Shortest text that reads back as the same double, so an error shows the value as held; 32 bytes
// are enough for that form.
std::string numberText(double x) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

int userVersion(sqlite3* db) {
    Query q(db, "PRAGMA main.user_version");
    return q.step() ? int(q.integer(0)) : -1;
}

bool hasTable(sqlite3* db, const std::string& name) {
    Query q(db, "select 1 from main.sqlite_master where type = 'table' and name = ?1");
    q.bind(1, name);
    return q.step();
}

// qsrv_upgrade_exact(i, value): what the current layout stores for the value the server
// reads from column i's old cell. The server reads a REAL rounded half away from zero to
// the column's scale; integers and 16-byte BLOBs are already unscaled.
void upgradeExact(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto& columns = *static_cast<const std::vector<StoredColumn>*>(sqlite3_user_data(ctx));
    const auto i = static_cast<std::size_t>(sqlite3_value_int64(argv[0]));
    sqlite3_value* v = argv[1];
    const StoredColumn& c = columns.at(i);
    // Set for each column that gets here, since rebuildTable writes the call only for columns with
    // `exact`.
    const ColumnType& t = *c.exact;
    // The money types always have four decimals, whatever scale the type carries.
    const int scale = t.type == SqlType::Money || t.type == SqlType::SmallMoney ? 4 : t.scale;
    // An error result makes the INSERT fail, which ends in upgradeStorage's rollback: one value
    // that cannot be kept stops the whole upgrade.
    auto refuse = [&](const std::string& held) {
        const std::string text = "column '" + c.name + "' holds " + held + ", which " +
                                 types::typeName(t) + " cannot keep exactly";
        sqlite3_result_error(ctx, text.c_str(), -1);
    };
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
            sqlite3_result_value(ctx, v);
            return;
        case SQLITE_FLOAT: {
            const double x = sqlite3_value_double(v);
            // Beyond 10^38 unscaled no storage holds it, and the conversion would give 0.
            if (!std::isfinite(x) || std::fabs(x) >= 1e38 / std::pow(10.0, scale))
                return refuse(numberText(x));
            // For example 1.5 in a money column has scale 4 and becomes 15000 unscaled. At that
            // scale the check above refuses anything from 1e34 up.
            types::setSqliteResult(ctx, types::decimalFromDouble(x, uint8_t(scale)), t);
            return;
        }
        case SQLITE_BLOB:
            if (sqlite3_value_bytes(v) == int(types::kWideExactBytes)) {
                sqlite3_result_value(ctx, v);
                return;
            }
            [[fallthrough]];
        default: {
            // Texts and BLOBs of another length are decoded as the column's type. One that gives
            // null is refused, as storing it would turn a value into NULL unnoticed.
            const Value value = types::fromSqliteValue(v, t);
            if (isNull(value))
                return refuse(sqlite3_value_type(v) == SQLITE_TEXT ? "a text" : "a binary value");
            types::setSqliteResult(ctx, value, t);
            return;
        }
    }
}

// The table's columns as SQLite declares them, with its exact columns still stored as REAL
// marked. False when it is not a plain table this server could have made.
bool storedColumns(sqlite3* db, const ObjectInfo& table, std::vector<StoredColumn>& out,
                   std::string& error) {
    Query q(db,
            "select name, type, \"notnull\", dflt_value, pk, hidden"
            " from pragma_table_xinfo(?1, 'main')");
    q.bind(1, table.name);
    while (q.step()) {
        // The rebuild declares only type, collation and NOT NULL, so a default, key or hidden
        // column would be lost without a word.
        if (!q.isNull(3) || q.integer(4) != 0 || q.integer(5) != 0) {
            error = "table '" + table.name + "' has column '" + q.text(0) +
                    "' with a default, key or hidden value this server never makes";
            return false;
        }
        StoredColumn c;
        c.name = q.text(0);
        c.notNull = q.integer(2) != 0;
        const char* declared = nullptr;
        const char* collation = nullptr;
        // table_xinfo does not tell the collation, so it is asked for here.
        if (sqlite3_table_column_metadata(db, "main", table.name.c_str(), c.name.c_str(), &declared,
                                          &collation, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = "table '" + table.name + "': " + sqlite3_errmsg(db);
            return false;
        }
        c.declared = declared ? declared : "";
        // BINARY is SQLite's default and needs no COLLATE clause.
        if (collation && upperCopy(collation) != "BINARY") c.collation = collation;
        out.push_back(std::move(c));
    }
    if (q.failed()) {
        error = "table '" + table.name + "': " + q.error();
        return false;
    }
    for (const auto& col : table.columns) {
        if (!types::isExactType(col.type.type)) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const StoredColumn& s) {
            return equalsNoCase(s.name, col.name);
        });
        if (it == out.end()) {
            error = "table '" + table.name + "' has no stored column '" + col.name + "'";
            return false;
        }
        // Only REAL marks a column for conversion; an exact column declared otherwise is copied as
        // it is.
        if (upperCopy(it->declared) == "REAL") it->exact = col.type;
    }
    return true;
}

// Makes the table again with its exact columns declared NUMERIC and their values
// converted; rows keep their rowid, indexes and triggers are made again.
bool rebuildTable(sqlite3* db, const ObjectInfo& table, std::vector<StoredColumn>& columns,
                  std::string& error) {
    // Read before the table is dropped, because DROP TABLE removes its indexes and triggers too.
    // Indexes sort first, as the comparison with 'trigger' gives 0 for them.
    std::vector<std::string> dependents;
    {
        Query q(db,
                "select sql from main.sqlite_master where tbl_name = ?1 collate nocase and"
                " type in ('index', 'trigger') order by type = 'trigger', name");
        q.bind(1, table.name);
        while (q.step()) {
            // SQLite keeps no SQL text for the indexes behind UNIQUE and PRIMARY KEY constraints,
            // so there is nothing to run again.
            if (q.isNull(0)) {
                error = "table '" + table.name + "' has an index SQLite made itself";
                return false;
            }
            dependents.push_back(q.text(0));
        }
    }
    std::string ddl, names, values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        const std::string sep = i ? ", " : "";
        // A NOT NULL exact column `price` at position 2 is declared as price NUMERIC NOT NULL and
        // filled from qsrv_upgrade_exact(2, price), with the names quoted.
        ddl += sep + quoteIdent(c.name) + " " + (c.exact ? std::string("NUMERIC") : c.declared) +
               (c.collation.empty() ? "" : " COLLATE " + c.collation) +
               (c.notNull ? " NOT NULL" : "");
        names += sep + quoteIdent(c.name);
        values += sep + (c.exact ? std::string(kUpgradeFunction) + "(" + std::to_string(i) + ", " +
                                       quoteIdent(c.name) + ")"
                                 : quoteIdent(c.name));
    }
    const std::string work =
        "main." + quoteIdent(std::string(kUpgradeTable) + std::to_string(table.id));
    std::string sql = "CREATE TABLE " + work + " (" + ddl + ");";
    sql += "INSERT INTO " + work + " (rowid, " + names + ") SELECT rowid, " + values +
           " FROM main." + quoteIdent(table.name) + ";";
    // The old table must go before the new one can take its name. The dependents come last: their
    // SQL names the original table, and triggers made after the copy do not fire for it.
    sql += "DROP TABLE main." + quoteIdent(table.name) + ";";
    sql += "ALTER TABLE " + work + " RENAME TO " + quoteIdent(table.name) + ";";
    for (const auto& d : dependents) sql += d + ";";
    // The function reads `columns` through this pointer, so the vector must stay unchanged while
    // the SQL runs.
    if (sqlite3_create_function_v2(db, kUpgradeFunction, 2, SQLITE_UTF8, &columns, upgradeExact,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    std::string why;
    const bool ok = system::execute(db, sql, why);
    // Removed on success and failure alike, since the pointer would outlive the caller's vector.
    sqlite3_create_function_v2(db, kUpgradeFunction, 2, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    if (!ok) error = "table '" + table.name + "': " + why;
    return ok;
}

bool upgradeTables(sqlite3* db, std::string& error) {
    // The list is collected first, so that no query on sysobjects is in progress while tables are
    // dropped and renamed.
    std::vector<ObjectInfo> tables;
    {
        Query q(db, "select id, name from main.sysobjects where trim(type) in ('U', 'S')");
        while (q.step()) {
            ObjectInfo t;
            t.schema = "main";
            t.id = q.integer(0);
            t.name = q.text(1);
            tables.push_back(std::move(t));
        }
        if (q.failed()) {
            error = "sysobjects: " + q.error();
            return false;
        }
    }
    for (auto& table : tables) {
        loadColumns(db, table);
        if (std::none_of(table.columns.begin(), table.columns.end(),
                         [](const TableColumn& c) { return types::isExactType(c.type.type); }) ||
            !hasTable(db, table.name))
            continue;
        std::vector<StoredColumn> columns;
        if (!storedColumns(db, table, columns, error)) return false;
        // Exact columns alone are no reason to rebuild; at least one must still be declared REAL.
        if (std::none_of(columns.begin(), columns.end(),
                         [](const StoredColumn& c) { return c.exact.has_value(); }))
            continue;
        if (!rebuildTable(db, table, columns, error)) return false;
    }
    return true;
}

}  // namespace

bool markStorageFormat(sqlite3* db, const std::string& schema, std::string& error) {
    return system::execute(
        db, "PRAGMA " + quoteIdent(schema) + ".user_version = " + std::to_string(kStorageFormat),
        error);
}

bool upgradeStorage(sqlite3* db, std::string& error) {
    const int version = userVersion(db);
    if (version == kStorageFormat) return true;
    if (version != 0) {
        error = version < 0 ? std::string(sqlite3_errmsg(db))
                            : "its storage format " + std::to_string(version) +
                                  " is not one this server knows";
        return false;
    }
    // Takes the write lock at once, so no other connection can write between the catalog check and
    // the commit. It fails if `db` is already in a transaction.
    if (!system::execute(db, "BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    // Version 0 is also what any other SQLite file has, so the catalog tables must show that this
    // is one of the server's.
    if (!hasTable(db, "sysobjects") || !hasTable(db, "syscolumns")) {
        error = "it holds no catalog of a quillon-server database";
        ok = false;
    }
    // The first step to fail skips the rest and leaves its message in `error`; a failed COMMIT is
    // rolled back as well.
    ok = ok && upgradeTables(db, error) && markStorageFormat(db, "main", error) &&
         system::execute(db, "COMMIT", error);
    if (!ok) {
        // Kept apart so that the rollback cannot overwrite the reason for the failure.
        std::string ignored;
        system::execute(db, "ROLLBACK", ignored);
    }
    return ok;
}

}  // namespace qsrv
