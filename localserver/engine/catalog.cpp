/*
 * Turns rows of SQL Server style catalog tables, kept in a SQLite schema, into object, column and
 * index descriptions, and writes source text back to them. A lookup by name or id yields an
 * ObjectInfo with no columns; loadColumns then fills them in from the id, schema, name and type
 * that the lookup set, passing the raw type fields through columnTypeFromCatalog. Source text
 * makes a round trip: storeSource cuts it into numbered rows and objectSource joins them in that
 * order. Schema names are quoted into the SQL because SQLite cannot bind identifiers, while names,
 * ids and text are bound.
 */
#include "catalog.h"

#include "sqlite_util.h"
#include "system_types.h"
#include "type_facts.h"
#include "type_names.h"

namespace qsrv {

using system::Query;

// Tries the type name found through usertype first, and falls back to the storage code in type
// when no name matches. The name is more exact: for "char" the code then only decides between Char
// and VarChar.
ColumnType columnTypeFromCatalog(int type, int usertype, int length, int prec, int scale) {
    ColumnType t;
    // -1: a (max) type, as SQL Server's catalog has it.
    t.length = length == -1 ? kLobLength : length;
    t.precision = uint8_t(prec);
    t.scale = uint8_t(scale);
    std::string_view name;
    // From usertype 100 up no lookup is made, so name stays empty and the storage code decides.
    if (const auto* st = usertype < 100 ? system::systemTypeByUsertype(usertype) : nullptr)
        name = st->name;
    // A len of 0 keeps the length taken from the catalog: a varchar row of length 30 stays 30,
    // while an int row is forced to 4. Precision and scale are left as set above.
    auto set = [&](SqlType s, int len) {
        t.type = s;
        if (len > 0) t.length = len;
    };
    if (name == "tinyint")
        set(SqlType::TinyInt, 1);
    else if (name == "smallint")
        set(SqlType::SmallInt, 2);
    else if (name == "int" && (type == 127 || length == 8))  // bigint shares int's usertype
        set(SqlType::BigInt, 8);
    else if (name == "int")
        set(SqlType::Int, 4);
    else if (name == "bit")
        set(SqlType::Bit, 1);
    else if (name == "real")
        set(SqlType::Real, 4);
    else if (name == "float")
        set(SqlType::Float, 8);
    else if (name == "money")
        set(SqlType::Money, 8);
    else if (name == "smallmoney")
        set(SqlType::SmallMoney, 4);
    else if (name == "datetime")
        set(SqlType::DateTime, 8);
    else if (name == "smalldatetime")
        set(SqlType::SmallDateTime, 4);
    else if (name == "date" || name == "time" || name == "datetime2" || name == "datetimeoffset")
        t = types::normalized(ColumnType{name == "date"        ? SqlType::Date
                                         : name == "time"      ? SqlType::Time
                                         : name == "datetime2" ? SqlType::DateTime2
                                                               : SqlType::DateTimeOffset,
                                         0, 0, static_cast<uint8_t>(scale)});
    else if (name == "decimal")
        set(SqlType::Decimal, 0);
    else if (name == "numeric")
        set(SqlType::Numeric, 0);
    else if (name == "char")
        set(type == 39 ? SqlType::VarChar : SqlType::Char, 0);  // 39: nullable, no padding
    else if (name == "varchar" || name == "sysname")
        set(SqlType::VarChar, 0);
    else if (name == "text")
        set(SqlType::Text, 0);
    else if (name == "nchar")
        set(type == 231 ? SqlType::NVarChar : SqlType::NChar, 0);
    else if (name == "nvarchar")
        set(SqlType::NVarChar, 0);
    else if (name == "ntext")
        set(SqlType::NText, 0);
    else if (name == "binary")
        set(type == 37 ? SqlType::VarBinary : SqlType::Binary, 0);
    else if (name == "varbinary" || name == "timestamp")
        set(SqlType::VarBinary, 0);
    else if (name == "image")
        set(SqlType::Image, 0);
    else if (name == "uniqueidentifier" || (name.empty() && type == 36))
        set(SqlType::UniqueIdentifier, 16);
    else if (name == "xml" || (name.empty() && type == 241))
        set(SqlType::Xml, kLobLength);
    else if (name == "sql_variant" || (name.empty() && type == 98))
        set(SqlType::SqlVariant, kVariantLength);
    else {
        // Reached when no branch above took the name, or when there was none.
        switch (type) {
            case 48:
                set(SqlType::TinyInt, 1);
                break;
            case 52:
                set(SqlType::SmallInt, 2);
                break;
            case 56:
                set(SqlType::Int, 4);
                break;
            // One code stands for several widths here, so the length picks the type: 2 gives
            // SmallInt. Passing 0 keeps that length. Codes 108, 110 and 111 below are split in the
            // same way, with 4 choosing the smaller type.
            case 38:
                set(length == 1   ? SqlType::TinyInt
                    : length == 2 ? SqlType::SmallInt
                                  : SqlType::Int,
                    0);
                break;
            case 50:
                set(SqlType::Bit, 1);
                break;
            case 59:
                set(SqlType::Real, 4);
                break;
            case 62:
                set(SqlType::Float, 8);
                break;
            case 109:
                set(length == 4 ? SqlType::Real : SqlType::Float, 0);
                break;
            case 60:
                set(SqlType::Money, 8);
                break;
            case 122:
                set(SqlType::SmallMoney, 4);
                break;
            case 110:
                set(length == 4 ? SqlType::SmallMoney : SqlType::Money, 0);
                break;
            case 61:
                set(SqlType::DateTime, 8);
                break;
            case 58:
                set(SqlType::SmallDateTime, 4);
                break;
            case 111:
                set(length == 4 ? SqlType::SmallDateTime : SqlType::DateTime, 0);
                break;
            case 55:
            case 106:
                set(SqlType::Decimal, 0);
                break;
            case 63:
            case 108:
                set(SqlType::Numeric, 0);
                break;
            case 47:
                set(SqlType::Char, 0);
                break;
            case 39:
                set(SqlType::VarChar, 0);
                break;
            case 35:
                set(SqlType::Text, 0);
                break;
            case 45:
                set(SqlType::Binary, 0);
                break;
            case 37:
                set(SqlType::VarBinary, 0);
                break;
            case 34:
                set(SqlType::Image, 0);
                break;
            // An unknown code is read as VarChar with the catalog's length instead of being
            // reported as an error.
            default:
                set(SqlType::VarChar, 0);
                break;
        }
    }
    return t;
}

namespace {

// Takes the row of a query built from kObjectColumns; the indexes 0 to 7 follow that select list,
// so the two must change together.
std::optional<ObjectInfo> readObject(Query& q, const std::string& schema) {
    if (!q.step()) return std::nullopt;
    ObjectInfo o;
    o.schema = schema;
    o.id = q.integer(0);
    o.name = q.text(1);
    // The column is declared char(2), so a one-letter code may carry a trailing space; loadColumns
    // compares the trimmed value with "U".
    o.type = system::trimRight(q.text(2));
    o.parent = q.integer(3);
    o.instrig = q.integer(4);
    o.updtrig = q.integer(5);
    o.deltrig = q.integer(6);
    o.uid = q.integer(7);
    return o;
}

// Nulls become 0 for the parent and trigger ids, and 1 for uid. The text ends in "from " so that
// callers can append the quoted schema and table.
const char* kObjectColumns =
    "select id, name, type, coalesce(parent_obj, 0), coalesce(instrig, 0),"
    " coalesce(updtrig, 0), coalesce(deltrig, 0), coalesce(uid, 1) from ";

}  // namespace

// If several objects share a name, the one with the lowest id is returned, which keeps the result
// the same from call to call.
std::optional<ObjectInfo> findObject(sqlite3* db, const std::string& schema,
                                     std::string_view name) {
    Query q(db, std::string(kObjectColumns) + quoteIdent(schema) +
                    ".sysobjects where name = ?1 order by id limit 1");
    q.bind(1, name);
    return readObject(q, schema);
}

std::optional<ObjectInfo> findObjectById(sqlite3* db, const std::string& schema, int64_t id) {
    Query q(db, std::string(kObjectColumns) + quoteIdent(schema) + ".sysobjects where id = ?1");
    q.bind(1, id);
    return readObject(q, schema);
}

// Replaces whatever columns obj already had, so calling it again does not duplicate them. An id
// without syscolumns rows leaves the list empty.
void loadColumns(sqlite3* db, ObjectInfo& obj) {
    Query q(db,
            "select name, colid, type, usertype, length, coalesce(prec, 0),"
            " coalesce(scale, 0), status, coalesce(cdefault, 0) from " +
                quoteIdent(obj.schema) + ".syscolumns where id = ?1 order by number, colid");
    q.bind(1, obj.id);
    obj.columns.clear();
    while (q.step()) {
        TableColumn c;
        c.name = q.text(0);
        c.colid = int(q.integer(1));
        c.usertype = int(q.integer(3));
        c.type = columnTypeFromCatalog(int(q.integer(2)), c.usertype, int(q.integer(4)),
                                       int(q.integer(5)), int(q.integer(6)));
        // Bit 8 marks a nullable column and bit 128 an identity column: a status of 136 sets both,
        // 128 only identity.
        int status = int(q.integer(7));
        c.nullable = (status & 8) != 0;
        c.identity = (status & 128) != 0;
        c.defaultId = q.integer(8);
        obj.columns.push_back(std::move(c));
    }
    // A COLLATE clause lives in the table's own column declaration.
    if (obj.type != "U") return;
    for (auto& c : obj.columns) {
        if (!types::isCharType(c.type.type)) continue;
        const char* collation = nullptr;
        // SQLite is asked for the declared collation, and only names starting with "TSQL_" are
        // kept; plain "TSQL" lacks the underscore and does not match. If the call fails, the
        // column's collation is left untouched.
        if (sqlite3_table_column_metadata(db, obj.schema.c_str(), obj.name.c_str(), c.name.c_str(),
                                          nullptr, &collation, nullptr, nullptr,
                                          nullptr) == SQLITE_OK &&
            collation && std::string_view(collation).rfind("TSQL_", 0) == 0)
            c.collation = collation;
    }
}

// Both bounds on indid are exclusive, so indexes 1 to 254 are returned, in that order.
std::vector<IndexInfo> loadIndexes(sqlite3* db, const std::string& schema, int64_t tableId) {
    std::vector<IndexInfo> out;
    Query q(db, "select name, indid, status from " + quoteIdent(schema) +
                    ".sysindexes where id = ?1 and indid > 0 and indid < 255 order by indid");
    q.bind(1, tableId);
    while (q.step()) out.push_back({q.text(0), int(q.integer(1)), int(q.integer(2)), {}});
    // A second pass fills the keys. sysindexkeys holds only column ids, so the join with
    // syscolumns supplies the names, and keyno keeps them in key order.
    for (auto& ix : out) {
        Query k(db, "select c.name from " + quoteIdent(schema) + ".sysindexkeys k join " +
                        quoteIdent(schema) +
                        ".syscolumns c on c.id = k.id and c.colid = k.colid"
                        " where k.id = ?1 and k.indid = ?2 order by k.keyno");
        k.bind(1, tableId).bind(2, int64_t{ix.indid});
        while (k.step()) ix.keys.push_back(k.text(0));
    }
    return out;
}

// The pieces are joined without a separator because storeSource may cut in the middle of a word.
// An id with no rows gives an empty string.
std::string objectSource(sqlite3* db, const std::string& schema, int64_t id) {
    Query q(db, "select text from " + quoteIdent(schema) +
                    ".syscomments where id = ?1 order by number, colid");
    q.bind(1, id);
    std::string out;
    while (q.step()) out += q.text(0);
    return out;
}

// One above the highest id in use, but not below the schema's floor: an empty table gives 16003088
// outside the shared tempdb, and a highest id of 16003090 gives 16003091. Nothing is reserved, so
// a second call returns the same id until a row with it is inserted.
int64_t nextObjectId(sqlite3* db, const std::string& schema) {
    Query q(db, "select coalesce(max(id), 0) from " + quoteIdent(schema) + ".sysobjects");
    int64_t last = q.step() ? q.integer(0) : 0;
    return std::max<int64_t>(last + 1,
                             schema == kSharedTempdbSchema ? kSharedTempdbFirstId : 16003088);
}

// Only adds rows, so rows already stored under this id must be removed first, or objectSource
// would mix both texts. On failure, error is set and the rows inserted before it are left to the
// caller's transaction.
bool storeSource(sqlite3* db, const std::string& schema, int64_t id, std::string_view text,
                 std::string& error) {
    Query q(db, "insert into " + quoteIdent(schema) +
                    ".syscomments (id, number, colid, texttype, language, text)"
                    " values (?1, 0, ?2, 0, 0, ?3)");
    int colid = 1;
    std::size_t pos = 0;
    // The body runs at least once, so an empty text still gets one row. A text of 300 ASCII
    // characters becomes rows of 255 and 45, with colid 1 and 2.
    do {
        // Split on character boundaries so no UTF-8 sequence is cut in two.
        std::size_t len = std::min<std::size_t>(255, text.size() - pos);
        // Backs up while the first byte after the piece is a continuation byte. If a two-byte
        // character occupies bytes 254 and 255, len drops from 255 to 254 and the whole character
        // opens the next row. The size check avoids reading past the end on the last piece.
        while (len > 0 && pos + len < text.size() &&
               (static_cast<unsigned char>(text[pos + len]) & 0xC0) == 0x80)
            --len;
        Query row(db, "insert into " + quoteIdent(schema) +
                          ".syscomments (id, number, colid, texttype, language, text)"
                          " values (?1, 0, ?2, 0, 0, ?3)");
        row.bind(1, id).bind(2, int64_t{colid++}).bind(3, text.substr(pos, len));
        if (!row.run()) {
            error = row.error();
            return false;
        }
        pos += len;
    } while (pos < text.size());
    return true;
}

}  // namespace qsrv
