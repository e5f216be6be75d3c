/*
 * Translates NOT, unary plus, minus and ~ into SQL, with the result type that goes with each.
 */
#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::unary(const UnaryExpr& u, const Scope& scope, TypedSql& out) {
    if (u.op == UnaryOp::Not) {
        std::string c;
        if (!condition(*u.operand, scope, c)) return false;
        out.sql = "(NOT " + c + ")";
        out.boolean = true;
        out.type = types::bitType();
        return true;
    }
    TypedSql a;
    if (!expr(*u.operand, scope, a)) return false;
    out.aggregate = a.aggregate;
    if (u.op == UnaryOp::Plus) {
        // Plus copies the whole operand, so a NULL literal, for one, stays a NULL literal.
        out = a;
        return true;
    }
    // This runs for ~ too, so a type it refuses fails for both operators; for non-integers its
    // result is also the type of ~.
    if (!types::negateResultType(a.type, out.type, error)) return false;
    if (u.op == UnaryOp::Minus) {
        out.sql = "tsql_neg(" + a.sql + ", " + code(a.type) + ")";
        return true;
    }
    // ~ keeps an integer's own type: ~convert(tinyint, 0) is 255.
    if (types::isIntegerType(a.type.type)) {
        out.type = a.type;
        out.sql = "tsql_bitnot(" + a.sql + ", " + code(a.type) + ")";
        return true;
    }
    out.sql = "tsql_bitnot(" + a.sql + ")";
    return true;
}

}  // namespace qsrv
