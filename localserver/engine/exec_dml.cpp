/*
 * Runs INSERT, UPDATE, DELETE and TRUNCATE TABLE by turning the parsed statement into SQLite SQL
 * and executing it. INSERT, UPDATE and DELETE resolve the target, translate their expressions,
 * then call beginStatement, run the SQL, check constraints, fire triggers and end with
 * endStatement, the row count and a DONE. Before beginStatement, errors leave through failDone;
 * after it, they only clear a flag, so the closing steps still run. INSERT from VALUES or SELECT
 * goes through insertRows, which also hands out identity values. Temporary tables numbered by
 * tempCounter_ carry old rows, new rows and rowids between steps.
 */
#include "parser.h"
#include "session_impl.h"
#include "sqlite_util.h"
#include "statistics.h"
#include "text_case.h"
#include "translator.h"
#include "type_names.h"
#include "value_codec.h"

namespace qsrv {

using namespace tsql;
using system::Query;

namespace {

// Schema and table are quoted separately, so a dot inside either name stays part of that name.
std::string tbl(const std::string& schema, const std::string& name) {
    return quoteIdent(schema) + "." + quoteIdent(name);
}

// The values an identity column of this type can take.
void identityRange(const ColumnType& t, SessionImpl::IdentityState& st) {
    // Only the bare type name is kept: "numeric(5,0)" becomes "numeric". A name without a
    // parenthesis is kept whole, because find then returns npos.
    st.typeName = types::typeName(t);
    st.typeName = st.typeName.substr(0, st.typeName.find('('));
    switch (t.type) {
        case SqlType::TinyInt:
            st.low = 0;
            st.high = 255;
            break;
        case SqlType::SmallInt:
            st.low = -32768;
            st.high = 32767;
            break;
        case SqlType::Int:
            st.low = INT32_MIN;
            st.high = INT32_MAX;
            break;
        case SqlType::Decimal:
        case SqlType::Numeric:
            // The limit is ten to the number of digits before the decimal point: numeric(5,0)
            // gives 100000, so the range is -99999 to 99999. Up to 18 digits the product fits in
            // int64_t; for a larger precision the range that st came with is left alone.
            if (t.precision > 0 && t.precision < 19) {
                int64_t limit = 1;
                for (int i = 0; i < t.precision - t.scale; ++i) limit *= 10;
                st.high = limit - 1;
                st.low = -st.high;
            }
            break;
        // Types without a case here keep the range the caller's IdentityState already holds.
        default:
            break;
    }
}

// Taken before an insert, this marks where the new rows will start, since SQLite normally gives a
// new row the largest rowid plus one. An empty table gives 0.
int64_t maxRowid(sqlite3* db, const ObjectInfo& t) {
    Query q(db, "select coalesce(max(rowid), 0) from " + tbl(t.schema, t.name));
    return q.step() ? q.integer(0) : 0;
}

}  // namespace

// Writes to out the SQL for a column's default, converted to the column's type. It returns false
// only when translation or conversion fails, and has then already sent the message, so callers
// must not report the error again. Anything the default adds to the translator's parameters
// belongs to the caller's statement.
bool SessionImpl::defaultSql(const ObjectInfo& table, const TableColumn& col, Translator& t,
                             std::string& out) {
    // NULL is the answer for a column with no default, and also when the stored text yields no
    // expression to translate.
    out = "NULL";
    if (!col.defaultId) return true;
    std::string text = objectSource(db_.get(), table.schema, col.defaultId);
    // The stored text is only an expression, so it is wrapped in a SELECT to go through the batch
    // parser; the first select item is then the default. For example, (0) is parsed as "select
    // (0)".
    auto parsed = parseBatch("select " + text);
    if (!parsed.ok() || parsed.statements.empty()) return true;
    const auto& sel = parsed.statements[0]->as<SelectStmt>();
    if (sel.query.items.empty() || !sel.query.items[0].expr) return true;
    TypedSql v;
    // The scope stays empty, so a default has no table columns to refer to.
    Scope scope;
    if (!t.expr(*sel.query.items[0].expr, scope, v)) {
        message(t.error);
        return false;
    }
    if (!t.convertTo(v, col.type, out)) {
        message(t.error);
        return false;
    }
    return true;
}

// Inserts the rows of sourceSql and returns how many went in, or -1 on failure. The source must
// name its columns c1, c2 and so on, in the order of targetCols, with sourceCols giving their
// types. Columns of the table that targetCols leaves out are filled from the identity counter or
// the default.
int64_t SessionImpl::insertRows(const ObjectInfo& table, const std::vector<std::string>& targetCols,
                                const std::string& sourceSql, const std::vector<Column>& sourceCols,
                                const std::vector<Value>& paramsIn,
                                const std::vector<ColumnType>& ptypesIn, bool explicitIdentity) {
    // These are working copies because translating defaults may add parameters after those of the
    // source. bindAll later needs the full set, while the caller's vectors stay as they were.
    std::vector<Value> params = paramsIn;
    std::vector<ColumnType> ptypes = ptypesIn;
    Translator t(*this, params, ptypes);
    std::string names, values;
    const TableColumn* identityCol = nullptr;
    for (const auto& c : table.columns) {
        if (c.identity) identityCol = &c;
        std::string v;
        // k is the position of this table column among the target columns, or -1 when the
        // statement does not supply it. The search does not stop at a match, so the last of
        // several equal names counts.
        int k = -1;
        for (std::size_t i = 0; i < targetCols.size(); ++i)
            if (equalsNoCase(targetCols[i], c.name)) k = int(i);
        if (k >= 0) {
            TypedSql src;
            // Positions count from 0 but source names from 1, so the target column at k = 0 reads
            // "_src"."c1".
            src.sql = "\"_src\".\"c" + std::to_string(k + 1) + "\"";
            src.type = sourceCols[k].type;
            if (!t.assignTo(src, c.type, v)) {
                message(t.error);
                return -1;
            }
        } else if (c.identity) {
            // The value is produced by a SQL function while the INSERT runs, so a multi-row source
            // gets one value per row. The function is given the table id, the key under which the
            // counter is stored in identities_ below.
            v = "qsrv_identity(" + std::to_string(table.id) + ")";
            // numeric/decimal identities are stored like every exact value, unscaled.
            if (types::isExactType(c.type.type))
                v = "tsql_convert(" + v + ", " +
                    std::to_string(types::typeCode(types::normalized({SqlType::BigInt, 8}))) +
                    ", " + std::to_string(types::typeCode(c.type)) + ", -1)";
        } else if (!defaultSql(table, c, t, v)) {
            return -1;
        }
        names += (names.empty() ? "" : ", ") + quoteIdent(c.name);
        values += (values.empty() ? "" : ", ") + v;
    }
    // Identity values continue from the last one handed out.
    if (identityCol) {
        Query q(db_.get(), "select seed, increment, last from " + tbl(table.schema, "sysidentity") +
                               " where id = ?1");
        q.bind(1, table.id);
        IdentityState st;
        // The range must be set before the counter is stored, since it depends on the column's
        // type and not on sysidentity.
        identityRange(identityCol->type, st);
        if (q.step()) {
            // A stored increment of 0 is taken as 1. With no last value the counter starts at the
            // seed; otherwise it goes one increment on: last 20 and increment 5 give 25.
            st.increment = q.integer(1) ? q.integer(1) : 1;
            st.next = q.isNull(2) ? q.integer(0) : q.integer(2) + st.increment;
        }
        // This has to be in place before the INSERT is stepped, because the final counter is read
        // back from here afterwards. Storing it afresh for each call drops anything left from an
        // earlier statement.
        identities_[table.id] = st;
    }
    // Must be read before the INSERT: the constraint checks and the trigger's row copy both find
    // the new rows by comparing with it.
    int64_t before = maxRowid(db_.get(), table);
    std::string sql = "INSERT INTO " + tbl(table.schema, table.name) + " (" + names + ") SELECT " +
                      values + " FROM (" + sourceSql + ") AS \"_src\"";
    if (options_.rowcount > 0) sql += " LIMIT " + std::to_string(options_.rowcount);
    system::StmtPtr stmt(prepare(sql));
    if (!stmt || !bindAll(stmt.get(), params, ptypes)) return -1;
    // Points at the table while the statement runs and until sqliteError has built its message.
    // Each way out clears it again, as the pointer refers to an object owned by the caller.
    uniqueContext_ = &table;
    int rc = step(stmt.get());
    if (rc != SQLITE_DONE) {
        Message m = sqliteError(rc);
        uniqueContext_ = nullptr;
        // A message number of 0 means there is nothing to send here, but the insert still counts
        // as failed.
        if (m.number) message(m);
        return -1;
    }
    uniqueContext_ = nullptr;
    // sqlite3_changes reports the latest INSERT, UPDATE or DELETE on the connection, so it is read
    // before the bookkeeping updates and triggers run further changes.
    int64_t count = sqlite3_changes(db_.get());
    // Constraints, rules and foreign keys are tested after the rows are in the table, and only on
    // the rows above the earlier maximum. Older rows are not tested again.
    const std::string written = "rowid > " + std::to_string(before);
    if (count > 0 &&
        (!checkConstraintsHold(table, written, "INSERT") || !rulesHold(table, written, nullptr) ||
         !foreignKeysHold(table, written, "INSERT", nullptr)))
        return -1;
    if (identityCol && count > 0) {
        int64_t last = 0;
        if (explicitIdentity) {
            // Two values are needed: the largest identity in the table moves the stored counter,
            // while that of the row with the highest rowid becomes the session's last identity.
            // Inserting 50 and then 7 gives 50 for the counter and 7 for the session.
            Query m(db_.get(), "select max(" + quoteIdent(identityCol->name) + ") from " +
                                   tbl(table.schema, table.name));
            Query l(db_.get(), "select " + quoteIdent(identityCol->name) + " from " +
                                   tbl(table.schema, table.name) +
                                   " where rowid = (select max(rowid) from " +
                                   tbl(table.schema, table.name) + ")");
            int64_t mx = m.step() ? m.integer(0) : 0;
            last = l.step() ? l.integer(0) : mx;
            // The stored value never moves down: with last at 10 and a table maximum of 7 it stays
            // 10, and with a maximum of 50 it becomes 50. coalesce covers a table that has not
            // handed out a value yet, whose last is NULL.
            execSql("update " + tbl(table.schema, "sysidentity") +
                    " set last = max(coalesce(last, " + std::to_string(mx) + "), " +
                    std::to_string(mx) + ") where id = " + std::to_string(table.id));
        } else {
            // next is one increment past the last value used, so stepping back gives that value.
            // Starting at 1 with increment 1, three rows leave next at 4 and last at 3.
            const auto& st = identities_[table.id];
            last = st.next - st.increment;
            execSql("update " + tbl(table.schema, "sysidentity") + " set last = " +
                    std::to_string(last) + " where id = " + std::to_string(table.id));
        }
        identity_ = last;
    }
    // The stored row count is brought up to date before the triggers fire.
    adjustRowCount(table, count);
    if (count > 0 && table.instrig) {
        std::string ins = "qsrv_ins" + std::to_string(++tempCounter_);
        // The trigger gets its inserted rows as a temporary copy. The copy is dropped before the
        // result of the trigger is looked at, so a failing trigger does not leave it behind.
        if (!execSql("CREATE TEMP TABLE " + quoteIdent(ins) + " AS SELECT * FROM " +
                     tbl(table.schema, table.name) + " WHERE rowid > " + std::to_string(before)))
            return -1;
        bool ok = fireTriggers(table, 'I', ins, "");
        execSql("DROP TABLE IF EXISTS temp." + quoteIdent(ins));
        if (!ok) return -1;
    }
    return count;
}

// Settles the column list and the identity rules first, then feeds insertRows one VALUES row at a
// time or a whole SELECT. A failure part way stops the loop, and the statement then reports zero
// rows.
Flow SessionImpl::runInsert(const InsertStmt& s) {
    ObjectInfo table;
    Message err;
    // Sends the error DONE for exits that happen before the statement has begun. After
    // beginStatement, use ok = false instead: the common ending sends its own DONE and must call
    // endStatement.
    auto failDone = [&](Flow f) {
        sendDone(done_status::kError, cur_cmd::kInsert, 0, false);
        return f;
    };
    if (!resolveObject(s.table, table, err)) return failDone(fail(err));
    if (table.type == "S") return failDone(fail(systemCatalogError()));
    if (table.type != "U")
        return failDone(
            fail(makeError(4406, 16,
                           "Update or insert of view or function '" + table.name +
                               "' failed because it contains a derived or constant field.")));
    // The IDENTITY_INSERT setting is compared as schema plus object id, so it applies to one table
    // in one schema.
    const std::string identityKey = table.schema + "." + std::to_string(table.id);
    const bool identityInsert = options_.identityInsert == identityKey;
    std::vector<std::string> cols = s.columns;
    bool explicitIdentity = false;
    if (cols.empty()) {
        // Without a column list, values are matched to the table's columns in order, leaving out
        // the identity column. For (id identity, a, b) the row needs two values.
        for (const auto& c : table.columns)
            if (!c.identity) cols.push_back(c.name);
    }
    for (const auto& c : cols) {
        const TableColumn* found = nullptr;
        for (const auto& tc : table.columns)
            if (equalsNoCase(tc.name, c)) found = &tc;
        if (!found) return failDone(fail(makeError(207, 16, "Invalid column name '" + c + "'.")));
        if (found->identity) {
            if (!identityInsert)
                return failDone(fail(
                    makeError(544, 16,
                              "Attempt to insert explicit value for identity column in table '" +
                                  table.name + "' when IDENTITY_INSERT is set to OFF.")));
            explicitIdentity = true;
        }
    }
    // With the option on, the identity value must be given by name. The list built above never
    // contains the identity column, so an insert without a column list is refused here.
    if (identityInsert && !explicitIdentity && s.columns.empty())
        return failDone(fail(makeError(
            8101, 16,
            "An explicit value for the identity column in table '" + table.name +
                "' can only be specified when a column list is used and IDENTITY_INSERT is ON.")));
    if (options_.showplan) {
        // The four fixed lines take numbers 6201 to 6204, which leaves 6205 for the table name.
        int number = 6201;
        for (const char* line :
             {"STEP 1", "The type of query is INSERT", "The update mode is direct", "TO TABLE"})
            message(makeError(number++, 0, line));
        message(makeError(number, 0, table.name));
    }
    if (!beginStatement(table.schema)) return failDone(abortIfFatal());
    StatementTimer timer(*this);
    timer.compiled();
    int64_t total = 0;
    bool ok = true;
    std::vector<ObjectInfo> read;
    if (s.source == InsertSource::Values || s.source == InsertSource::DefaultValues) {
        // DEFAULT VALUES is handled as a single row with no values and no columns. It passes the
        // size check as 0 against 0 and lets insertRows fill each column itself.
        std::vector<std::vector<ExprPtr>> none(1);
        const auto& rows = s.source == InsertSource::Values ? s.rows : none;
        if (s.source == InsertSource::DefaultValues) cols.clear();
        for (const auto& row : rows) {
            if (row.size() != cols.size()) {
                message(makeError(213, 16,
                                  "Insert error: column name or number of supplied values does not "
                                  "match table definition."));
                ok = false;
                break;
            }
            // Each row gets its own parameters and translator, since each row is executed as a
            // separate INSERT.
            std::vector<Value> params;
            std::vector<ColumnType> ptypes;
            Translator t(*this, params, ptypes);
            Scope scope;
            std::string items;
            std::vector<Column> srcCols;
            std::vector<std::string> rowCols;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // A skipped DEFAULT also leaves its column out of rowCols, and insertRows fills
                // what is missing there. For (a, b, c) with values (5, DEFAULT, 'x'), rowCols is
                // a, c and the source has c1 = 5 and c2 = 'x'.
                if (row[i]->kind == ExprKind::Default) continue;  // the default fills it
                TypedSql v;
                if (!t.expr(*row[i], scope, v)) {
                    message(t.error);
                    ok = false;
                    break;
                }
                Column c;
                c.type = v.type;
                if (v.nullLiteral) {
                    // NULL takes the column's own type: it converts to anything.
                    v.sql = "NULL";
                    for (const auto& tc : table.columns)
                        if (equalsNoCase(tc.name, cols[i])) c.type = tc.type;
                }
                rowCols.push_back(cols[i]);
                srcCols.push_back(c);
                // The name uses the size after the push, so numbering starts at c1 and has no gaps
                // for skipped defaults, as insertRows expects.
                items += (items.empty() ? "" : ", ") + v.sql + " AS \"c" +
                         std::to_string(srcCols.size()) + "\"";
            }
            if (!ok) break;
            // With no values left, the source still has to produce exactly one row. The column c0
            // is a filler that insertRows never refers to.
            if (items.empty()) items = "1 AS \"c0\"";
            int64_t n = insertRows(table, rowCols, "SELECT " + items, srcCols, params, ptypes,
                                   explicitIdentity);
            if (n < 0) {
                ok = false;
                break;
            }
            total += n;
        }
    } else if (s.source == InsertSource::Select) {
        std::vector<Value> params;
        std::vector<ColumnType> ptypes;
        Translator t(*this, params, ptypes);
        QueryPlan plan;
        if (!t.query(*s.select, nullptr, plan, true)) {
            message(t.error);
            ok = false;
        } else if (plan.columns.size() != cols.size()) {
            message(makeError(213, 16,
                              "Insert error: column name or number of supplied values does not "
                              "match table definition."));
            ok = false;
        } else {
            // Kept for the I/O report at the end, which covers the tables the SELECT reads.
            read = plan.tables;
            // A select item that is a bare NULL takes the target column's type, as in the VALUES
            // branch.
            for (std::size_t i = 0; i < plan.columns.size() && i < plan.nullItems.size(); ++i)
                if (plan.nullItems[i])
                    for (const auto& tc : table.columns)
                        if (equalsNoCase(tc.name, cols[i])) plan.columns[i].type = tc.type;
            int64_t n =
                insertRows(table, cols, plan.sql, plan.columns, params, ptypes, explicitIdentity);
            ok = n >= 0;
            total = std::max<int64_t>(0, n);
        }
    } else {
        ok = insertFromExec(table, cols, *s.exec, explicitIdentity, total);
    }
    endStatement(ok);
    // A failed statement reports no rows, even if some of its VALUES rows had gone in before the
    // error.
    if (!ok) total = 0;
    rowcount_ = total;
    IoCounter(*this, read).report(uint64_t(total));
    timer.finished();
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kInsert, uint64_t(total), ok);
    return ok ? Flow::Next : abortIfFatal();
}

