/*
 * Turns LIKE into a call of tsql_like. An operand that is not text is converted to varchar(255)
 * first.
 */
#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::like(const LikeExpr& l, const Scope& scope, TypedSql& out) {
    TypedSql a, p, esc;
    if (!expr(*l.operand, scope, a) || !expr(*l.pattern, scope, p)) return false;
    std::string left = a.sql;
    if (!a.nullLiteral && !isChar(a.type) && !convertTo(a, types::varcharType(255), left))
        return false;
    std::string collation;
    // Eq is only a filler here, since "like" names the operation in a conflict message.
    if (!commonCollation(a, p, BinaryOp::Eq, collation, "like")) return false;
    out.sql = "tsql_like(" + left + ", " + p.sql;
    if (l.escape) {
        if (!expr(*l.escape, scope, esc)) return false;
        out.sql += ", " + esc.sql;
    } else if (collation != "TSQL") {
        // The collation is the fourth argument, so NULL holds the place of a missing escape.
        out.sql += ", NULL";
    }
    if (collation != "TSQL") out.sql += ", '" + collation + "'";
    out.sql += ")";
    out.sql = l.negated ? "(NOT " + out.sql + ")" : "(" + out.sql + ")";
    out.boolean = true;
    return true;
}

}  // namespace qsrv
