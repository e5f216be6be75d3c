/*
 * Carries out the schema statements, from CREATE TABLE and ALTER TABLE to DROP and CREATE
 * DATABASE. Tables and indexes exist twice, as SQLite objects and as rows in catalog tables such
 * as sysobjects, syscolumns and sysindexes, and both sides must change together. Views,
 * procedures, triggers, defaults, rules and constraints are catalog rows, with a key constraint
 * also backed by an index. A typical run method checks the name and the caller's rights, then
 * works between beginStatement and endStatement(ok). Helpers report failure by returning false,
 * and the caller hands that outcome to endStatement.
 */
#include <cstring>

#include "expr_text.h"
#include "functions.h"
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "system_types.h"
#include "translator.h"
#include "type_names.h"

namespace qsrv {

using namespace tsql;
using system::Query;

namespace {

std::string alreadyExists(const std::string& name) {
    return "There is already an object named '" + name + "' in the database.";
}

// Identifiers cannot be bound as parameters in SQL, so they are pasted into the text, and both
// parts are quoted to keep unusual names intact.
std::string tbl(const std::string& schema, const std::string& name) {
    return quoteIdent(schema) + "." + quoteIdent(name);
}

// Picks the SQLite column declaration for a T-SQL type. The tests run from special to general, so
// their order matters: datetimeoffset has to be caught before the general temporal test, and exact
// numbers before the general numeric one. The collation counts only for the character types that
// reach the last line; an empty one means TSQL.
std::string storageOf(const ColumnType& t, const std::string& collation = {}) {
    if (types::isIntegerType(t.type) || types::isDateType(t.type)) return "INTEGER";
    // datetimeoffset keeps its offset beside the instant (value_codec.h).
    if (t.type == SqlType::DateTimeOffset) return "TEXT COLLATE TSQL_INSTANT";
    if (types::isTemporalType(t.type)) return "INTEGER";
    // Exact numbers are stored unscaled (INTEGER or BLOB): REAL affinity would round them.
    if (types::isExactType(t.type)) return "NUMERIC";
    // Integers and exact numbers have already returned, so what is left here can be held as
    // floating point.
    if (types::isNumericType(t.type)) return "REAL";
    // A sql_variant keeps its base type in its bytes; a uniqueidentifier is stored in the
    // order SQL Server compares GUIDs in, so BLOB order is theirs.
    if (types::isBinaryType(t.type) || types::isGuidType(t.type) || types::isVariantType(t.type))
        return "BLOB";
    // Declared without a collation, so SQLite compares xml text by its default, byte by byte.
    if (types::isXmlType(t.type)) return "TEXT";
    // Indexes and keys on the column compare under its collation too.
    return "TEXT COLLATE " + (collation.empty() ? std::string("TSQL") : collation);
}

// Key columns compare as stored: what must agree between a foreign key and its key.
std::string keyKind(const ColumnType& t) {
    // Two decimals pair when their scales agree, whatever their precision: decimal(10,2) and
    // decimal(12,2) both give "NUMERIC scale 2". With scales 2 and 4 the value 1.5 is stored as
    // 150 and 15000, so equal values would never match. storageOf is called without a collation,
    // so a column's own collation plays no part in the result.
    std::string kind = storageOf(t);
    if (types::isDateType(t.type)) kind += " date";
    if (types::isExactType(t.type)) kind += " scale " + std::to_string(t.scale);
    if (types::isUnicodeType(t.type)) kind += " unicode";
    return kind;
}

// Object types are stored two characters wide, so "U" becomes "U " while "TR" stays as it is. SQL
// that compares the stored type has to allow for the blank, as copyModel does with trim(type).
std::string padType(const std::string& t) {
    return t.size() < 2 ? t + " " : t;
}

}  // namespace

// Writes the sysobjects row for an object and reports a failed insert itself, so callers need only
// pass the false on. parent is 0 for an object that stands alone and the table's id for a
// constraint, trigger or column default. dropObjectRows relies on that link to remove the children
// along with their table.
bool SessionImpl::insertObjectRow(const std::string& schema, int64_t id, const std::string& name,
                                  const std::string& type, int64_t parent) {
    // The placeholders are numbered so that one value can fill two columns: ?5 supplies both
    // refdate and crdate. ?7, the owner, stands third in the list although it is bound first.
    Query q(db_.get(),
            "insert into " + tbl(schema, "sysobjects") +
                " (name, id, uid, type, userstat, sysstat, indexdel, schema_ver,"
                " refdate, crdate, version, deltrig, instrig, updtrig, seltrig,"
                " category, cache, parent_obj)"
                " values (?1, ?2, ?7, ?3, 0, ?4, 0, 0, ?5, ?5, 0, 0, 0, 0, 0, 0, 0, ?6)");
    // A constraint, default or trigger belongs to its table's owner; the rest to their maker.
    int64_t uid = 1;
    if (auto owner = parent ? findObjectById(db_.get(), schema, parent) : std::nullopt) {
        uid = owner->uid;
    } else {
        // attached_ maps database names to schema names, so going from a schema back to its
        // database takes a scan. A schema that is not in the map keeps uid 1.
        for (const auto& [database, attachedAs] : attached_)
            if (attachedAs == schema) uid = userIdIn(database, schema);
    }
    q.bind(7, uid);
    int64_t sysstat = type == "U" ? 3 : type == "V" ? 2 : type == "P" ? 4 : type == "TR" ? 8 : 0;
    q.bind(1, name).bind(2, id).bind(3, padType(type)).bind(4, sysstat);
    q.bind(5, system::nowTicks()).bind(6, parent);
    if (!q.run()) {
        message(makeError(40000, 16, "Cannot update the catalog: " + q.error()));
        return false;
    }
    return true;
}

// Serves table columns, view columns and procedure parameters alike; id is that of the table, view
// or procedure they belong to. status is a set of bits: 8 for nullable, 64 for an output
// parameter, 128 for an identity column. cdefault is the object id of the column's default, or 0
// when it has none.
bool SessionImpl::insertColumnRow(const std::string& schema, int64_t id, int colid,
                                  const std::string& name, const ColumnType& type, int16_t usertype,
                                  int status, int64_t cdefault, int number) {
    Query q(db_.get(), "insert into " + tbl(schema, "syscolumns") +
                           " (id, number, colid, status, type, length, offset, usertype,"
                           " cdefault, domain, name, printfmt, prec, scale)"
                           " values (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, 0, ?9, NULL, ?10, ?11)");
    // The null bit also goes into the choice of the system type number below, so status has to be
    // complete before this call.
    bool nullable = (status & 8) != 0;
    // Only decimal and numeric use the declared precision. The other types, exact ones included,
    // take the figure from displayPrecision.
    int prec = types::isExactType(type.type) &&
                       (type.type == SqlType::Decimal || type.type == SqlType::Numeric)
                   ? type.precision
                   : types::displayPrecision(type);
    q.bind(1, id).bind(2, int64_t{number}).bind(3, int64_t{colid}).bind(4, int64_t{status});
    q.bind(5, int64_t{types::systemTypeNumber(type, nullable)});
    // The (max) types and xml have no length of their own: SQL Server's catalog says -1.
    const bool unbounded = types::isUnbounded(type) && !types::isLobType(type.type);
    q.bind(6, int64_t{unbounded ? -1 : types::dataLength(type)});
    // A usertype of 0 means that the caller has none to give, as with view columns, and the number
    // then comes from the type itself.
    q.bind(7, int64_t{usertype ? usertype : types::userTypeNumber(type)}).bind(8, cdefault);
    q.bind(9, name).bind(10, int64_t{prec}).bind(11, int64_t{type.scale});
    if (!q.run()) {
        message(makeError(40000, 16, "Cannot update the catalog: " + q.error()));
        return false;
    }
    return true;
}

// Checks the request against the table's present indexes, builds the SQLite index, then records it
// in sysindexes and sysindexkeys. table.columns must be loaded, since the key columns are looked
// up there. The method opens no statement of its own: on failure it may leave part of the work
// done, and the caller has to pass the false on to endStatement.
bool SessionImpl::createIndexObject(const ObjectInfo& table, const std::string& name,
                                    const std::vector<std::string>& columns, bool unique,
                                    bool clustered, int extraStatus) {
    auto existing = loadIndexes(db_.get(), table.schema, table.id);
    for (const auto& ix : existing) {
        if (equalsNoCase(ix.name, name)) {
            message(makeError(
                1913, 16,
                "There is already an index on table '" + table.name + "' named '" + name + "'."));
            return false;
        }
        // indid 1 is reserved for the clustered index, so finding it in use is enough to know the
        // table already has one.
        if (clustered && ix.indid == 1) {
            message(makeError(1902, 16,
                              "Cannot create more than one clustered index on table '" +
                                  table.name + "'. Drop the existing clustered index '" + ix.name +
                                  "' before creating another."));
            return false;
        }
    }
    // Names are resolved to colids before anything is created, so an unknown column stops the work
    // while there is nothing to undo. Colids start at 1, which leaves 0 free to mean "not found".
    std::vector<int> colids;
    for (const auto& c : columns) {
        int colid = 0;
        for (const auto& tc : table.columns)
            if (equalsNoCase(tc.name, c)) colid = tc.colid;
        if (!colid) {
            message(
                makeError(1911, 16, "Column name '" + c + "' does not exist in the target table."));
            return false;
        }
        colids.push_back(colid);
    }
    std::string cols;
    for (const auto& c : columns) cols += (cols.empty() ? "" : ", ") + quoteIdent(c);
    // SQLite index names must be unique within a schema, while in T-SQL two tables may each have
    // an index of the same name. The table's name is therefore put in front: index ix on orders
    // becomes orders$ix. dropIndexObject builds the same name and has to change together with this
    // line.
    std::string sqliteName = table.name + "$" + name;
    Message err;
    // SQLite wants the schema on the index name and the table name bare, since an index lives in
    // the same schema as its table.
    if (!execSql(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                     tbl(table.schema, sqliteName) + " ON " + quoteIdent(table.name) + " (" + cols +
                     ")",
                 err)) {
        // For a unique index these errors are reported as 1505, the message for duplicates met
        // while an index is being built. An index that is not unique keeps the error from execSql.
        if (unique && (err.number == 2601 || err.number == 2627 || err.number == 40000))
            err = makeError(
                1505, 14,
                "Create unique index aborted on duplicate key. Primary key is '" + name + "'.");
        message(err);
        return false;
    }
    // Indexes other than the clustered one are numbered from 2, one past the highest in use. With
    // 1, 2 and 4 present the next is 5, so the gap at 3 is not filled. A clustered index takes 1
    // whatever the others are.
    int indid = 2;
    for (const auto& ix : existing) indid = std::max(indid, ix.indid + 1);
    if (clustered) indid = 1;
    // The bits are 2 for unique and 16 for clustered, and extraStatus adds 2048 for a primary key
    // or 4096 for a UNIQUE constraint. A clustered primary key thus gets 2 + 16 + 2048 = 2066. The
    // foreign key lookup and runDropIndex read these bits back.
    int status = (unique ? 2 : 0) | (clustered ? 16 : 0) | extraStatus;
    int64_t rows = 0;
    {
        Query c(db_.get(), "select count(*) from " + tbl(table.schema, table.name));
        if (c.step()) rows = c.integer(0);
    }
    // A table without a clustered index is represented by a row with indid 0. The new row with
    // indid 1 takes its place, so a table has one or the other and adjustRowCount finds a single
    // row to update.
    if (clustered)
        execSql("delete from " + tbl(table.schema, "sysindexes") +
                " where id = " + std::to_string(table.id) + " and indid = 0");
    Query q(db_.get(), "insert into " + tbl(table.schema, "sysindexes") +
                           " (name, id, indid, status, keycnt, rows, dpages, reserved, used,"
                           " segment, OrigFillFactor, minlen, maxlen, first, root, distribution)"
                           " values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?7, 1, 0, 0, 0, 0, 0, 0)");
    q.bind(1, name).bind(2, table.id).bind(3, int64_t{indid}).bind(4, int64_t{status});
    // The page figures are an estimate of 50 rows to a page with a minimum of 1: 1000 rows give 20
    // and 49 rows give 1. dpages, reserved and used all take this one value.
    q.bind(5, int64_t(columns.size())).bind(6, rows).bind(7, std::max<int64_t>(1, rows / 50));
    if (!q.run()) {
        message(makeError(40000, 16, "Cannot update the catalog: " + q.error()));
        return false;
    }
    // keyno starts at 1 and follows the order in which the columns were named, which is also the
    // key order of the SQLite index.
    for (std::size_t i = 0; i < colids.size(); ++i) {
        Query k(db_.get(), "insert into " + tbl(table.schema, "sysindexkeys") +
                               " (id, indid, keyno, colid) values (?1, ?2, ?3, ?4)");
        k.bind(1, table.id)
            .bind(2, int64_t{indid})
            .bind(3, int64_t(i + 1))
            .bind(4, int64_t{colids[i]});
        if (!k.run()) return false;
    }
    return true;
}

// Adds one constraint to a table that already exists in SQLite and in the catalog, with its
// columns loaded into table. ofColumn names the column a constraint was written on and is empty
// for one written at table level. checkExisting asks for the rows already there to be tested
// against a foreign key or CHECK; CREATE TABLE passes false because its table is still empty. The
// caller must have opened the statement.
bool SessionImpl::addConstraint(const ObjectInfo& table, const Constraint& c,
                                const std::string& ofColumn, bool checkExisting) {
    // A key written on a column lists no columns of its own, so that column becomes the whole
    // list.
    const std::vector<std::string> columns =
        c.columns.empty() && !ofColumn.empty() ? std::vector<std::string>{ofColumn} : c.columns;
    // Makes a name from the prefix, at most 12 characters of the table name and an object id as
    // eight hex digits. For table customer_orders and id 6699 the primary key is called
    // PK__customer_ord__00001A2B.
    auto autoName = [&](const char* prefix) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", unsigned(nextObjectId(db_.get(), table.schema)));
        return std::string(prefix) + "__" + table.name.substr(0, 12) + "__" + buf;
    };
    switch (c.kind) {
        case ConstraintKind::PrimaryKey:
        case ConstraintKind::Unique: {
            bool pk = c.kind == ConstraintKind::PrimaryKey;
            std::string name = c.name.empty() ? autoName(pk ? "PK" : "UQ") : c.name;
            if (findObject(db_.get(), table.schema, name)) {
                message(makeError(2714, 16, alreadyExists(name)));
                return false;
            }
            // createTable has already made the key columns of a new table NOT NULL, so this test
            // matters for ALTER TABLE, where a key may name a column that accepts nulls.
            if (pk)
                for (const auto& col : columns)
                    for (const auto& tc : table.columns)
                        if (equalsNoCase(tc.name, col) && tc.nullable) {
                            message(makeError(8111, 16,
                                              "Cannot define PRIMARY KEY constraint on nullable "
                                              "column in table '" +
                                                  table.name + "'."));
                            return false;
                        }
            // With nothing stated, a primary key is clustered and a UNIQUE constraint is not.
            bool clustered = c.clustering == Clustering::Clustered ||
                             (pk && c.clustering == Clustering::Default);
            // If the table already has a clustered index, a primary key that was clustered only by
            // default gives way and becomes nonclustered. An explicit CLUSTERED stays set, and
            // createIndexObject then refuses it with error 1902.
            if (clustered)
                for (const auto& ix : loadIndexes(db_.get(), table.schema, table.id))
                    if (ix.indid == 1) clustered = c.clustering == Clustering::Clustered;
            if (!createIndexObject(table, name, columns, true, clustered, pk ? 2048 : 4096))
                return false;
            // The constraint gets an object row under the same name as its index. ALTER TABLE DROP
            // CONSTRAINT depends on this, since it finds both by that one name.
            return insertObjectRow(table.schema, nextObjectId(db_.get(), table.schema), name, "K",
                                   table.id);
        }
        case ConstraintKind::ForeignKey: {
            std::string name = c.name.empty() ? autoName("FK") : c.name;
            ObjectInfo ref;
            Message err;
            if (!resolveObject(c.refTable, ref, err)) {
                message(makeError(1767, 16,
                                  "Foreign key '" + name + "' references invalid table '" +
                                      c.refTable.name + "'."));
                return false;
            }
            std::vector<std::string> refCols = c.refColumns;
            int rkeyindid = 0;
            for (const auto& ix : loadIndexes(db_.get(), ref.schema, ref.id)) {
                // A foreign key that lists no referenced columns takes those of the primary key,
                // recognised by bit 2048. A listed set must match the keys of a unique index in
                // number and order, so an index on (a, b) does not serve a reference to (b, a). If
                // several indexes match, the last one read is recorded.
                if (refCols.empty() && (ix.status & 2048)) refCols = ix.keys;
                if (ix.keys.size() == refCols.size()) {
                    bool same = true;
                    for (std::size_t i = 0; i < refCols.size(); ++i)
                        same = same && equalsNoCase(ix.keys[i], refCols[i]);
                    if (same && (ix.status & 2)) rkeyindid = ix.indid;
                }
            }
            // Keys are compared as stored, and rows are checked in the table's own database.
            if (ref.schema != table.schema) {
                // Severity 10 makes this a notice rather than an error. Returning true lets the
                // rest of the statement go ahead, so the temporary table is made without the
                // constraint.
                if (table.schema == "temp") {
                    message(makeError(0, 10,
                                      "Skipping FOREIGN KEY constraint '" + name +
                                          "' definition for temporary table. FOREIGN KEY "
                                          "constraints are not enforced on local or global "
                                          "temporary tables."));
                    return true;
                }
                message(ref.schema == "temp"
                            ? makeError(1766, 16,
                                        "Foreign key references to temporary tables are not "
                                        "supported. Foreign key '" +
                                            name + "'.")
                            : makeError(1763, 16,
                                        "Cross-database foreign key references are not "
                                        "supported. Foreign key '" +
                                            name + "'."));
                return false;
            }
            // rkeyindid is still 0 when no unique index matched. Comparing the counts also
            // protects the loops below, which use one index for both lists.
            if (refCols.size() != columns.size() || !rkeyindid) {
                message(makeError(1776, 16,
                                  "There are no primary or candidate keys in the referenced "
                                  "table '" +
                                      ref.name +
                                      "' that match the referencing column "
                                      "list in the foreign key '" +
                                      name + "'."));
                return false;
            }
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const TableColumn* f = nullptr;
                const TableColumn* r = nullptr;
                for (const auto& tc : table.columns)
                    if (equalsNoCase(tc.name, columns[i])) f = &tc;
                for (const auto& rc : ref.columns)
                    if (equalsNoCase(rc.name, refCols[i])) r = &rc;
                if (!f) {
                    message(makeError(1769, 16,
                                      "Foreign key '" + name + "' references invalid column '" +
                                          columns[i] + "' in referencing table '" + table.name +
                                          "'."));
                    return false;
                }
                // Lengths are not part of keyKind, so varchar(10) may refer to varchar(20), since
                // both are stored as text under the same rules.
                if (r && keyKind(f->type) != keyKind(r->type)) {
                    message(makeError(1778, 16,
                                      "Column '" + ref.name + "." + r->name +
                                          "' is not the same data type as referencing column '" +
                                          table.name + "." + f->name + "' in foreign key '" + name +
                                          "'."));
                    return false;
                }
            }
            // The object row and the sysreferences row share this id, which is stored as constid.
            // Dropping the constraint or its table finds the rows through it.
            int64_t id = nextObjectId(db_.get(), table.schema);
            if (!insertObjectRow(table.schema, id, name, "F", table.id)) return false;
            // Each column pair has its own numbered fields, so the column list grows with the key:
            // two columns add fkey1, rkey1, fkey2, rkey2. The values are all numbers produced
            // here, so they can go into the text without binding.
            std::string cols = "constid, fkeyid, rkeyid, rkeyindid, keycnt, fkeydbid, rkeydbid";
            std::string vals = std::to_string(id) + ", " + std::to_string(table.id) + ", " +
                               std::to_string(ref.id) + ", " + std::to_string(rkeyindid) + ", " +
                               std::to_string(columns.size()) + ", 0, 0";
            for (std::size_t i = 0; i < columns.size() && i < 8; ++i) {
                int f = 0, r = 0;
                for (const auto& tc : table.columns)
                    if (equalsNoCase(tc.name, columns[i])) f = tc.colid;
                for (const auto& rc : ref.columns)
                    if (equalsNoCase(rc.name, refCols[i])) r = rc.colid;
                cols += ", fkey" + std::to_string(i + 1) + ", rkey" + std::to_string(i + 1);
                vals += ", " + std::to_string(f) + ", " + std::to_string(r);
            }
            // The existing rows are tested only after the reference is recorded, and
            // foreignKeysHold is given the new constraint's id. If they break the key, the false
            // return leaves the caller to close the statement as failed.
            return execSql("insert into " + tbl(table.schema, "sysreferences") + " (" + cols +
                           ") values (" + vals + ")") &&
                   (!checkExisting || foreignKeysHold(table, "", "ALTER TABLE", nullptr, id));
        }
        case ConstraintKind::Check: {
            // The condition is checked before anything is written, so a refused one leaves no
            // catalog rows behind.
            if (c.check && !checkConditionAllowed(table, *c.check, ofColumn)) return false;
            std::string name = c.name.empty() ? autoName("CK") : c.name;
            if (findObject(db_.get(), table.schema, name)) {
                message(makeError(2714, 16, alreadyExists(name)));
                return false;
            }
            int64_t id = nextObjectId(db_.get(), table.schema);
            // The condition is kept as text that exprText rebuilds from the parsed expression, put
            // in parentheses. The object row comes first so that the text has an object to belong
            // to.
            if (!insertObjectRow(table.schema, id, name, "C", table.id)) return false;
            std::string err;
            if (c.check &&
                !storeSource(db_.get(), table.schema, id, "(" + exprText(*c.check) + ")", err))
                return false;
            // A column's own CHECK is found through syscolumns.domain, as in the real catalog.
            if (!ofColumn.empty()) {
                // domain can also hold the id of a rule, as inheritTypeRule shows. ALTER TABLE
                // DROP CONSTRAINT sets the field back to 0 when it removes the object it points
                // to.
                Query q(db_.get(), "update " + tbl(table.schema, "syscolumns") +
                                       " set domain = ?1 where id = ?2 and name = ?3");
                q.bind(1, id).bind(2, table.id).bind(3, ofColumn);
                if (!q.run()) return false;
            }
            return !checkExisting || checkConstraintsHold(table, "", "ALTER TABLE", id);
        }
    }
    return true;
}

