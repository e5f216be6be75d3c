#include "query_translator.h"

#include "translate_support.h"
#include "variant_compare.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool QueryTranslator::query(const SelectStmt& q, const Scope* outer, QueryPlan& out,
                            bool positionalNames) {
    Scope scope;
    t_.unionTargets_ = nullptr;
    if (!querySpec(q.query, outer, out, scope, positionalNames, &q)) return false;
    if (!q.unions.empty()) {
        // First the common type of each column, then every part again delivering it.
        std::vector<Column> columns = out.columns;
        for (const auto& u : q.unions) {
            QueryPlan part;
            Scope partScope;
            if (!querySpec(u.query, outer, part, partScope, positionalNames, nullptr)) return false;
            if (part.columns.size() != columns.size())
                return t_.fail(
                    205, 16,
                    "All queries in a SQL statement containing a UNION operator must have "
                    "an equal number of expressions in their target lists.");
            for (std::size_t i = 0; i < columns.size(); ++i) {
                ColumnType both[2] = {columns[i].type, part.columns[i].type};
                ColumnType common;
                if (!types::commonType(both, common, t_.error)) return false;
                columns[i].type = common;
                columns[i].nullable = columns[i].nullable || part.columns[i].nullable;
            }
        }
        std::vector<ColumnType> common;
        for (const auto& c : columns) common.push_back(c.type);
        out = QueryPlan{};
        scope = Scope{};
        t_.unionTargets_ = &common;
        if (!querySpec(q.query, outer, out, scope, positionalNames, &q)) return false;
        for (const auto& u : q.unions) {
            QueryPlan part;
            Scope partScope;
            t_.unionTargets_ = &common;
            if (!querySpec(u.query, outer, part, partScope, positionalNames, nullptr)) return false;
            out.sql += (u.all ? " UNION ALL " : " UNION ") + part.sql;
            out.tables.insert(out.tables.end(), part.tables.begin(), part.tables.end());
        }
        t_.unionTargets_ = nullptr;
        for (std::size_t i = 0; i < columns.size() && i < out.columns.size(); ++i)
            out.columns[i] = columns[i];
    }
    if (!q.orderBy.empty() && !orderBy(q, scope, positionalNames, out)) return false;
    if (q.query.top) {
        TypedSql t;
        if (!t_.expr(*q.query.top, scope, t)) return false;
        out.sql += " LIMIT " + t.sql;
    }
    return true;
}

bool QueryTranslator::orderBy(const SelectStmt& q, const Scope& scope, bool positionalNames,
                              QueryPlan& out) {
    std::string o;
    for (const auto& item : q.orderBy) {
        std::string term;
        const Expr& e = *item.expr;
        if (e.kind == ExprKind::Literal &&
            e.as<LiteralExpr>().literalKind == LiteralKind::Integer) {
            int64_t n = std::get<int64_t>(e.as<LiteralExpr>().value);
            if (n < 1 || n > int64_t(out.columns.size()))
                return t_.fail(108, 16,
                               "The ORDER BY position number " + std::to_string(n) +
                                   " is out of range of the number of items in the "
                                   "select list.");
            term = std::to_string(n);
            out.orderColumns.push_back(uint16_t(n));
        } else {
            int position = 0;
            if (e.kind == ExprKind::Column && e.as<ColumnExpr>().table.empty())
                for (std::size_t i = 0; i < out.columns.size() && !position; ++i)
                    if (sameName(out.columns[i].name, e.as<ColumnExpr>().column) &&
                        (!q.unions.empty() || positionalNames || q.query.items.size() > i))
                        position = int(i + 1);
            TypedSql v;
            if (position) out.orderColumns.push_back(uint16_t(position));
            if (position && (!q.unions.empty() || positionalNames)) {
                term = std::to_string(position);
            } else if (position && !t_.expr(e, scope, v)) {
                term = quoteIdent(out.columns[position - 1].name);
                if (isChar(out.columns[position - 1].type)) term += " COLLATE TSQL";
            } else if (position) {
                term = v.sql + (isChar(v.type) ? " COLLATE TSQL" : "");
            } else {
                if (!t_.expr(e, scope, v)) return false;
                term = v.sql + (isChar(v.type) ? " COLLATE TSQL" : "");
            }
            t_.error = {};
            const ColumnType& sorted = position ? out.columns[position - 1].type : v.type;
            if (types::isXmlType(sorted.type)) {
                t_.error = types::xmlComparisonError();
                return false;
            }
        }
        o += (o.empty() ? "" : ", ") + term + (item.descending ? " DESC" : "");
    }
    out.sql += " ORDER BY " + o;
    return true;
}

}  // namespace qsrv
