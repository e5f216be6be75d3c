/*
 * Assembles a whole SELECT statement: query() defines the WITH expressions, has compound()
 * translate and join the blocks, then appends ORDER BY and last LIMIT, the order SQLite's grammar
 * demands. compound() also fills the Scope in which orderBy(), rowCount() and TOP bind their
 * expressions. The SQL in out grows through these steps, while its columns hold the names and
 * types that ORDER BY items are matched against.
 */
#include "query_translator.h"

#include "translate_support.h"
#include "variant_compare.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool QueryTranslator::query(const SelectStmt& q, const Scope* outer, QueryPlan& out,
                            bool positionalNames) {
    // The WITH clause's expressions are in scope for this statement only.
    struct CteScope {
        std::vector<std::shared_ptr<const CteBinding>>& ctes;
        std::size_t size;
        // Runs on each return, failures included. defineCtes() only appends, so cutting back to
        // the old size drops just this statement's expressions.
        ~CteScope() { ctes.resize(size); }
    } cteScope{t_.ctes_, t_.ctes_.size()};
    if ((!q.ctes.empty() || q.maxRecursion) && !t_.defineCtes(q.ctes, q.maxRecursion)) return false;
    std::vector<Term> terms{{&q.query, false}};
    for (const auto& u : q.unions) terms.push_back({&u.query, u.all});
    Scope scope;
    if (!compound(terms, outer, out, scope, positionalNames, &q)) return false;
    if (!q.orderBy.empty() && !orderBy(q, scope, positionalNames, out)) return false;
    if (q.offset) return offsetFetch(q, scope, out);
    if (q.query.top) {
        TypedSql t;
        if (!t_.expr(*q.query.top, scope, t)) return false;
        out.sql += " LIMIT " + t.sql;
    }
    return true;
}

// Translates one block, or several in two passes. The first pass serves to learn the column types,
// with no targets set; the second has unionTargets_ in place and yields the SQL that is kept.
bool QueryTranslator::compound(const std::vector<Term>& terms, const Scope* outer, QueryPlan& out,
                               Scope& scope, bool positionalNames, const SelectStmt* whole) {
    t_.unionTargets_ = nullptr;
    if (!queryBlock(*terms[0].block, outer, out, scope, positionalNames, whole)) return false;
    if (terms.size() > 1) {
        // First the common type of each column, then every part again delivering it.
        std::vector<Column> columns = out.columns;
        for (std::size_t k = 1; k < terms.size(); ++k) {
            QueryPlan part;
            Scope partScope;
            if (!queryBlock(*terms[k].block, outer, part, partScope, positionalNames, nullptr))
                return false;
            if (part.columns.size() != columns.size())
                return t_.fail(
                    205, 16,
                    "All queries in a SQL statement containing a UNION operator must have "
                    "an equal number of expressions in their target lists.");
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // The common type is folded from part to part: with three parts, the result of the
                // first two meets the third. One nullable part makes the column nullable.
                ColumnType both[2] = {columns[i].type, part.columns[i].type};
                ColumnType common;
                if (!types::commonType(both, common, t_.error)) return false;
                columns[i].type = common;
                columns[i].nullable = columns[i].nullable || part.columns[i].nullable;
            }
        }
        std::vector<ColumnType> common;
        for (const auto& c : columns) common.push_back(c.type);
        // The SQL, tables and scope of the first pass are dropped, so the second starts from empty
        // ones.
        out = QueryPlan{};
        scope = Scope{};
        t_.unionTargets_ = &common;
        if (!queryBlock(*terms[0].block, outer, out, scope, positionalNames, whole)) return false;
        for (std::size_t k = 1; k < terms.size(); ++k) {
            QueryPlan part;
            Scope partScope;
            t_.unionTargets_ = &common;
            if (!queryBlock(*terms[k].block, outer, part, partScope, positionalNames, nullptr))
                return false;
            // The flag belongs to the right-hand block: A UNION B UNION ALL C holds false for B
            // and true for C.
            out.sql += (terms[k].all ? " UNION ALL " : " UNION ") + part.sql;
            out.tables.insert(out.tables.end(), part.tables.begin(), part.tables.end());
        }
        t_.unionTargets_ = nullptr;
        // columns began as a copy of the first block's, so the result has its names with the
        // merged types.
        for (std::size_t i = 0; i < columns.size() && i < out.columns.size(); ++i)
            out.columns[i] = columns[i];
    }
    return true;
}