// Builds a table in a fixed order: the SQLite table, its object row, then for each column its
// default, catalog row, type rule and identity, then the sysindexes row, and the constraints last.
// Constraints must wait because they look up the table's id and colids in the catalog. The caller
// opens the statement beforehand and closes it with the result. out receives the table as read
// back from the catalog.
bool SessionImpl::createTableObject(const std::string& schema, const std::string& database,
                                    const std::string& name, const std::vector<NewColumn>& cols,
                                    const std::vector<NewConstraint>& constraints,
                                    ObjectInfo& out) {
    // The 30-character limit is waived for names that begin with #, the mark of a temporary table
    // in T-SQL.
    if (name.size() > 30 && name[0] != '#') {
        message(makeError(103, 15,
                          "The identifier that starts with '" + name.substr(0, 30) +
                              "' is too long. Maximum length is 30."));
        return false;
    }
    int identities = 0;
    // Each flag adds 0 or 1, so the sum is the number of identity columns.
    for (const auto& c : cols) identities += c.identity;
    if (identities > 1) {
        message(makeError(2744, 16,
                          "Multiple identity columns specified for table '" + name +
                              "'. Only one identity column per table is allowed."));
        return false;
    }
    std::string ddl;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (equalsNoCase(cols[i].name, cols[j].name)) {
                message(makeError(2705, 16,
                                  "Column names in each table must be unique. Column name '" +
                                      cols[i].name + "' in table '" + name +
                                      "' is specified more than once."));
                return false;
            }
        // A NOT NULL int called id and a nullable varchar called name give id INTEGER NOT NULL,
        // name TEXT COLLATE TSQL, with the names quoted. Keys, defaults and CHECK conditions are
        // left out of this text on purpose: they are recorded in the catalog, and keys get
        // separate indexes through addConstraint.
        ddl += (i ? ", " : "") + quoteIdent(cols[i].name) + " " +
               storageOf(cols[i].type, cols[i].collation) + (cols[i].nullable ? "" : " NOT NULL");
    }
    if (!execSql("CREATE TABLE " + tbl(schema, name) + " (" + ddl + ")")) return false;
    int64_t id = nextObjectId(db_.get(), schema);
    if (!insertObjectRow(schema, id, name, "U", 0)) return false;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& c = cols[i];
        int64_t cdefault = 0;
        // A default is an object of its own, of type D with the table as parent, and the column
        // points to it through cdefault. Its id is part of the name, so two columns whose first 12
        // characters agree still get different default names.
        if (!c.defaultText.empty()) {
            cdefault = nextObjectId(db_.get(), schema);
            std::string dname = "DF__" + name.substr(0, 12) + "__" + c.name.substr(0, 12) + "__" +
                                std::to_string(cdefault);
            std::string err;
            if (!insertObjectRow(schema, cdefault, dname, "D", id) ||
                !storeSource(db_.get(), schema, cdefault, "(" + c.defaultText + ")", err))
                return false;
        }
        int status = (c.nullable ? 8 : 0) | (c.identity ? 128 : 0);
        // Colids follow the position in the definition and start at 1. inheritTypeRule has to come
        // second because it updates the row that insertColumnRow has just written.
        if (!insertColumnRow(schema, id, int(i + 1), c.name, c.type, c.usertype, status, cdefault,
                             0) ||
            !inheritTypeRule(schema, id, int(i + 1), c.usertype))
            return false;
        // last stays NULL because no row has been inserted into the table yet.
        if (c.identity) {
            Query q(db_.get(), "insert into " + tbl(schema, "sysidentity") +
                                   " (id, seed, increment, last) values (?1, ?2, ?3, NULL)");
            q.bind(1, id).bind(2, c.seed).bind(3, c.increment);
            if (!q.run()) return false;
        }
    }
    // The table starts as a heap, shown by a row with indid 0 that carries its row count.
    // createIndexObject removes this row when a clustered index takes over.
    Query ix(db_.get(), "insert into " + tbl(schema, "sysindexes") +
                            " (name, id, indid, status, keycnt, rows, dpages, reserved, used,"
                            " segment, OrigFillFactor, minlen, maxlen, first, root, distribution)"
                            " values (?1, ?2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0)");
    ix.bind(1, name).bind(2, id);
    if (!ix.run()) return false;
    // Reads the table back instead of filling in out by hand, so addConstraint sees it exactly as
    // the catalog holds it. The database name is set separately, followed by the columns.
    auto obj = findObjectById(db_.get(), schema, id);
    if (!obj) return false;
    out = *obj;
    out.database = database;
    loadColumns(db_.get(), out);
    for (const auto& c : constraints)
        if (!addConstraint(out, *c.def, c.column, false)) return false;
    return true;
}

