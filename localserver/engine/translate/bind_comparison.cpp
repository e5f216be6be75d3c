/*
 * Builds the SQL for comparisons and for the IS NULL and BETWEEN tests. comparison sorts its
 * operands by type family and converts them until SQLite's own operators give the right answer,
 * leaving the remaining pairs to tsql_compare at run time. between is two such comparisons, and
 * CASE, IN lists and NULLIF also use comparison for their equality tests.
 */
#include "translator.h"

#include <utility>

#include "convert.h"
#include "translate_support.h"
#include "variant_compare.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::comparison(BinaryOp op, const TypedSql& a, const TypedSql& b, std::string& out) {
    const char* sqlOp = compareOp(op);
    // This comes before the NULL handling, so comparing xml with NULL is an error as well. IS NULL
    // on xml still works, since nullTest does not come through here.
    if (types::isXmlType(a.type.type) || types::isXmlType(b.type.type)) {
        error = types::xmlComparisonError();
        return false;
    }
    // NULL compared with = or <> tests for NULL with ANSI_NULLS off; with it on, as every
    // other comparison with NULL, it is unknown.
    if (a.nullLiteral || b.nullLiteral) {
        // When both sides are NULL, v is a NULL too, and with ANSI_NULLS off the equality becomes
        // (NULL IS NULL), which is true.
        const TypedSql& v = a.nullLiteral ? b : a;
        if (s_.ansiNulls()) {
            out = "(NULL)";
            return true;
        }
        if (op == BinaryOp::Eq) {
            out = "(" + v.sql + " IS NULL)";
            return true;
        }
        if (op == BinaryOp::Ne) {
            out = "(" + v.sql + " IS NOT NULL)";
            return true;
        }
        out = "(NULL)";
        return true;
    }
    // A uniqueidentifier meets only text, bytes and its own kind.
    for (const auto& [g, other] : {std::pair{&a, &b}, std::pair{&b, &a}})
        if (types::isGuidType(g->type.type) && !other->nullLiteral &&
            !types::isImplicitlyConvertible(other->type.type, SqlType::UniqueIdentifier)) {
            // The loop tries both orders, but the message names the types as they were written,
            // left then right.
            return fail(206, 16,
                        "Operand type clash: " + std::string(types::baseTypeName(a.type.type)) +
                            " is incompatible with " +
                            std::string(types::baseTypeName(b.type.type)));
        }
    // Family 2 is character data, 1 and everything from 100 up are numbers, 5 to 8 are dates and
    // times, and 0 has no direct comparison.
    int fa = family(a.type), fb = family(b.type);
    std::string left = a.sql, right = b.sql;
    // datetimeoffset values compare by their instant, whatever their offsets.
    const auto compared = [&](SqlType t) {
        if (t == SqlType::DateTimeOffset) right += " COLLATE TSQL_INSTANT";
        out = "(" + left + " " + sqlOp + " " + right + ")";
        return true;
    };
    if (fa == fb && fa != 0) {
        if (fa == 2) {
            std::string collation;
            if (!commonCollation(a, b, op, collation)) return false;
            // One COLLATE on the right is enough for SQLite to use it for the whole comparison; if
            // the left side has an explicit one, it is the same collation.
            right += " COLLATE " + collation;
        }
        return compared(a.type.type);
    }
    // Numbers of different storage meet in their common type, and so do the date and time
    // types.
    const auto numeric = [](int f) { return f == 1 || f >= 100; };
    const auto temporal = [](int f) { return f >= 5 && f <= 8; };
    if ((numeric(fa) && numeric(fb)) ||
        ((temporal(fa) || temporal(fb)) && fa != 0 && fb != 0 && fa != 2 && fb != 2)) {
        // Stored forms differ between these types: an int 3 is stored as 3, but a decimal(5,2)
        // 3.00 as 300. Both sides must be converted before they are compared.
        const ColumnType both[] = {a.type, b.type};
        ColumnType common;
        if (!types::commonType(both, common, error)) return false;
        if (!convertTo(a, common, left) || !convertTo(b, common, right)) return false;
        return compared(common.type);
    }
    // A character operand takes the other side's type.
    if (fa == 2 && fb != 0) {
        // In '5' = n with an int n, the text becomes an int. Text that meets a family 0 type is
        // left to tsql_compare below.
        if (!convertTo(a, b.type, left)) return false;
        return compared(b.type.type);
    }
    if (fb == 2 && fa != 0) {
        if (!convertTo(b, a.type, right)) return false;
        return compared(a.type.type);
    }
    // The result of tsql_compare is set against 0 with the original operator, so a < b becomes
    // tsql_compare(...) < 0.
    out = "(tsql_compare(" + left + ", " + code(a.type) + ", " + right + ", " + code(b.type) +
          ") " + sqlOp + " 0)";
    return true;
}

bool Translator::nullTest(const IsNullExpr& n, const Scope& scope, TypedSql& out) {
    TypedSql a;
    if (!expr(*n.operand, scope, a)) return false;
    out.sql = "(" + a.sql + (n.negated ? " IS NOT NULL)" : " IS NULL)");
    out.boolean = true;
    return true;
}

bool Translator::between(const BetweenExpr& b, const Scope& scope, TypedSql& out) {
    TypedSql a, lo, hi;
    if (!expr(*b.operand, scope, a) || !expr(*b.low, scope, lo) || !expr(*b.high, scope, hi))
        return false;
    std::string c1, c2;
    // The operand's text appears twice, and each bound settles its own common type and collation
    // with it. The bounds are not swapped, so 5 BETWEEN 10 AND 1 is false.
    if (!comparison(BinaryOp::Ge, a, lo, c1) || !comparison(BinaryOp::Le, a, hi, c2)) return false;
    // NOT covers both tests together: 9 NOT BETWEEN NULL AND 5 is true, because the upper test is
    // already false.
    out.sql = "(" + std::string(b.negated ? "NOT " : "") + "(" + c1 + " AND " + c2 + "))";
    out.boolean = true;
    return true;
}

}  // namespace qsrv
