/*
 * Creates and fills the system tables of a database's schema and keeps master's list of databases.
 * installSystemObjects takes row sets built from constant tables and passes each to createTable,
 * which creates the SQLite table, registers it in the catalog and inserts the rows. Every schema
 * gets three tables; master also gets the list of databases, the type and server information, and
 * a virtual table of processes. That virtual table needs the module set up by registerConnection,
 * so the connection must be registered before master is installed. Failures travel up as false,
 * with the message in error.
 */
#include <array>

#include "datatype_info.h"
#include "server_version.h"
#include "sqlite_util.h"
#include "sysprocesses_table.h"
#include "system_procedures.h"
#include "system_tables.h"
#include "system_types.h"

namespace qsrv::system {

namespace {

// Widens 16 and 32 bit optionals alike to int64_t, the integer type the rows here use; an empty
// optional becomes NULL.
Value optionalInt(const auto& o) {
    if (o) return int64_t{*o};
    return Null{};
}

// Empty text becomes NULL, so a source table of string views cannot ask for an empty string that
// is not NULL.
Value optionalText(std::string_view s) {
    if (s.empty()) return Null{};
    return std::string(s);
}

// Rows carry no column names: the order of the values has to follow the columns of systypesDef,
// and a change to one needs the same change in the other.
std::vector<Row> systypesRows() {
    std::vector<Row> rows;
    for (const auto& t : systemTypes())
        rows.push_back({int64_t{1}, int64_t{t.usertype}, int64_t{t.variable}, int64_t{t.allowNulls},
                        int64_t{t.type}, int64_t{t.length}, int64_t{0}, int64_t{0},
                        std::string(t.name), Null{}, int64_t{t.prec}, int64_t{t.scale}});
    return rows;
}

// Only master lets every login in as guest; other databases add users (or guest) themselves.
std::vector<Row> sysusersRows(bool withGuest) {
    // These two users go into each installed schema; installSystemObjects passes isMaster as
    // withGuest.
    std::vector<Row> rows = {{int64_t{-2}, int64_t{0}, int64_t{0}, std::string("public"), Null{}},
                             {int64_t{1}, int64_t{1}, int64_t{0}, std::string("dbo"), Null{}}};
    if (withGuest)
        rows.push_back({int64_t{-1}, int64_t{2}, int64_t{0}, std::string("guest"), Null{}});
    return rows;
}

// Unlike spDatatypeInfo, this keeps rows that repeat a type name: int is stored for type 56 and
// again for type 38, so that a join on storage type and length finds both.
std::vector<Row> datatypeInfoRows() {
    std::vector<Row> rows;
    for (const auto& d : datatypeInfo()) {
        // Name, scale, radix and ODBC type each go in twice, for separate columns. The second
        // scale is a maximum: decimal, created with "precision,scale", gets 38, while money
        // repeats its own 4.
        rows.push_back(
            {int64_t{d.ssType},
             optionalInt(d.fixlen),
             Null{},
             std::string(d.typeName),
             int64_t{d.dataType},
             optionalInt(d.precision),
             optionalInt(d.scale),
             optionalInt(d.radix),
             optionalInt(d.length),
             optionalText(d.literalPrefix),
             optionalText(d.literalSuffix),
             optionalText(d.createParams),
             int64_t{d.nullable},
             int64_t{d.caseSensitive},
             int64_t{d.searchable},
             optionalInt(d.unsignedAttribute),
             int64_t{d.money},
             optionalInt(d.autoIncrement),
             std::string(d.typeName),
             optionalInt(d.scale),
             d.createParams == "precision,scale" ? Value{int64_t{38}} : optionalInt(d.scale),
             int64_t{d.dataType},
             Null{},
             optionalInt(d.radix),
             Null{},
             int64_t{d.usertype}});
    }
    return rows;
}

// Pairs two constant arrays by index and adds one row whose value comes from the server version.
std::vector<Row> serverInfoRows() {
    static constexpr std::array<std::pair<int, std::string_view>, 28> kInfo{{
        {1, "DBMS_NAME"},
        {2, "DBMS_VER"},
        {10, "OWNER_TERM"},
        {11, "TABLE_TERM"},
        {12, "MAX_OWNER_NAME_LENGTH"},
        {13, "TABLE_LENGTH"},
        {14, "MAX_QUAL_LENGTH"},
        {15, "COLUMN_LENGTH"},
        {16, "IDENTIFIER_CASE"},
        {17, "TX_ISOLATION"},
        {18, "COLLATION_SEQ"},
        {19, "SAVEPOINT_SUPPORT"},
        {20, "MULTI_RESULT_SETS"},
        {22, "ACCESSIBLE_TABLES"},
        {100, "USERID_LENGTH"},
        {101, "QUALIFIER_TERM"},
        {102, "NAMED_TRANSACTIONS"},
        {103, "SPROC_AS_LANGUAGE"},
        {104, "ACCESSIBLE_SPROC"},
        {105, "MAX_INDEX_COLS"},
        {106, "RENAME_TABLE"},
        {107, "RENAME_COLUMN"},
        {108, "DROP_COLUMN"},
        {109, "INCREASE_COLUMN_LENGTH"},
        {110, "DDL_IN_TRANSACTION"},
        {111, "DESCENDING_INDEXES"},
        {112, "SP_RENAME"},
        {113, "REMOTE_SPROC"},
    }};
    // Entry i belongs to entry i of kInfo, so id 17, at index 9, has the value "2". Insert or
    // remove in both arrays at the same place and change both sizes; too few initializers would
    // still compile and leave empty entries at the end.
    static constexpr std::array<std::string_view, 28> kValues{
        "SQL Server",
        "Microsoft SQL Server - 6.50.201 (Quillon local server)",
        "owner",
        "table",
        "30",
        "30",
        "30",
        "30",
        "MIXED",
        "2",
        "charset=iso_1 sort_order=nocase_iso charset_num=1 sort_order_num=52",
        "Y",
        "Y",
        "Y",
        "30",
        "database",
        "Y",
        "Y",
        "Y",
        "16",
        "Y",
        "Y",
        "N",
        "N",
        "Y",
        "N",
        "Y",
        "N",
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < kInfo.size(); ++i)
        rows.push_back(
            {int64_t{kInfo[i].first}, std::string(kInfo[i].second), std::string(kValues[i])});
    // Kept out of the arrays because its text comes from server_version; added last, it keeps the
    // ids ascending.
    rows.push_back(
        {int64_t{500}, std::string("SYS_SPROC_VERSION"), std::string(server_version::kText)});
    return rows;
}

// The order is fixed: the table must exist before rows go in, and the first step that fails ends
// the work. No transaction is opened here, so undoing a half-finished table is left to the caller.
bool createTable(sqlite3* db, const std::string& schema, const TableDef& def,
                 const std::string& collation, const std::vector<Row>& rows, std::string& error) {
    if (!execute(db,
                 "create table " + quoteIdent(schema) + "." + quoteIdent(def.name) + " (" +
                     sqliteColumnList(def, collation) + ")",
                 error))
        return false;
    return registerInCatalog(db, schema, def, error) && insertRows(db, schema, def, rows, error);
}

}  // namespace

// SQLite keeps virtual table modules per connection, so each connection that reads sysprocesses
// needs this call.
void registerConnection(sqlite3* db, std::function<std::vector<ProcessInfo>()> processes) {
    registerSysprocessesModule(db, std::move(processes));
}

bool installSystemObjects(sqlite3* db, const std::string& schema, const std::string& dbName,
                          bool isMaster, std::string& error) {
    (void)dbName;
    // Read once from the connection, so that the tables created below share one collation for
    // their text.
    const std::string collation = characterCollation(db);
    // The || chain stops at the first failure, so error keeps the message of the table that
    // failed. sysprotects starts without rows.
    if (!createTable(db, schema, systypesDef(), collation, systypesRows(), error) ||
        !createTable(db, schema, sysusersDef(), collation, sysusersRows(isMaster), error) ||
        !createTable(db, schema, sysprotectsDef(), collation, {}, error))
        return false;
    if (!isMaster) return true;
    // sysdatabases starts empty; its rows come one at a time from recordDatabase.
    if (!createTable(db, schema, sysdatabasesDef(), collation, {}, error) ||
        !createTable(db, schema, sptDatatypeInfoDef(), collation, datatypeInfoRows(), error) ||
        !createTable(db, schema, sptServerInfoDef(), collation, serverInfoRows(), error))
        return false;
    // A virtual table has no rows to insert, so it bypasses createTable and needs its own catalog
    // registration below.
    if (!execute(db,
                 "create virtual table " + quoteIdent(schema) + ".sysprocesses using " +
                     kSysprocessesModule,
                 error))
        return false;
    return registerInCatalog(db, schema, sysprocessesDef(), error);
}

// Drops both result and message; a caller that must know whether the tables exist needs the
// overload with error.
void installSystemObjects(sqlite3* db, const std::string& schema, const std::string& dbName,
                          bool isMaster) {
    std::string ignored;
    installSystemObjects(db, schema, dbName, isMaster, ignored);
}

bool recordDatabase(sqlite3* db, const std::string& masterSchema, const std::string& dbName,
                    int32_t dbid, std::string& error, int64_t ownerSuid) {
    const int64_t now = nowTicks();
    // No columns are named, so the ten values must follow the table's column order. The numbers
    // tie each placeholder to its bind whatever its place: ?4, the owner, stands third, and ?3
    // fills two columns with the same time.
    Query q(db, "insert into " + quoteIdent(masterSchema) +
                    ".sysdatabases values (?1, ?2, ?4, 0, 0, 1, 0, ?3, ?3, 0)");
    q.bind(1, dbName).bind(2, int64_t{dbid}).bind(3, now).bind(4, ownerSuid);
    if (!q.run()) {
        error = "sysdatabases: " + q.error();
        return false;
    }
    return true;
}

// Removes only the row in master's list. A name that is not listed deletes nothing, which SQL does
// not treat as an error.
bool forgetDatabase(sqlite3* db, const std::string& masterSchema, const std::string& dbName,
                    std::string& error) {
    Query q(db, "delete from " + quoteIdent(masterSchema) + ".sysdatabases where name = ?1");
    q.bind(1, dbName);
    if (!q.run()) {
        error = "sysdatabases: " + q.error();
        return false;
    }
    return true;
}

}  // namespace qsrv::system
