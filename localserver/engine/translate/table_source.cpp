/*
 * Writes the SQL of a FROM clause and records in the Scope the tables it exposes. tableSource
 * picks the method for each kind of source, and joinedTable calls back into it for both sides, so
 * nested joins unfold recursively. Text is appended to sql and tables to the end of scope.tables
 * in the same left-to-right order, which joinedTable relies on to tell its two sides apart. Base
 * tables are also listed in tables when the caller passes a vector.
 */
#include "query_translator.h"

#include <algorithm>

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

// sql is appended to, never cleared, so the caller starts with an empty string; with no sources it
// stays empty.
bool QueryTranslator::fromClause(const std::vector<TableSourcePtr>& from, const Scope* outer,
                                 Scope& scope, std::string& sql, std::vector<ObjectInfo>* tables) {
    scope.outer = outer;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (i) sql += ", ";
        if (!tableSource(*from[i], outer, scope, sql, tables)) return false;
    }
    return true;
}

bool QueryTranslator::tableSource(const TableSource& t, const Scope* outer, Scope& scope,
                                  std::string& sql, std::vector<ObjectInfo>* tables) {
    if (!t_.roomToGoDeeper()) return false;
    switch (t.kind) {
        case TableSourceKind::Named:
            return namedTable(t.as<NamedTable>(), scope, sql, tables);
        case TableSourceKind::Derived:
            return derivedTable(t.as<DerivedTable>(), scope, sql, tables);
        case TableSourceKind::Join:
            return joinedTable(t.as<JoinedTable>(), outer, scope, sql, tables);
    }
    return false;
}

// Names are tried in a fixed order: common table expression, trigger rows, then view or table. A
// CTE therefore hides a table of the same name.
bool QueryTranslator::namedTable(const NamedTable& n, Scope& scope, std::string& sql,
                                 std::vector<ObjectInfo>* tables) {
    bool cte = false;
    if (!cteReference(n, scope, sql, tables, cte)) return false;
    if (cte) return true;
    // Only a bare name can mean the trigger's rows; dbo.inserted goes on to resolveObject, as does
    // plain inserted when there is no transition table.
    if (n.name.database.empty() && n.name.owner.empty() &&
        ((sameName(n.name.name, "inserted") && !t_.s_.transitionTable(true).empty()) ||
         (sameName(n.name.name, "deleted") && !t_.s_.transitionTable(false).empty()))) {
        bool ins = sameName(n.name.name, "inserted");
        BoundTable b;
        b.exposedName = n.alias.empty() ? n.name.name : n.alias;
        b.sqlAlias = quoteIdent(b.exposedName);
        for (const auto& c : t_.s_.transitionColumns())
            b.columns.push_back({c.name, c.type, c.nullable, c.identity, c.collation});
        sql += "\"temp\"." + quoteIdent(t_.s_.transitionTable(ins)) + " AS " + b.sqlAlias;
        scope.tables.push_back(std::move(b));
        return true;
    }
    // Reached only after the CTE and trigger cases have returned, so neither is counted here.
    if (!t_.countTable()) return false;
    ObjectInfo obj;
    if (!t_.s_.resolveObject(n.name, obj, t_.error)) return false;
    // A view is written out in place as a subquery. Its columns lose the identity flag, and no
    // object is bound to them.
    if (obj.type == "V") {
        std::string viewSql;
        std::vector<Column> cols;
        if (!t_.s_.expandView(obj, t_.params_, t_.paramTypes_, viewSql, cols, t_.error, &t_))
            return false;
        BoundTable b;
        b.exposedName = n.alias.empty() ? obj.name : n.alias;
        b.sqlAlias = quoteIdent(b.exposedName);
        for (const auto& c : cols)
            b.columns.push_back({c.name, c.type, c.nullable, false, c.collation});
        sql += "(" + viewSql + ") AS " + b.sqlAlias;
        scope.tables.push_back(std::move(b));
        return true;
    }
    if (obj.type != "U" && obj.type != "S")
        return t_.fail(208, 16, "Invalid object name '" + n.name.name + "'.");
    // A table variable is known by its own name ([@t].a), not by its table's.
    const bool tableVariable = n.alias.empty() && n.name.name.starts_with('@');
    BoundTable b = t_.bindTable(obj, tableVariable ? n.name.name : n.alias);
    // The combined read below filters on id, so a catalog table without that column has to take
    // the plain path.
    const bool objectIds = std::any_of(obj.columns.begin(), obj.columns.end(),
                                       [](const TableColumn& c) { return c.name == "id"; });
    if (obj.schema == "temp" && obj.type == "S" && objectIds) {
        // tempdb's catalog: the session's own objects and the shared tables.
        sql += "(SELECT * FROM \"temp\"." + quoteIdent(obj.name) + " UNION ALL SELECT * FROM " +
               quoteIdent(kSharedTempdbSchema) + "." + quoteIdent(obj.name) +
               " WHERE id >= " + std::to_string(kSharedTempdbFirstId) + ") AS " + b.sqlAlias;
    } else {
        sql += quoteIdent(obj.schema) + "." + quoteIdent(obj.name) + " AS " + b.sqlAlias;
    }
    // Must be recorded for base tables only here; the view and trigger branches have returned
    // without adding anything.
    if (tables) tables->push_back(obj);
    scope.tables.push_back(std::move(b));
    return true;
}

