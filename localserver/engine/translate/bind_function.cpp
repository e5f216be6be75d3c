#include "translator.h"

#include <algorithm>

#include "functions.h"
#include "text_case.h"
#include "translate_support.h"
#include "type_names.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

// Functions whose string arguments the server converts to varchar first.
bool takesStrings(std::string_view name) {
    static const char* kNames[] = {"substring", "len",     "rtrim",     "ltrim",     "upper",
                                   "lower",     "reverse", "replicate", "right",     "left",
                                   "stuff",     "ascii",   "soundex",   "difference"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Functions that take the argument's type code right after the argument.
bool takesArgType(std::string_view name) {
    static const char* kNames[] = {"abs",  "round", "floor", "ceiling",
                                   "sign", "power", "len",   "datalength"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

bool isDatePartFunction(std::string_view name) {
    return name == "datepart" || name == "datename" || name == "datediff" || name == "dateadd" ||
           name == "datediff_big";
}

// The parts only the newer date functions know.
bool isNewDatePart(std::string_view part) {
    static const char* kNames[] = {"mcs",      "microsecond", "ns",    "nanosecond", "tz",
                                   "tzoffset", "isowk",       "isoww", "iso_week"};
    for (const char* n : kNames)
        if (equalsNoCase(part, n)) return true;
    return false;
}

// Which arguments are dates, for the functions that take each date with its type code.
std::vector<std::size_t> dateArguments(std::string_view name) {
    if (name == "datepart" || name == "datename") return {1};
    if (name == "datediff" || name == "datediff_big") return {1, 2};
    if (name == "dateadd") return {2};
    if (name == "todatetimeoffset" || name == "switchoffset" || name == "eomonth") return {0};
    return {};
}

bool alwaysTyped(std::string_view name) {
    return name == "datediff_big" || name == "todatetimeoffset" || name == "switchoffset" ||
           name == "eomonth";
}

}  // namespace

// The functions with a translation of their own; everything else is a scalar function of
// the types library.
bool Translator::function(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const std::string& name = f.name;
    if (name == "count" || name == "sum" || name == "avg" || name == "min" || name == "max")
        return aggregate(f, scope, out);
    if (name == "textptr") return textPtr(f, scope, out);
    if (name == "textvalid") return textValid(f, scope, out);
    if (name == "convert") return convert(f, scope, out);
    if (name.starts_with(".")) return methodCall(f, scope, out);
    if (name == "isnull" || name == "coalesce") return coalesce(f, scope, out);
    if (name == "nullif") return nullIf(f, scope, out);
    if (auto v = s_.sessionFunction(name, out.type)) {
        if (!f.args.empty() || f.star)
            return fail(174, 15, "The " + name + " function requires 0 argument(s).");
        out.nullable = true;
        out.sql = param(*v, out.type);
        return true;
    }
    return scalarFunction(f, scope, out);
}

// No type of this server has methods (xml's are not built); an owner-qualified function
// name is not one this server knows either.
bool Translator::methodCall(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const Expr& target = *f.args[0];
    TypedSql t;
    if (!expr(target, scope, t)) {
        if (target.kind == ExprKind::Column && error.number == 207) {
            const auto& c = target.as<ColumnExpr>();
            std::string full = c.column + f.name;
            for (const std::string* part : {&c.table, &c.owner, &c.database})
                if (!part->empty()) full = *part + "." + full;
            error = Message{};
            return fail(4121, 16,
                        "Cannot find either column \"" + (c.table.empty() ? c.column : c.table) +
                            "\" or the user-defined function or aggregate \"" + full +
                            "\", or the name is ambiguous.");
        }
        return false;
    }
    (void)out;
    return fail(258, 15,
                "Cannot call methods on " + std::string(types::baseTypeName(t.type.type)) + ".");
}

bool Translator::coalesce(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const std::string& name = f.name;
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };
    if (f.args.size() < 2)
        return fail(174, 15, "The function '" + name + "' requires 2 arguments.");
    std::vector<TypedSql> a(f.args.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!arg(i, a[i])) return false;
    ColumnType t = a[0].nullLiteral ? a[1].type : a[0].type;
    out.type = t;
    out.sql = "coalesce(";
    out.nullable = true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string c;
        if (!convertTo(a[i], t, c)) return false;
        out.sql += (i ? ", " : "") + c;
        out.aggregate = out.aggregate || a[i].aggregate;
        if (!a[i].nullable && !a[i].nullLiteral) out.nullable = false;
    }
    out.sql += ")";
    return true;
}

bool Translator::nullIf(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };
    if (f.args.size() != 2) return fail(174, 15, "The function 'nullif' requires 2 arguments.");
    TypedSql a, b;
    if (!arg(0, a) || !arg(1, b)) return false;
    std::string cmp;
    if (!comparison(BinaryOp::Eq, a, b, cmp)) return false;
    out.type = a.type;
    out.sql = "(CASE WHEN " + cmp + " THEN NULL ELSE " + a.sql + " END)";
    return true;
}

