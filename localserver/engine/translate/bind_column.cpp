/*
 * Resolves a column reference by searching the scopes from the innermost outwards, so a subquery
 * sees its own tables before those of the query around it. A match fills in the SQL text together
 * with the type, nullability, collation and source table that later steps rely on. Without a
 * match, a second pass over the scopes picks the error to report.
 */
#include "translator.h"

#include "functions.h"
#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::column(const ColumnExpr& c, const Scope& scope, TypedSql& out) {
    for (const Scope* sc = &scope; sc; sc = sc->outer) {
        const BoundTable* foundTable = nullptr;
        const BoundColumn* found = nullptr;
        bool tableMatched = false;
        for (const auto& t : sc->tables) {
            if (!c.table.empty()) {
                // A prefix matches the name the table is exposed under, or the object's own name;
                // the owner is looked at only in the second case, where it must be absent or dbo.
                bool match = sameName(t.exposedName, c.table) ||
                             (t.object && sameName(t.object->name, c.table) &&
                              (c.owner.empty() || sameName(c.owner, "dbo")));
                if (!match) continue;
                tableMatched = true;
            }
            for (const auto& col : t.columns) {
                if (!sameName(col.name, c.column)) continue;
                // Only an unqualified name can be ambiguous, and only within one scope; a
                // qualified one keeps its first match.
                if (found && c.table.empty())
                    return fail(209, 16, "Ambiguous column name '" + c.column + "'.");
                if (!found) {
                    found = &col;
                    foundTable = &t;
                }
            }
        }
        if (found) {
            out.sql = foundTable->sqlAlias + "." + quoteIdent(found->name);
            out.type = found->type;
            out.nullable = found->nullable;
            out.columnName = found->name;
            // Without a collation the fields stay unset, which commonCollation treats as the
            // lowest rank.
            if (!found->collation.empty()) {
                out.collation = found->collation;
                out.collationName = types::collationDisplayName(found->collation);
            }
            out.tableName = foundTable->object ? foundTable->object->name : "";
            if (types::isLobType(found->type.type) && foundTable->object &&
                foundTable->object->type == "U")
                out.pointerSql = textPointerSql(*foundTable, found->name);
            return true;
        }
        // A matching prefix ends the search: a column missing from that table is an error, even if
        // an outer scope has a table of the same name.
        if (tableMatched) break;
    }
    std::string name = c.column;
    if (!c.table.empty()) {
        bool anyTable = false;
        for (const Scope* sc = &scope; sc && !anyTable; sc = sc->outer)
            for (const auto& t : sc->tables)
                if (sameName(t.exposedName, c.table) ||
                    (t.object && sameName(t.object->name, c.table)))
                    anyTable = true;
        if (!anyTable)
            return fail(107, 16,
                        "The column prefix '" + c.table +
                            "' does not match with a table name or alias name used in the query.");
    }
    // methodCall looks for this number to tell an unknown column from other failures.
    return fail(207, 16, "Invalid column name '" + name + "'.");
}

}  // namespace qsrv
