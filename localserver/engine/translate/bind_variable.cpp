#include "translator.h"

#include "sqlite_quote.h"
#include "text_case.h"
#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::variable(const VariableExpr& v, TypedSql& out) {
    const Variable* var = s_.findVariable(v.name);
    if (!var) return fail(137, 15, "Must declare the variable '" + v.name + "'.");
    out.type = var->type;
    out.sql = param(var->value, var->type);
    const std::string key = lowerCopy(v.name);
    for (const auto& live : liveVariables_)
        if (live == key) out.sql = "qsrv_variable(" + quoteText(key) + ", " + out.sql + ")";
    return true;
}

bool Translator::globalVariable(const GlobalVariableExpr& g, TypedSql& out) {
    const std::optional<Value> v = s_.globalVariable(g.name, out.type);
    // An unknown name is an undeclared variable, as SQL Server reports it (a NULL
    // there makes CT-Library clients give up).
    if (!v) return fail(137, 15, "Must declare the variable '" + g.name + "'.");
    out.nullable = isNull(*v);
    out.sql = param(*v, out.type);
    return true;
}

}  // namespace qsrv