bool Translator::scalarFunction(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const std::string& name = f.name;
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };
    std::vector<TypedSql> a(f.args.size());
    std::size_t first = 0;
    std::string part;
    if (isDatePartFunction(name) && !f.args.empty() && f.args[0]->kind == ExprKind::Column) {
        part = f.args[0]->as<ColumnExpr>().column;
        a[0].sql = quoteText(part);
        a[0].type = types::varcharType(int32_t(part.size()));
        first = 1;
    }
    for (std::size_t i = first; i < a.size(); ++i)
        if (!arg(i, a[i])) return false;
    std::vector<ColumnType> argTypes;
    std::vector<std::optional<int64_t>> constants;
    for (std::size_t i = 0; i < a.size(); ++i) {
        argTypes.push_back(a[i].type);
        const auto* lit =
            f.args[i]->kind == ExprKind::Literal ? &f.args[i]->as<LiteralExpr>() : nullptr;
        const auto* n = lit ? std::get_if<int64_t>(&lit->value) : nullptr;
        constants.push_back(n ? std::optional<int64_t>(*n) : std::nullopt);
    }
    if (!types::functionResultType(name, argTypes, constants, out.type, error)) return false;
    // The newer date types (and the parts only they have) go with their type codes.
    const std::vector<std::size_t> dates = dateArguments(name);
    bool typed = alwaysTyped(name) || (!part.empty() && isNewDatePart(part));
    for (std::size_t i : dates)
        if (i < a.size() && types::isTemporalType(a[i].type.type)) typed = true;
    const auto isDateArg = [&](std::size_t i) {
        return std::find(dates.begin(), dates.end(), i) != dates.end();
    };
    out.sql = "tsql_" + name + "(";
    std::string codes;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string v = a[i].sql;
        if (takesStrings(name) && i == 0 && !a[i].nullLiteral && !isChar(a[i].type)) {
            // Bytes become as many characters: a binary value is not cut on the way.
            const ColumnType text = !types::isBinaryType(a[i].type.type) ? types::varcharType(255)
                                    : types::isUnbounded(a[i].type)
                                        ? types::varcharType(types::kLobLength)
                                        : types::varcharType(a[i].type.length);
            if (!convertTo(a[i], text, v)) return false;
        }
        // A number as a date counts days from 1900-01-01, as CONVERT reads it; the function
        // itself sees datetimes as ticks. Text goes as it is to the typed functions, which read
        // it as the newer types do (years from 0001, offsets), but for dateadd, whose result
        // takes the date's type: text is a datetime there.
        ColumnType argType = a[i].type;
        if (isDateArg(i) && (types::isNumericType(a[i].type.type) ||
                             ((!typed || name == "dateadd") && isChar(a[i].type)))) {
            if (!convertTo(a[i], types::dateTimeType(), v)) return false;
            argType = types::dateTimeType();
        }
        // Any value is a sql_variant of its own type here.
        if (name == "sql_variant_property" && i == 0 &&
            !convertTo(a[i], ColumnType{SqlType::SqlVariant, kVariantLength, 0, 0}, v))
            return false;
        out.sql += (i ? ", " : "") + v;
        if (typed && isDateArg(i)) {
            if (name == "datediff" || name == "datediff_big")
                codes += ", " + code(argType);
            else
                out.sql += ", " + code(argType);
        }
        if (i == 0 && takesArgType(name)) out.sql += ", " + code(a[i].type);
        out.aggregate = out.aggregate || a[i].aggregate;
    }
    out.sql += codes;
    if (name == "todatetimeoffset") out.sql += ", " + code(out.type);
    // The result's bound in characters: none (-1) for a (max) result.
    if (name == "replicate" || name == "stuff" || name == "space")
        out.sql += ", " + std::to_string(types::isUnbounded(out.type) ? -1 : out.type.length);
    out.sql += ")";
    return true;
}

}  // namespace qsrv
