/*
 * Describes objects, indexes, types and stored text from the catalog tables. A name is first
 * resolved to its database, schema and object; small senders then read the catalog for that object
 * and send a result set or a notice each, so the order of calls in spHelp is the order the client
 * receives them in. With no name sp_help lists the database, and a name that fits no object is
 * tried as a type before an error is sent. sp_helpindex reuses the index sender, which is why that
 * one is told the procedure's name.
 */
#include "proc_support.h"
#include "procedures.h"
#include "system_types.h"

namespace qsrv::system {

namespace {

constexpr std::string_view kHelp = "sp_help";

// Falls back in steps: the name stored with the column, then the system type for its usertype,
// then the bare type number as text.
std::string typeNameOf(const ColumnInfo& c) {
    if (!c.typeName.empty()) return c.typeName;
    const SystemType* t = systemTypeByUsertype(c.usertype);
    return t ? std::string(t->name) : std::to_string(c.type);
}

bool isNumericType(const ColumnInfo& c) {
    switch (c.type) {
        case 55:
        case 63:
        case 106:
        case 108:
            return true;
        default:
            return false;
    }
}

// Prec and Scale as sp_help prints them: blank except where the type has them.
Value precText(const ColumnInfo& c, bool scale) {
    // The switch adds further storage types to those isNumericType accepts. Types in neither list
    // are shown blank.
    bool numericLike = isNumericType(c);
    switch (c.type) {
        case 48:
        case 52:
        case 56:
        case 38:
        case 59:
        case 62:
        case 109:
        case 60:
        case 122:
        case 110:
        case 40:  // date, time, datetime2, datetimeoffset show their digits and scale too
        case 41:
        case 42:
        case 43:
            numericLike = true;
            break;
        default:
            break;
    }
    // Blank means five spaces and not NULL, because the Prec and Scale columns are sent as
    // non-null char(5).
    if (!numericLike) return std::string(5, ' ');
    std::string v = std::to_string(scale ? c.scale : c.prec);
    // Right-aligned: a precision of 18 becomes three spaces and "18". The std::min stops the
    // unsigned subtraction from wrapping round for longer numbers.
    return std::string(5 - std::min<size_t>(5, v.size()), ' ') + v;
}

// An empty string means there is no such object; sendColumns turns that into NULL.
std::string objectName(ProcContext& ctx, const std::string& schema, int64_t id) {
    Query q(ctx.connection(),
            "select name from " + quoteIdent(schema) + ".sysobjects where id = ?1");
    q.bind(1, id);
    return q.step() ? q.text(0) : std::string();
}

std::string joinKeys(const std::vector<std::string>& keys) {
    std::string out;
    // The separator goes in front of each key except where nothing has been written yet, so "a"
    // and "b" give "a, b" and an empty list gives an empty string.
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

std::string columnName(ProcContext& ctx, const std::string& schema, int64_t id, int64_t colid) {
    Query q(ctx.connection(),
            "select name from " + quoteIdent(schema) + ".syscolumns where id = ?1 and colid = ?2");
    q.bind(1, id).bind(2, colid);
    return q.step() ? q.text(0) : std::string();
}

// "a, b REFERENCES db.dbo.t (x, y)" from the sysreferences row of a constraint.
std::string foreignKeyText(ProcContext& ctx, const std::string& database, const std::string& schema,
                           int64_t constid) {
    // The select lists the key columns in pairs after three leading columns, so pair i, counted
    // from 0, sits at 3 + 2i and 4 + 2i. The second pair is therefore at 5 and 6. The order of
    // this list and the reads below must change together.
    std::string cols = "fkeyid, rkeyid, keycnt";
    for (int i = 1; i <= 8; ++i)
        cols += ", fkey" + std::to_string(i) + ", rkey" + std::to_string(i);
    Query q(ctx.connection(),
            "select " + cols + " from " + quoteIdent(schema) + ".sysreferences where constid = ?1");
    q.bind(1, constid);
    if (!q.step()) return {};
    const int64_t fkeyid = q.integer(0), rkeyid = q.integer(1);
    // Only eight pairs are selected, 19 columns in all, so a larger count would read past the end
    // of the row.
    const int keycnt = static_cast<int>(std::min<int64_t>(q.integer(2), 8));
    std::string from, to;
    for (int i = 0; i < keycnt; ++i) {
        if (i) {
            from += ", ";
            to += ", ";
        }
        from += columnName(ctx, schema, fkeyid, q.integer(3 + 2 * i));
        to += columnName(ctx, schema, rkeyid, q.integer(4 + 2 * i));
    }
    Query owner(ctx.connection(), "select coalesce(u.name, 'dbo'), o.name from " +
                                      quoteIdent(schema) + ".sysobjects o left join " +
                                      quoteIdent(schema) +
                                      ".sysusers u on u.uid = o.uid where o.id = ?1");
    // The referenced table is looked up by id in the same schema as the constraint. An owner
    // without a sysusers row is shown as dbo; if the table itself has no row, only the referencing
    // columns are returned.
    owner.bind(1, rkeyid);
    if (!owner.step()) return from;
    return from + " REFERENCES " + database + "." + owner.text(0) + "." + owner.text(1) + " (" +
           to + ")";
}

void sendObjectHeader(ProcContext& ctx, const ObjectInfo& o) {
    sendFittedUncounted(
        ctx,
        {varcharCol("Name", 30, false), varcharCol("Owner", 30, false),
         varcharCol("Type", 22, false), datetimeCol("When_created", false)},
        {{o.name, o.owner, objectTypeDescription(o.type), fromStorageTicks(o.crdate)}});
}

void sendColumns(ProcContext& ctx, const std::string& schema, const ObjectInfo& o) {
    std::vector<Row> rows;
    for (const auto& c : objectColumns(ctx, schema, o.id)) {
        Value def = Null{};
        // The default stays NULL both when the column has none and when the id it holds has no
        // object.
        if (c.cdefault != 0) {
            std::string n = objectName(ctx, schema, c.cdefault);
            if (!n.empty()) def = n;
        }
        rows.push_back({c.name, typeNameOf(c), int64_t{c.length}, precText(c, false),
                        precText(c, true), std::string(c.nullable() ? "yes" : "no"), def,
                        c.ruleName.empty() ? Value{Null{}} : Value{c.ruleName}});
    }
    sendFittedUncounted(ctx,
                        {varcharCol("Column_name", 30, false), varcharCol("Type", 30, false),
                         intCol("Length", false), charCol("Prec", 5, false),
                         charCol("Scale", 5, false), varcharCol("Nullable", 35, false),
                         varcharCol("Default_name", 30), varcharCol("Rule_name", 30)},
                        rows);
}

void sendIdentity(ProcContext& ctx, const std::string& database, const std::string& schema,
                  const ObjectInfo& o) {
    // Starts as the answer for a table without an identity column and is overwritten if one is
    // found, so exactly one row is sent either way. The loop stops at the first identity column.
    Row row{std::string("No identity column defined."), Null{}, Null{}};
    for (const auto& c : objectColumns(ctx, schema, o.id)) {
        if (!c.identity()) continue;
        row[0] = c.name;
        // Without a stored seed and increment the column is still named and the two values stay
        // NULL.
        if (auto si = ctx.identitySeedIncrement(database, o.id)) {
            row[1] = si->first;
            row[2] = si->second;
        }
        break;
    }
    Column seed = intCol("Seed");
    Column incr = intCol("Increment");
    // The columns are built as int for their names and then given a Numeric type, which must
    // happen before they are passed to the sender.
    seed.type = incr.type = ColumnType{SqlType::Numeric, 17, 38, 0};
    sendFittedUncounted(ctx, {varcharCol("Identity", 30, false), seed, incr}, {row});
}

void sendParameters(ProcContext& ctx, const std::string& schema, const ObjectInfo& o) {
    std::vector<Row> rows;
    for (const auto& c : objectColumns(ctx, schema, o.id))
        rows.push_back({c.name, typeNameOf(c), int64_t{c.length}, precText(c, false),
                        precText(c, true), int64_t{c.colid}});
    // A procedure without parameters gets no result set here, not an empty one.
    if (rows.empty()) return;
    sendFittedUncounted(ctx,
                        {varcharCol("Parameter_name", 30, false), varcharCol("Type", 30, false),
                         intCol("Length", false), charCol("Prec", 5, false),
                         charCol("Scale", 5, false), smallintCol("Param_order", false)},
                        rows);
}

void sendConstraints(ProcContext& ctx, const std::string& database, const std::string& schema,
                     const ObjectInfo& table) {
    std::vector<Row> rows;
    for (const auto& ix : tableIndexes(ctx, database, schema, table.id)) {
        // In the index status 2048 marks a primary key and 4096 a unique constraint. An index with
        // neither bit was not made by a constraint and is left to sendIndexes. With both bits set
        // the primary key wins.
        if (!(ix.status & (2048 | 4096))) continue;
        std::string kind = (ix.status & 2048) ? "PRIMARY KEY" : "UNIQUE";
        kind += ix.clustered() ? " (clustered)" : " (non-clustered)";
        rows.push_back({kind, ix.name, joinKeys(ix.keys)});
    }
    for (const auto& c : objectColumns(ctx, schema, table.id)) {
        if (c.cdefault == 0) continue;
        // Joins only the first piece of the text (colid 1), so a default whose text is stored in
        // several pieces still gives one row. The left join keeps a default that has no text.
        Query q(ctx.connection(), "select o.name, m.text from " + quoteIdent(schema) +
                                      ".sysobjects o left join " + quoteIdent(schema) +
                                      ".syscomments m on m.id = o.id and m.colid = 1 "
                                      "where o.id = ?1");
        q.bind(1, c.cdefault);
        if (q.step()) rows.push_back({"DEFAULT on column " + c.name, q.text(0), q.text(1)});
    }
    // Foreign keys: 'F' objects of the table, their columns in sysreferences.
    Query fk(ctx.connection(), "select id, name from " + quoteIdent(schema) +
                                   ".sysobjects where rtrim(type) = 'F' and parent_obj = ?1 "
                                   "order by name");
    // This query stays open while foreignKeyText runs queries of its own on the same connection;
    // each Query keeps its own position.
    fk.bind(1, table.id);
    while (fk.step())
        rows.push_back({std::string("FOREIGN KEY"), fk.text(1),
                        foreignKeyText(ctx, database, schema, fk.integer(0))});
    // Checked after all three sources, so the notice is sent only if there are no keys, defaults
    // or foreign keys.
    if (rows.empty()) {
        sendInfo(ctx, "No constraints have been defined for this object.", kHelp);
        return;
    }
    sendFittedUncounted(
        ctx,
        {varcharCol("constraint_type", 146, false), varcharCol("constraint_name", 30, false),
         varcharCol("constraint_keys", 255, false)},
        rows);
}

void sendTypeHelp(ProcContext& ctx, const std::string& schema, const std::string& name,
                  bool& found) {
    // Several system types can share one storage type, and joining all of them would repeat the
    // row. The inner select therefore takes the lowest usertype below 100, leaving out 18 and 80:
    // of usertypes 5 and 7 with the same type, 5 gives the name. If none fits, the type's own name
    // is shown.
    Query q(ctx.connection(),
            "select t.name, coalesce(b.name, t.name), t.length, coalesce(t.prec, 0), "
            "coalesce(t.scale, 0), t.allownulls, t.usertype, t.type, (select r.name from " +
                quoteIdent(schema) +
                ".sysobjects r where r.id = t.domain and rtrim(r.type) = 'R') from " +
                quoteIdent(schema) + ".systypes t left join " + quoteIdent(schema) +
                ".systypes b on b.type = t.type and b.usertype < 100 and b.usertype "
                "not in (18, 80) and b.usertype = (select min(x.usertype) from " +
                quoteIdent(schema) +
                ".systypes x where x.type = t.type and x.usertype < 100 and x.usertype not "
                "in (18, 80)) where t.name = ?1 collate nocase");
    q.bind(1, name);
    // Sends nothing and no error when there is no such type; `found` tells the caller, who then
    // reports the missing object.
    found = q.step();
    if (!found) return;
    // Only the three fields precText reads are filled in.
    ColumnInfo c;
    c.type = static_cast<int>(q.integer(7));
    c.prec = static_cast<int>(q.integer(3));
    c.scale = static_cast<int>(q.integer(4));
    sendFittedUncounted(ctx,
                        {varcharCol("Type_name", 30, false), varcharCol("Storage_type", 30, false),
                         intCol("Length", false), charCol("Prec", 5, false),
                         charCol("Scale", 5, false), varcharCol("Nullable", 35, false),
                         varcharCol("Default_name", 30), varcharCol("Rule_name", 30)},
                        {{q.text(0), q.text(1), q.integer(2), precText(c, false), precText(c, true),
                          std::string(q.integer(5) ? "yes" : "no"), Null{},
                          q.isNull(8) ? Value{Null{}} : Value{q.text(8)}}});
}

int helpDatabase(ProcContext& ctx, const std::string& schema) {
    std::vector<Row> rows;
    for (const auto& o : listObjects(ctx, schema))
        rows.push_back({o.name, o.owner, objectTypeDescription(o.type)});
    // Grouped by type description; the stable sort keeps the order from listObjects within a
    // group. std::get throws if the third value is not a string, so that position has to stay the
    // description.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::get<std::string>(a[2]) < std::get<std::string>(b[2]);
    });
    sendFittedUncounted(ctx,
                        {varcharCol("Name", 30, false), varcharCol("Owner", 30, false),
                         varcharCol("Object_type", 22, false)},
                        rows);
    std::vector<Row> types;
    // Lists user types only. The base name is the alphabetically first among matching system types
    // that do not allow NULL, and is empty when there is none.
    Query q(ctx.connection(),
            "select t.name, coalesce((select min(b.name) from " + quoteIdent(schema) +
                ".systypes b where b.type = t.type and b.usertype < 100 and b.usertype not in "
                "(18, 80) and b.allownulls = 0), ''), t.length, t.allownulls, (select r.name "
                "from " +
                quoteIdent(schema) +
                ".sysobjects r where r.id = t.domain and rtrim(r.type) = 'R') from " +
                quoteIdent(schema) + ".systypes t where t.usertype >= 100 order by t.name");
    while (q.step())
        types.push_back({q.text(0), q.text(1), q.integer(2), q.integer(3), Null{},
                         q.isNull(4) ? Value{Null{}} : Value{q.text(4)}});
    sendFittedUncounted(ctx,
                        {varcharCol("User_type", 30, false), varcharCol("Storage_type", 30, false),
                         intCol("Length", false), tinyintCol("Nulls", false),
                         varcharCol("Default_name", 30), varcharCol("Rule_name", 30)},
                        types);
    return 0;
}

void sendIndexes(ProcContext& ctx, const std::string& database, const std::string& schema,
                 const ObjectInfo& table, std::string_view proc) {
    std::vector<Row> rows;
    for (const auto& ix : tableIndexes(ctx, database, schema, table.id)) {
        // Built up in a fixed order: a clustered primary key that is also unique reads "clustered,
        // unique, primary key located on default".
        std::string d = ix.clustered() ? "clustered" : "nonclustered";
        if (ix.unique()) d += ", unique";
        if (ix.status & 2048) d += ", primary key";
        if (ix.status & 4096) d += ", unique key";
        d += " located on default";
        rows.push_back({ix.name, d, joinKeys(ix.keys)});
    }
    if (rows.empty()) {
        sendInfo(ctx, "Object does not have any indexes.", proc);
        return;
    }
    sendFittedUncounted(
        ctx,
        {varcharCol("index_name", 30, false), varcharCol("index_description", 210, false),
         varcharCol("index_keys", 2078, false)},
        rows);
}

int objectMissing(ProcContext& ctx, const std::string& name, const std::string& database,
                  std::string_view proc) {
    sendError(ctx, 15009, 16,
              "The object '" + name + "' does not exist in database '" + database + "'.", proc);
    return 1;
}

// Has the same name as the struct in rule_procedures.cpp, but each sits in an unnamed namespace,
// so the two do not clash. `schema` goes into the SQL, while `database` is the name used in
// messages and context calls.
struct Target {
    std::string database;
    std::string schema;
    ObjectInfo object;
};

// Resolves an object argument; sends the error and returns nullopt when there is none.
std::optional<Target> resolve(ProcContext& ctx, const std::string& text, std::string_view proc,
                              bool reportMissing = true) {
    auto name = parseObjectName(text);
    // An unqualified name, or one that does not parse, falls to the current database, so the error
    // text always has a database to name.
    std::string database = name && !name->database.empty() ? name->database : ctx.currentDatabase();
    auto schema = ctx.schemaOf(database);
    if (!name || !schema) {
        if (reportMissing) objectMissing(ctx, text, database, proc);
        return std::nullopt;
    }
    auto o = findObject(ctx, *schema, *name);
    if (!o) {
        // sp_help switches the report off, because it still has to try the name as a type.
        if (reportMissing) objectMissing(ctx, text, database, proc);
        return std::nullopt;
    }
    return Target{database, *schema, *o};
}

}  // namespace