// Turns a parsed column into a NewColumn, for both CREATE TABLE and ALTER TABLE ADD. It writes
// nothing to the catalog and reports its own errors, so a caller that gets false only has to stop.
// position is the column's place in the table, counted from 1, and is used in type errors.
bool SessionImpl::columnFromDef(const ColumnDef& d, NewColumn& out, int position) {
    types::DeclaredType dt;
    Message err;
    // User types from sp_addtype live in systypes of the current database.
    bool resolved = types::resolveTypeName(d.type, dt, err, false, position);
    // Stays empty for a built-in type, which has no null setting of its own to pass on.
    std::optional<bool> userNull;
    if (!resolved) {
        // Only a name that failed as a built-in type is looked up here, so a user type cannot take
        // the place of a built-in one. User types are numbered from 100 upwards.
        auto schema = attachDatabase(database_, err);
        if (schema) {
            Query q(db_.get(), "select usertype, type, length, prec, scale, allownulls from " +
                                   tbl(*schema, "systypes") +
                                   " where name = ?1 and usertype >= 100");
            q.bind(1, d.type.name);
            if (q.step()) {
                dt.type = columnTypeFromCatalog(int(q.integer(1)), 0, int(q.integer(2)),
                                                int(q.integer(3)), int(q.integer(4)));
                dt.usertype = int16_t(q.integer(0));
                userNull = q.integer(5) != 0;
                resolved = true;
            }
        }
    }
    if (!resolved) {
        // An error number of 0 means that the lookups left no explanation, and the general unknown
        // type message is used instead.
        message(err.number ? err : types::unknownTypeError(position, d.type.name));
        return false;
    }
    out.name = d.name;
    out.type = dt.type;
    out.usertype = dt.usertype;
    out.identity = d.identity.has_value();
    // An explicit NULL or NOT NULL comes first, then the setting of the user type, then the
    // session's ANSI null default. A column declared NULL is therefore nullable even if its user
    // type is not. Identity overrides all three and makes the column NOT NULL.
    out.nullable =
        d.nullable.value_or(userNull.value_or(options_.ansiNullDefault)) && !out.identity;
    // With ANSI_PADDING off a nullable char(n)/binary(n) is stored as its variable kin, as
    // 6.5 does: it keeps its type name but not its padding.
    if (out.nullable && !options_.ansiPadding) {
        // Only out.type changes here. dt keeps the type as declared, and out.usertype was copied
        // before this step, which is how the column keeps its type name.
        if (out.type.type == SqlType::Char) out.type.type = SqlType::VarChar;
        if (out.type.type == SqlType::NChar) out.type.type = SqlType::NVarChar;
        if (out.type.type == SqlType::Binary) out.type.type = SqlType::VarBinary;
    }
    if (d.identity) {
        out.seed = int64_t(d.identity->seed.unscaled);
        out.increment = int64_t(d.identity->increment.unscaled);
        if (!types::isIntegerType(dt.type.type) && !types::isExactType(dt.type.type)) {
            message(makeError(
                2749, 16,
                "Identity column '" + d.name +
                    "' must be of data type int, smallint, tinyint, "
                    "decimal or numeric with a scale of 0, and constrained to be nonnullable."));
            return false;
        }
    }
    if (!d.collation.empty()) {
        const auto collation = types::sqliteCollation(d.collation);
        if (!collation) {
            message(makeError(448, 16, "Invalid collation '" + d.collation + "'."));
            return false;
        }
        // Only character columns take a collation, because storageOf would ignore one on any other
        // type.
        if (!types::isCharType(out.type.type)) {
            message(makeError(447, 16,
                              "Expression type " + std::string(types::baseTypeName(out.type.type)) +
                                  " is invalid for COLLATE clause."));
            return false;
        }
        // TSQL is what storageOf uses for an empty collation, so it is not recorded as a special
        // choice.
        if (*collation != "TSQL") out.collation = *collation;
    }
    // The text is kept without outer parentheses. createTableObject and runAlterTable add them
    // when they store it.
    if (d.defaultValue) out.defaultText = exprText(*d.defaultValue);
    return true;
}

