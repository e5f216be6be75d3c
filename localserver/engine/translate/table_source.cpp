#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::fromClause(const std::vector<TableSourcePtr>& from, const Scope* outer,
                            Scope& scope, std::string& sql, std::vector<ObjectInfo>* tables) {
    scope.outer = outer;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (i) sql += ", ";
        if (!tableSource(*from[i], outer, scope, sql, tables)) return false;
    }
    return true;
}

bool Translator::tableSource(const TableSource& t, const Scope* outer, Scope& scope,
                             std::string& sql, std::vector<ObjectInfo>* tables) {
    if (!roomToGoDeeper()) return false;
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

bool Translator::namedTable(const NamedTable& n, Scope& scope, std::string& sql,
                            std::vector<ObjectInfo>* tables) {
    if (n.name.database.empty() && n.name.owner.empty() &&
        ((sameName(n.name.name, "inserted") && !s_.transitionTable(true).empty()) ||
         (sameName(n.name.name, "deleted") && !s_.transitionTable(false).empty()))) {
        bool ins = sameName(n.name.name, "inserted");
        BoundTable b;
        b.exposedName = n.alias.empty() ? n.name.name : n.alias;
        b.sqlAlias = quoteIdent(b.exposedName);
        for (const auto& c : s_.transitionColumns())
            b.columns.push_back({c.name, c.type, c.nullable, c.identity});
        sql += "\"temp\"." + quoteIdent(s_.transitionTable(ins)) + " AS " + b.sqlAlias;
        scope.tables.push_back(std::move(b));
        return true;
    }
    if (!countTable()) return false;
    ObjectInfo obj;
    if (!s_.resolveObject(n.name, obj, error)) return false;
    if (obj.type == "V") {
        std::string viewSql;
        std::vector<Column> cols;
        if (!s_.expandView(obj, params_, paramTypes_, viewSql, cols, error, this)) return false;
        BoundTable b;
        b.exposedName = n.alias.empty() ? obj.name : n.alias;
        b.sqlAlias = quoteIdent(b.exposedName);
        for (const auto& c : cols) b.columns.push_back({c.name, c.type, c.nullable, false});
        sql += "(" + viewSql + ") AS " + b.sqlAlias;
        scope.tables.push_back(std::move(b));
        return true;
    }
    if (obj.type != "U" && obj.type != "S")
        return fail(208, 16, "Invalid object name '" + n.name.name + "'.");
    BoundTable b = bindTable(obj, n.alias);
    sql += quoteIdent(obj.schema) + "." + quoteIdent(obj.name) + " AS " + b.sqlAlias;
    if (tables) tables->push_back(obj);
    scope.tables.push_back(std::move(b));
    return true;
}

bool Translator::derivedTable(const DerivedTable& d, Scope& scope, std::string& sql,
                              std::vector<ObjectInfo>* tables) {
    QueryPlan q;
    Translator inner(s_, params_, paramTypes_);
    inner.tables_ = tables_;
    inner.aliasCounter_ = aliasCounter_ + 100;
    if (!inner.query(*d.query, nullptr, q)) {
        error = inner.error;
        return false;
    }
    aliasCounter_ = inner.aliasCounter_;
    BoundTable b;
    b.exposedName = d.alias;
    b.sqlAlias = d.alias.empty() ? alias() : quoteIdent(d.alias);
    for (const auto& c : q.columns) b.columns.push_back({c.name, c.type, c.nullable, false});
    sql += "(" + q.sql + ") AS " + b.sqlAlias;
    if (tables) tables->insert(tables->end(), q.tables.begin(), q.tables.end());
    scope.tables.push_back(std::move(b));
    return true;
}

bool Translator::joinedTable(const JoinedTable& j, const Scope* outer, Scope& scope,
                             std::string& sql, std::vector<ObjectInfo>* tables) {
    if (!tableSource(*j.left, outer, scope, sql, tables)) return false;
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
    if (j.joinType == JoinType::Left || j.joinType == JoinType::Full)
        markNullable(leftCount, scope.tables.size());
    if (j.joinType == JoinType::Right || j.joinType == JoinType::Full) markNullable(0, leftCount);
    if (j.on) {
        std::string cond;
        if (!condition(*j.on, scope, cond)) return false;
        sql += " ON " + cond;
    }
    return true;
}

BoundTable Translator::bindTable(const ObjectInfo& obj, const std::string& aliasName) {
    BoundTable t;
    t.exposedName = aliasName.empty() ? obj.name : aliasName;
    t.sqlAlias = quoteIdent(t.exposedName);
    for (const auto& c : obj.columns) t.columns.push_back({c.name, c.type, c.nullable, c.identity});
    t.object = obj;
    return t;
}

}  // namespace qsrv
