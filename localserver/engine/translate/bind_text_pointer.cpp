#include "translator.h"

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

// The 16-byte pointer of a text/image value: database id, table id, column id, rowid
// (little-endian), NULL for a NULL value as 6.5 gives no pointer before a first value.
std::string Translator::textPointerSql(const BoundTable& t, const std::string& column) {
    const ObjectInfo& o = *t.object;
    int colid = 0;
    for (const auto& c : o.columns)
        if (sameName(c.name, column)) colid = c.colid;
    const int32_t dbid = s_.databaseId(o.database).value_or(0);
    return "qsrv_textptr(" + std::to_string(dbid) + ", " + std::to_string(o.id) + ", " +
           std::to_string(colid) + ", " + t.sqlAlias + ".rowid, " + t.sqlAlias + "." +
           quoteIdent(column) + ")";
}

// TEXTVALID('table.column', ptr): 1 when the pointer names a row of that column.
bool Translator::textValid(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    if (f.args.size() != 2) return fail(174, 15, "The textvalid function requires 2 argument(s).");
    const Expr& nameArg = *f.args[0];
    if (nameArg.kind != ExprKind::Literal ||
        !std::holds_alternative<std::string>(nameArg.as<LiteralExpr>().value))
        return fail(8116, 16,
                    "Argument data type is invalid for argument 1 of textvalid function.");
    std::string text = std::get<std::string>(nameArg.as<LiteralExpr>().value);
    const auto dot = text.rfind('.');
    TypedSql ptr;
    if (!expr(*f.args[1], scope, ptr)) return false;
    out.type = types::intType();
    out.nullable = false;
    out.sql = "0";
    if (dot == std::string::npos) return true;
    ObjectName table;
    {
        std::string head = text.substr(0, dot);
        auto d = head.rfind('.');
        table.name = d == std::string::npos ? head : head.substr(d + 1);
        if (d != std::string::npos) {
            std::string rest = head.substr(0, d);
            auto d2 = rest.rfind('.');
            table.owner = d2 == std::string::npos ? rest : rest.substr(d2 + 1);
            if (d2 != std::string::npos) table.database = rest.substr(0, d2);
        }
    }
    const std::string column = text.substr(dot + 1);
    ObjectInfo obj;
    Message ignored;
    if (!s_.resolveObject(table, obj, ignored, true) || obj.type != "U") return true;
    BoundTable bt;
    bt.object = obj;
    bt.sqlAlias = "qsrv_tv";  // apart from the caller's own use of the table
    bool lob = false;
    for (const auto& c : obj.columns)
        if (sameName(c.name, column)) lob = types::isLobType(c.type.type);
    if (!lob) return true;
    // The pointer's first eight bytes name the column; the rest is the row.
    const std::string head = textPointerSql(bt, column);
    out.sql = "(SELECT count(*) FROM " + quoteIdent(obj.schema) + "." + quoteIdent(obj.name) +
              " AS qsrv_tv WHERE qsrv_tv.rowid = qsrv_textptr_row(" + ptr.sql + ") AND substr(" +
              head + ", 1, 8) = substr(" + ptr.sql + ", 1, 8))";
    return true;
}

bool Translator::textPtr(const FunctionExpr& f, const Scope& scope, TypedSql& out) {
    if (f.args.size() != 1) return fail(174, 15, "The textptr function requires 1 argument(s).");
    TypedSql v;
    if (!expr(*f.args[0], scope, v)) return false;
    if (v.pointerSql.empty())
        return fail(8116, 16, "Argument data type is invalid for argument 1 of textptr function.");
    out.sql = v.pointerSql;
    out.type = types::varbinaryType(16);
    out.nullable = true;
    return true;
}

}  // namespace qsrv
