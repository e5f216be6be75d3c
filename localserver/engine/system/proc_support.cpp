/*
 * Turns a procedure call into bound parameters, reads the catalog tables through queries on the
 * context's connection, and sends rows and messages back through the ProcContext. The lookups
 * chain: parseObjectName splits a written name, schemaFor maps its database part to a schema, and
 * findObject yields the id that the column, index and row-count readers take. Rows built from
 * these go out through sendFitted or sendFittedUncounted, which widen the character columns before
 * the header is sent. Nothing is cached between calls, so each lookup queries the catalog again.
 */
#include "proc_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "error_message.h"
#include "shared_tempdb.h"
#include "text_case.h"

namespace qsrv::system {

// The sink gets the column header first, then the rows, then a done marker that carries the row
// count. An empty result still sends header and marker, with a count of 0.
void ProcContext::sendResult(const std::vector<Column>& columns, const std::vector<Row>& rows) {
    sink().columns(columns);
    for (const Row& r : rows) sink().row(r);
    sink().done(DoneKind::DoneInProc, done_status::kCount, cur_cmd::kSelect, rows.size());
}

// Gives nullopt both when the database has no schema in this session and when the table has no
// sysidentity row, so a caller cannot tell the two apart.
std::optional<std::pair<int64_t, int64_t>> ProcContext::identitySeedIncrement(
    std::string_view database, int64_t tableId) {
    auto schema = schemaOf(database);
    if (!schema) return std::nullopt;
    Query q(connection(),
            "select seed, increment from " + quoteIdent(*schema) + ".sysidentity where id = ?1");
    q.bind(1, tableId);
    if (!q.step()) return std::nullopt;
    return std::make_pair(q.integer(0), q.integer(1));
}

// Unnamed arguments fill parameters from left to right, named ones go to the parameter of that
// name, ignoring case. bound_ runs parallel to params_ and keeps pointers to the context's
// arguments, so those must outlive this object. Binding stops at the first argument that does not
// fit, leaving the earlier ones bound, so check ok() before reading any.
ProcArgs::ProcArgs(ProcContext& ctx, std::string_view procName,
                   std::initializer_list<std::string_view> params)
    : bound_(params.size(), nullptr) {
    for (auto p : params) params_.emplace_back(p);
    size_t position = 0;
    for (const auto& a : ctx.arguments()) {
        if (a.name.empty()) {
            if (position >= params_.size()) {
                sendError(
                    ctx, 8144, 16,
                    "Procedure " + std::string(procName) + " has too many arguments specified.",
                    procName);
                ok_ = false;
                return;
            }
            // Only unnamed arguments advance position. With parameters @a and @b, the call "@b =
            // 1, 2" binds 1 to @b and then 2 to @a. If two arguments reach the same parameter, the
            // later one replaces the earlier.
            bound_[position++] = &a;
            continue;
        }
        bool found = false;
        for (size_t i = 0; i < params_.size(); ++i) {
            if (equalsNoCase(params_[i], a.name)) {
                bound_[i] = &a;
                found = true;
                break;
            }
        }
        if (!found) {
            sendError(ctx, 8145, 16,
                      a.name + " is not a parameter for procedure " + std::string(procName) + ".",
                      procName);
            ok_ = false;
            return;
        }
    }
}

// nullptr means either that the parameter was not supplied or that the procedure has no such
// parameter. An explicit NULL still returns its argument, which is how a caller can tell it from
// an omitted one; text() folds both into nullopt.
const ProcArgument* ProcArgs::find(std::string_view param) const {
    for (size_t i = 0; i < params_.size(); ++i)
        if (equalsNoCase(params_[i], param)) return bound_[i];
    return nullptr;
}

std::optional<std::string> ProcArgs::text(std::string_view param) const {
    const ProcArgument* a = find(param);
    if (!a || isNull(a->value)) return std::nullopt;
    return valueText(a->value);
}

// Picks the format by the type the value holds; a value of none of the types tested here, such as
// NULL, becomes an empty string.
std::string valueText(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // Fifteen significant digits keep 0.1 as "0.1" instead of exposing binary rounding noise.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (auto* d = std::get_if<Decimal>(&v)) {
        Int128 u = d->unscaled < 0 ? -d->unscaled : d->unscaled;
        std::string digits;
        // Digits come out lowest first, so each is put in front. The do-while runs once even for
        // zero, which gives "0" rather than an empty string.
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
            u /= 10;
        } while (u > 0);
        while (digits.size() <= d->scale) digits.insert(digits.begin(), '0');
        // The padding above guarantees at least one digit before the point. Unscaled -5 with scale
        // 2 goes from "5" to "005", then "0.05", and the sign makes it "-0.05".
        if (d->scale > 0) digits.insert(digits.size() - d->scale, ".");
        return (d->unscaled < 0 ? "-" : "") + digits;
    }
    if (auto* b = std::get_if<Bytes>(&v)) return b->data;
    return {};
}