Flow SessionImpl::runCreateTable(const CreateTableStmt& s) {
    return createTable(s, s.name.name) ? Flow::Next : abortIfFatal();
}

// name is passed apart from the statement because the table may be created under another name than
// the one written. The parsed name still supplies the other parts that targetSchema works from.
bool SessionImpl::createTable(const CreateTableStmt& s, const std::string& name) {
    std::string schema, database;
    Message err;
    ObjectName target = s.name;
    target.name = name;
    // These checks and the column definitions are dealt with before beginStatement, so the early
    // returns have no open statement to close.
    if (!targetSchema(target, schema, database, err) ||
        !mayCreateIn(database, "CREATE TABLE", err)) {
        message(err);
        return false;
    }
    if (findObject(db_.get(), schema, name)) {
        message(makeError(2714, 16, alreadyExists(name)));
        return false;
    }
    std::vector<NewColumn> cols;
    std::vector<NewConstraint> constraints;
    for (const auto& d : s.columns) {
        NewColumn c;
        if (!columnFromDef(d, c, int(cols.size()) + 1)) return false;
        for (const auto& k : d.constraints) {
            // A primary key implies NOT NULL. It has to be set before createTableObject runs,
            // since that writes the SQLite column and the status bit from this flag and
            // addConstraint refuses a nullable key column.
            if (k.kind == ConstraintKind::PrimaryKey) c.nullable = false;
            // Keeps a pointer into the parsed statement rather than a copy, so s must outlive the
            // list. It does, because the list is used up before this method returns.
            constraints.push_back({&k, d.name});
        }
        cols.push_back(std::move(c));
    }
    for (const auto& k : s.constraints) {
        // A table-level key may name any column, so this runs after all of them have been
        // collected.
        if (k.kind == ConstraintKind::PrimaryKey)
            for (auto& c : cols)
                for (const auto& kc : k.columns)
                    if (equalsNoCase(c.name, kc)) c.nullable = false;
        constraints.push_back({&k, ""});
    }
    // Once this succeeds, endStatement must be called whatever happens. That is why the result of
    // createTableObject is held in ok and not returned at once.
    if (!beginStatement(schema)) return false;
    ObjectInfo obj;
    bool ok = createTableObject(schema, database, name, cols, constraints, obj);
    endStatement(ok);
    return ok;
}

