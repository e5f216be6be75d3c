/*
 * Answers ODBC catalog procedures about columns, tables, statistics, procedure parameters and data
 * types, each with one result set. Those about objects share a path: read the arguments, let
 * scopeFor turn the qualifier into a schema, take the database name in its stored spelling, filter
 * objects by pattern, then build rows for sendFitted. odbcType translates a stored column into
 * ODBC terms for both column procedures, while the data type procedure reads the type table
 * directly. Row values are matched to columns by position alone, so a row and the column list sent
 * with it must change together.
 */
#include <algorithm>
#include <cstdlib>

#include "datatype_info.h"
#include "proc_support.h"
#include "procedures.h"
#include "system_types.h"
#include "type_facts.h"

// The ODBC catalog procedures: their result shapes follow ODBC 2's catalog functions.
namespace qsrv::system {

namespace {

// The NULL defaults are what the client gets for facts that do not apply: a varchar column leaves
// scale and radix untouched and reports NULL for both.
struct OdbcType {
    int16_t dataType = 0;
    std::string typeName;
    Value precision = Null{};
    Value length = Null{};
    Value scale = Null{};
    Value radix = Null{};
};

// ODBC 3 names the date and time types apart from ODBC 2's codes (SQL_TYPE_DATE and so on).
int16_t odbcDataType(int16_t odbc2Type, bool odbc3) {
    // Moves 9, 10 and 11 to 91, 92 and 93, so datetime's 11 is sent as 93 to an ODBC 3 client.
    // Other codes pass unchanged, such as the -9 of datetime2.
    if (odbc3 && odbc2Type >= 9 && odbc2Type <= 11) return int16_t(odbc2Type + 82);
    return odbc2Type;
}

// Only the exact text "3" selects ODBC 3; a missing argument or another value means ODBC 2.
bool wantsOdbc3(const ProcArgs& args) {
    return args.text("@ODBCVer").value_or("2") == "3";
}

// -1 in the catalog; files of earlier servers hold 2^31-1.
bool isMaxLength(int length) {
    return length == -1 || length == kLobLength;
}

// Finds the type's row in the table, then takes name, code and radix from it, but precision and
// length from the column itself where the declaration decides them.
OdbcType odbcType(const ColumnInfo& c) {
    OdbcType t;
    const DatatypeInfo* d = findDatatypeInfo(c.type, c.length, c.identity());
    // Some storage types have no identity row, among them 38, so an identity column of such a type
    // is looked up again as a plain one.
    if (!d) d = findDatatypeInfo(c.type, c.length, false);
    // A type without a row keeps its own name, with code 0 and NULL for the measures, so the
    // column is still listed.
    if (!d) {
        t.typeName = c.typeName;
        return t;
    }
    t.dataType = d->dataType;
    // A column that passes this test reports the name of its own type instead of the table's, and
    // gets no identity suffix.
    const bool userType = c.usertype >= 100 || c.usertype == 18 || c.usertype == 80;
    t.typeName = userType ? c.typeName : std::string(d->typeName);
    // Only the second lookup needs the suffix: type 38 with length 4 finds "int" and becomes "int
    // identity", while type 56 already found a row with that name, whose auto increment is 1.
    if (!userType && c.identity() && d->autoIncrement.value_or(0) == 0) t.typeName += " identity";
    switch (c.type) {
        case 47:
        case 39:
        case 45:
        case 37:
            // A (max) column's catalog length is -1; ODBC sees it as text or image's bound.
            t.precision = int64_t{isMaxLength(c.length) ? kLobLength : c.length};
            // One byte per character, so both figures agree: varchar(30) reports 30 and 30.
            t.length = t.precision;
            break;
        case 239:  // nchar/nvarchar: characters, and twice as many bytes
        case 231:
            if (isMaxLength(c.length)) {
                // Halving 2147483647 gives 1073741823 characters, and twice that is 2147483646
                // bytes, hence the - 1 below. These are the numbers of the ntext row.
                t.precision = int64_t{kLobLength / 2};
                t.length = int64_t{kLobLength - 1};
                break;
            }
            // The length here counts characters, so nvarchar(50) reports precision 50 and length
            // 100.
            t.precision = int64_t{c.length};
            t.length = int64_t{2 * int64_t{c.length}};
            break;
        case 55:
        case 63:
        case 106:
        case 108:
            // The length is that of the number as text, with two more places for sign and decimal
            // point: numeric(10,2) gives precision 10, length 12 and scale 2.
            t.precision = int64_t{c.prec};
            t.length = int64_t{c.prec + 2};
            t.scale = int64_t{c.scale};
            break;
        case 40:  // date, time, datetime2, datetimeoffset: characters of their text
        case 41:
        case 42:
        case 43:
            // Two bytes for each character of the text form: a datetime2 of precision 27 has
            // length 54.
            t.precision = int64_t{c.prec};
            t.length = int64_t{2 * int64_t{c.prec}};
            // date has no fraction of a second, so its scale stays NULL.
            if (c.type != 40) t.scale = int64_t{c.scale};
            break;
        default:
            // For the remaining types the declaration changes nothing and the row's figures apply:
            // int gives 10, 4 and 0, while real has no scale in its row and keeps NULL.
            if (d->precision) t.precision = int64_t{*d->precision};
            if (d->length) t.length = int64_t{*d->length};
            if (d->scale) t.scale = int64_t{*d->scale};
    }
    if (d->radix) t.radix = int64_t{*d->radix};
    return t;
}

// qualifier (database) and owner arguments as the ODBC procedures take them.
struct Scope {
    // As the client typed it, or the current database; canonicalDatabase later supplies the
    // spelling to show.
    std::string database;
    std::string schema;
};

// Sends the error to the client itself, so a caller that gets nullopt has only to return 1 and
// must not report again. An empty qualifier counts as a missing one.
std::optional<Scope> scopeFor(ProcContext& ctx, const std::optional<std::string>& qualifier,
                              std::string_view proc) {
    std::string db = qualifier && !qualifier->empty() ? *qualifier : ctx.currentDatabase();
    auto schema = ctx.schemaOf(db);
    if (!schema) {
        sendError(ctx, 911, 16,
                  "Attempt to locate entry in Sysdatabases for database '" + db +
                      "' by name failed - no entry found under that name. Make "
                      "sure that the name is entered correctly.",
                  proc);
        return std::nullopt;
    }
    return Scope{db, *schema};
}

// Compares without regard to case and returns the name as stored, so a client asking for "PUBS"
// sees "pubs" if that is how master lists it. Without master, or without a matching row, the given
// name is returned.
std::string canonicalDatabase(ProcContext& ctx, const std::string& db) {
    auto master = ctx.schemaOf("master");
    if (!master) return db;
    // A schema name cannot be a bound parameter in SQLite, so it is quoted into the text, while
    // the database name is bound.
    Query q(ctx.connection(), "select name from " + quoteIdent(*master) +
                                  ".sysdatabases where name = ?1 collate nocase");
    q.bind(1, db);
    return q.step() ? q.text(0) : db;
}

// The objects of a scope whose name and owner match the patterns.
std::vector<ObjectInfo> matchingObjects(ProcContext& ctx, const Scope& scope,
                                        const std::string& namePattern,
                                        const std::optional<std::string>& owner,
                                        std::initializer_list<std::string_view> types) {
    std::vector<ObjectInfo> out;
    for (auto& o : listObjects(ctx, scope.schema)) {
        bool typeOk = false;
        for (auto t : types) typeOk = typeOk || o.type == t;
        // Names are LIKE patterns, so one @table_name such as "a%" can select several objects.
        if (!typeOk || !likeMatch(o.name, namePattern)) continue;
        // A missing owner accepts every owner; one that is given is a pattern too.
        if (owner && !likeMatch(o.owner, *owner)) continue;
        out.push_back(std::move(o));
    }
    return out;
}

// Replaces only a missing value. An empty string sent by the client is kept, so it is not widened
// to the "%" that callers use as their default.
std::string textOr(const std::optional<std::string>& s, std::string fallback) {
    return s ? *s : fallback;
}

// The list of databases has NULL in the name and type columns and must declare them nullable;
// sp_tables always fills both and passes false.
std::vector<Column> tableColumns(bool nullableNames) {
    return {varcharCol("TABLE_QUALIFIER", 32), varcharCol("TABLE_OWNER", 32),
            varcharCol("TABLE_NAME", 32, nullableNames),
            varcharCol("TABLE_TYPE", 32, nullableNames), varcharCol("REMARKS", 254)};
}

// Only the first column carries a value. Without master the client still gets a result set, with
// no rows.
int listDatabases(ProcContext& ctx) {
    std::vector<Row> rows;
    if (auto master = ctx.schemaOf("master")) {
        Query q(ctx.connection(),
                "select name from " + quoteIdent(*master) + ".sysdatabases order by name");
        while (q.step()) rows.push_back({q.text(0), Null{}, Null{}, Null{}, Null{}});
    }
    sendFitted(ctx, tableColumns(true), rows);
    return 0;
}

}  // namespace

int spColumns(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_columns";
    ProcArgs args(ctx, proc,
                  {"@table_name", "@table_owner", "@table_qualifier", "@column_name", "@ODBCVer"});
    if (!args.ok()) return 1;
    auto table = args.text("@table_name");
    // Required here, while sp_tables takes a missing name as "%".
    if (!table) return missingParameter(ctx, proc, "@table_name");
    auto scope = scopeFor(ctx, args.text("@table_qualifier"), proc);
    if (!scope) return 1;
    const std::string qualifier = canonicalDatabase(ctx, scope->database);
    const std::string columnPattern = textOr(args.text("@column_name"), "%");
    const bool odbc3 = wantsOdbc3(args);
    std::vector<Row> rows;
    // The name may match several objects, so columns of more than one table or view can share the
    // result, grouped by object.
    for (const auto& o :
         matchingObjects(ctx, *scope, *table, args.text("@table_owner"), {"U", "S", "V"})) {
        for (const auto& c : objectColumns(ctx, scope->schema, o.id)) {
            if (!likeMatch(c.name, columnPattern)) continue;
            OdbcType t = odbcType(c);
            // The ODBC version changes only the date and time codes at this point; the type name
            // and the measures are the same for both versions.
            rows.push_back({qualifier, o.owner, o.name, c.name,
                            int64_t{odbcDataType(t.dataType, odbc3)}, t.typeName, t.precision,
                            t.length, t.scale, t.radix, int64_t{c.nullable() ? 1 : 0}, Null{},
                            int64_t{c.type}, int64_t{c.colid}});
        }
    }
    sendFitted(ctx,
               {varcharCol("TABLE_QUALIFIER", 32), varcharCol("TABLE_OWNER", 32),
                varcharCol("TABLE_NAME", 32, false), varcharCol("COLUMN_NAME", 32, false),
                smallintCol("DATA_TYPE", false), varcharCol("TYPE_NAME", 32, false),
                intCol("PRECISION"), intCol("LENGTH"), smallintCol("SCALE"), smallintCol("RADIX"),
                smallintCol("NULLABLE", false), varcharCol("REMARKS", 254),
                tinyintCol("SS_DATA_TYPE", false), tinyintCol("COLID", false)},
               rows);
    return 0;
}

int spTables(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_tables";
    ProcArgs args(ctx, proc, {"@table_name", "@table_owner", "@table_qualifier", "@table_type"});
    if (!args.ok()) return 1;
    auto qualifierArg = args.text("@table_qualifier");
    // '%' is no database: with empty owner and name it asks for the list of databases
    // (ODBC's SQLTables), else it means the current one, as SQL Server's sp_tables takes it.
    if (qualifierArg && *qualifierArg == "%") {
        // Both arguments must be present and empty. A missing one is nullopt, which does not equal
        // an optional holding an empty string, so "%" alone goes on to list the current database's
        // objects.
        if (args.text("@table_owner") == std::optional<std::string>("") &&
            args.text("@table_name") == std::optional<std::string>(""))
            return listDatabases(ctx);
        qualifierArg.reset();
    }
    auto scope = scopeFor(ctx, qualifierArg, proc);
    if (!scope) return 1;
    const std::string qualifier = canonicalDatabase(ctx, scope->database);
    // @table_type is a list such as "'TABLE', 'VIEW'"; empty or missing means all.
    std::string typeList = lowerCopy(textOr(args.text("@table_type"), ""));
    // The quotes are part of the search, so 'table' is not found inside 'system table'. A single
    // kind without quotes is accepted too, but a list without quotes matches nothing.
    auto wanted = [&](std::string_view kind) {
        if (typeList.empty()) return true;
        return typeList.find("'" + lowerCopy(kind) + "'") != std::string::npos ||
               typeList == lowerCopy(kind);
    };
    std::vector<Row> rows;
    for (const auto& o : matchingObjects(ctx, *scope, textOr(args.text("@table_name"), "%"),
                                         args.text("@table_owner"), {"U", "S", "V"})) {
        // matchingObjects was asked for U, S and V only, so whatever is neither U nor V is a
        // system table.
        std::string kind = o.type == "U" ? "TABLE" : o.type == "V" ? "VIEW" : "SYSTEM TABLE";
        if (!wanted(kind)) continue;
        rows.push_back({qualifier, o.owner, o.name, kind, Null{}});
    }
    // Orders by type, then owner, then name, ignoring case in the last two. std::get throws on a
    // NULL, so the three columns compared must stay strings in each row built above.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        auto key = [](const Row& r) {
            return std::make_tuple(std::get<std::string>(r[3]),
                                   lowerCopy(std::get<std::string>(r[1])),
                                   lowerCopy(std::get<std::string>(r[2])));
        };
        return key(a) < key(b);
    });
    sendFitted(ctx, tableColumns(false), rows);
    return 0;
}

