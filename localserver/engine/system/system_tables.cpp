#include "system_tables.h"

#include <map>

#include "sqlite_util.h"
#include "system_types.h"

namespace qsrv::system {

const TableDef& systypesDef() {
    static const TableDef def{"systypes",
                              4,
                              "S",
                              {{"uid", "smallint"},
                               {"usertype", "smallint"},
                               {"variable", "bit"},
                               {"allownulls", "bit"},
                               {"type", "tinyint"},
                               {"length", "smallint"},
                               {"tdefault", "int"},
                               {"domain", "int"},
                               {"name", "sysname"},
                               {"printfmt", "varchar(255)", true},
                               {"prec", "tinyint", true},
                               {"scale", "tinyint", true}}};
    return def;
}

const TableDef& sysusersDef() {
    static const TableDef def{"sysusers",
                              10,
                              "S",
                              {{"suid", "smallint"},
                               {"uid", "smallint"},
                               {"gid", "smallint"},
                               {"name", "sysname"},
                               {"environ", "varchar(255)", true}}};
    return def;
}

const TableDef& sysprotectsDef() {
    static const TableDef def{"sysprotects",
                              9,
                              "S",
                              {{"id", "int"},
                               {"uid", "smallint"},
                               {"action", "tinyint"},
                               {"protecttype", "tinyint"},
                               {"columns", "varbinary(32)", true},
                               {"grantor", "smallint"}}};
    return def;
}

const TableDef& sysdatabasesDef() {
    static const TableDef def{"sysdatabases",
                              30,
                              "S",
                              {{"name", "sysname"},
                               {"dbid", "smallint"},
                               {"suid", "smallint"},
                               {"mode", "smallint"},
                               {"status", "smallint"},
                               {"version", "smallint"},
                               {"logptr", "int"},
                               {"crdate", "datetime"},
                               {"dumptrdate", "datetime"},
                               {"category", "int"}}};
    return def;
}

const TableDef& sysprocessesDef() {
    static const TableDef def{"sysprocesses",
                              28,
                              "S",
                              {{"spid", "smallint"},
                               {"kpid", "smallint"},
                               {"status", "char(10)"},
                               {"hostname", "char(10)"},
                               {"program_name", "char(16)"},
                               {"hostprocess", "char(8)"},
                               {"cmd", "char(16)"},
                               {"cpu", "int"},
                               {"physical_io", "int"},
                               {"memusage", "int"},
                               {"blocked", "smallint"},
                               {"waittype", "binary(2)"},
                               {"dbid", "smallint"},
                               {"uid", "smallint"},
                               {"gid", "smallint"},
                               {"suid", "smallint"},
                               {"loginame", "varchar(30)", true}}};
    return def;
}

const TableDef& sptDatatypeInfoDef() {
    // Preferred id 0 asks for no fixed id, so chooseObjectId takes one from the user range. Type U
    // also makes registerInCatalog write the user-table values for sysstat and category.
    static const TableDef def{"spt_datatype_info",
                              0,
                              "U",
                              {{"ss_dtype", "tinyint"},
                               {"fixlen", "int", true},
                               {"ODBCVer", "tinyint", true},
                               {"TYPE_NAME", "varchar(30)"},
                               {"DATA_TYPE", "smallint"},
                               {"data_precision", "int", true},
                               {"numeric_scale", "smallint", true},
                               {"RADIX", "smallint", true},
                               {"length", "int", true},
                               {"LITERAL_PREFIX", "varchar(32)", true},
                               {"LITERAL_SUFFIX", "varchar(32)", true},
                               {"CREATE_PARAMS", "varchar(32)", true},
                               {"NULLABLE", "smallint"},
                               {"CASE_SENSITIVE", "smallint"},
                               {"SEARCHABLE", "smallint"},
                               {"UNSIGNED_ATTRIBUTE", "smallint", true},
                               {"MONEY", "smallint"},
                               {"AUTO_INCREMENT", "smallint", true},
                               {"LOCAL_TYPE_NAME", "varchar(30)", true},
                               {"MINIMUM_SCALE", "smallint", true},
                               {"MAXIMUM_SCALE", "smallint", true},
                               {"SQL_DATA_TYPE", "smallint", true},
                               {"SQL_DATETIME_SUB", "smallint", true},
                               {"NUM_PREC_RADIX", "int", true},
                               {"INTERVAL_PRECISION", "smallint", true},
                               {"USERTYPE", "smallint", true}}};
    return def;
}

const TableDef& sptServerInfoDef() {
    static const TableDef def{"spt_server_info",
                              0,
                              "U",
                              {{"attribute_id", "int"},
                               {"attribute_name", "varchar(60)"},
                               {"attribute_value", "varchar(255)"}}};
    return def;
}

std::string sqliteColumnList(const TableDef& def, const std::string& collation) {
    std::string out;
    for (const auto& c : def.columns) {
        auto stored = parseColumnType(c.type, c.nullable);
        if (!out.empty()) out += ", ";
        out += quoteIdent(c.name);
        out += ' ';
        std::string_view cls = stored ? storageClass(stored->type) : "TEXT";
        out += cls;
        if (cls == "TEXT") out += " COLLATE " + collation;
        if (!c.nullable) out += " NOT NULL";
    }
    return out;
}

namespace {

struct CatalogColumn {
    std::string name;
    bool notNull = false;
    bool hasDefault = false;
};

// Reads the columns from the live database, not from a fixed list. A table that does not exist
// gives an empty vector, which insertCatalogRow reports as a missing catalog table.
std::vector<CatalogColumn> catalogColumns(sqlite3* db, const std::string& schema,
                                          const std::string& table) {
    std::vector<CatalogColumn> out;
    // notnull is quoted because it is also an SQLite keyword. dflt_value is NULL for a column that
    // declares no default.
    Query q(db, "select name, \"notnull\", dflt_value from pragma_table_info(?1, ?2)");
    q.bind(1, table).bind(2, schema);
    while (q.step()) out.push_back({q.text(0), q.integer(1) != 0, !q.isNull(2)});
    return out;
}

// Inserts one row into a catalog table whose exact column set is the engine's: known
// columns get their value, other NOT NULL columns without a default get 0.
bool insertCatalogRow(sqlite3* db, const std::string& schema, const std::string& table,
                      const std::map<std::string, Value>& values, std::string& error) {
    auto cols = catalogColumns(db, schema, table);
    if (cols.empty()) {
        error = "no catalog table " + schema + "." + table;
        return false;
    }
    std::string names, marks;
    std::vector<Value> binds;
    for (const auto& c : cols) {
        auto it = values.find(lowerCopy(c.name));
        Value v;
        if (it != values.end()) {
            v = it->second;
        } else if (c.notNull && !c.hasDefault) {
            v = int64_t{0};
        } else {
            continue;
        }
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += quoteIdent(c.name);
        binds.push_back(v);
        marks += "?" + std::to_string(binds.size());
    }
    Query q(db, "insert into " + quoteIdent(schema) + "." + quoteIdent(table) + " (" + names +
                    ") values (" + marks + ")");
    for (size_t i = 0; i < binds.size(); ++i) q.bind(static_cast<int>(i + 1), binds[i]);
    if (!q.run()) {
        error = table + ": " + q.error();
        return false;
    }
    return true;
}

int64_t chooseObjectId(sqlite3* db, const std::string& schema, const TableDef& def) {
    std::string objs = quoteIdent(schema) + ".sysobjects";
    if (def.preferredId > 0) {
        Query q(db, "select count(*) from " + objs + " where id = ?1");
        q.bind(1, int64_t{def.preferredId});
        if (q.step() && q.integer(0) == 0) return def.preferredId;
    }
    // User objects get ids well above the system range, as SQL Server's do.
    Query q(db, "select max(max(id) + 1, 1000003) from " + objs);
    return q.step() ? q.integer(0) : 1000003;
}

// Fills a value out with blanks as a char(n) column holds it: S becomes S and one blank for
// sysobjects.type. Longer text is left whole.
std::string padded(std::string_view s, size_t n) {
    std::string out(s);
    if (out.size() < n) out.append(n - out.size(), ' ');
    return out;
}

}  // namespace

// Writes the object row, then a row per column, then the index row, all under one id. It stops at
// the first failure with error set and opens no transaction, so undoing the rows already written
// is up to the caller.
bool registerInCatalog(sqlite3* db, const std::string& schema, const TableDef& def,
                       std::string& error) {
    const int64_t id = chooseObjectId(db, schema, def);
    const int64_t now = nowTicks();
    const bool system = def.objectType == "S";
    if (!insertCatalogRow(db, schema, "sysobjects",
                          {{"id", id},
                           {"name", std::string(def.name)},
                           {"uid", int64_t{1}},
                           {"type", padded(def.objectType, 2)},
                           {"userstat", int64_t{0}},
                           {"sysstat", int64_t{system ? 1 : 3}},
                           {"crdate", now},
                           {"refdate", now},
                           {"category", int64_t{system ? 2 : 0}}},
                          error))
        return false;
    int colid = 0;
    for (const auto& c : def.columns) {
        // The storage type depends on nullability, while usertype keeps the declared type. A
        // nullable smallint is entered with type 38, length 2 and usertype 6; as NOT NULL it has
        // type 52.
        auto stored = parseColumnType(c.type, c.nullable);
        if (!stored) {
            error = std::string(def.name) + "." + std::string(c.name) + ": bad type";
            return false;
        }
        if (!insertCatalogRow(db, schema, "syscolumns",
                              {{"id", id},
                               {"number", int64_t{0}},
                               {"colid", int64_t{++colid}},
                               {"status", int64_t{c.nullable ? 8 : 0}},
                               {"type", int64_t{stored->type}},
                               {"length", int64_t{stored->length}},
                               {"usertype", int64_t{stored->base->usertype}},
                               {"cdefault", int64_t{0}},
                               {"domain", int64_t{0}},
                               {"name", std::string(c.name)},
                               {"prec", int64_t{stored->prec}},
                               {"scale", int64_t{stored->scale}}},
                              error))
            return false;
    }
    // indid 0 stands for the table itself, without a clustered index. insertRows finds the row by
    // that indid to store the row count.
    return insertCatalogRow(db, schema, "sysindexes",
                            {{"id", id},
                             {"name", std::string(def.name)},
                             {"indid", int64_t{0}},
                             {"keycnt", int64_t{0}},
                             {"status", int64_t{0}},
                             {"rows", int64_t{0}}},
                            error);
}

bool insertRows(sqlite3* db, const std::string& schema, const TableDef& def,
                const std::vector<Row>& rows, std::string& error) {
    std::string marks;
    for (size_t i = 0; i < def.columns.size(); ++i)
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    Query q(db, "insert into " + quoteIdent(schema) + "." + quoteIdent(def.name) + " values (" +
                    marks + ")");
    if (!q.ok()) {
        error = std::string(def.name) + ": " + q.error();
        return false;
    }
    for (const Row& r : rows) {
        q.reset();
        for (size_t i = 0; i < r.size(); ++i) q.bind(static_cast<int>(i + 1), r[i]);
        if (!q.run()) {
            error = std::string(def.name) + ": " + q.error();
            return false;
        }
    }
    Query count(db, "update " + quoteIdent(schema) +
                        ".sysindexes set rows = (select count(*) from " + quoteIdent(schema) + "." +
                        quoteIdent(def.name) + ") where indid in (0, 1) and id = (select id from " +
                        quoteIdent(schema) + ".sysobjects where name = ?1)");
    count.bind(1, def.name);
    count.run();  // a catalog without a rows column is the engine's choice
    return true;
}

}  // namespace qsrv::system