int spHelp(ProcContext& ctx) {
    ProcArgs args(ctx, kHelp, {"@objname"});
    if (!args.ok()) return 1;
    auto objname = args.text("@objname");
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    // Without an object name the answer is the listing of the whole current database.
    if (!objname) return helpDatabase(ctx, *schema);

    auto target = resolve(ctx, *objname, kHelp, false);
    if (!target) {
        bool found = false;
        auto name = parseObjectName(*objname);
        // Types are searched in the current database only, so a name with a database part skips
        // this and goes on to the error.
        if (name && name->database.empty()) sendTypeHelp(ctx, *schema, name->name, found);
        if (found) return 0;
        return objectMissing(ctx, *objname, ctx.currentDatabase(), kHelp);
    }
    const ObjectInfo& o = target->object;
    sendObjectHeader(ctx, o);
    // Tables of both kinds and views have columns; the parts about storage, indexes and
    // constraints follow for tables alone, and procedures get their parameters. An object of
    // another type is answered with the header only.
    if (o.type == "U" || o.type == "S" || o.type == "V") {
        sendColumns(ctx, target->schema, o);
        sendIdentity(ctx, target->database, target->schema, o);
    }
    if (o.type == "U" || o.type == "S") {
        sendFittedUncounted(ctx, {varcharCol("Data_located_on_segment", 30, false)},
                            {{std::string("default")}});
        sendIndexes(ctx, target->database, target->schema, o, kHelp);
        sendConstraints(ctx, target->database, target->schema, o);
    }
    if (o.type == "P") sendParameters(ctx, target->schema, o);
    return 0;
}