void sendError(ProcContext& ctx, int number, int severity, std::string text, std::string_view proc,
               int state) {
    Message m = errorMessage(number, static_cast<uint8_t>(severity), std::move(text),
                             static_cast<uint8_t>(state));
    m.procedure = std::string(proc);
    ctx.message(m);
}

void sendInfo(ProcContext& ctx, std::string text, std::string_view proc) {
    sendError(ctx, 0, 0, std::move(text), proc, 1);
}

// Always returns 1, so a procedure can report the error and pass on its result in one statement.
int missingParameter(ProcContext& ctx, std::string_view proc, std::string_view param) {
    sendError(ctx, 201, 16,
              "Procedure " + std::string(proc) + " expects parameter " + std::string(param) +
                  ", which was not supplied.",
              proc, 4);
    return 1;
}

namespace {
Column makeCol(std::string name, SqlType t, int length, bool nullable) {
    Column c;
    c.name = std::move(name);
    c.type.type = t;
    c.type.length = length;
    c.nullable = nullable;
    return c;
}
}  // namespace

Column varcharCol(std::string name, int length, bool nullable) {
    return makeCol(std::move(name), SqlType::VarChar, length, nullable);
}
Column charCol(std::string name, int length, bool nullable) {
    return makeCol(std::move(name), SqlType::Char, length, nullable);
}
Column intCol(std::string name, bool nullable) {
    return makeCol(std::move(name), SqlType::Int, 4, nullable);
}
Column smallintCol(std::string name, bool nullable) {
    return makeCol(std::move(name), SqlType::SmallInt, 2, nullable);
}
Column tinyintCol(std::string name, bool nullable) {
    return makeCol(std::move(name), SqlType::TinyInt, 1, nullable);
}
Column datetimeCol(std::string name, bool nullable) {
    return makeCol(std::move(name), SqlType::DateTime, 8, nullable);
}

namespace {

// Lengths only grow: a column declared 30 stays 30 for shorter values and becomes 42 for a 42-byte
// one. Rows with fewer cells than there are columns are tolerated, and cells that hold no string
// are passed over.
void fitColumns(std::vector<Column>& columns, const std::vector<Row>& rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
        auto& t = columns[i].type;
        if (t.type != SqlType::VarChar && t.type != SqlType::Char) continue;
        for (const Row& r : rows)
            if (i < r.size())
                if (auto* s = std::get_if<std::string>(&r[i]))
                    t.length = std::max<int32_t>(t.length, static_cast<int32_t>(s->size()));
    }
}

}  // namespace

void sendFitted(ProcContext& ctx, std::vector<Column> columns, const std::vector<Row>& rows) {
    fitColumns(columns, rows);
    ctx.sendResult(columns, rows);
}

// Cannot go through sendResult, because that sets the count flag and the row total; here the done
// marker has status 0 and count 0.
void sendFittedUncounted(ProcContext& ctx, std::vector<Column> columns,
                         const std::vector<Row>& rows) {
    fitColumns(columns, rows);
    ctx.sink().columns(columns);
    for (const Row& r : rows) ctx.sink().row(r);
    ctx.sink().done(DoneKind::DoneInProc, 0, cur_cmd::kSelect, 0);
}

Value textOrNull(const std::optional<std::string>& s) {
    if (s) return *s;
    return Null{};
}

// A string already n bytes or longer is returned unchanged, never cut.
std::string padRight(std::string s, size_t n) {
    if (s.size() < n) s.append(n - s.size(), ' ');
    return s;
}

