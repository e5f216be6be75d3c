// FOREIGN KEY constraints: a row's key columns hold a key of a row of the referenced table,
// or a NULL in one of them (then the row is not checked). Checked after each statement over
// the rows it wrote on one side and the keys it removed on the other.
#include <algorithm>

#include "session_impl.h"
#include "sqlite_util.h"

namespace qsrv {

using system::Query;

namespace {

std::string tbl(const std::string& schema, const std::string& name) {
    return quoteIdent(schema) + "." + quoteIdent(name);
}

// An id without a row gives an empty string, which foreignKeysOf takes as a sign to leave the
// constraint out.
std::string nameById(sqlite3* db, const std::string& schema, int64_t id) {
    Query q(db, "select name from " + tbl(schema, "sysobjects") + " where id = ?1");
    q.bind(1, id);
    return q.step() ? q.text(0) : std::string();
}

// A colid is unique only within its table, so both ids are needed; a missing column gives an empty
// string.
std::string columnName(sqlite3* db, const std::string& schema, int64_t table, int64_t colid) {
    Query q(db, "select name from " + tbl(schema, "syscolumns") + " where id = ?1 and colid = ?2");
    q.bind(1, table).bind(2, colid);
    return q.step() ? q.text(0) : std::string();
}

bool touches(const std::vector<std::string>& columns, const std::vector<std::string>* changed) {
    // A null list means that every column may have changed, so the key has to be checked.
    if (!changed) return true;
    return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
        return std::any_of(changed->begin(), changed->end(),
                           [&](const std::string& x) { return equalsNoCase(c, x); });
    });
}

// "a.x = b.y AND ...": the referencing side on the left, so that its collation decides
// (a temporary copy of rows has none).
std::string keysMatch(const std::vector<std::string>& left, const std::string& leftAlias,
                      const std::vector<std::string>& right, const std::string& rightAlias) {
    std::string sql;
    // Columns pair up by position, so `right` must be at least as long as `left`. Keys (a, b) and
    // (x, y) with aliases c and p give c.a = p.x AND c.b = p.y, each name quoted.
    for (std::size_t i = 0; i < left.size(); ++i)
        sql += (i ? " AND " : "") + leftAlias + "." + quoteIdent(left[i]) + " = " + rightAlias +
               "." + quoteIdent(right[i]);
    return sql;
}

}  // namespace

// Reads the constraints from sysreferences in two passes: first the ids, then the names behind
// them. `referencing` picks the side `table` is on: true for the keys it declares, false for the
// keys of other tables (or its own) that point at it.
std::vector<SessionImpl::ForeignKey> SessionImpl::foreignKeysOf(const ObjectInfo& table,
                                                                bool referencing) {
    std::string keys;
    // The eight column pairs follow five fixed result columns, so pair i, counted from 0, is read
    // from columns 5 + 2i and 6 + 2i: fkey3 and rkey3 (i = 2) are columns 9 and 10.
    for (int i = 1; i <= 8; ++i)
        keys += ", r.fkey" + std::to_string(i) + ", r.rkey" + std::to_string(i);
    const std::string sql = "select r.constid, o.name, r.fkeyid, r.rkeyid, r.keycnt" + keys +
                            " from " + tbl(table.schema, "sysreferences") + " r join " +
                            tbl(table.schema, "sysobjects") + " o on o.id = r.constid where r." +
                            (referencing ? "fkeyid" : "rkeyid") + " = ?1 order by r.constid";
    struct Row {
        ForeignKey key;
        int64_t fkeyid, rkeyid;
        std::vector<std::pair<int64_t, int64_t>> colids;
    };
    std::vector<Row> rows;
    sqlite3_stmt* q = catalogQueries_.get(db_.get(), sql);
    if (!q) return {};
    sqlite3_bind_int64(q, 1, table.id);
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        // SQLite's text pointer lasts only until the next step, so the name is copied into the Row
        // at once.
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        Row r{{sqlite3_column_int64(q, 0), name ? name : "", {}, {}, {}, {}},
              sqlite3_column_int64(q, 2),
              sqlite3_column_int64(q, 3),
              {}};
        // Only eight pairs were selected; the clamp keeps the loop within them whatever keycnt
        // says.
        const int n = int(std::clamp<int64_t>(sqlite3_column_int64(q, 4), 0, 8));
        for (int i = 0; i < n; ++i)
            r.colids.emplace_back(sqlite3_column_int64(q, 5 + 2 * i),
                                  sqlite3_column_int64(q, 6 + 2 * i));
        rows.push_back(std::move(r));
    }
    // The statement belongs to catalogQueries_, so it is reset and not finalized. The reset also
    // ends its read before the name lookups below run.
    sqlite3_reset(q);
    if (rc != SQLITE_DONE) catalogQueries_.forget(sql);
    std::vector<ForeignKey> out;
    for (auto& r : rows) {
        ForeignKey& k = r.key;
        k.table = nameById(db_.get(), table.schema, r.fkeyid);
        k.refTable = nameById(db_.get(), table.schema, r.rkeyid);
        for (const auto& [f, rk] : r.colids) {
            k.columns.push_back(columnName(db_.get(), table.schema, r.fkeyid, f));
            k.refColumns.push_back(columnName(db_.get(), table.schema, r.rkeyid, rk));
        }
        const auto empty = [](const std::string& s) { return s.empty(); };
        // Each key returned has at least one column, as many refColumns as columns, and no empty
        // name, so the callers can build SQL from it without checking again.
        if (k.table.empty() || k.refTable.empty() || k.columns.empty() ||
            std::any_of(k.columns.begin(), k.columns.end(), empty) ||
            std::any_of(k.refColumns.begin(), k.refColumns.end(), empty))
            continue;
        out.push_back(std::move(k));
    }
    return out;
}

