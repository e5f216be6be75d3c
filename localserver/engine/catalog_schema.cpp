/*
 * Creates the core catalog tables of a schema and then enters their definitions in that catalog.
 * Most tables are described twice: as a TableDef with T-SQL column types, and as SQLite DDL in
 * coreCatalogSql with storage types such as INTEGER and TEXT. createCoreCatalog ties the two
 * together, running the DDL first and registering the definitions afterwards. A column added to
 * one description normally has to be added to the other, at the same position.
 */
#include "catalog_schema.h"

#include "sqlite_util.h"
#include "system_tables.h"

namespace qsrv {
namespace {

// Lists the same columns in the same order as the sysobjects DDL below, but with T-SQL types:
// refdate is a datetime here and an INTEGER in SQLite.
const system::TableDef& sysobjectsDef() {
    // A function-local static is built on first use and lives until the program ends, so
    // createCoreCatalog can take the address of the returned reference. The other definitions rely
    // on this too.
    static const system::TableDef def{"sysobjects",
                                      1,
                                      "S",
                                      {{"name", "sysname"},
                                       {"id", "int"},
                                       {"uid", "smallint"},
                                       {"type", "char(2)"},
                                       {"userstat", "smallint"},
                                       {"sysstat", "smallint"},
                                       {"indexdel", "smallint"},
                                       {"schema_ver", "smallint"},
                                       {"refdate", "datetime"},
                                       {"crdate", "datetime"},
                                       {"version", "datetime"},
                                       {"deltrig", "int"},
                                       {"instrig", "int"},
                                       {"updtrig", "int"},
                                       {"seltrig", "int"},
                                       {"category", "int"},
                                       {"cache", "smallint"},
                                       {"parent_obj", "int"}}};
    return def;
}

// The key columns that loadIndexes reports do not come from keys1 and keys2 here; it reads them
// from the separate sysindexkeys table.
const system::TableDef& sysindexesDef() {
    static const system::TableDef def{"sysindexes",
                                      2,
                                      "S",
                                      {{"name", "sysname"},
                                       {"id", "int"},
                                       {"indid", "smallint"},
                                       {"doampg", "int"},
                                       {"ioampg", "int"},
                                       {"oampgtrips", "int"},
                                       {"status2", "int"},
                                       {"ipgtrips", "int"},
                                       {"first", "int"},
                                       {"root", "int"},
                                       {"distribution", "int"},
                                       {"OrigFillFactor", "tinyint"},
                                       {"segment", "smallint"},
                                       {"status", "smallint"},
                                       {"rowpage", "smallint"},
                                       {"minlen", "smallint"},
                                       {"maxlen", "smallint"},
                                       {"maxirow", "smallint"},
                                       {"keycnt", "smallint"},
                                       {"keys1", "varbinary(255)"},
                                       {"keys2", "varbinary(255)"},
                                       {"soid", "tinyint"},
                                       {"csid", "tinyint"},
                                       {"rows", "int"},
                                       {"dpages", "int"},
                                       {"reserved", "int"},
                                       {"used", "int"}}};
    return def;
}

// The type, usertype, length, prec and scale columns are the input of columnTypeFromCatalog.
// loadColumns reads prec and scale through coalesce, so a null in either counts as 0.
const system::TableDef& syscolumnsDef() {
    static const system::TableDef def{"syscolumns",
                                      3,
                                      "S",
                                      {{"id", "int"},
                                       {"number", "smallint"},
                                       {"colid", "tinyint"},
                                       {"status", "tinyint"},
                                       {"type", "tinyint"},
                                       {"length", "smallint"},
                                       {"offset", "smallint"},
                                       {"usertype", "smallint"},
                                       {"cdefault", "int"},
                                       {"domain", "int"},
                                       {"name", "sysname"},
                                       {"printfmt", "varchar(255)", true},
                                       {"prec", "tinyint", true},
                                       {"scale", "tinyint", true}}};
    return def;
}

// The width of text matches the 255-byte limit by which storeSource cuts its pieces; changing one
// calls for changing the other. colid holds the number of the piece, starting at 1.
const system::TableDef& syscommentsDef() {
    static const system::TableDef def{"syscomments",
                                      6,
                                      "S",
                                      {{"id", "int"},
                                       {"number", "smallint"},
                                       {"colid", "tinyint"},
                                       {"texttype", "smallint"},
                                       {"language", "smallint"},
                                       {"text", "varchar(255)"}}};
    return def;
}

// Key columns are laid out flat, eight for the referencing side and eight for the referenced side,
// so one row has room for a foreign key of at most eight columns.
const system::TableDef& sysreferencesDef() {
    static const system::TableDef def{
        "sysreferences",
        19,
        "S",
        {{"constid", "int"},        {"fkeyid", "int"},       {"rkeyid", "int"},
         {"rkeyindid", "smallint"}, {"keycnt", "smallint"},  {"fkey1", "tinyint"},
         {"fkey2", "tinyint"},      {"fkey3", "tinyint"},    {"fkey4", "tinyint"},
         {"fkey5", "tinyint"},      {"fkey6", "tinyint"},    {"fkey7", "tinyint"},
         {"fkey8", "tinyint"},      {"rkey1", "tinyint"},    {"rkey2", "tinyint"},
         {"rkey3", "tinyint"},      {"rkey4", "tinyint"},    {"rkey5", "tinyint"},
         {"rkey6", "tinyint"},      {"rkey7", "tinyint"},    {"rkey8", "tinyint"},
         {"fkeydbid", "smallint"},  {"rkeydbid", "smallint"}}};
    return def;
}

// Registered only for master, where the table exists. That table has one more column, pwhash,
// which this definition leaves out, so it is not registered with the others.
const system::TableDef& sysloginsDef() {
    static const system::TableDef def{"syslogins",
                                      22,
                                      "S",
                                      {{"suid", "smallint"},
                                       {"status", "smallint"},
                                       {"accdate", "datetime"},
                                       {"totcpu", "int"},
                                       {"totio", "int"},
                                       {"spacelimit", "int"},
                                       {"timelimit", "int"},
                                       {"resultlimit", "int"},
                                       {"dbname", "sysname", true},
                                       {"name", "sysname"},
                                       {"password", "varbinary(30)", true},
                                       {"language", "varchar(30)", true}}};
    return def;
}

}  // namespace

// Returns one script of several statements, each closed by a semicolon, so it has to be run by
// something that executes them all and not just the first. The statements have no IF NOT EXISTS,
// so running the script again on the same schema fails at the first table.
std::string coreCatalogSql(const std::string& schema, bool master) {
    // Goes before each table name in CREATE TABLE and each index name in CREATE INDEX. The table
    // after ON stays bare, because SQLite accepts no schema there and looks for the table in the
    // index's own schema.
    const std::string s = quoteIdent(schema) + ".";
    // Makes comparisons on these columns follow the TSQL collation, including the name lookup in
    // findObject. The collation must be registered on the connection before the script runs, or
    // SQLite rejects the statements. printfmt and pwhash are plain TEXT and compare by SQLite's
    // default.
    const std::string text = " TEXT COLLATE TSQL";
    // The id of sysobjects is its primary key, so findObjectById can match one row at most, and
    // inserting an id already in use fails. The indexes serve the lookups in catalog.cpp: objects
    // by name, columns by id and colid, and indexes by id and indid. The one on names is not
    // unique, so the table itself does not forbid two objects with the same name.
    std::string sql =
        "CREATE TABLE " + s + "sysobjects (name" + text +
        ", id INTEGER PRIMARY KEY, uid INTEGER, type" + text +
        ", userstat INTEGER, sysstat INTEGER, indexdel INTEGER, schema_ver INTEGER,"
        " refdate INTEGER, crdate INTEGER, version INTEGER, deltrig INTEGER, instrig INTEGER,"
        " updtrig INTEGER, seltrig INTEGER, category INTEGER, cache INTEGER,"
        " parent_obj INTEGER);"
        "CREATE INDEX " +
        s + "sysobjects_name ON sysobjects(name);" + "CREATE TABLE " + s +
        "syscolumns (id INTEGER, number INTEGER, colid INTEGER, status INTEGER,"
        " type INTEGER, length INTEGER, offset INTEGER, usertype INTEGER, cdefault INTEGER,"
        " domain INTEGER, name" +
        text +
        ", printfmt TEXT, prec INTEGER, scale INTEGER);"
        "CREATE INDEX " +
        s + "syscolumns_id ON syscolumns(id, colid);" + "CREATE TABLE " + s + "sysindexes (name" +
        text +
        ", id INTEGER, indid INTEGER, doampg INTEGER, ioampg INTEGER, oampgtrips INTEGER,"
        " status2 INTEGER, ipgtrips INTEGER, first INTEGER, root INTEGER, distribution INTEGER,"
        " OrigFillFactor INTEGER, segment INTEGER, status INTEGER, rowpage INTEGER,"
        " minlen INTEGER, maxlen INTEGER, maxirow INTEGER, keycnt INTEGER, keys1 BLOB,"
        " keys2 BLOB, soid INTEGER, csid INTEGER, rows INTEGER, dpages INTEGER,"
        " reserved INTEGER, used INTEGER);"
        "CREATE INDEX " +
        s + "sysindexes_id ON sysindexes(id, indid);" + "CREATE TABLE " + s +
        "sysindexkeys (id INTEGER, indid INTEGER, keyno INTEGER, colid INTEGER);"
        "CREATE TABLE " +
        s +
        "syscomments (id INTEGER, number INTEGER, colid INTEGER, texttype INTEGER,"
        " language INTEGER, text" +
        text + ");" + "CREATE TABLE " + s +
        "sysreferences (constid INTEGER, fkeyid INTEGER, rkeyid INTEGER, rkeyindid INTEGER,"
        " keycnt INTEGER, fkey1 INTEGER, fkey2 INTEGER, fkey3 INTEGER, fkey4 INTEGER,"
        " fkey5 INTEGER, fkey6 INTEGER, fkey7 INTEGER, fkey8 INTEGER, rkey1 INTEGER,"
        " rkey2 INTEGER, rkey3 INTEGER, rkey4 INTEGER, rkey5 INTEGER, rkey6 INTEGER,"
        " rkey7 INTEGER, rkey8 INTEGER, fkeydbid INTEGER, rkeydbid INTEGER);"
        "CREATE TABLE " +
        s + "sysidentity (id INTEGER PRIMARY KEY, seed INTEGER, increment INTEGER, last INTEGER);";
    // Logins belong to the whole server and not to one database, so only the master schema gets
    // this table.
    if (master)
        sql += "CREATE TABLE " + s +
               "syslogins (suid INTEGER, status INTEGER, accdate INTEGER, totcpu INTEGER,"
               " totio INTEGER, spacelimit INTEGER, timelimit INTEGER, resultlimit INTEGER,"
               " dbname" +
               text + ", name" + text + ", password BLOB, language" + text + ", pwhash TEXT);";
    return sql;
}

// Stops at the first step that fails and returns false, with error passed to that step for its
// message. It opens no transaction itself, so a caller that wants all or nothing has to provide
// one; otherwise tables already created could remain and make a retry fail.
bool createCoreCatalog(sqlite3* db, const std::string& schema, bool master, std::string& error) {
    if (!system::execute(db, coreCatalogSql(schema, master), error)) return false;
    // sysindexkeys and sysidentity are created by the script but have no definition here, so they
    // are not registered. The loop holds pointers to the static definitions, which avoids copying
    // their column lists.
    for (const auto* def : {&sysobjectsDef(), &sysindexesDef(), &syscolumnsDef(), &syscommentsDef(),
                            &sysreferencesDef()})
        if (!system::registerInCatalog(db, schema, *def, error)) return false;
    // Tests the same flag that coreCatalogSql received, so syslogins is registered exactly when
    // the script has created it.
    if (master && !system::registerInCatalog(db, schema, sysloginsDef(), error)) return false;
    return true;
}

}  // namespace qsrv