namespace {

// The target of UPDATE/DELETE ... FROM: the FROM item naming it (by alias or name), if any.
int findTargetInFrom(const std::vector<TableSourcePtr>& from, const ObjectName& target) {
    // The first pass goes by the name an item is known by: its alias, or its table name if it has
    // none. For target t in FROM t AS a, u AS t this picks the second item, because an alias hides
    // the table name.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i]->kind != TableSourceKind::Named) continue;
        const auto& n = from[i]->as<NamedTable>();
        if (!n.alias.empty() && equalsNoCase(n.alias, target.name)) return int(i);
        if (n.alias.empty() && equalsNoCase(n.name.name, target.name)) return int(i);
    }
    // Only when no such name fits does the real name of an aliased table count, as in UPDATE t ...
    // FROM t AS a. Schemas are not compared in either pass.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i]->kind != TableSourceKind::Named) continue;
        const auto& n = from[i]->as<NamedTable>();
        if (equalsNoCase(n.name.name, target.name)) return int(i);
    }
    return -1;
}

// Collects left before right, so tables come out in the order they are written. Other kinds of
// source, such as derived tables, are passed over and cannot become the target.
void namedTablesIn(const TableSource& t, std::vector<const NamedTable*>& out) {
    if (t.kind == TableSourceKind::Named) {
        out.push_back(&t.as<NamedTable>());
    } else if (t.kind == TableSourceKind::Join) {
        namedTablesIn(*t.as<JoinedTable>().left, out);
        namedTablesIn(*t.as<JoinedTable>().right, out);
    }
}

