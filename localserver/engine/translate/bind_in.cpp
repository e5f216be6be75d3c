/*
 * Translates both forms of IN. A value list is spelled out as equality tests joined by OR, so each
 * item follows the type, collation and NULL rules of comparison. A subquery keeps SQLite's own IN,
 * and the two sides are first brought into line using the type of the query's first column.
 */
#include "translator.h"

#include <span>
#include <utility>

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

// "a OR b OR c ..." nested as a balanced tree: SQLite counts a flat chain's length as its
// depth (at most 1000), and generated IN lists run to thousands of values.
std::string balancedOr(std::span<const std::string> terms) {
    // Only an empty list gets here, and it is false; the halves of two or more terms are never
    // empty.
    if (terms.empty()) return "0";
    if (terms.size() == 1) return terms[0];
    // Five terms split into two and three, giving ((a OR b) OR (c OR (d OR e))); 4096 terms nest
    // only 12 deep.
    const std::size_t half = terms.size() / 2;
    return "(" + balancedOr(terms.first(half)) + " OR " + balancedOr(terms.subspan(half)) + ")";
}

}  // namespace

bool Translator::inList(const InListExpr& in, const Scope& scope, TypedSql& out) {
    TypedSql a;
    if (!expr(*in.operand, scope, a)) return false;
    std::vector<std::string> terms;
    for (const auto& item : in.items) {
        TypedSql v;
        if (!expr(*item, scope, v)) return false;
        std::string c;
        if (!comparison(BinaryOp::Eq, a, v, c)) return false;
        terms.push_back(std::move(c));
    }
    const std::string parts = balancedOr(terms);
    // With ANSI_NULLS on, a NULL item makes the list unknown unless another item matches, so NOT
    // IN is then never true.
    out.sql = in.negated ? "(NOT (" + parts + "))" : "(" + parts + ")";
    out.boolean = true;
    return true;
}

bool Translator::inSubquery(const InSubqueryExpr& in, const Scope& scope, TypedSql& out) {
    TypedSql a;
    if (!expr(*in.operand, scope, a)) return false;
    QueryPlan q;
    if (!subquery(*in.query, scope, q)) return false;
    std::string left = a.sql;
    std::string right = q.sql;
    // Text on both sides needs a collation, numbers of different families a common type, and a
    // text operand takes the type of a non-text column. Other pairs go through unchanged.
    if (!q.columns.empty()) {
        const ColumnType& qt = q.columns[0].type;
        const int fa = family(a.type), fq = family(qt);
        const auto numeric = [](int f) { return f == 1 || f >= 100; };
        if (isChar(a.type) && isChar(qt)) {
            // SQLite takes the collation of an IN from its left operand, so it is set there.
            left += collateSql(a);
        } else if (fa != fq && numeric(fa) && numeric(fq)) {
            // Numbers of different storage meet in their common type.
            const ColumnType both[] = {a.type, qt};
            ColumnType common;
            if (!types::commonType(both, common, error)) return false;
            // To convert the query's values, the query is wrapped as a derived table under a fresh
            // alias, and its first column is read as c1.
            TypedSql c;
            const std::string al = alias();
            c.sql = al + ".\"c1\"";
            c.type = qt;
            std::string converted;
            if (!convertTo(a, common, left) || !convertTo(c, common, converted)) return false;
            right = "SELECT " + converted + " FROM (" + q.sql + ") AS " + al;
        } else if (fa != fq && isChar(a.type) && !convertTo(a, qt, left)) {
            return false;
        }
    }
    out.sql = "(" + left + (in.negated ? " NOT IN (" : " IN (") + right + "))";
    out.boolean = true;
    return true;
}

}  // namespace qsrv