// Adds columns and constraints, or drops constraints, as one statement. After beginStatement a
// failure sets ok to false and leaves the loop instead of returning, so that endStatement is
// reached on each path.
Flow SessionImpl::runAlterTable(const AlterTableStmt& s) {
    ObjectInfo table;
    Message err;
    if (!resolveObject(s.table, table, err) || !mayChange(table, "table", err)) return fail(err);
    if (!beginStatement(table.schema)) return Flow::Next;
    bool ok = true;
    if (s.action == AlterAction::Add) {
        // New colids go on from the number of columns: a table with three gets 4 next. This needs
        // colids to run from 1 without gaps, which holds in this method because dropping a column
        // is refused below.
        int colid = int(table.columns.size());
        for (const auto& d : s.addColumns) {
            NewColumn c;
            if (!columnFromDef(d, c, colid + 1)) {
                ok = false;
                break;
            }
            // Rows already in the table have no value for the new column, so it must either accept
            // nulls or have a default.
            if (!c.nullable && c.defaultText.empty()) {
                message(makeError(4901, 16,
                                  "ALTER TABLE only allows columns to be added which can contain "
                                  "nulls. Column '" +
                                      c.name + "' cannot be added to table '" + table.name +
                                      "' because it does not allow nulls."));
                ok = false;
                break;
            }
            // The SQLite column is added without NOT NULL, which SQLite would accept only together
            // with a default that is not null in the same DDL. The column's null setting is
            // recorded in the syscolumns status instead.
            ok = execSql("ALTER TABLE " + tbl(table.schema, table.name) + " ADD COLUMN " +
                         quoteIdent(c.name) + " " + storageOf(c.type, c.collation));
            int64_t cdefault = 0;
            if (ok && !c.defaultText.empty()) {
                cdefault = nextObjectId(db_.get(), table.schema);
                std::string e2;
                ok = insertObjectRow(table.schema, cdefault,
                                     "DF__" + table.name.substr(0, 12) + "__" +
                                         c.name.substr(0, 12) + "__" + std::to_string(cdefault),
                                     "D", table.id) &&
                     storeSource(db_.get(), table.schema, cdefault, "(" + c.defaultText + ")", e2);
            }
            // colid is raised inside the first call and reused by the second. The && makes sure
            // they run in that order, and that the rule is looked up only once the column's row
            // exists.
            if (ok)
                ok = insertColumnRow(table.schema, table.id, ++colid, c.name, c.type, c.usertype,
                                     (c.nullable ? 8 : 0), cdefault, 0) &&
                     inheritTypeRule(table.schema, table.id, colid, c.usertype);
            if (!ok) break;
        }
        if (ok) {
            // The columns are read again so that constraints can find the new ones. Constraints
            // wait until all columns are in, so one may refer to a column added later in the same
            // statement.
            loadColumns(db_.get(), table);
            // WITH NOCHECK leaves the rows already there unchecked.
            for (const auto& d : s.addColumns)
                for (const auto& k : d.constraints)
                    if (ok) ok = addConstraint(table, k, d.name, !s.noCheck);
            for (const auto& k : s.addConstraints)
                if (ok) ok = addConstraint(table, k, "", !s.noCheck);
        }
    } else if (s.action == AlterAction::DropConstraint) {
        for (const auto& n : s.dropNames) {
            // The parent has to be this table, so a constraint that belongs to another table is
            // reported as not found here.
            auto obj = findObject(db_.get(), table.schema, n);
            if (!obj || obj->parent != table.id) {
                message(makeError(3728, 16, "'" + n + "' is not a constraint."));
                ok = false;
                break;
            }
            // Primary key and UNIQUE constraints have an index with the constraint's name, which
            // has to go as well. A foreign key or CHECK normally matches no index and passes
            // through this loop untouched.
            for (const auto& ix : loadIndexes(db_.get(), table.schema, table.id)) {
                if (!equalsNoCase(ix.name, n)) continue;
                // A key that a foreign key relies on must stay. The search uses the table id and
                // indid that addConstraint stored as rkeyid and rkeyindid, and returns the
                // referencing table's name first, then the constraint's.
                Query refs(db_.get(),
                           "select f.name, o.name from " + tbl(table.schema, "sysreferences") +
                               " r join " + tbl(table.schema, "sysobjects") +
                               " o on o.id = r.constid join " + tbl(table.schema, "sysobjects") +
                               " f on f.id = r.fkeyid where r.rkeyid = ?1 and"
                               " r.rkeyindid = ?2");
                refs.bind(1, table.id).bind(2, int64_t{ix.indid});
                if (refs.step()) {
                    message(makeError(3725, 16,
                                      "The constraint '" + ix.name +
                                          "' is being referenced by table '" + refs.text(0) +
                                          "', foreign key constraint '" + refs.text(1) + "'."));
                    ok = false;
                    break;
                }
                ok = ok && dropIndexObject(table, ix);
            }
            if (!ok) break;
            // One script serves all kinds of constraint. Only a foreign key has a sysreferences
            // row and only a CHECK is linked through domain, so for the other kinds those parts
            // match no rows and change nothing.
            std::string id = std::to_string(obj->id);
            ok = ok &&
                 execSql("delete from " + tbl(table.schema, "sysobjects") + " where id = " + id +
                         "; update " + tbl(table.schema, "syscolumns") +
                         " set domain = 0 where domain = " + id + "; delete from " +
                         tbl(table.schema, "sysreferences") + " where constid = " + id +
                         "; delete from " + tbl(table.schema, "syscomments") + " where id = " + id);
        }
    } else {
        message(makeError(40000, 16, "ALTER TABLE DROP COLUMN is not supported."));
        ok = false;
    }
    endStatement(ok);
    return ok ? Flow::Next : abortIfFatal();
}

// The table must be found, be a user table and be open to change by this user before a statement
// is started. Up to that point errors can simply be returned through fail.
Flow SessionImpl::runCreateIndex(const CreateIndexStmt& s) {
    ObjectInfo table;
    Message err;
    if (!resolveObject(s.table, table, err)) return fail(err);
    if (table.type != "U")
        return fail(makeError(
            1914, 16,
            "Cannot create index on object '" + table.name + "' because it is not a user table."));
    if (!mayChange(table, "table", err)) return fail(err);
    std::vector<std::string> cols;
    for (const auto& c : s.columns) cols.push_back(c.name);
    if (!beginStatement(table.schema)) return Flow::Next;
    // The extra status of 0 marks an index made by hand. runDropIndex lets such an index go but
    // refuses those that carry a constraint bit.
    bool ok =
        createIndexObject(table, s.name, cols, s.unique, s.clustering == Clustering::Clustered, 0);
    endStatement(ok);
    return ok ? Flow::Next : abortIfFatal();
}

