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

    // A common table expression translated where it is defined.
    bool commonTable(const tsql::CommonTableExpr& c, CteBinding& out);

private:
    struct SelectList;
    struct Term {
        const tsql::QueryBlock* block;
        bool all;  // joined to the terms before it by UNION ALL
    };
    // Blocks joined by UNION [ALL], every column in their common type.
    bool compound(const std::vector<Term>& terms, const Scope* outer, QueryPlan& out, Scope& scope,
                  bool positionalNames, const tsql::SelectStmt* whole);
    bool offsetFetch(const tsql::SelectStmt& q, const Scope& scope, QueryPlan& out);
    bool rowCount(const tsql::Expr& e, const Scope& scope, bool fetch, std::string& sql);
    bool cteBody(const tsql::CommonTableExpr& c, CteBinding& out);
    bool orderByInvalid();  // 1033
    bool recursiveTable(const tsql::CommonTableExpr& c, const std::vector<Term>& terms,
                        std::size_t firstRecursive, CteBinding& out);
    // Its name, or what a CTE's column list names it, each column checked.
    bool cteColumns(const tsql::CommonTableExpr& c, const std::vector<Column>& columns,
                    std::vector<BoundColumn>& out);
    bool cteReference(const tsql::NamedTable& n, Scope& scope, std::string& sql,
                      std::vector<ObjectInfo>* tables, bool& found);
    bool queryBlock(const tsql::QueryBlock& q, const Scope* outer, QueryPlan& out, Scope& scopeOut,
                   bool positionalNames, const tsql::SelectStmt* whole);
    // FROM a, b WHERE a.x *= b.y: the sources rebuilt as LEFT JOINs, those terms taken out.
    bool oldOuterJoin(const tsql::QueryBlock& q, const Scope* outer,
                      std::vector<const tsql::Expr*>& terms, Scope& scope, std::string& fromSql,
                      std::vector<ObjectInfo>& tables);
    bool selectList(const tsql::QueryBlock& q, const Scope& scope,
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