int spHelpIndex(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_helpindex";
    ProcArgs args(ctx, proc, {"@objname"});
    if (!args.ok()) return 1;
    auto objname = args.text("@objname");
    if (!objname) return missingParameter(ctx, proc, "@objname");
    auto target = resolve(ctx, *objname, proc);
    if (!target) return 1;
    // Indexes are listed for tables only, so a view or procedure that did resolve is turned away
    // here.
    if (target->object.type != "U" && target->object.type != "S") {
        sendError(ctx, 15218, 16, "Object '" + *objname + "' is not a table.", proc);
        return 1;
    }
    sendIndexes(ctx, target->database, target->schema, target->object, proc);
    return 0;
}

int spHelpText(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_helptext";
    ProcArgs args(ctx, proc, {"@objname"});
    if (!args.ok()) return 1;
    auto objname = args.text("@objname");
    if (!objname) return missingParameter(ctx, proc, "@objname");
    auto target = resolve(ctx, *objname, proc);
    if (!target) return 1;
    const std::string s = quoteIdent(target->schema);
    // Counted first so that an object without text gives an error; once the query is streamed, the
    // client would get an empty result set instead.
    Query count(ctx.connection(), "select count(*) from " + s + ".syscomments where id = ?1");
    count.bind(1, target->object.id);
    if (!count.step() || count.integer(0) == 0) {
        sendError(ctx, 15197, 16, "There is no text for object '" + *objname + "'.", proc);
        return 1;
    }
    Column text = varcharCol("text", 255, false);
    std::vector<Value> params{target->object.id};
    // Long text is spread over several rows, and the order by number and colid puts the pieces
    // back in sequence.
    return ctx.streamQuery(
               "select text from " + s + ".syscomments where id = ?1 order by number, colid",
               params, {text})
               ? 0
               : 1;
}

}  // namespace qsrv::system