// Removes the SQLite index and its sysindexes and sysindexkeys rows. It does not ask whether a
// constraint or foreign key depends on the index, so callers have to settle that first, as
// runAlterTable and runDropIndex do. The SQLite name must be built as createIndexObject builds it.
bool SessionImpl::dropIndexObject(const ObjectInfo& table, const IndexInfo& ix) {
    std::string id = std::to_string(table.id), indid = std::to_string(ix.indid);
    if (!execSql("DROP INDEX IF EXISTS " + tbl(table.schema, table.name + "$" + ix.name) +
                 "; delete from " + tbl(table.schema, "sysindexes") + " where id = " + id +
                 " and indid = " + indid + "; delete from " + tbl(table.schema, "sysindexkeys") +
                 " where id = " + id + " and indid = " + indid))
        return false;
    // Without its clustered index the table is a heap again, so the row with indid 0 that
    // createIndexObject removed is put back. Otherwise adjustRowCount would find no row for this
    // table.
    if (ix.indid == 1)
        return execSql("insert into " + tbl(table.schema, "sysindexes") +
                       " (name, id, indid, status, keycnt, rows, dpages, reserved, used, segment,"
                       " OrigFillFactor, minlen, maxlen, first, root, distribution) values (" +
                       quoteText(table.name) + ", " + id +
                       ", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0)");
    return true;
}

// Handles the listed indexes one after another and stops at the first failure, so a later name is
// not looked at once an earlier one has been refused.
Flow SessionImpl::runDropIndex(const DropIndexStmt& s) {
    for (const auto& ref : s.indexes) {
        ObjectInfo table;
        Message err;
        if (!resolveObject(ref.table, table, err)) {
            // IF EXISTS excuses a missing table, error 208, but other lookup errors are still
            // reported.
            if (s.ifExists && err.number == 208) continue;
            return fail(err);
        }
        if (!mayChange(table, "table", err)) return fail(err);
        bool found = false;
        for (const auto& ix : loadIndexes(db_.get(), table.schema, table.id)) {
            if (!equalsNoCase(ix.name, ref.index)) continue;
            found = true;
            // Either bit shows that the index belongs to a constraint. Dropping it here would
            // leave the constraint's object row without the index that enforces it, so it has to
            // go through ALTER TABLE DROP CONSTRAINT.
            if (ix.status & (2048 | 4096))
                return fail(makeError(
                    3723, 16,
                    "An explicit DROP INDEX is not allowed on index '" + table.name + "." +
                        ix.name +
                        "'. It is being used for PRIMARY KEY or UNIQUE constraint enforcement."));
            if (!dropIndexObject(table, ix)) return abortIfFatal();
        }
        if (!found && !s.ifExists)
            return fail(makeError(3703, 11,
                                  "Cannot drop the index '" + table.name + "." + ref.index +
                                      "', because it does not exist in the system catalog."));
    }
    return Flow::Next;
}

Flow SessionImpl::runCreateDatabase(const CreateDatabaseStmt& s) {
    Message err;
    if (!isSa())
        return fail(
            makeError(262, 14, "CREATE DATABASE permission denied, database master, owner dbo"));
    // The server writes master itself, past the write lock this session's transaction holds.
    if (tx_.active())
        return fail(makeError(
            226, 16, "CREATE DATABASE statement not allowed within multi-statement transaction."));
    if (!server_.createDatabase(s.name, err, suid_)) return fail(err);
    copyModel(s.name);  // a failure is reported; the database stays
    return Flow::Next;
}

// A new database starts as a copy of model: its user objects, their rows and user types.
bool SessionImpl::copyModel(const std::string& database) {
    // Gathers the whole copy into one script and runs it in a single call under a savepoint, so it
    // succeeds or is undone as a unit. If model has neither user objects nor user types, it
    // returns before the new database is attached.
    Message err;
    const auto model = attachDatabase("model", err);
    if (!model) {
        if (err.number == 911) return true;  // a data directory made before model existed
        message(err);
        return false;
    }
    const std::string m = quoteIdent(*model) + ".";
    std::vector<int64_t> ids;
    std::vector<std::string> tables;
    {
        // The type is trimmed because one-letter types are stored with a trailing blank. Type S
        // rows are left out of the copy, and only U objects need a SQLite table made for them.
        system::Query q(db_.get(), "select id, trim(type), name from " + m +
                                       "sysobjects where trim(type) <> 'S' order by id");
        while (q.step()) {
            ids.push_back(q.integer(0));
            if (q.text(1) == "U") tables.push_back(q.text(2));
        }
    }
    bool userTypes = false;
    {
        // User types are not objects, so a model that holds nothing but types still has something
        // to copy.
        system::Query q(db_.get(), "select 1 from " + m + "systypes where usertype >= 100");
        userTypes = q.step();
    }
    if (ids.empty() && !userTypes) return true;
    const auto target = attachDatabase(database, err);
    if (!target) {
        message(err);
        return false;
    }
    const std::string n = quoteIdent(*target) + ".";
    std::string idList;
    for (int64_t id : ids) idList += (idList.empty() ? "" : ", ") + std::to_string(id);
    // The list can be empty when model has only user types. "id in (NULL)" is valid SQL that is
    // true for no row, so the same statements can run and copy nothing.
    if (idList.empty()) idList = "NULL";
    std::string sql = "SAVEPOINT qsrv_model;";
    sql += "insert into " + n + "sysobjects select * from " + m +
           "sysobjects where trim(type) <> 'S';";
    // The ids are copied unchanged. Links such as parent_obj, cdefault and domain therefore point
    // to the right objects in the new database without being rewritten.
    for (const char* t : {"syscolumns", "sysindexes", "sysindexkeys", "syscomments", "sysidentity"})
        sql += std::string("insert into ") + n + t + " select * from " + m + t + " where id in (" +
               idList + ");";
    // This table has no id column of the usual kind, so its rows are chosen by the referencing
    // table.
    sql += "insert into " + n + "sysreferences select * from " + m +
           "sysreferences where fkeyid in (" + idList + ");";
    sql += "insert into " + n + "systypes select * from " + m + "systypes where usertype >= 100;";
    // The tables and their indexes as SQLite keeps them, made again in the new schema.
    for (const auto& table : tables) {
        // The sort expression is 0 for a table and 1 for an index, so the table is created before
        // its indexes. Indexes that SQLite makes by itself have no sql text and are skipped.
        system::Query q(db_.get(), "select type, sql from " + m +
                                       "sqlite_master where tbl_name = ?1 and sql is not null"
                                       " order by type = 'index'");
        q.bind(1, table);
        while (q.step()) {
            std::string ddl = q.text(1);
            // SQLite keeps the text without a schema name and with a uniform beginning, so the
            // target can be inserted right after it: CREATE TABLE orders becomes CREATE TABLE
            // target.orders. The same works for an index, where the schema belongs on the index
            // name. rfind with position 0 tests only the start of the text.
            for (const char* head : {"CREATE TABLE ", "CREATE UNIQUE INDEX ", "CREATE INDEX "})
                if (ddl.rfind(head, 0) == 0) {
                    ddl.insert(std::strlen(head), quoteIdent(*target) + ".");
                    break;
                }
            sql += ddl + ";";
        }
        // Copying by position is sound because both tables come from the same definition and so
        // have their columns in the same order.
        sql += "insert into " + n + quoteIdent(table) + " select * from " + m + quoteIdent(table) +
               ";";
    }
    sql += "RELEASE qsrv_model;";
    std::string why;
    // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is needed
    // to close it. Its own error is ignored, and the user is told why the copy failed.
    if (!system::execute(db_.get(), sql, why)) {
        std::string ignored;
        system::execute(db_.get(), "ROLLBACK TO qsrv_model; RELEASE qsrv_model", ignored);
        message(makeError(1802, 16,
                          "CREATE DATABASE could not copy model into '" + database + "': " + why));
        return false;
    }
    return true;
}

