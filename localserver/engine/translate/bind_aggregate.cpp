#include "translator.h"

#include "functions.h"
#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::aggregate(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    const std::string& name = f.name;
    auto arg = [&](std::size_t i, TypedSql& t) { return expr(*f.args[i], scope, t); };
    out.aggregate = true;
    out.nullable = name != "count";
    if (name == "count" && f.star) {
        out.sql = "count(*)";
        out.type = types::intType();
        return true;
    }
    if (f.args.size() != 1)
        return fail(174, 15, "The function '" + name + "' requires 1 arguments.");
    TypedSql a;
    if (!arg(0, a)) return false;
    if (s_.ansiWarnings() && a.nullable && !a.nullLiteral) a.sql = "tsql_nullnote(" + a.sql + ")";
    types::Aggregate agg = name == "count" ? types::Aggregate::Count
                           : name == "sum" ? types::Aggregate::Sum
                           : name == "avg" ? types::Aggregate::Avg
                           : name == "min" ? types::Aggregate::Min
                                           : types::Aggregate::Max;
    if (!types::aggregateResultType(agg, a.type, out.type, error)) return false;
    std::string d = f.distinct ? "DISTINCT " : "";
    if (name == "sum" || name == "avg") {
        if (f.distinct && types::isApproxType(a.type.type))
            out.sql = name + "(DISTINCT " + a.sql + ")";
        else if (f.distinct)
            out.sql = types::distinctAggregateName(agg, a.type) + "(DISTINCT " + a.sql + ")";
        else
            out.sql = "tsql_" + name + "(" + a.sql + ", " + code(a.type) + ")";
    } else {
        out.sql = name + "(" + d + a.sql + ")";
    }
    return true;
}

}  // namespace qsrv
