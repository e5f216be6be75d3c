/*
 * Turns a T-SQL CASE into a searched CASE for SQLite. All branches are bound first, with
 * conditions and results collected side by side. Only then is one common type worked out over the
 * results, and each result is converted to it as the text is built.
 */
#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::caseExpr(const CaseExpr& c, const Scope& scope, TypedSql& out) {
    TypedSql operand;
    if (c.operand && !expr(*c.operand, scope, operand)) return false;
    std::vector<std::string> whens;
    std::vector<TypedSql> results;
    for (const auto& w : c.whens) {
        std::string cond;
        // A simple CASE becomes one equality test per WHEN, so the operand's text is repeated in
        // each of them.
        if (c.operand) {
            TypedSql v;
            if (!expr(*w.when, scope, v) || !comparison(BinaryOp::Eq, operand, v, cond))
                return false;
        } else if (!condition(*w.when, scope, cond)) {
            return false;
        }
        whens.push_back(cond);
        TypedSql r;
        if (!expr(*w.then, scope, r)) return false;
        results.push_back(r);
    }
    if (c.elseResult) {
        TypedSql r;
        if (!expr(*c.elseResult, scope, r)) return false;
        results.push_back(r);
    }
    std::vector<ColumnType> ts;
    for (const auto& r : results)
        if (!r.nullLiteral) ts.push_back(r.type);
    // Bare NULL results have no say in the type; when there is nothing else, int stands in.
    if (ts.empty()) ts.push_back(types::intType());
    if (!types::commonType(ts, out.type, error)) return false;
    out.sql = "(CASE";
    for (std::size_t i = 0; i < whens.size(); ++i) {
        std::string v;
        if (!convertTo(results[i], out.type, v)) return false;
        out.sql += " WHEN " + whens[i] + " THEN " + v;
        out.aggregate = out.aggregate || results[i].aggregate;
    }
    if (c.elseResult) {
        std::string v;
        // With an ELSE, results holds one entry more than whens, and that last entry is the ELSE
        // value.
        if (!convertTo(results.back(), out.type, v)) return false;
        out.sql += " ELSE " + v;
    }
    out.sql += " END)";
    return true;
}

}  // namespace qsrv