// ... or the table inside a JOIN of the FROM list that names it: FROM t JOIN u ON ...
const NamedTable* findTargetInJoin(const std::vector<TableSourcePtr>& from,
                                   const ObjectName& target) {
    // Only joins are searched, because callers come here after findTargetInFrom has ruled out the
    // plain items. The pointer returned refers into the statement's own tree. Names are tried in
    // the same order as there: visible name first, then real name.
    std::vector<const NamedTable*> named;
    for (const auto& f : from)
        if (f->kind == TableSourceKind::Join) namedTablesIn(*f, named);
    for (const NamedTable* n : named)
        if (equalsNoCase(n->alias.empty() ? n->name.name : n->alias, target.name)) return n;
    for (const NamedTable* n : named)
        if (equalsNoCase(n->name.name, target.name)) return n;
    return nullptr;
}

}  // namespace

// Builds one SQLite UPDATE from the SET list, FROM and WHERE. When triggers, checks, references or
// variables need to know the rows, their rowids are saved first and the UPDATE is limited to them.
Flow SessionImpl::runUpdate(const UpdateStmt& s) {
    auto failDone = [&](Flow f) {
        sendDone(done_status::kError, cur_cmd::kUpdate, 0, false);
        return f;
    };
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    // Common table expressions are defined first, so that the FROM items and expressions
    // translated later can refer to them.
    if (!t.defineCtes(s.ctes, s.maxRecursion)) return failDone(fail(t.error));
    int targetIndex = findTargetInFrom(s.from, s.table);
    const NamedTable* joined = targetIndex < 0 ? findTargetInJoin(s.from, s.table) : nullptr;
    ObjectInfo table;
    Message err;
    std::string alias;
    ObjectName targetName = s.table;
    if (targetIndex >= 0) {
        const auto& n = s.from[targetIndex]->as<NamedTable>();
        targetName = n.name;
        alias = n.alias;
    } else if (joined) {
        targetName = joined->name;
        alias = joined->alias;
    }
    if (!resolveObject(targetName, table, err)) return failDone(fail(err));
    if (table.type == "S") return failDone(fail(systemCatalogError()));
    if (table.type != "U")
        return failDone(fail(makeError(
            4406, 16, "Update or insert of view or function '" + table.name + "' failed.")));
    Scope scope;
    // bindTable is called even for a joined target, since its sqlAlias is used throughout the SQL
    // below. That SQL relies on the join using the same alias for the table.
    BoundTable target = t.bindTable(table, alias);
    // A target inside a JOIN is bound where the join names it.
    if (!joined) scope.tables.push_back(target);
    std::string fromSql;
    std::vector<ObjectInfo> read;
    if (!joined) read.push_back(table);
    for (std::size_t i = 0; i < s.from.size(); ++i) {
        // The target is already named by the UPDATE itself; listing it again would join the table
        // to itself.
        if (int(i) == targetIndex) continue;
        std::string sql;
        if (!translateSource(t, *s.from[i], scope, sql, read)) return failDone(fail(t.error));
        fromSql += (fromSql.empty() ? "" : ", ") + sql;
    }
    std::vector<std::pair<std::string, std::string>> setValues;  // column, new value's SQL
    std::string sets;
    // @v = expr and @v = col = expr: the variable takes the value of the last row updated.
    struct VariableSet {
        std::string variable;
        std::string column;
        const Expr* value;
    };
    std::vector<VariableSet> variableSets;
    for (const auto& set : s.sets) {
        if (!set.variable.empty()) {
            if (!findVariable(set.variable))
                return failDone(
                    fail(makeError(137, 15, "Must declare the variable '" + set.variable + "'.")));
            variableSets.push_back({set.variable, set.column, set.value.get()});
            // A plain @v = expr writes no column. The form @v = col = expr goes on and is also
            // treated as an ordinary column assignment.
            if (set.column.empty()) continue;
        }
        const TableColumn* col = nullptr;
        for (const auto& c : table.columns)
            if (equalsNoCase(c.name, set.column)) col = &c;
        if (!col)
            return failDone(fail(makeError(207, 16, "Invalid column name '" + set.column + "'.")));
        if (col->identity)
            return failDone(
                fail(makeError(8102, 16, "Cannot update identity column '" + col->name + "'.")));
        std::string v;
        if (set.value->kind == ExprKind::Default) {
            // defaultSql has already sent its message, so this exit does not go through fail as
            // the others do.
            if (!defaultSql(table, *col, t, v)) return failDone(abortIfFatal());
        } else {
            TypedSql e;
            if (!t.expr(*set.value, scope, e) || !t.assignTo(e, col->type, v))
                return failDone(fail(t.error));
        }
        setValues.emplace_back(col->name, v);
    }
    std::string where;
    if (s.where && !t.condition(*s.where, scope, where)) return failDone(fail(t.error));
    if (joined) {
        // SQLite's UPDATE cannot name its target in its FROM: the join runs as a derived
        // table that gives each target row's rowid and new values.
        std::string select = "SELECT " + target.sqlAlias + ".rowid AS \"qsrv_rid\"";
        // The new values are computed inside the derived table, and SET then reads them by name.
        // For SET a = u.b the inner query has u.b AS "qsrv_v0" and the assignment becomes "a" =
        // "qsrv_j"."qsrv_v0".
        for (std::size_t i = 0; i < setValues.size(); ++i) {
            const std::string name = quoteIdent("qsrv_v" + std::to_string(i));
            select += ", " + setValues[i].second + " AS " + name;
            setValues[i].second = "\"qsrv_j\"." + name;
        }
        select += " FROM " + fromSql + (where.empty() ? "" : " WHERE " + where);
        fromSql = "(" + select + ") AS \"qsrv_j\"";
        where = target.sqlAlias + ".rowid = \"qsrv_j\".\"qsrv_rid\"";
    }
    for (const auto& [column, value] : setValues)
        sets += (sets.empty() ? "" : ", ") + quoteIdent(column) + " = " + value;
    // Selects the rowids of the rows to change. It serves the plan display, the saved rowid table
    // and, if no such table is made, the ROWCOUNT limit.
    std::string rowFilter = "SELECT " + target.sqlAlias + ".rowid FROM " +
                            tbl(table.schema, table.name) + " AS " + target.sqlAlias +
                            (fromSql.empty() ? "" : ", " + fromSql) +
                            (where.empty() ? "" : " WHERE " + where);
    if (options_.rowcount > 0) rowFilter += " LIMIT " + std::to_string(options_.rowcount);
    if (options_.showplan) showPlan(rowFilter, params, ptypes, "UPDATE", false);
    if (!beginStatement(table.schema)) return failDone(abortIfFatal());
    StatementTimer timer(*this);
    timer.compiled();
    bool ok = true;
    std::string rids;
    std::vector<std::string> changed;
    // The columns written, which narrow the rule and foreign key checks to those that concern
    // them.
    for (const auto& set : s.sets)
        if (!set.column.empty()) changed.push_back(set.column);
    const bool checked = hasCheckConstraints(table) || hasRules(table, &changed) ||
                         hasForeignKeys(table, &changed, true);
    // A key other rows refer to may change: the old rows tell which keys went away.
    const bool referenced = hasForeignKeys(table, &changed, false);
    if (table.updtrig || !variableSets.empty() || checked || referenced) {
        // The rows are fixed before the change because the condition may not find them afterwards:
        // after SET a = a + 1 WHERE a = 1, the updated rows no longer have a = 1.
        rids = "qsrv_rid" + std::to_string(++tempCounter_);
        system::StmtPtr st(prepare("CREATE TEMP TABLE " + quoteIdent(rids) + " AS " + rowFilter));
        ok = st && bindAll(st.get(), params, ptypes) && step(st.get()) == SQLITE_DONE;
        if (ok && (table.updtrig || referenced)) {
            // Old row images can only be copied before the UPDATE runs. They serve both the
            // reference check and the trigger, and the name stays in deletedPending_ until the
            // cleanup below.
            std::string del = "qsrv_del" + std::to_string(++tempCounter_);
            ok = execSql("CREATE TEMP TABLE " + quoteIdent(del) + " AS SELECT * FROM " +
                         tbl(table.schema, table.name) +
                         " WHERE rowid IN (SELECT rowid FROM temp." + quoteIdent(rids) + ")");
            deletedPending_ = del;
        }
    }
    // Row by row over the rows updated, so that SET @v += col adds up; the variable ends
    // with the value of the last row.
    auto assignOverRows = [&](const VariableSet& vs) {
        // This is a separate query with its own translator and parameters, so nothing is added to
        // those already collected for the UPDATE.
        std::vector<Value> vparams;
        std::vector<ColumnType> vtypes;
        Translator vt(*this, vparams, vtypes);
        Scope vscope;
        vscope.tables.push_back(vt.bindTable(table, alias));
        // Marks the variable to be read at its current value for each row, not once for the query.
        // With @v = 0 and rows holding 3 and 4, SET @v += col gives 3 and then 7. The name is
        // passed in lower case.
        vt.readLive({lowerCopy(vs.variable)});
        TypedSql v;
        bool translated = vs.column.empty() ? vt.expr(*vs.value, vscope, v) : false;
        if (!vs.column.empty()) {
            // For @v = col = expr the stored column is read back, so the variable gets the value
            // as converted to the column's type.
            ColumnExpr c;
            c.column = vs.column;
            translated = vt.expr(c, vscope, v);
        }
        if (!translated) {
            message(vt.error);
            return false;
        }
        // Ordering by rowid settles which row is last, and so which value the variable ends with.
        system::StmtPtr q(prepare("SELECT " + v.sql + " FROM " + tbl(table.schema, table.name) +
                                  " AS " + target.sqlAlias + " WHERE " + target.sqlAlias +
                                  ".rowid IN (SELECT rowid FROM temp." + quoteIdent(rids) +
                                  ") ORDER BY " + target.sqlAlias + ".rowid"));
        bool assigned = q && bindAll(q.get(), vparams, vtypes);
        // If no rows match, the loop ends at once and the variable keeps its old value.
        while (assigned) {
            const int rc = step(q.get());
            if (rc == SQLITE_DONE) break;
            assigned = rc == SQLITE_ROW &&
                       assignVariable(vs.variable, types::readColumn(q.get(), 0, v.type), v.type);
            // The value is taken from the variable after the assignment and passed on for the next
            // row's evaluation.
            if (const Variable* var = findVariable(vs.variable); assigned && var)
                keepLiveValue(vs.variable, var->value, var->type);
        }
        // Cleared on success and on failure of the query, so that one variable's running value
        // does not carry over to the next.
        liveValues_.clear();
        return assigned;
    };
    // @v = expr reads the rows as they were before the update; @v = col = expr after it.
    for (const auto& vs : variableSets)
        if (ok && vs.column.empty()) ok = assignOverRows(vs);
    std::string sql =
        "UPDATE " + tbl(table.schema, table.name) + " AS " + target.sqlAlias + " SET " + sets;
    if (!fromSql.empty()) sql += " FROM " + fromSql;
    if (options_.rowcount > 0 || !rids.empty()) {
        sql += " WHERE " + target.sqlAlias + ".rowid IN (" +
               (rids.empty() ? rowFilter : "SELECT rowid FROM temp." + quoteIdent(rids)) + ")";
        // The rowid list says which rows change but not which FROM row belongs to each. Without
        // repeating the condition, a target row would pair with every row of the other sources.
        if (!fromSql.empty() && !where.empty()) sql += " AND " + where;
    } else if (!where.empty()) {
        sql += " WHERE " + where;
    }
    int64_t count = 0;
    // sets is empty only when each assignment is a plain @v = expr. variableSets is then not
    // empty, so the rowid table exists.
    if (ok && sets.empty()) {
        // Only variables are set: the rows are counted, nothing changes.
        system::Query q(db_.get(), "select count(*) from temp." + quoteIdent(rids));
        count = q.step() ? q.integer(0) : 0;
    } else if (ok) {
        system::StmtPtr stmt(prepare(sql));
        ok = stmt && bindAll(stmt.get(), params, ptypes);
        if (ok) {
            uniqueContext_ = &table;
            int rc = step(stmt.get());
            if (rc != SQLITE_DONE) {
                Message m = sqliteError(rc, "UPDATE");
                uniqueContext_ = nullptr;
                if (m.number) message(m);
                ok = false;
            } else {
                count = sqlite3_changes(db_.get());
                const std::string written =
                    "rowid IN (SELECT rowid FROM temp." + quoteIdent(rids) + ")";
                // The checks look at the rows after the change and are skipped when nothing was
                // updated. If there is nothing to check, rids may be empty, but then the text in
                // written is not used.
                ok = count == 0 ||
                     ((!checked || (checkConstraintsHold(table, written, "UPDATE") &&
                                    rulesHold(table, written, &changed) &&
                                    foreignKeysHold(table, written, "UPDATE", &changed))) &&
                      (!referenced || referencesHold(table, deletedPending_, "UPDATE", &changed)));
            }
            uniqueContext_ = nullptr;
        }
    }
    for (const auto& vs : variableSets)
        if (ok && count > 0 && !vs.column.empty()) ok = assignOverRows(vs);
    if (ok && table.updtrig && count > 0) {
        // The same saved rowids now give the new images, while deletedPending_ still holds the old
        // ones.
        std::string ins = "qsrv_ins" + std::to_string(++tempCounter_);
        ok = execSql("CREATE TEMP TABLE " + quoteIdent(ins) + " AS SELECT * FROM " +
                     tbl(table.schema, table.name) + " WHERE rowid IN (SELECT rowid FROM temp." +
                     quoteIdent(rids) + ")") &&
             fireTriggers(table, 'U', ins, deletedPending_);
        execSql("DROP TABLE IF EXISTS temp." + quoteIdent(ins));
    }
    // Runs on success and on failure alike. deletedPending_ is filled only when rids is, so
    // testing it inside this block is enough; clearing it keeps the name from reaching a later
    // statement.
    if (!rids.empty()) {
        execSql("DROP TABLE IF EXISTS temp." + quoteIdent(rids));
        if (!deletedPending_.empty())
            execSql("DROP TABLE IF EXISTS temp." + quoteIdent(deletedPending_));
        deletedPending_.clear();
    }
    endStatement(ok);
    if (!ok) count = 0;
    rowcount_ = count;
    IoCounter(*this, read).report(uint64_t(count));
    timer.finished();
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kUpdate, uint64_t(count), ok);
    return ok ? Flow::Next : abortIfFatal();
}