bool QueryTranslator::offsetFetch(const SelectStmt& q, const Scope& scope, QueryPlan& out) {
    if (q.query.top)
        return t_.fail(10741, 15,
                       "A TOP can not be used in the same query or sub-query as a OFFSET.");
    // SQLite has no OFFSET without LIMIT, and a negative LIMIT means no limit: OFFSET 10 alone
    // becomes LIMIT -1 OFFSET 10, and with FETCH 5 it is LIMIT 5 OFFSET 10.
    std::string offset, fetch = "-1";
    if (!rowCount(*q.offset, scope, false, offset)) return false;
    if (q.fetch && !rowCount(*q.fetch, scope, true, fetch)) return false;
    out.sql += " LIMIT " + fetch + " OFFSET " + offset;
    return true;
}

bool QueryTranslator::rowCount(const Expr& e, const Scope& scope, bool fetch, std::string& sql) {
    TypedSql v;
    if (!t_.expr(e, scope, v)) return false;
    // A bare NULL passes the type check and is left to tsql_row_count at run time.
    if (!v.nullLiteral && !types::isIntegerType(v.type.type)) {
        if (fetch)
            return t_.fail(10745, 15,
                           "The number of rows provided for a TOP or FETCH clauses row count "
                           "parameter must be an integer.");
        return t_.fail(10743, 15,
                       "The number of rows provided for a OFFSET clause must be an integer.");
    }
    // A constant is checked now, anything else as the statement runs.
    const Expr* constant = &e;
    bool negative = false;
    // Each minus flips the sign, so - -5 counts as the constant 5. Zero passes as an offset but
    // not as a FETCH count.
    while (constant->kind == ExprKind::Unary && constant->as<UnaryExpr>().op == UnaryOp::Minus) {
        negative = !negative;
        constant = constant->as<UnaryExpr>().operand.get();
    }
    if (constant->kind == ExprKind::Literal &&
        constant->as<LiteralExpr>().literalKind == LiteralKind::Integer) {
        int64_t n = std::get<int64_t>(constant->as<LiteralExpr>().value);
        if (negative) n = -n;
        if (!fetch && n < 0)
            return t_.fail(10742, 15,
                           "The offset specified in a OFFSET clause may not be negative.");
        if (fetch && n < 1)
            return t_.fail(10744, 15,
                           "The number of rows provided for a FETCH clause must be greater then "
                           "zero.");
        sql = std::to_string(n);
        return true;
    }
    sql = "tsql_row_count(" + v.sql + ", " + (fetch ? "1" : "0") + ")";
    return true;
}

bool QueryTranslator::orderBy(const SelectStmt& q, const Scope& scope, bool positionalNames,
                              QueryPlan& out) {
    std::string o;
    for (const auto& item : q.orderBy) {
        std::string term;
        const Expr& e = *item.expr;
        // An integer literal is a position in the select list, counted from 1: with three columns,
        // 0 and 4 are refused.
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
            // An unqualified name is first looked up among the output columns, where the first
            // match wins. In a plain SELECT only indexes below the number of written items count,
            // as * can expand to more columns than items.
            if (e.kind == ExprKind::Column && e.as<ColumnExpr>().table.empty())
                for (std::size_t i = 0; i < out.columns.size() && !position; ++i)
                    if (sameName(out.columns[i].name, e.as<ColumnExpr>().column) &&
                        (!q.unions.empty() || positionalNames || q.query.items.size() > i))
                        position = int(i + 1);
            TypedSql v;
            if (position) out.orderColumns.push_back(uint16_t(position));
            // A union or a query with positional names is sorted by column number, without binding
            // the name in scope.
            if (position && (!q.unions.empty() || positionalNames)) {
                term = std::to_string(position);
            } else if (position && !t_.expr(e, scope, v)) {
                // The name does not bind in scope but matches an output column, such as an alias,
                // so the sort uses the output name.
                term = quoteIdent(out.columns[position - 1].name);
                if (isChar(out.columns[position - 1].type)) term += " COLLATE TSQL";
            } else if (position) {
                term = v.sql + (isChar(v.type) ? collateSql(v) : "");
            } else {
                if (!t_.expr(e, scope, v)) return false;
                term = v.sql + (isChar(v.type) ? collateSql(v) : "");
            }
            // A failed try at binding an alias leaves an error behind, though the item was
            // resolved.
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