// Tests the columns on the side `table` plays: its own key columns when referencing, the
// referenced ones otherwise. An update that leaves them all alone gives false.
bool SessionImpl::hasForeignKeys(const ObjectInfo& table, const std::vector<std::string>* changed,
                                 bool referencing) {
    for (const auto& k : foreignKeysOf(table, referencing))
        if (touches(referencing ? k.columns : k.refColumns, changed)) return true;
    return false;
}

// 547 in 6.5's words: the far table of the constraint, and its column for a one-column key.
Message SessionImpl::foreignKeyConflict(const std::string& statement, const ForeignKey& k,
                                        bool referenced, const ObjectInfo& table) {
    // `referenced` tells which side the statement worked on, and the message names the other one.
    // A DELETE that leaves rows of orders without their key reports COLUMN REFERENCE, table
    // 'orders' and its key column; a key of two columns says TABLE REFERENCE and names no column.
    const bool one = k.columns.size() == 1;
    return makeError(547, 16,
                     statement + " statement conflicted with " + (one ? "COLUMN " : "TABLE ") +
                         (referenced ? "REFERENCE" : "FOREIGN KEY") + " constraint '" + k.name +
                         "'. The conflict occurred in database '" + table.database + "', table '" +
                         (referenced ? k.table : k.refTable) + "'" +
                         (one ? ", column '" + (referenced ? k.columns[0] : k.refColumns[0]) + "'"
                              : std::string()) +
                         ".");
}

// Gives 1 for a row, 0 for none and -1 for a failure. A failed step sends its own message if the
// error has a number, so callers stop on -1 without adding a conflict message.
int SessionImpl::findsRow(const std::string& sql, const std::string& statement) {
    system::StmtPtr stmt(prepare(sql));
    if (!stmt) return -1;
    const int rc = step(stmt.get());
    if (rc == SQLITE_ROW) return 1;
    if (rc == SQLITE_DONE) return 0;
    Message m = sqliteError(rc, statement);
    if (m.number) message(m);
    return -1;
}

// Looks for one row of `table` whose key has no match. `rows` is an SQL condition on alias c that
// limits the check, and an empty one covers the whole table; a nonzero onlyId checks that
// constraint alone. The first conflict is reported and ends the check.
bool SessionImpl::foreignKeysHold(const ObjectInfo& table, const std::string& rows,
                                  const std::string& statement,
                                  const std::vector<std::string>* changed, int64_t onlyId) {
    for (const auto& k : foreignKeysOf(table, true)) {
        if ((onlyId && k.id != onlyId) || !touches(k.columns, changed)) continue;
        std::string sql = "SELECT 1 FROM " + tbl(table.schema, k.table) + " AS c WHERE " +
                          (rows.empty() ? "" : "(" + rows + ") AND ");
        // A comparison with NULL is never true, so without these tests a key such as (1, NULL)
        // would find no match and be reported as a conflict.
        for (const auto& c : k.columns) sql += "c." + quoteIdent(c) + " IS NOT NULL AND ";
        sql += "NOT EXISTS (SELECT 1 FROM " + tbl(table.schema, k.refTable) + " AS p WHERE " +
               keysMatch(k.columns, "c", k.refColumns, "p") + ") LIMIT 1";
        const int found = findsRow(sql, statement);
        if (found < 0) return false;
        if (found) {
            message(foreignKeyConflict(statement, k, false, table));
            return false;
        }
    }
    return true;
}

// Has to run after the statement has changed the table, with the rows as they were before kept in
// the temp table `oldRows`: "o" supplies the old keys and "p" reads the current ones. If an update
// turns keys 1 and 2 into 2 and 3, a row that refers to 2 still passes, while one that refers to 1
// conflicts. Referencing rows with a NULL in the key never join and so pass.
bool SessionImpl::referencesHold(const ObjectInfo& table, const std::string& oldRows,
                                 const std::string& statement,
                                 const std::vector<std::string>* changed) {
    for (const auto& k : foreignKeysOf(table, false)) {
        if (!touches(k.refColumns, changed)) continue;
        // The rows that held a key the statement took away, and no row holds it now.
        const std::string sql = "SELECT 1 FROM temp." + quoteIdent(oldRows) + " AS o JOIN " +
                                tbl(table.schema, k.table) + " AS c ON " +
                                keysMatch(k.columns, "c", k.refColumns, "o") +
                                " WHERE NOT EXISTS (SELECT 1 FROM " +
                                tbl(table.schema, k.refTable) + " AS p WHERE " +
                                keysMatch(k.columns, "c", k.refColumns, "p") + ") LIMIT 1";
        const int found = findsRow(sql, statement);
        if (found < 0) return false;
        if (found) {
            message(foreignKeyConflict(statement, k, true, table));
            return false;
        }
    }
    return true;
}

}  // namespace qsrv