bool SessionImpl::translateSource(Translator& t, const TableSource& src, Scope& scope,
                                  std::string& sql, std::vector<ObjectInfo>& read) {
    // Passing read on lets the translator add the tables it finds, for the I/O report of the
    // calling statement.
    return t.source(src, scope, sql, &read);
}

// Resolves its target as runUpdate does, but reduces FROM and WHERE to a subquery of rowids, so
// the DELETE itself names only the target table.
Flow SessionImpl::runDelete(const DeleteStmt& s) {
    auto failDone = [&](Flow f) {
        sendDone(done_status::kError, cur_cmd::kDelete, 0, false);
        return f;
    };
    std::vector<Value> params;
    std::vector<ColumnType> ptypes;
    Translator t(*this, params, ptypes);
    if (!t.defineCtes(s.ctes, s.maxRecursion)) return failDone(fail(t.error));
    int targetIndex = findTargetInFrom(s.from, s.table);
    const NamedTable* joined = targetIndex < 0 ? findTargetInJoin(s.from, s.table) : nullptr;
    ObjectName targetName = s.table;
    std::string alias;
    if (targetIndex >= 0) {
        const auto& n = s.from[targetIndex]->as<NamedTable>();
        targetName = n.name;
        alias = n.alias;
    } else if (joined) {
        targetName = joined->name;
        alias = joined->alias;
    }
    ObjectInfo table;
    Message err;
    if (!resolveObject(targetName, table, err)) return failDone(fail(err));
    if (table.type == "S") return failDone(fail(systemCatalogError()));
    if (table.type != "U")
        return failDone(fail(makeError(4405, 16, "View '" + table.name + "' is not updatable.")));
    Scope scope;
    BoundTable target = t.bindTable(table, alias);
    // A target inside a JOIN is bound where the join names it.
    if (!joined) scope.tables.push_back(target);
    std::string fromSql;
    std::vector<ObjectInfo> read;
    if (!joined) read.push_back(table);
    for (std::size_t i = 0; i < s.from.size(); ++i) {
        if (int(i) == targetIndex) continue;
        std::string sql;
        if (!translateSource(t, *s.from[i], scope, sql, read)) return failDone(fail(t.error));
        // Each item starts with a comma so that it can follow the target directly. A joined target
        // has no such entry in front, so the filter below cuts off the first two characters; a
        // join was found, so there is at least one item.
        fromSql += ", " + sql;
    }
    std::string where;
    if (s.where && !t.condition(*s.where, scope, where)) return failDone(fail(t.error));
    std::string rowFilter =
        "SELECT " + target.sqlAlias + ".rowid FROM " +
        (joined ? fromSql.substr(2) : tbl(table.schema, table.name) + " AS " + target.sqlAlias + fromSql) +
        (where.empty() ? "" : " WHERE " + where);
    if (options_.rowcount > 0) rowFilter += " LIMIT " + std::to_string(options_.rowcount);
    if (options_.showplan) showPlan(rowFilter, params, ptypes, "DELETE", false);
    if (!beginStatement(table.schema)) return failDone(abortIfFatal());
    StatementTimer timer(*this);
    timer.compiled();
    bool ok = true;
    std::string del;
    const bool referenced = hasForeignKeys(table, nullptr, false);
    if (table.deltrig || referenced) {
        // The rows are copied before they go, using the same filter and parameters as the DELETE
        // that follows. Both the reference check and the trigger read this copy.
        del = "qsrv_del" + std::to_string(++tempCounter_);
        system::StmtPtr st(prepare("CREATE TEMP TABLE " + quoteIdent(del) + " AS SELECT * FROM " +
                                   tbl(table.schema, table.name) + " WHERE rowid IN (" + rowFilter +
                                   ")"));
        ok = st && bindAll(st.get(), params, ptypes) && step(st.get()) == SQLITE_DONE;
    }
    int64_t count = 0;
    if (ok) {
        std::string sql =
            "DELETE FROM " + tbl(table.schema, table.name) + " WHERE rowid IN (" + rowFilter + ")";
        system::StmtPtr stmt(prepare(sql));
        ok = stmt && bindAll(stmt.get(), params, ptypes);
        if (ok) {
            int rc = step(stmt.get());
            if (rc != SQLITE_DONE) {
                Message m = sqliteError(rc, "DELETE");
                if (m.number) message(m);
                ok = false;
            } else {
                count = sqlite3_changes(db_.get());
            }
        }
    }
    // The check comes after the delete and looks for rows that still refer to the keys saved in
    // del. Afterwards the row count is lowered, and only then does the trigger run.
    if (ok && referenced && count > 0) ok = referencesHold(table, del, "DELETE", nullptr);
    if (ok) adjustRowCount(table, -count);
    if (ok && table.deltrig && count > 0) ok = fireTriggers(table, 'D', "", del);
    // Dropped whether or not the earlier steps succeeded. An empty name means that no copy was
    // asked for.
    if (!del.empty()) execSql("DROP TABLE IF EXISTS temp." + quoteIdent(del));
    endStatement(ok);
    if (!ok) count = 0;
    rowcount_ = count;
    IoCounter(*this, read).report(uint64_t(count));
    timer.finished();
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kDelete, uint64_t(count), ok);
    return ok ? Flow::Next : abortIfFatal();
}