int spStatistics(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_statistics";
    ProcArgs args(ctx, proc,
                  {"@table_name", "@table_owner", "@table_qualifier", "@index_name", "@is_unique",
                   "@accuracy"});
    if (!args.ok()) return 1;
    auto table = args.text("@table_name");
    if (!table) return missingParameter(ctx, proc, "@table_name");
    auto scope = scopeFor(ctx, args.text("@table_qualifier"), proc);
    if (!scope) return 1;
    const std::string qualifier = canonicalDatabase(ctx, scope->database);
    const std::string indexPattern = textOr(args.text("@index_name"), "%");
    // Only "Y", in either case, restricts the list to unique indexes; anything else includes them
    // all.
    const bool uniqueOnly = equalsNoCase(textOr(args.text("@is_unique"), "N"), "Y");
    std::vector<Row> rows;
    // Views are left out, unlike in sp_columns.
    for (const auto& o :
         matchingObjects(ctx, *scope, *table, args.text("@table_owner"), {"U", "S"})) {
        const int64_t count = tableRows(ctx, scope->schema, o.id);
        // Rounds up: 101 rows make 3 pages, 50 make 1 and none make 0.
        const int64_t pages = (count + 49) / 50;  // rows of a 2 KB page, roughly
        // A row for the table itself, with type 0 and no index columns, carries the row and page
        // counts. It is sent even if no index passes the filters.
        rows.push_back({qualifier, o.owner, o.name, Null{}, Null{}, Null{}, int64_t{0}, Null{},
                        Null{}, Null{}, count, pages});
        // Collected apart from the table's own row, which has NULL where the sort below expects an
        // integer and has to stay first.
        std::vector<Row> indexRows;
        for (const auto& ix : tableIndexes(ctx, scope->database, scope->schema, o.id)) {
            if (!likeMatch(ix.name, indexPattern)) continue;
            if (uniqueOnly && !ix.unique()) continue;
            int seq = 0;
            // One row per key column, numbered from 1, so an index on two columns gives two rows
            // with SEQ_IN_INDEX 1 and 2. NON_UNIQUE is the reverse of unique(). The row count
            // serves as cardinality only for a unique index, where rows do not share a key; others
            // report NULL.
            for (const auto& key : ix.keys)
                indexRows.push_back({qualifier, o.owner, o.name, int64_t{ix.unique() ? 0 : 1},
                                     o.name, ix.name, int64_t{ix.clustered() ? 1 : 3},
                                     int64_t{++seq}, key, std::string("A"),
                                     ix.unique() ? Value{count} : Value{Null{}}, pages});
        }
        // ODBC order: NON_UNIQUE, TYPE, INDEX_NAME, SEQ_IN_INDEX.
        std::stable_sort(indexRows.begin(), indexRows.end(), [](const Row& a, const Row& b) {
            // The positions 3, 6, 5 and 7 refer to the rows built above and must move with them.
            // As unique indexes have 0 in the first, they come before the others, and clustered
            // ones (1) before the rest (3).
            auto key = [](const Row& r) {
                return std::make_tuple(std::get<int64_t>(r[3]), std::get<int64_t>(r[6]),
                                       lowerCopy(std::get<std::string>(r[5])),
                                       std::get<int64_t>(r[7]));
            };
            return key(a) < key(b);
        });
        rows.insert(rows.end(), indexRows.begin(), indexRows.end());
    }
    sendFitted(
        ctx,
        {varcharCol("TABLE_QUALIFIER", 32), varcharCol("TABLE_OWNER", 32),
         varcharCol("TABLE_NAME", 32, false), smallintCol("NON_UNIQUE"),
         varcharCol("INDEX_QUALIFIER", 32), varcharCol("INDEX_NAME", 32),
         smallintCol("TYPE", false), smallintCol("SEQ_IN_INDEX"), varcharCol("COLUMN_NAME", 32),
         charCol("COLLATION", 1), intCol("CARDINALITY"), intCol("PAGES")},
        rows);
    return 0;
}

