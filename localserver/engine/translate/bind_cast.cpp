/*
 * Converts bound expressions from one type to another by rewriting their SQL text. convertTo is
 * the implicit path: it keeps the text when the stored value already suits the target and
 * otherwise wraps it in tsql_convert with both type codes. assignTo puts a length check inside
 * that path, and convert serves the explicit CONVERT, which has its own table of permitted pairs
 * and an optional style. A refused conversion returns false with the message in error.
 */
#include "translator.h"

#include "convert.h"
#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::convertTo(const TypedSql& v, const ColumnType& to, std::string& out) {
    if (v.nullLiteral) {
        out = "NULL";
        return true;
    }
    const ColumnType& from = v.type;
    bool same = from.type == to.type;
    if (same) {
        switch (to.type) {
            case SqlType::Char:
            case SqlType::Binary:
                // Fixed-length values are padded to their length, so char(5) into char(10) still
                // needs converting, while varchar(5) into varchar(10) does not.
                same = from.length == to.length;
                break;
            case SqlType::VarChar:
            case SqlType::VarBinary:
                same = from.length <= to.length;
                break;
            case SqlType::Decimal:
            case SqlType::Numeric:
                // The stored number is unscaled, so the scale must be equal: 1.5 is 15 at scale 1
                // but 150 at scale 2. The storage form, integer or bytes, must agree too.
                same = from.scale == to.scale && from.precision <= to.precision &&
                       types::storesWideExact(from) == types::storesWideExact(to);
                break;
            case SqlType::Time:
            case SqlType::DateTime2:
            case SqlType::DateTimeOffset:
                // A finer fraction is rounded to the coarser one.
                same = from.scale <= to.scale;
                break;
            default:
                break;
        }
    }
    // Widening integers and text into text need no work.
    if (!same && types::isIntegerType(from.type) && types::isIntegerType(to.type) &&
        types::dataLength(from) < types::dataLength(to) && from.type != SqlType::Bit &&
        to.type != SqlType::Bit)
        same = true;
    if (!same && to.type == SqlType::Text && isChar(from)) same = true;
    if (!same && to.type == SqlType::Image && types::isBinaryType(from.type)) same = true;
    // Float into real is the one pair here that still goes through tsql_convert, since real keeps
    // fewer digits.
    if (!same && (to.type == SqlType::Float || to.type == SqlType::Real) &&
        (types::isIntegerType(from.type) || types::isApproxType(from.type)))
        same = to.type == SqlType::Float || from.type != SqlType::Float;
    if (same) {
        out = v.sql;
        return true;
    }
    if (!types::isImplicitlyConvertible(from.type, to.type)) {
        error = types::implicitConversionError(from.type, to.type);
        return false;
    }
    out = "tsql_convert(" + v.sql + ", " + code(from) + ", " + code(to) + ", -1)";
    return true;
}

bool Translator::assignTo(const TypedSql& v, const ColumnType& to, std::string& out) {
    // The length check concerns only character or binary values going into a character or binary
    // target with a declared size, and only while ANSI_WARNINGS is on.
    const bool sized = (isChar(to) || types::isBinaryType(to.type)) && !types::isLobType(to.type);
    if (!s_.ansiWarnings() || v.nullLiteral || !sized ||
        !(isChar(v.type) || types::isBinaryType(v.type.type)))
        return convertTo(v, to, out);
    // The wrapped value keeps its source type, so convertTo still decides by itself whether a
    // conversion is needed around the tsql_fits call.
    TypedSql checked = v;
    checked.sql = "tsql_fits(" + v.sql + ", " + code(v.type) + ", " + code(to) + ")";
    return convertTo(checked, to, out);
}

bool Translator::convert(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };
    if (!f.typeArg || f.args.empty()) return fail(174, 15, "CONVERT needs a type and a value.");
    const TypeName& tn = *f.typeArg;
    types::DeclaredType dt;
    if (!types::resolveTypeName(tn, dt, error, /*inConvert=*/true)) {
        if (error.number == 2715) error = types::undefinedCastTypeError(tn.name);
        return false;
    }
    TypedSql a;
    if (!arg(0, a)) return false;
    // -1 means no style was given; convertTo passes the same value. A given style is bound like
    // any expression, so it need not be a constant.
    std::string style = "-1";
    if (f.args.size() > 1) {
        TypedSql st;
        if (!arg(1, st)) return false;
        style = st.sql;
    }
    // A bare NULL has no type to check, so it is accepted for every target and only takes on the
    // declared type.
    if (!a.nullLiteral && !types::isExplicitlyConvertible(a.type.type, dt.type.type)) {
        error = types::explicitConversionError(a.type.type, dt.type.type);
        return false;
    }
    out.type = dt.type;
    out.aggregate = a.aggregate;
    out.sql = a.nullLiteral ? "NULL"
                            : "tsql_convert(" + a.sql + ", " + code(a.type) + ", " + code(dt.type) +
                                  ", " + style + ")";
    return true;
}

}  // namespace qsrv