// Empties the table without firing delete triggers, and unlike the other statements here it sends
// no DONE and leaves rowcount_ alone.
Flow SessionImpl::runTruncate(const TruncateStmt& s) {
    ObjectInfo table;
    Message err;
    if (!resolveObject(s.table, table, err)) return fail(err);
    if (table.type == "S") return fail(systemCatalogError());
    if (table.type != "U")
        return fail(makeError(4701, 16,
                              "Cannot truncate table '" + table.name +
                                  "' because this table does not exist in database '" + database_ +
                                  "'."));
    if (!mayChange(table, "table", err)) return fail(err);
    // The foreign key itself is enough to refuse, whether or not any row refers to this table at
    // the moment.
    if (hasForeignKeys(table, nullptr, false))
        return fail(makeError(4712, 16,
                              "Cannot truncate table '" + table.name +
                                  "' because it is being referenced by a FOREIGN KEY constraint."));
    if (!lockForWrite(table.schema) || !execSql("DELETE FROM " + tbl(table.schema, table.name)))
        return abortIfFatal();
    // With last set to NULL, the next insert starts again from the seed, because insertRows adds
    // the increment only when there is a last value.
    execSql("update " + tbl(table.schema, "sysidentity") +
            " set last = NULL where id = " + std::to_string(table.id));
    execSql("update " + tbl(table.schema, "sysindexes") +
            " set rows = 0 where id = " + std::to_string(table.id));
    return Flow::Next;
}

}  // namespace qsrv