int spSprocColumns(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_sproc_columns";
    ProcArgs args(ctx, proc,
                  {"@procedure_name", "@procedure_owner", "@procedure_qualifier", "@column_name",
                   "@ODBCVer"});
    if (!args.ok()) return 1;
    auto scope = scopeFor(ctx, args.text("@procedure_qualifier"), proc);
    if (!scope) return 1;
    const std::string qualifier = canonicalDatabase(ctx, scope->database);
    const std::string columnPattern = textOr(args.text("@column_name"), "%");
    const bool odbc3 = wantsOdbc3(args);
    std::vector<Row> rows;
    // No procedure name is needed: without one, the parameters of all procedures in the scope are
    // listed.
    for (const auto& o : matchingObjects(ctx, *scope, textOr(args.text("@procedure_name"), "%"),
                                         args.text("@procedure_owner"), {"P"})) {
        // ODBC shows a procedure with its group number. The name column is 36 wide rather than 32,
        // which leaves room for the suffix.
        const std::string procName = o.name + ";1";
        // No stored parameter stands behind this row: it is made up as an int with column id 0,
        // ahead of the parameters, and passes through the same name pattern.
        if (likeMatch("@RETURN_VALUE", columnPattern))
            rows.push_back({qualifier, o.owner, procName, std::string("@RETURN_VALUE"), int64_t{5},
                            int64_t{4}, std::string("int"), int64_t{10}, int64_t{4}, int64_t{0},
                            int64_t{10}, int64_t{0}, Null{}, int64_t{56}, int64_t{0}});
        for (const auto& c : objectColumns(ctx, scope->schema, o.id)) {
            if (!likeMatch(c.name, columnPattern)) continue;
            // The status bit is cleared on a copy, because output() is still read from the
            // original below.
            ColumnInfo asColumn = c;
            asColumn.status &= ~128;
            OdbcType t = odbcType(asColumn);
            // COLUMN_TYPE is 2 for an output parameter and 1 otherwise. NULLABLE is fixed at 1,
            // since a procedure parameter can be passed NULL.
            rows.push_back({qualifier, o.owner, procName, c.name, int64_t{c.output() ? 2 : 1},
                            int64_t{odbcDataType(t.dataType, odbc3)}, t.typeName, t.precision,
                            t.length, t.scale, t.radix, int64_t{1}, Null{}, int64_t{c.type},
                            int64_t{c.colid}});
        }
    }
    sendFitted(
        ctx,
        {varcharCol("PROCEDURE_QUALIFIER", 32), varcharCol("PROCEDURE_OWNER", 32),
         varcharCol("PROCEDURE_NAME", 36, false), varcharCol("COLUMN_NAME", 32, false),
         smallintCol("COLUMN_TYPE", false), smallintCol("DATA_TYPE", false),
         varcharCol("TYPE_NAME", 32, false), intCol("PRECISION"), intCol("LENGTH"),
         smallintCol("SCALE"), smallintCol("RADIX"), smallintCol("NULLABLE", false),
         varcharCol("REMARKS", 254), tinyintCol("SS_DATA_TYPE", false), tinyintCol("COLID", false)},
        rows);
    return 0;
}