// The inner query gets its own Translator and a null outer scope, so it cannot refer to columns of
// the query around it.
bool QueryTranslator::derivedTable(const DerivedTable& d, Scope& scope, std::string& sql,
                                   std::vector<ObjectInfo>* tables) {
    QueryPlan q;
    Translator inner(t_.s_, t_.params_, t_.paramTypes_);
    t_.inheritInto(inner);
    if (!inner.query(*d.query, nullptr, q)) {
        // The error was raised on the inner Translator and would be lost with it.
        t_.error = inner.error;
        return false;
    }
    // Carries the counter back, so that aliases generated later do not repeat those used inside
    // the subquery.
    t_.aliasCounter_ = inner.aliasCounter_;
    BoundTable b;
    b.exposedName = d.alias;
    // Without an alias the SQL gets a generated one, while exposedName stays empty.
    b.sqlAlias = d.alias.empty() ? t_.alias() : quoteIdent(d.alias);
    for (const auto& c : q.columns)
        b.columns.push_back({c.name, c.type, c.nullable, false, c.collation});
    sql += "(" + q.sql + ") AS " + b.sqlAlias;
    if (tables) tables->insert(tables->end(), q.tables.begin(), q.tables.end());
    scope.tables.push_back(std::move(b));
    return true;
}

bool QueryTranslator::joinedTable(const JoinedTable& j, const Scope* outer, Scope& scope,
                                  std::string& sql, std::vector<ObjectInfo>* tables) {
    if (!tableSource(*j.left, outer, scope, sql, tables)) return false;
    // Marks where the right side begins. For a JOIN b LEFT JOIN c in an empty scope it is 2, so
    // only c at index 2 becomes nullable.
    std::size_t leftCount = scope.tables.size();
    switch (j.joinType) {
        case JoinType::Inner:
            sql += " JOIN ";
            break;
        case JoinType::Left:
            sql += " LEFT JOIN ";
            break;
        case JoinType::Right:
            sql += " RIGHT JOIN ";
            break;
        case JoinType::Full:
            sql += " FULL JOIN ";
            break;
        case JoinType::Cross:
            sql += " CROSS JOIN ";
            break;
    }
    if (!tableSource(*j.right, outer, scope, sql, tables)) return false;
    auto markNullable = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            for (auto& c : scope.tables[i].columns) c.nullable = true;
    };
    // LEFT and FULL may leave the right side unmatched, RIGHT and FULL the left. The flags are set
    // before ON is translated, so the condition already sees them.
    if (j.joinType == JoinType::Left || j.joinType == JoinType::Full)
        markNullable(leftCount, scope.tables.size());
    if (j.joinType == JoinType::Right || j.joinType == JoinType::Full) markNullable(0, leftCount);
    // Translated once both sides are in scope, since it may name columns of either; a CROSS JOIN
    // has no condition.
    if (j.on) {
        std::string cond;
        if (!t_.condition(*j.on, scope, cond)) return false;
        sql += " ON " + cond;
    }
    return true;
}

// An alias replaces the table's own name for lookups and in the SQL. The object is kept with the
// binding, because selectList reads the real table name and type from it.
BoundTable Translator::bindTable(const ObjectInfo& obj, const std::string& aliasName) {
    BoundTable t;
    t.exposedName = aliasName.empty() ? obj.name : aliasName;
    t.sqlAlias = quoteIdent(t.exposedName);
    for (const auto& c : obj.columns)
        t.columns.push_back({c.name, c.type, c.nullable, c.identity, c.collation});
    t.object = obj;
    return t;
}

}  // namespace qsrv
