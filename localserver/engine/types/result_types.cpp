/*
 * Works out the result types of T-SQL expressions: arithmetic, bitwise operators, negation,
 * branches that must share one type, aggregates and literals. Only types are examined, except for
 * literals, whose value sets the length or precision. Mixed operands are settled by type
 * precedence, and computed decimal shapes go through cappedDecimal to stay within the maximum
 * precision. Functions that can refuse their operands return false with error filled and out
 * untouched, so a caller must test the result before using out.
 */
#include "result_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "convert.h"
#include "decimal_math.h"
#include "text_case.h"
#include "type_error.h"
#include "type_facts.h"
#include "type_names.h"
#include "utf8_text.h"

namespace qsrv::types {

namespace {

// The operator names for message 403; the lower-case names used by message 8117 are kept in
// separate tables.
std::string_view opName(ArithOp op) {
    switch (op) {
        case ArithOp::Add:
            return "ADD";
        case ArithOp::Subtract:
            return "MINUS";
        case ArithOp::Multiply:
            return "MULTIPLY";
        case ArithOp::Divide:
            return "DIVIDE";
        case ArithOp::Modulo:
            return "MODULO";
    }
    return "ADD";
}

Message invalidOperator(std::string_view op, SqlType t) {
    return typeError(403, "Invalid operator for datatype op: " + std::string(op) +
                              " type: " + upperCopy(baseTypeName(t)) + ".");
}

// Integer digits and scale a numeric type needs to hold every value of `t` exactly.
void exactShape(const ColumnType& t, int& intDigits, int& scale) {
    // Integer and fixed-size exact types take their shape from the type table, because their
    // ColumnType need not carry a precision or scale.
    const TypeFacts& f = typeFacts(t.type);
    if (f.family == TypeFamily::Integer || (f.family == TypeFamily::Exact && f.fixedSize)) {
        intDigits = f.precision - f.scale;
        scale = f.scale;
        return;
    }
    scale = t.scale;
    // A precision of 0 means it was not given and counts as 18.
    intDigits = (t.precision == 0 ? 18 : t.precision) - t.scale;
}

// Caps precision at 38, giving up scale but keeping at least six digits of it.
ColumnType cappedDecimal(SqlType kind, int p, int s) {
    if (p > kMaxPrecision) {
        // With p = 45 and s = 10 the excess is 7; the scale would fall to 3 but stops at 6, giving
        // (38, 6). A scale already below six is left alone, so p = 40 and s = 4 gives (38, 4), and
        // the loss falls on the integer digits.
        const int over = p - kMaxPrecision;
        s = std::max(s - over, std::min(s, 6));
        p = kMaxPrecision;
    }
    p = std::max(p, 1);
    s = std::clamp(s, 0, p);
    ColumnType t = decimalType(static_cast<uint8_t>(p), static_cast<uint8_t>(s));
    // decimalType sets its own kind, so the requested one is put back to keep numeric and decimal
    // apart.
    t.type = kind;
    return t;
}

const ColumnType& higher(const ColumnType& a, const ColumnType& b) {
    // Equal precedence keeps the left operand.
    return typePrecedence(b.type) > typePrecedence(a.type) ? b : a;
}

// Expects operands that are already numeric; arithmeticResultType replaces strings and binaries
// first. The type with the higher precedence picks the branch, and only decimals compute a new
// precision and scale.
bool numericResult(ArithOp op, ColumnType a, ColumnType b, ColumnType& out, Message& error) {
    const ColumnType& h = higher(a, b);
    if (op == ArithOp::Modulo && (!isIntegerType(a.type) || !isIntegerType(b.type))) {
        // The message names the operand that is not an integer, the left one if neither is.
        const SqlType bad = isIntegerType(a.type) ? b.type : a.type;
        error = invalidOperator(opName(op), bad);
        return false;
    }
    if (isApproxType(h.type)) {
        out = normalized(ColumnType{h.type, 0, 0, 0});
        return true;
    }
    if (h.type == SqlType::Decimal || h.type == SqlType::Numeric) {
        int i1 = 0, s1 = 0, i2 = 0, s2 = 0;
        exactShape(a, i1, s1);
        exactShape(b, i2, s2);
        const int p1 = i1 + s1;
        const int p2 = i2 + s2;
        switch (op) {
            case ArithOp::Add:
            case ArithOp::Subtract: {
                // Room for the larger integer part, the larger scale and one carry digit: (5, 2)
                // plus (4, 1) gives 3 + 2 + 1 = 6 digits and type (6, 2).
                const int s = std::max(s1, s2);
                out = cappedDecimal(h.type, std::max(i1, i2) + s + 1, s);
                return true;
            }
            case ArithOp::Multiply:
                // Both digits and scales add up, plus one digit: (5, 2) times (4, 1) gives (10,
                // 3).
                out = cappedDecimal(h.type, p1 + p2 + 1, s1 + s2);
                return true;
            case ArithOp::Divide: {
                // A quotient keeps at least six decimals. For (5, 2) divided by (4, 1) the scale
                // is 2 + 4 + 1 = 7 and the precision 5 - 2 + 1 + 7 = 11.
                const int s = std::max(6, s1 + p2 + 1);
                out = cappedDecimal(h.type, p1 - s1 + s2 + s, s);
                return true;
            }
            case ArithOp::Modulo:
                break;
        }
        out = cappedDecimal(h.type, std::min(i1, i2) + std::max(s1, s2), std::max(s1, s2));
        return true;
    }
    if (h.type == SqlType::Money || h.type == SqlType::SmallMoney) {
        out = normalized(ColumnType{h.type, 0, 0, 0});
        return true;
    }
    // Integers: bit with bit gives int.
    SqlType t = h.type;
    // Bit is handled after the precedence choice, so it matters only when bit is the winning type;
    // bit with smallint stays smallint.
    if (t == SqlType::Bit) t = SqlType::Int;
    out = normalized(ColumnType{t, 0, 0, 0});
    return true;
}

}  // namespace

// The tests run from the most restrictive type groups to plain numbers, and later steps rely on
// the earlier ones having returned. The order also decides which message a bad pair gets: a
// uniqueidentifier beside a date, for example, is refused for the uniqueidentifier.
bool arithmeticResultType(ArithOp op, const ColumnType& a, const ColumnType& b, ColumnType& out,
                          Message& error) {
    const bool aChar = isCharType(a.type), bChar = isCharType(b.type);
    const bool aBin = isBinaryType(a.type), bBin = isBinaryType(b.type);
    for (const SqlType t : {a.type, b.type})
        if (isGuidType(t) || isXmlType(t) || isVariantType(t)) {
            static constexpr std::string_view kOps[] = {"add", "subtract", "multiply", "divide",
                                                        "modulo"};
            // kOps is indexed by the numeric value of op, so its order must follow the ArithOp
            // enumerators. The operands are tried left to right and the first unsuitable one is
            // named.
            error = typeError(8117, "Operand data type " + std::string(baseTypeName(t)) +
                                        " is invalid for " +
                                        std::string(kOps[static_cast<int>(op)]) + " operator.");
            return false;
        }
    if (isLobType(a.type) || isLobType(b.type)) {
        error = invalidOperator(opName(op), isLobType(a.type) ? a.type : b.type);
        return false;
    }
    // Strings and binaries: only + (concatenation).
    if ((aChar && bChar) || (aBin && bBin)) {
        if (op != ArithOp::Add) {
            error = invalidOperator(opName(op), a.type);
            return false;
        }
        const bool wide = isUnicodeType(a.type) || isUnicodeType(b.type);
        // A Unicode operand on either side makes the result Unicode and lowers the length limit to
        // 4000 characters.
        const int32_t most = wide ? 4000 : kMaxCharLength;
        // A (max) operand makes a (max) result.
        const int32_t len = a.length > most || b.length > most
                                ? a.length > most ? a.length : b.length
                                : std::min<int32_t>(a.length + b.length, most);
        if (aChar) {
            // The result is fixed-length only if both operands are: char(10) + char(20) is
            // char(30), but char(10) + varchar(20) is varchar(30).
            const bool fixed = (a.type == SqlType::Char || a.type == SqlType::NChar) &&
                               (b.type == SqlType::Char || b.type == SqlType::NChar);
            out = fixed ? charType(len) : varcharType(len);
            // charType and varcharType build the non-Unicode kinds, so the type is changed
            // afterwards while the length stays.
            if (wide) out.type = fixed ? SqlType::NChar : SqlType::NVarChar;
        } else {
            out = a.type == SqlType::Binary && b.type == SqlType::Binary
                      ? ColumnType{SqlType::Binary, len, 0, 0}
                      : varbinaryType(len);
        }
        return true;
    }
    if ((aChar && bBin) || (aBin && bChar)) {
        // The message runs from the character type to the binary type, whichever side each is on.
        error = implicitConversionError(aChar ? a.type : b.type, aChar ? b.type : a.type);
        return false;
    }
    // The newer date and time types take no arithmetic at all: DATEADD does it.
    if (isTemporalType(a.type) || isTemporalType(b.type)) {
        const bool aTemporal = isTemporalType(a.type);
        const ColumnType& other = aTemporal ? b : a;
        // A number or binary beside a temporal operand is reported as a clash of both types in
        // their written order. Anything else, including two temporal operands, is reported as an
        // invalid operand, naming the left one when both are temporal.
        if (isNumericType(other.type) || isBinaryType(other.type)) {
            error =
                typeError(206, "Operand type clash: " + std::string(baseTypeName(a.type)) +
                                   " is incompatible with " + std::string(baseTypeName(b.type)));
            return false;
        }
        static constexpr std::string_view kOps[] = {"add", "subtract", "multiply", "divide",
                                                    "modulo"};
        error = typeError(8117, "Operand data type " +
                                    std::string(baseTypeName(aTemporal ? a.type : b.type)) +
                                    " is invalid for " +
                                    std::string(kOps[static_cast<size_t>(op)]) + " operator.");
        return false;
    }
    const bool aDate = isDateType(a.type), bDate = isDateType(b.type);
    // Only the types accepted by isDateType get here, and only for + and -. A number or string on
    // the other side is allowed and does not change the result, so datetime + int is datetime, and
    // so is the difference of two datetimes.
    if (aDate || bDate) {
        if (op != ArithOp::Add && op != ArithOp::Subtract) {
            error = invalidOperator(opName(op), aDate ? a.type : b.type);
            return false;
        }
        const ColumnType& other = aDate ? b : a;
        if (isBinaryType(other.type)) {
            // The message names datetime as the target even when the operand is smalldatetime.
            error = implicitConversionError(other.type, SqlType::DateTime);
            return false;
        }
        // datetime beats smalldatetime.
        const bool wide = a.type == SqlType::DateTime || b.type == SqlType::DateTime;
        out = normalized(ColumnType{wide ? SqlType::DateTime : SqlType::SmallDateTime, 0, 0, 0});
        return true;
    }
    // A string against a number takes the number's type.
    ColumnType x = a, y = b;
    // Two strings have returned above, so at most one side is a string here and copying the other
    // side gives a real type. A string plus decimal(5, 2) is therefore computed as two (5, 2)
    // operands and gives (6, 2).
    if (aChar) x = y;
    if (bChar) y = x;
    // A binary operand counts as int. This follows the string step so that it also covers a type
    // copied from a binary.
    if (isBinaryType(x.type)) x = intType();
    if (isBinaryType(y.type)) y = intType();
    return numericResult(op, x, y, out, error);
}

// Integers and binaries are the operands accepted, with kNames indexed by the numeric value of op.
// Unlike arithmetic, bit with bit stays bit here.
bool bitwiseResultType(BitOp op, const ColumnType& a, const ColumnType& b, ColumnType& out,
                       Message& error) {
    static constexpr std::array<std::string_view, 3> kNames{"&", "|", "^"};
    for (const ColumnType* t : {&a, &b}) {
        if (!isIntegerType(t->type) && !isBinaryType(t->type)) {
            error = invalidOperator(kNames[static_cast<size_t>(op)], t->type);
            return false;
        }
    }
    // Binaries count as int, so two of them give int, while a binary with bigint gives bigint.
    ColumnType x = isBinaryType(a.type) ? intType() : a;
    ColumnType y = isBinaryType(b.type) ? intType() : b;
    out = normalized(ColumnType{higher(x, y).type, 0, 0, 0});
    return true;
}

bool negateResultType(const ColumnType& a, ColumnType& out, Message& error) {
    if (isTemporalType(a.type)) {
        error = typeError(8117, "Operand data type " + std::string(baseTypeName(a.type)) +
                                    " is invalid for minus operator.");
        return false;
    }
    if (!isNumericType(a.type)) {
        // Strings, binaries and the other types that are not numeric end here, after the temporal
        // types have had their own message.
        error = invalidOperator("MINUS", a.type);
        return false;
    }
    out = a;
    // Tinyint holds only 0 to 255 and bit only 0 and 1, so neither could store the negated value.
    if (out.type == SqlType::Bit || out.type == SqlType::TinyInt) out = intType();
    return true;
}

// Finds one type that all the branches can convert to. The highest precedence picks the kind, then
// every branch is checked for an implicit conversion, and only after that are length, scale or
// precision widened over all branches.
bool commonType(std::span<const ColumnType> types, ColumnType& out, Message& error) {
    if (types.empty()) {
        // With no branches to judge by, the result defaults to int.
        out = intType();
        return true;
    }
    ColumnType best = types[0];
    for (const ColumnType& t : types) {
        // The strict comparison keeps the first of several types with equal precedence.
        if (typePrecedence(t.type) > typePrecedence(best.type)) best = t;
    }
    for (const ColumnType& t : types) {
        if (!isImplicitlyConvertible(t.type, best.type)) {
            error = implicitConversionError(t.type, best.type);
            return false;
        }
    }
    if (isCharType(best.type) || isBinaryType(best.type)) {
        int32_t len = 0;
        bool variable = false;
        for (const ColumnType& t : types) {
            if (isCharType(t.type) || isBinaryType(t.type)) {
                // Only string and binary branches have a length that counts. One variable-length
                // branch makes the result variable, so char(8) with varchar(5) gives varchar(8).
                len = std::max(len, t.length);
                variable = variable || t.type == SqlType::VarChar || t.type == SqlType::VarBinary ||
                           t.type == SqlType::NVarChar;
            }
        }
        out = best;
        if (!isLobType(best.type)) {
            // A length of 0 is raised to 1, the shortest that can be declared.
            out.length = std::max<int32_t>(len, 1);
            if (variable && best.type == SqlType::Char) out.type = SqlType::VarChar;
            if (variable && best.type == SqlType::Binary) out.type = SqlType::VarBinary;
        }
        return true;
    }
    if (isTemporalType(best.type)) {
        // The finest fraction of the temporal branches; datetime brings three digits.
        uint8_t scale = 0;
        for (const ColumnType& t : types) {
            if (isTemporalType(t.type)) scale = std::max(scale, t.scale);
            if (t.type == SqlType::DateTime) scale = std::max<uint8_t>(scale, 3);
        }
        out = best;
        // The scale is set before normalized is called so that the other fields are derived from
        // the final scale.
        out.scale = scale;
        out = normalized(out);
        return true;
    }
    if (best.type == SqlType::Decimal || best.type == SqlType::Numeric) {
        int intDigits = 0, scale = 0;
        for (const ColumnType& t : types) {
            // Branches such as strings have no digits to contribute; they take whatever shape the
            // exact and integer branches need.
            if (!isIntegerType(t.type) && !isExactType(t.type)) continue;
            int i = 0, s = 0;
            exactShape(t, i, s);
            intDigits = std::max(intDigits, i);
            scale = std::max(scale, s);
        }
        // Integer digits and scale are widened separately: (5, 2) has three integer digits and (6,
        // 4) has two, so the result is 3 + 4 = 7 digits, type (7, 4). Nothing is added up, so no
        // carry digit is needed.
        out = cappedDecimal(best.type, intDigits + scale, scale);
        return true;
    }
    out = normalized(best);
    return true;
}

// Count ignores its argument type, Min and Max return it unchanged, and Sum and Avg widen it so
// that totals have more room than a single value.
bool aggregateResultType(Aggregate agg, const ColumnType& arg, ColumnType& out, Message& error) {
    if (agg == Aggregate::Count) {
        out = intType();
        return true;
    }
    if (agg == Aggregate::Min || agg == Aggregate::Max) {
        // Tested ahead of the large-object check so that xml gets message 8117 rather than 409.
        if (isXmlType(arg.type)) {
            error = typeError(8117, std::string("Operand data type xml is invalid for ") +
                                        (agg == Aggregate::Min ? "min" : "max") + " operator.");
            return false;
        }
        if (isLobType(arg.type) || arg.type == SqlType::Bit) {
            error = typeError(409, "The " + std::string(agg == Aggregate::Min ? "min" : "max") +
                                       " aggregate operation cannot take a " +
                                       std::string(baseTypeName(arg.type)) +
                                       " data type as an argument.");
            return false;
        }
        out = arg;
        return true;
    }
    if (isTemporalType(arg.type)) {
        error = typeError(8117, "Operand data type " + std::string(baseTypeName(arg.type)) +
                                    " is invalid for " + (agg == Aggregate::Sum ? "sum" : "avg") +
                                    " operator.");
        return false;
    }
    // Bit is refused by hand because isNumericType accepts it.
    if (!isNumericType(arg.type) || arg.type == SqlType::Bit) {
        error =
            typeError(409, "The sum or average aggregate operation cannot take a " +
                               std::string(baseTypeName(arg.type)) + " data type as an argument.");
        return false;
    }
    switch (arg.type) {
        case SqlType::TinyInt:
        case SqlType::SmallInt:
        case SqlType::Int:
            // The narrower integers are summed and averaged as int, so avg over tinyint also has
            // an integer type.
            out = intType();
            return true;
        case SqlType::BigInt:
            out = normalized(ColumnType{SqlType::BigInt, 8, 0, 0});
            return true;
        case SqlType::Real:
        case SqlType::Float:
            out = floatType();
            return true;
        case SqlType::Money:
        case SqlType::SmallMoney:
            out = moneyType();
            return true;
        default: {
            // Sum keeps the argument's scale and Avg has at least six decimals: decimal(10, 2)
            // gives (38, 2) for Sum and (38, 6) for Avg.
            const int s = agg == Aggregate::Avg ? std::max<int>(arg.scale, 6) : arg.scale;
            out = cappedDecimal(arg.type, kMaxPrecision, s);
            return true;
        }
    }
}

ColumnType literalType(const Value& v, uint8_t precision, uint8_t scale) {
    // The case numbers are positions in the Value variant, so reordering its alternatives would
    // silently change the types chosen here. Null has no case of its own and becomes int through
    // the default.
    switch (v.index()) {
        case 1: {
            const int64_t x = std::get<int64_t>(v);
            if (x >= INT32_MIN && x <= INT32_MAX) return intType();
            const std::string digits = std::to_string(x < 0 ? -x : x);
            // Whole numbers outside the int range become numeric rather than bigint, with one
            // digit of precision for each digit written: 3000000000 is numeric(10, 0).
            return cappedDecimal(SqlType::Numeric, static_cast<int>(digits.size()), 0);
        }
        case 2:
            return floatType();
        case 3: {
            const auto& d = std::get<Decimal>(v);
            const int s = d.scale;
            // Precision must cover the scale as well as the digits: 0.05 has one digit, 5, but
            // scale 2, so it needs at least precision 2. Zero is counted as one digit.
            const int p = std::max({static_cast<int>(precision), static_cast<int>(scale), s,
                                    d.unscaled == 0 ? 1 : digitCount(d.unscaled)});
            return cappedDecimal(SqlType::Numeric, p, s);
        }
        case 4:
            return dateTimeType();
        case 5: {
            const auto& s = std::get<std::string>(v);
            // The length counts characters, not UTF-8 bytes, and an empty string still gets length
            // 1.
            return varcharType(std::max<int32_t>(1, static_cast<int32_t>(utf8Length(s))));
        }
        case 6: {
            const auto& b = std::get<Bytes>(v);
            return varbinaryType(std::max<int32_t>(1, static_cast<int32_t>(b.data.size())));
        }
        case 7: {
            const auto& t = std::get<Timestamp>(v);
            // The value records which temporal type it is and how many fraction digits it has, so
            // both are carried over.
            return normalized(ColumnType{t.type, 0, 0, t.scale});
        }
        default:
            return intType();
    }
}

// The literal's kind is looked at first because the value alone would give another type: a money
// amount held as a Decimal would be typed numeric.
ColumnType literalType(const tsql::LiteralExpr& literal) {
    switch (literal.literalKind) {
        case tsql::LiteralKind::Money:
            return moneyType();
        case tsql::LiteralKind::Float:
            return floatType();
        case tsql::LiteralKind::String:
            if (literal.unicode) {
                const auto& s = std::get<std::string>(literal.value);
                // Nvarchar lengths are in UTF-16 units, so a character outside the basic plane
                // counts as two.
                return {SqlType::NVarChar, std::max<int32_t>(1, int32_t(utf16Length(s))), 0, 0};
            }
            return literalType(literal.value, literal.precision, literal.scale);
        default:
            return literalType(literal.value, literal.precision, literal.scale);
    }
}

}  // namespace qsrv::types