// sp_datatype_info and sp_datatype_info_100: the types a client may declare, one row each,
// in ODBC 2 or (@ODBCVer 3) ODBC 3 column names.
int spDatatypeInfo(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_datatype_info";
    ProcArgs args(ctx, proc, {"@data_type", "@ODBCVer"});
    if (!args.ok()) return 1;
    // strtoll gives 0 for text that is not a number, and 0 asks for all types, as a missing
    // argument does.
    const int64_t wanted = std::strtoll(textOr(args.text("@data_type"), "0").c_str(), nullptr, 10);
    const bool odbc3 = textOr(args.text("@ODBCVer"), "2") == "3";
    auto opt = [](const auto& o) { return o ? Value{int64_t{*o}} : Value{Null{}}; };
    auto text = [](std::string_view s) {
        return s.empty() ? Value{Null{}} : Value{std::string(s)};
    };
    std::vector<Row> rows;
    std::vector<std::string_view> seen;
    std::vector<const DatatypeInfo*> types;
    for (const auto& t : datatypeInfo()) {
        // The table repeats names for the nullable storage types. The first row wins, so int is
        // listed once, with usertype 7 from type 56, and the later row with usertype 13 is
        // dropped.
        if (std::find(seen.begin(), seen.end(), t.typeName) != seen.end()) continue;
        seen.push_back(t.typeName);
        if (wanted == 0 || wanted == t.dataType) types.push_back(&t);
    }
    // Types with the same code keep their table order, which needs a stable sort: for code 3 that
    // is money, smallmoney, decimal, decimal() identity.
    std::stable_sort(types.begin(), types.end(), [](const DatatypeInfo* a, const DatatypeInfo* b) {
        return a->dataType < b->dataType;
    });
    for (const DatatypeInfo* t : types) {
        // Only the exact numeric types report a scale range. decimal runs from 0 to 38, while
        // money has 4 at both ends because its scale is fixed; the rest send NULL.
        const bool exact = t->dataType == 2 || t->dataType == 3;
        rows.push_back({std::string(t->typeName),
                        int64_t{t->dataType},
                        opt(t->precision),
                        text(t->literalPrefix),
                        text(t->literalSuffix),
                        text(t->createParams),
                        int64_t{t->nullable},
                        int64_t{t->caseSensitive},
                        int64_t{t->searchable},
                        opt(t->unsignedAttribute),
                        int64_t{t->money},
                        opt(t->autoIncrement),
                        std::string(t->typeName),
                        exact ? opt(t->scale) : Value{Null{}},
                        exact ? Value{int64_t{t->money ? 4 : 38}} : Value{Null{}},
                        int64_t{t->dataType},
                        Null{},
                        opt(t->radix),
                        Null{},
                        int64_t{t->usertype}});
    }
    // The version chooses among three pairs of column names. Order and types stay the same, so a
    // client that reads by position sees one shape for both.
    sendFitted(ctx,
               {varcharCol("TYPE_NAME", 32, false),
                smallintCol("DATA_TYPE", false),
                intCol(odbc3 ? "COLUMN_SIZE" : "PRECISION"),
                varcharCol("LITERAL_PREFIX", 32),
                varcharCol("LITERAL_SUFFIX", 32),
                varcharCol("CREATE_PARAMS", 32),
                smallintCol("NULLABLE", false),
                smallintCol("CASE_SENSITIVE", false),
                smallintCol("SEARCHABLE", false),
                smallintCol("UNSIGNED_ATTRIBUTE"),
                smallintCol(odbc3 ? "FIXED_PREC_SCALE" : "MONEY", false),
                smallintCol(odbc3 ? "AUTO_UNIQUE_VALUE" : "AUTO_INCREMENT"),
                varcharCol("LOCAL_TYPE_NAME", 32),
                smallintCol("MINIMUM_SCALE"),
                smallintCol("MAXIMUM_SCALE"),
                smallintCol("SQL_DATA_TYPE", false),
                smallintCol("SQL_DATETIME_SUB"),
                intCol("NUM_PREC_RADIX"),
                smallintCol("INTERVAL_PRECISION"),
                smallintCol("USERTYPE")},
               rows);
    return 0;
}

}  // namespace qsrv::system