// Deletes the catalog rows of an object and of its children, meaning the constraints, defaults and
// triggers that have it as parent. The sysobjects rows must go last: the subquery for syscomments
// reads them to find the children's ids, and would miss the children's text if they were gone.
bool SessionImpl::dropObjectRows(const std::string& schema, int64_t id) {
    std::string ids = "(select id from " + tbl(schema, "sysobjects") +
                      " where id = " + std::to_string(id) +
                      " or parent_obj = " + std::to_string(id) + ")";
    std::string i = std::to_string(id);
    return execSql("delete from " + tbl(schema, "syscomments") + " where id in " + ids +
                   "; delete from " + tbl(schema, "syscolumns") + " where id = " + i +
                   "; delete from " + tbl(schema, "sysindexes") + " where id = " + i +
                   "; delete from " + tbl(schema, "sysindexkeys") + " where id = " + i +
                   "; delete from " + tbl(schema, "sysidentity") + " where id = " + i +
                   "; delete from " + tbl(schema, "sysreferences") + " where fkeyid = " + i +
                   "; delete from " + tbl(schema, "sysobjects") + " where id = " + i +
                   " or parent_obj = " + i);
}

// Drops the listed names in order and stops at the first failure. Databases take a separate path
// through the server and end with continue. For other objects the method checks what depends on
// them, removes the SQLite table if there is one, and leaves the catalog rows to dropObjectRows.
Flow SessionImpl::runDrop(const DropStmt& s) {
    // Indexed by the numeric value of ObjectType, so the order of the words has to follow the
    // order of that enum.
    static const char* kWords[] = {"table",   "view", "procedure", "trigger",
                                   "default", "rule", "database",  "function"};
    const char* word = kWords[int(s.objectType)];
    for (const auto& n : s.names) {
        if (s.objectType == ObjectType::Database) {
            if (s.ifExists && !server_.findDatabase(std::string_view(n.name))) continue;
            // master's catalog is written at once, past this session's own write lock.
            if (tx_.active())
                return fail(makeError(226, 16,
                                      "DROP DATABASE statement not allowed within "
                                      "multi-statement transaction."));
            if (equalsNoCase(n.name, database_))
                return fail(makeError(
                    3702, 16,
                    "Cannot drop the database '" + n.name + "' because it is currently in use."));
            if (!isSa() && server_.databaseOwner(n.name).value_or(suid_) != suid_)
                return fail(makeError(3704, 16,
                                      "User does not have permission to perform this operation "
                                      "on database '" +
                                          n.name + "'."));
            // This session's own connection may have the database attached, so it lets go of it
            // before the server drops it. The entry is erased too, as insertObjectRow walks this
            // map and would otherwise meet a schema that is no longer attached. Keys are in lower
            // case.
            auto it = attached_.find(lowerCopy(n.name));
            if (it != attached_.end()) {
                std::string ignored;
                system::execute(db_.get(), "DETACH DATABASE " + quoteIdent(it->second), ignored);
                attached_.erase(it);
            }
            Message err;
            if (!server_.dropDatabase(n.name, err, this)) return fail(err);
            continue;
        }
        ObjectInfo obj;
        Message err;
        // Databases never get this far, so the last branch stands for rules. The codes are the
        // ones that insertObjectRow was given when the objects were created.
        const char* want = s.objectType == ObjectType::Table       ? "U"
                           : s.objectType == ObjectType::View      ? "V"
                           : s.objectType == ObjectType::Procedure ? "P"
                           : s.objectType == ObjectType::Trigger   ? "TR"
                           : s.objectType == ObjectType::Default   ? "D"
                           : s.objectType == ObjectType::Function  ? "FN"
                                                                   : "R";
        const bool found = resolveObject(n, obj, err, false);
        // IF EXISTS passes over a missing object, not one of another kind.
        if (!found && s.ifExists && err.number != 911) continue;
        if (!found || obj.type != want) {
            // Error 911 is passed on as it is, because it says more than the general message that
            // the object does not exist.
            if (err.number == 911) return fail(err);
            return fail(makeError(3701, 11,
                                  "Cannot drop the " + std::string(word) + " '" + n.name +
                                      "', because it does not exist in the system catalog."));
        }
        if (!mayChange(obj, word, err)) return fail(err);
        if (!beginStatement(obj.schema)) return Flow::Next;
        bool ok = true;
        if (obj.type == "U") {
            // Looks for foreign keys that point at this table from other tables. Excluding fkeyid
            // equal to the table itself allows a table with a reference to its own key to be
            // dropped.
            Query refs(db_.get(),
                       "select o.name from " + tbl(obj.schema, "sysreferences") + " r join " +
                           tbl(obj.schema, "sysobjects") +
                           " o on o.id = r.constid where r.rkeyid = ?1 and r.fkeyid <> ?1");
            refs.bind(1, obj.id);
            if (refs.step()) {
                message(makeError(3726, 16,
                                  "Could not drop object '" + obj.name +
                                      "' because it is referenced by a FOREIGN KEY constraint."));
                ok = false;
            } else {
                // SQLite removes the table's indexes along with it, so only the catalog rows are
                // left to delete afterwards.
                ok = execSql("DROP TABLE " + tbl(obj.schema, obj.name));
                // The option holds the schema and table id, joined by a dot, of the table that has
                // IDENTITY_INSERT switched on. It is cleared so that it does not go on naming a
                // dropped table.
                if (ok && options_.identityInsert == obj.schema + "." + std::to_string(obj.id))
                    options_.identityInsert.clear();
            }
        }
        if (obj.type == "R") {
            // 6.5 keeps a bound rule: it is unbound first (sp_unbindrule).
            const char* boundTo = nullptr;
            // Binding is recorded in domain, both for columns and for user types, so both tables
            // are searched. The types are consulted only when no column uses the rule, and the
            // message names the first kind found.
            Query columns(db_.get(), "select 1 from " + tbl(obj.schema, "syscolumns") +
                                         " where domain = ?1 limit 1");
            columns.bind(1, obj.id);
            Query types(db_.get(), "select 1 from " + tbl(obj.schema, "systypes") +
                                       " where domain = ?1 limit 1");
            types.bind(1, obj.id);
            if (columns.step())
                boundTo = "column";
            else if (types.step())
                boundTo = "user data type";
            if (boundTo) {
                message(makeError(3716, 16,
                                  "The rule '" + obj.name +
                                      "' cannot be dropped because it is bound to one or more " +
                                      boundTo + "."));
                ok = false;
            }
        }
        // Each field is cleared only if it still points to this trigger. A newer trigger may have
        // taken over the action: if 12 handled inserts and 15 replaced it, dropping 12 must leave
        // instrig at 15.
        if (ok && obj.type == "TR" && obj.parent)
            ok = execSql("update " + tbl(obj.schema, "sysobjects") +
                         " set instrig = case when instrig = " + std::to_string(obj.id) +
                         " then 0 else instrig end, updtrig = case when updtrig = " +
                         std::to_string(obj.id) +
                         " then 0 else updtrig end, deltrig = case when deltrig = " +
                         std::to_string(obj.id) +
                         " then 0 else deltrig end where id = " + std::to_string(obj.parent));
        // Runs only if the steps before it succeeded, so a refused drop keeps its catalog rows.
        ok = ok && dropObjectRows(obj.schema, obj.id);
        endStatement(ok);
        if (!ok) return abortIfFatal();
    }
    return Flow::Next;
}

