/*
 * Embeds nested SELECTs in an expression as EXISTS tests, scalar values or ANY/ALL comparisons.
 * Each form has subquery() translate the SELECT with a Translator of its own, which gets the
 * caller's scope for correlated columns, and then wraps the resulting SQL.
 */
#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::subquery(const SelectStmt& q, const Scope& scope, QueryPlan& out) {
    Translator inner(s_, params_, paramTypes_);
    inheritInto(inner);
    if (!inner.query(q, &scope, out, true)) {
        error = inner.error;
        return false;
    }
    // The counter moves on past the inner query's aliases, so names made later here do not repeat
    // them.
    aliasCounter_ = inner.aliasCounter_;
    return true;
}

bool Translator::exists(const ExistsExpr& x, const Scope& scope, TypedSql& out) {
    QueryPlan q;
    if (!subquery(*x.query, scope, q)) return false;
    out.sql = "(EXISTS (" + q.sql + "))";
    out.boolean = true;
    return true;
}

bool Translator::scalarSubquery(const SubqueryExpr& x, const Scope& scope, TypedSql& out) {
    QueryPlan q;
    if (!subquery(*x.query, scope, q)) return false;
    if (q.columns.size() != 1)
        return fail(116, 16,
                    "Only one expression can be specified in the select list when the "
                    "subquery is not introduced with EXISTS.");
    out.sql = "(" + q.sql + ")";
    out.type = q.columns[0].type;
    return true;
}

bool Translator::quantified(const QuantifiedExpr& qe, const Scope& scope, TypedSql& out) {
    TypedSql a;
    if (!expr(*qe.left, scope, a)) return false;
    QueryPlan q;
    if (!subquery(*qe.query, scope, q)) return false;
    if (q.columns.empty()) return fail(116, 16, "The subquery has no columns.");
    TypedSql c;
    std::string al = alias();
    c.sql = al + ".\"c1\"";
    c.type = q.columns[0].type;
    std::string cmp;
    if (!comparison(qe.op, a, c, cmp)) return false;
    // An unknown comparison counts as failed for ALL: 5 > ALL (1, NULL) finds the NULL row, since
    // NOT coalesce(NULL, 0) is 1, and gives 0. With no rows ANY is 0 and ALL is 1.
    if (qe.quantifier == Quantifier::Any)
        out.sql = "(EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + al + " WHERE " + cmp + "))";
    else
        out.sql = "(NOT EXISTS (SELECT 1 FROM (" + q.sql + ") AS " + al + " WHERE NOT coalesce(" +
                  cmp + ", 0)))";
    out.boolean = true;
    return true;
}

}  // namespace qsrv
