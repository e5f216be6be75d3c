#pragma once

#include <string>
#include <vector>

#include "translator.h"

namespace qsrv {

// Queries and their FROM sources. Their expressions, errors and counters are those of the
// statement's Translator.
class QueryTranslator {
public:
    explicit QueryTranslator(Translator& t) : t_(t) {}

    bool query(const tsql::SelectStmt& q, const Scope* outer, QueryPlan& out, bool positionalNames);
    bool fromClause(const std::vector<tsql::TableSourcePtr>& from, const Scope* outer, Scope& scope,
                    std::string& sql, std::vector<ObjectInfo>* tables);
    bool tableSource(const tsql::TableSource& t, const Scope* outer, Scope& scope, std::string& sql,
                     std::vector<ObjectInfo>* tables);

private:
    struct SelectList;
    bool querySpec(const tsql::QuerySpec& q, const Scope* outer, QueryPlan& out, Scope& scopeOut,
                   bool positionalNames, const tsql::SelectStmt* whole);
    // FROM a, b WHERE a.x *= b.y: the sources rebuilt as LEFT JOINs, those terms taken out.
    bool oldOuterJoin(const tsql::QuerySpec& q, const Scope* outer,
                      std::vector<const tsql::Expr*>& terms, Scope& scope, std::string& fromSql,
                      std::vector<ObjectInfo>& tables);
    bool selectList(const tsql::QuerySpec& q, const Scope& scope,
                    const std::vector<ColumnType>* targets, bool positionalNames, QueryPlan& out,
                    SelectList& list);
    bool orderBy(const tsql::SelectStmt& q, const Scope& scope, bool positionalNames,
                 QueryPlan& out);
    bool namedTable(const tsql::NamedTable& n, Scope& scope, std::string& sql,
                    std::vector<ObjectInfo>* tables);
    bool derivedTable(const tsql::DerivedTable& d, Scope& scope, std::string& sql,
                      std::vector<ObjectInfo>* tables);
    bool joinedTable(const tsql::JoinedTable& j, const Scope* outer, Scope& scope, std::string& sql,
                     std::vector<ObjectInfo>* tables);

    Translator& t_;
};

}  // namespace qsrv