// Translates the view's query to check it and to learn its columns, but creates no SQLite view.
// What is kept is an object row, a syscolumns row for each column and the source text.
Flow SessionImpl::runCreateView(const CreateViewStmt& s) {
    std::string schema, database;
    Message err;
    if (!targetSchema(s.name, schema, database, err) || !mayCreateIn(database, "CREATE VIEW", err))
        return fail(err);
    if (findObject(db_.get(), schema, s.name.name))
        return fail(makeError(2714, 16, alreadyExists(s.name.name)));
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    QueryPlan plan;
    if (!t.query(*s.query, nullptr, plan)) return fail(t.error);
    // A column list is optional, but when given it has to name exactly as many columns as the
    // query returns.
    if (!s.columns.empty() && s.columns.size() != plan.columns.size())
        return fail(
            makeError(8158, 16,
                      "'" + s.name.name +
                          "' has more or fewer columns than were specified in the column list."));
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        // A name from the list replaces the query's own. A column that still has none, such as an
        // expression without an alias, cannot be referred to and is refused with error 4511.
        if (!s.columns.empty()) plan.columns[i].name = s.columns[i];
        if (plan.columns[i].name.empty())
            return fail(makeError(
                4511, 16,
                "Create View or Function failed because no column name was specified for column " +
                    std::to_string(i + 1) + "."));
    }
    if (!beginStatement(schema)) return Flow::Next;
    int64_t id = nextObjectId(db_.get(), schema);
    // The loop below stops as soon as ok is false, and finishCreate is reached in either case to
    // close the statement.
    bool ok = insertObjectRow(schema, id, s.name.name, "V", 0);
    for (std::size_t i = 0; ok && i < plan.columns.size(); ++i)
        ok = insertColumnRow(schema, id, int(i + 1), plan.columns[i].name, plan.columns[i].type, 0,
                             plan.columns[i].nullable ? 8 : 0, 0, 0);
    return finishCreate(ok, schema, id, s.source);
}

// The common ending for views, procedures, triggers, defaults and rules: it stores the source text
// if all went well so far and closes the statement either way. Callers therefore bring their
// failures here in ok instead of returning early.
Flow SessionImpl::finishCreate(bool ok, const std::string& schema, int64_t id,
                               std::string_view source) {
    std::string error;
    if (ok && !storeSource(db_.get(), schema, id, source, error)) {
        message(makeError(40000, 16, error));
        ok = false;
    }
    endStatement(ok);
    return ok ? Flow::Next : abortIfFatal();
}

// The body is not translated here. The parameters are recorded as columns of the procedure in
// syscolumns, and the body is kept as source text.
Flow SessionImpl::runCreateProcedure(const CreateProcedureStmt& s) {
    std::string schema, database;
    Message err;
    if (!targetSchema(s.name, schema, database, err) ||
        !mayCreateIn(database, "CREATE PROCEDURE", err))
        return fail(err);
    if (findObject(db_.get(), schema, s.name.name))
        return fail(makeError(2714, 16, alreadyExists(s.name.name)));
    if (!beginStatement(schema)) return Flow::Next;
    int64_t id = nextObjectId(db_.get(), schema);
    bool ok = insertObjectRow(schema, id, s.name.name, "P", 0);
    for (std::size_t i = 0; ok && i < s.params.size(); ++i) {
        types::DeclaredType dt;
        if (!types::resolveTypeName(s.params[i].type, dt, err, false, int(i + 1))) {
            message(err);
            ok = false;
            break;
        }
        // Parameters are always marked nullable with 8, and an output parameter adds 64, giving
        // 72.
        ok = insertColumnRow(schema, id, int(i + 1), s.params[i].name, dt.type, dt.usertype,
                             8 | (s.params[i].output ? 64 : 0), 0, 0);
    }
    return finishCreate(ok, schema, id, s.source);
}

// A trigger is created in its table's schema with the table as parent, so it is removed when the
// table is dropped.
Flow SessionImpl::runCreateTrigger(const CreateTriggerStmt& s) {
    if (s.insteadOf)
        return fail(makeError(40004, 16, "INSTEAD OF triggers are not supported by this server."));
    ObjectInfo table;
    Message err;
    if (!resolveObject(s.table, table, err)) return fail(err);
    if (table.type != "U")
        return fail(makeError(208, 16, "Invalid object name '" + s.table.name + "'."));
    // A trigger runs with the rights of whoever writes the table: its owner's to give.
    if (!mayChange(table, "table", err)) return fail(err);
    if (findObject(db_.get(), table.schema, s.name.name))
        return fail(makeError(2714, 16, alreadyExists(s.name.name)));
    if (!beginStatement(table.schema)) return Flow::Next;
    int64_t id = nextObjectId(db_.get(), table.schema);
    bool ok = insertObjectRow(table.schema, id, s.name.name, "TR", table.id);
    // Builds the assignments for the actions the trigger covers. For id 12 on insert and update
    // this gives "instrig = 12, updtrig = 12". A replaced trigger keeps its own object row; the
    // table just no longer points to it for that action.
    std::string sets;
    // A new trigger for an action replaces the table's old one for it.
    if (s.onInsert) sets += "instrig = " + std::to_string(id);
    if (s.onUpdate)
        sets += std::string(sets.empty() ? "" : ", ") + "updtrig = " + std::to_string(id);
    if (s.onDelete)
        sets += std::string(sets.empty() ? "" : ", ") + "deltrig = " + std::to_string(id);
    if (ok && !sets.empty())
        ok = execSql("update " + tbl(table.schema, "sysobjects") + " set " + sets +
                     " where id = " + std::to_string(table.id));
    return finishCreate(ok, table.schema, id, s.source);
}

// A default made here stands alone with parent 0. One written on a column has the table as its
// parent and disappears with it.
Flow SessionImpl::runCreateDefault(const CreateDefaultStmt& s) {
    std::string schema, database;
    Message err;
    if (!targetSchema(s.name, schema, database, err) ||
        !mayCreateIn(database, "CREATE DEFAULT", err))
        return fail(err);
    if (findObject(db_.get(), schema, s.name.name))
        return fail(makeError(2714, 16, alreadyExists(s.name.name)));
    int64_t id = nextObjectId(db_.get(), schema);
    return finishCreate(insertObjectRow(schema, id, s.name.name, "D", 0), schema, id, s.source);
}

// A column of a user type takes the rule bound to the type (systypes.domain).
bool SessionImpl::inheritTypeRule(const std::string& schema, int64_t table, int colid,
                                  int usertype) {
    // Numbers below 100 are built-in types, which have no rule bound to them here.
    if (usertype < 100) return true;
    // The exists test keeps a type without a rule from changing the column at all. An update that
    // touches no rows is therefore a normal result and still counts as success. The column's row
    // must already be there.
    Query q(db_.get(), "update " + tbl(schema, "syscolumns") +
                           " set domain = (select domain from " + tbl(schema, "systypes") +
                           " where usertype = ?3) where id = ?1 and colid = ?2 and exists (select 1"
                           " from " +
                           tbl(schema, "systypes") + " where usertype = ?3 and domain <> 0)");
    q.bind(1, table).bind(2, int64_t{colid}).bind(3, int64_t{usertype});
    if (!q.run()) {
        message(makeError(40000, 16, "Cannot update the catalog: " + q.error()));
        return false;
    }
    return true;
}

Flow SessionImpl::runCreateRule(const CreateRuleStmt& s) {
    // Put to use by sp_bindrule, which binds it to columns and user types.
    std::string schema, database;
    Message err;
    if (!targetSchema(s.name, schema, database, err) || !mayCreateIn(database, "CREATE RULE", err))
        return fail(err);
    if (findObject(db_.get(), schema, s.name.name))
        return fail(makeError(2714, 16, alreadyExists(s.name.name)));
    // This id is what the domain fields of syscolumns and systypes hold once the rule is bound,
    // and runDrop looks for it there before letting the rule go.
    int64_t id = nextObjectId(db_.get(), schema);
    return finishCreate(insertObjectRow(schema, id, s.name.name, "R", 0), schema, id, s.source);
}

// Keeps the recorded row count in step as rows come and go; delta is negative for deletions. Only
// the heap or clustered row, indid 0 or 1, is changed, so the other indexes keep the count from
// when they were built. The result never falls below 0: a count of 3 with a delta of -5 becomes 0,
// and a NULL count is taken as 0.
void SessionImpl::adjustRowCount(const ObjectInfo& table, int64_t delta) {
    if (delta == 0) return;
    execSql("update " + tbl(table.schema, "sysindexes") +
            " set rows = max(0, coalesce(rows, 0) + " + std::to_string(delta) +
            ") where id = " + std::to_string(table.id) + " and indid in (0, 1)");
}

}  // namespace qsrv
