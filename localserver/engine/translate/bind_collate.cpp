/*
 * Applies COLLATE clauses and settles which collation governs an operation on two strings. collate
 * marks its result as explicitly collated, and commonCollation ranks two operands by that mark and
 * by their collation names. Comparisons and LIKE call commonCollation before they write the
 * collation into their SQL.
 */
#include "translator.h"

#include "functions.h"
#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

// How a conflict message names the operation.
const char* operationName(BinaryOp op) {
    switch (op) {
        case BinaryOp::Ne:
            return "not equal to";
        case BinaryOp::Lt:
        case BinaryOp::NotGt:
            return "less than";
        case BinaryOp::Gt:
        case BinaryOp::NotLt:
            return "greater than";
        case BinaryOp::Le:
            return "less than or equal to";
        case BinaryOp::Ge:
            return "greater than or equal to";
        // Operators without wording of their own, Eq among them, end up here.
        default:
            return "equal to";
    }
}

}  // namespace

bool Translator::collate(const CollateExpr& c, const Scope& scope, TypedSql& out) {
    TypedSql v;
    if (!expr(*c.operand, scope, v)) return false;
    const std::optional<std::string> collation = types::sqliteCollation(c.collation);
    if (!collation) return fail(448, 16, "Invalid collation '" + c.collation + "'.");
    // A NULL literal may carry a COLLATE clause although it is not character data.
    if (!isChar(v.type) && !v.nullLiteral)
        return fail(447, 16,
                    "Expression type " + std::string(types::baseTypeName(v.type.type)) +
                        " is invalid for COLLATE clause.");
    out = std::move(v);
    out.sql = "(" + out.sql + " COLLATE " + *collation + ")";
    // Two names are kept: the SQLite one goes into the SQL text, the T-SQL one serves to detect
    // conflicts and to word the message.
    out.collation = *collation;
    out.collationName = c.collation;
    out.collationExplicit = true;
    return true;
}

// A non-null operation replaces the wording that op would give in the conflict message.
bool Translator::commonCollation(const TypedSql& a, const TypedSql& b, BinaryOp op,
                                 std::string& out, const char* operation) {
    // A COLLATE clause wins over a column's collation, which wins over the default; two
    // different ones of the same rank conflict (two of the same rules are still two).
    const TypedSql* winner = nullptr;
    if (a.collationExplicit || b.collationExplicit) {
        if (a.collationExplicit && b.collationExplicit &&
            !equalsNoCase(a.collationName, b.collationName))
            winner = nullptr;
        else
            winner = a.collationExplicit ? &a : &b;
    } else if (!a.collationName.empty() || !b.collationName.empty()) {
        // Two columns conflict only when both name a collation and the names differ, ignoring
        // case; if just one has a name, that one wins.
        if (!a.collationName.empty() && !b.collationName.empty() &&
            !equalsNoCase(a.collationName, b.collationName))
            winner = nullptr;
        else
            winner = !a.collationName.empty() ? &a : &b;
    } else {
        out = "TSQL";
        return true;
    }
    // No winner means a conflict by now, because the case without any collation has already
    // returned the default.
    if (!winner)
        return fail(468, 16,
                    "Cannot resolve the collation conflict between \"" + a.collationName +
                        "\" and \"" + b.collationName + "\" in the " +
                        (operation ? operation : operationName(op)) + " operation.");
    out = winner->collation;
    return true;
}

}  // namespace qsrv