// Splits at dots outside quotes and assigns the parts from the right: "t" is just a name, "dbo.t"
// adds the owner, "db..t" has an empty owner, which findObject takes as any. Leading spaces are
// skipped only before the first part.
std::optional<ObjectName> parseObjectName(std::string_view text) {
    std::vector<std::string> parts(1);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size()) {
        char c = text[i];
        if (c == '[' || c == '"') {
            char close = c == '[' ? ']' : '"';
            ++i;
            while (true) {
                // A quote that is never closed makes the whole name invalid.
                if (i >= text.size()) return std::nullopt;
                if (text[i] == close) {
                    // A doubled closing quote stands for one literal character, so "[a]]b]" yields
                    // "a]b".
                    if (i + 1 < text.size() && text[i + 1] == close) {
                        parts.back() += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                parts.back() += text[i++];
            }
        } else if (c == '.') {
            parts.emplace_back();
            ++i;
        } else {
            parts.back() += c;
            ++i;
        }
    }
    for (auto& p : parts) p = trimRight(p);
    // Four or more parts, or an empty last part as in "db.", are refused.
    if (parts.size() > 3 || parts.back().empty()) return std::nullopt;
    ObjectName n;
    n.name = parts.back();
    if (parts.size() >= 2) n.owner = parts[parts.size() - 2];
    if (parts.size() == 3) n.database = parts[0];
    return n;
}

std::optional<std::string> schemaFor(ProcContext& ctx, const std::string& database) {
    return ctx.schemaOf(database.empty() ? ctx.currentDatabase() : database);
}

namespace {
// The column order is a contract with readObject, which reads by position, so change both
// together. The text ends in a space because callers append their where or order by clause. The
// left join keeps objects whose uid has no sysusers row, with an empty owner.
std::string objectSelect(const std::string& schema) {
    const std::string s = quoteIdent(schema);
    return "select o.id, o.name, coalesce(u.name, ''), rtrim(o.type), o.uid, o.crdate, "
           "coalesce(o.parent_obj, 0) from " +
           s + ".sysobjects o left join " + s + ".sysusers u on u.uid = o.uid ";
}

ObjectInfo readObject(const Query& q) {
    ObjectInfo o;
    o.id = q.integer(0);
    o.name = q.text(1);
    o.owner = q.text(2);
    o.type = trimRight(q.text(3));
    o.uid = q.integer(4);
    o.crdate = q.integer(5);
    o.parent = q.integer(6);
    return o;
}
}  // namespace

// When several owners have an object of that name and none was given, the one with uid 1 wins,
// then the lowest id. In the temp schema a miss is retried in the shared schema, except for names
// starting with '#'.
std::optional<ObjectInfo> findObject(ProcContext& ctx, const std::string& schema,
                                     const ObjectName& name) {
    Query q(ctx.connection(),
            objectSelect(schema) +
                "where o.name = ?1 collate nocase and (?2 = '' or u.name = ?2 collate nocase) "
                "order by case when o.uid = 1 then 0 else 1 end, o.id");
    q.bind(1, name.name).bind(2, name.owner);
    if (q.step()) return readObject(q);
    // tempdb: else one of the shared tables.
    if (schema == "temp" && !name.name.starts_with('#'))
        return findObject(ctx, kSharedTempdbSchema, name);
    return std::nullopt;
}

std::vector<ObjectInfo> listObjects(ProcContext& ctx, const std::string& schema) {
    std::vector<ObjectInfo> out;
    Query q(ctx.connection(), objectSelect(schema) + "order by o.name collate nocase, o.id");
    while (q.step()) out.push_back(readObject(q));
    if (schema == "temp") {
        // tempdb's shared tables too (its own catalog rows are the session's).
        for (auto& o : listObjects(ctx, kSharedTempdbSchema))
            if (o.id >= kSharedTempdbFirstId) out.push_back(std::move(o));
        // The shared tables were appended after the session's, so the combined list needs sorting
        // again. A stable sort keeps the session's objects ahead of shared ones with the same
        // name.
        std::stable_sort(out.begin(), out.end(), [](const ObjectInfo& a, const ObjectInfo& b) {
            return lowerCopy(a.name) < lowerCopy(b.name);
        });
    }
    return out;
}

// The id decides which schema is read, through schemaHolding, so an id that listObjects found
// among the shared tables can be passed with the temp schema. An unknown id gives an empty list.
std::vector<ColumnInfo> objectColumns(ProcContext& ctx, const std::string& schema, int64_t id) {
    const std::string s = quoteIdent(schemaHolding(schema, id));
    std::vector<ColumnInfo> out;
    Query q(ctx.connection(),
            "select c.name, c.colid, c.type, c.usertype, c.length, coalesce(c.prec, 0), "
            "coalesce(c.scale, 0), c.status, coalesce(c.cdefault, 0), coalesce(t.name, ''), "
            "(select r.name from " +
                s + ".sysobjects r where r.id = c.domain and rtrim(r.type) = 'R') from " + s +
                ".syscolumns c left join " + s +
                ".systypes t on t.usertype = c.usertype where c.id = ?1 order by c.colid");
    q.bind(1, id);
    while (q.step()) {
        ColumnInfo c;
        c.name = q.text(0);
        c.colid = static_cast<int>(q.integer(1));
        c.type = static_cast<int>(q.integer(2));
        c.usertype = static_cast<int>(q.integer(3));
        c.length = static_cast<int>(q.integer(4));
        c.prec = static_cast<int>(q.integer(5));
        c.scale = static_cast<int>(q.integer(6));
        c.status = static_cast<int>(q.integer(7));
        c.cdefault = q.integer(8);
        c.typeName = q.text(9);
        // The subquery gives NULL when the column's domain refers to no object of type R; ruleName
        // then stays empty.
        if (!q.isNull(10)) c.ruleName = q.text(10);
        out.push_back(std::move(c));
    }
    return out;
}

// Needs both names of the same database: the schema is for the sysindexes query, the database name
// for indexKeys.
std::vector<IndexInfo> tableIndexes(ProcContext& ctx, const std::string& database,
                                    const std::string& schema, int64_t tableId) {
    std::vector<IndexInfo> out;
    Query q(ctx.connection(), "select name, indid, status, coalesce(rows, 0) from " +
                                  quoteIdent(schemaHolding(schema, tableId)) +
                                  ".sysindexes where id = ?1 and indid between 1 and 250 "
                                  "order by indid");
    q.bind(1, tableId);
    while (q.step()) {
        IndexInfo ix;
        ix.name = q.text(0);
        ix.indid = static_cast<int>(q.integer(1));
        ix.status = static_cast<int>(q.integer(2));
        ix.rows = q.integer(3);
        out.push_back(std::move(ix));
    }
    for (auto& ix : out) ix.keys = ctx.indexKeys(database, tableId, ix.indid);
    return out;
}

// The max() aggregate returns a row even when nothing matches, and coalesce turns its NULL into 0,
// so a table without a matching entry counts as 0.
int64_t tableRows(ProcContext& ctx, const std::string& schema, int64_t tableId) {
    Query q(ctx.connection(), "select coalesce(max(rows), 0) from " + quoteIdent(schema) +
                                  ".sysindexes where id = ?1 and indid in (0, 1)");
    q.bind(1, tableId);
    return q.step() ? q.integer(0) : 0;
}

// Compares exactly, so the type must be trimmed and in upper case, as readObject trims it; "U "
// would give "unknown".
std::string objectTypeDescription(std::string_view type) {
    if (type == "U") return "user table";
    if (type == "S") return "system table";
    if (type == "V") return "view";
    if (type == "P") return "stored procedure";
    if (type == "TR") return "trigger";
    if (type == "D") return "default";
    if (type == "R") return "rule";
    if (type == "K") return "primary key cns";
    if (type == "F") return "foreign key cns";
    if (type == "C") return "check cns";
    if (type == "RF") return "replication filter";
    if (type == "X") return "extended stored proc";
    return "unknown";
}

// The pattern must cover the whole text. Only % and _ are special; brackets match themselves, and
// there is no escape character.
bool likeMatch(std::string_view text, std::string_view pattern) {
    // Iterative wildcard match with backtracking on the last %.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    auto same = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            // Remembers the % and lets it match nothing at first; a later mismatch makes it take
            // one more character.
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '_' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // Matching "abcbd" against "a%bd", the first b fits but c does not match d, so % grows
            // to "b" and then "bc", after which "bd" fits. Going back to the last % is enough,
            // since whatever an earlier one could absorb, the last can too.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    // Once the text is used up, only trailing % signs may remain; empty text therefore matches ""
    // and "%" but not "_".
    return p == pattern.size();
}

}  // namespace qsrv::system
