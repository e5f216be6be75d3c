/*
 * Translates one SELECT block into SQLite text and fills the QueryPlan with that text and a
 * description of each result column. queryBlock drives the work: sources come first, because they
 * fill the Scope against which the select list, WHERE, GROUP BY and HAVING are then translated.
 * WHERE is cut into its AND terms before that, since a *= or =* among them changes how the sources
 * are joined. Expression translation, errors and nesting depth live in the shared Translator t_,
 * and a step that returns false ends the block with the plan only partly filled.
 */
#include "query_translator.h"

#include <utility>

#include "text_case.h"
#include "translate_support.h"
#include "variant_compare.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

// Splits a WHERE tree on its top-level ANDs.
void conjuncts(const Expr* e, std::vector<const Expr*>& out) {
    // a = 1 AND (b = 2 OR c = 3) AND d = 4 gives three terms in written order; an OR stays whole
    // as one term. The pointers are borrowed from the parse tree, which must outlive the list.
    if (e->kind == ExprKind::Binary && e->as<BinaryExpr>().op == BinaryOp::And) {
        conjuncts(e->as<BinaryExpr>().left.get(), out);
        conjuncts(e->as<BinaryExpr>().right.get(), out);
    } else {
        out.push_back(e);
    }
}

// Only the top node is looked at, so a *= beneath an OR or NOT does not turn the block into an
// old-style outer join.
bool isOuterJoinTerm(const Expr* e) {
    return e->kind == ExprKind::Binary && (e->as<BinaryExpr>().op == BinaryOp::LeftOuterEq ||
                                           e->as<BinaryExpr>().op == BinaryOp::RightOuterEq);
}

}  // namespace

// The select list being built: its SQL, each item's text pointer (empty for none).
struct QueryTranslator::SelectList {
    std::string items;
    // Runs parallel to out.columns, which is why items without a pointer still push an empty
    // string.
    std::vector<std::string> pointers;
    bool anyAggregate = false;
    bool itemFailed = false;  // a UNION part's value that does not convert (reported last)
};

// On success scope holds the block's tables, so the caller can go on resolving names against it,
// as for an ORDER BY.
bool QueryTranslator::queryBlock(const QueryBlock& q, const Scope* outer, QueryPlan& out,
                                Scope& scope, bool positionalNames, const SelectStmt* whole) {
    if (!t_.roomToGoDeeper()) return false;
    // Only this part's own select list takes the UNION's types, not its derived tables.
    const std::vector<ColumnType>* targets = std::exchange(t_.unionTargets_, nullptr);
    // Subqueries and derived tables are translated inside: only the outermost gets pointers.
    struct Depth {
        // Held by reference so that the destructor lowers the Translator's counter on every early
        // return below.
        int& d;
        explicit Depth(int& depth) : d(++depth) {}
        ~Depth() { --d; }
    } depth(t_.blockDepth_);
    // The counter is raised before this test: the first block sees 1, and a block entered while
    // another is open on the same Translator sees 2 or more.
    const bool outermost = t_.blockDepth_ == 1;
    std::string fromSql;
    std::vector<const Expr*> terms;
    if (q.where) conjuncts(q.where.get(), terms);
    bool oldOuter = false;
    for (auto* t : terms) oldOuter = oldOuter || isOuterJoinTerm(t);
    if (oldOuter) {
        // Also shortens terms to what is left for WHERE, so the loop further down does not repeat
        // conditions already moved into ON.
        if (!oldOuterJoin(q, outer, terms, scope, fromSql, out.tables)) return false;
    } else if (!fromClause(q.from, outer, scope, fromSql, &out.tables)) {
        return false;
    }
    scope.outer = outer;

    SelectList list;
    if (!selectList(q, scope, targets, positionalNames, out, list)) return false;
    // Extends only the SQL text; out.columns gets no entry for this value.
    if (const std::string level = t_.recursionLevelItem(); !level.empty())
        list.items += ", " + level;
    // Pointers only where each row is one table row: no grouping, DISTINCT or UNION.
    const bool grouped = !q.groupBy.empty() || q.having || list.anyAggregate;
    // -1 means no pointer. The vector is sized even when pointers are not wanted, so it can be
    // indexed by any result column.
    out.pointerColumns.assign(out.columns.size(), -1);
    if (t_.textPointers && outermost && !grouped && !q.distinct && !q.into && whole &&
        whole->unions.empty() && !positionalNames) {
        // Hidden columns follow the visible ones. With three columns and pointers for the first
        // and third, hidden starts at 3, pointerColumns becomes {3, -1, 4}, and the extra items
        // are named qsrv_ptr0 and qsrv_ptr2.
        int hidden = int(out.columns.size());
        for (std::size_t i = 0; i < list.pointers.size() && i < out.columns.size(); ++i) {
            if (list.pointers[i].empty()) continue;
            list.items +=
                ", " + list.pointers[i] + " AS " + quoteIdent("qsrv_ptr" + std::to_string(i));
            out.pointerColumns[i] = hidden++;
        }
    }
    // DISTINCT compares whole rows and xml values cannot be compared, so one xml column is enough
    // to refuse the query. The types are known only once the select list is built.
    if (q.distinct)
        for (const auto& c : out.columns)
            if (types::isXmlType(c.type.type)) {
                t_.error = types::xmlComparisonError();
                return false;
            }
    out.sql = std::string("SELECT ") + (q.distinct ? "DISTINCT " : "") + list.items;
    // fromSql stays empty for a query without sources, such as SELECT 1, and the keyword must then
    // be left out.
    if (!fromSql.empty()) out.sql += " FROM " + fromSql;
    std::string where;
    for (auto* t : terms) {
        std::string c;
        if (!t_.condition(*t, scope, c)) return false;
        where += (where.empty() ? "" : " AND ") + c;
    }
    if (!where.empty()) out.sql += " WHERE " + where;
    if (!q.groupBy.empty()) {
        std::string g;
        for (const auto& e : q.groupBy) {
            TypedSql v;
            if (!t_.expr(*e, scope, v)) return false;
            if (types::isXmlType(v.type.type)) {
                t_.error = types::xmlComparisonError();
                return false;
            }
            // Character keys carry their collation in the text, so that SQLite forms groups by it
            // and not by whatever it would choose for the bare expression.
            g += (g.empty() ? "" : ", ") + v.sql + (isChar(v.type) ? collateSql(v) : "");
        }
        out.sql += " GROUP BY " + g;
    }
    if (q.having) {
        std::string h;
        if (!t_.condition(*q.having, scope, h)) return false;
        out.sql += " HAVING " + h;
    }
    // Checked only now, so that an error in WHERE, GROUP BY or HAVING ends the block before a
    // failed UNION conversion does.
    if (list.itemFailed) return false;
    if (q.into) out.into = q.into;
    return true;
}

// FROM a, b WHERE a.x *= b.y AND a.z = 1 AND b.w = 2 becomes a LEFT JOIN b ON a.x = b.y AND b.w =
// 2, and terms keeps only a.z = 1.
bool QueryTranslator::oldOuterJoin(const QueryBlock& q, const Scope* outer,
                                   std::vector<const Expr*>& terms, Scope& scope,
                                   std::string& fromSql, std::vector<ObjectInfo>& tables) {
    // a.x *= b.y: every row of a, b joined where it matches. Rebuild the sources
    // with the inner tables LEFT JOINed on their outer-join terms.
    Scope all;
    // Tables are gathered in a local scope, handed to the caller only on success.
    all.outer = outer;
    std::vector<std::string> sqls;
    for (const auto& src : q.from) {
        std::string s1;
        std::size_t before = all.tables.size();
        if (!tableSource(*src, outer, all, s1, &tables)) return false;
        // Keeps sqls in step with all.tables when one source brings several tables: for a JOIN b,
        // c the entries are the text of the whole join, an empty string, and the text of c.
        for (std::size_t i = before; i < all.tables.size(); ++i)
            sqls.push_back(i == before ? s1 : "");
    }
    std::vector<std::string> joinConds(all.tables.size());
    std::vector<bool> inner(all.tables.size(), false);
    std::vector<const Expr*> rest;
    for (auto* t : terms) {
        if (!isOuterJoinTerm(t)) {
            rest.push_back(t);
            continue;
        }
        const auto& b = t->as<BinaryExpr>();
        // *= keeps every row of its left side, so the right side is the one filled with NULLs; =*
        // is the mirror image.
        const Expr* innerSide = b.op == BinaryOp::LeftOuterEq ? b.right.get() : b.left.get();
        TypedSql is;
        // Translated by itself just to see which table it belongs to: its SQL has to begin with a
        // table's alias and a dot. idx equal to the table count means that none matched, which is
        // error 301.
        if (!t_.expr(*innerSide, all, is)) return false;
        std::size_t idx = all.tables.size();
        for (std::size_t i = 0; i < all.tables.size(); ++i)
            if (is.sql.rfind(all.tables[i].sqlAlias + ".", 0) == 0) idx = i;
        if (idx == all.tables.size())
            return t_.fail(301, 16, "Query contains an outer-join request that is not permitted.");
        TypedSql l, r;
        if (!t_.expr(*b.left, all, l) || !t_.expr(*b.right, all, r)) return false;
        std::string c;
        if (!t_.comparison(BinaryOp::Eq, l, r, c)) return false;
        // Several terms on one inner table share a single join: a.x *= b.y AND a.z *= b.w yields
        // one ON with both equalities.
        joinConds[idx] += (joinConds[idx].empty() ? "" : " AND ") + c;
        inner[idx] = true;
    }
    // Restrictions on an inner table alone belong to its join, as the server applies
    // them before it fills in the missing rows with NULLs.
    std::vector<const Expr*> outerTerms;
    // A term moves into ON only if its SQL mentions exactly one table and that table is an inner
    // one. A second inner table counts as other, and a term naming no table leaves only at -1;
    // both stay in WHERE.
    for (auto* t : rest) {
        std::string c;
        if (!t_.condition(*t, all, c)) return false;
        int only = -1;
        bool other = false;
        for (std::size_t i = 0; i < all.tables.size(); ++i) {
            if (c.find(all.tables[i].sqlAlias + ".") == std::string::npos) continue;
            if (inner[i] && only < 0)
                only = int(i);
            else
                other = true;
        }
        if (only >= 0 && !other)
            joinConds[only] += " AND " + c;
        else
            outerTerms.push_back(t);
    }
    rest = outerTerms;
    bool firstSrc = true;
    // Row-keeping sources go first, because an ON condition can refer only to sources that stand
    // before it or in its own join.
    for (std::size_t i = 0; i < all.tables.size(); ++i)
        if (!inner[i] && !sqls[i].empty()) {
            fromSql += (firstSrc ? "" : ", ") + sqls[i];
            firstSrc = false;
        }
    for (std::size_t i = 0; i < all.tables.size(); ++i)
        if (inner[i]) {
            fromSql += " LEFT JOIN " + sqls[i] + " ON " + joinConds[i];
            // Unmatched rows deliver NULL here, and selectList copies this flag into the result
            // columns, so it has to be set before the scope is handed over.
            for (auto& c : all.tables[i].columns) c.nullable = true;
        }
    scope = std::move(all);
    terms = rest;
    return true;
}

// Each output column adds one entry to out.columns, assignTo, nullItems, sources and
// list.pointers; a new kind of item must feed all five or later lookups by position shift.
bool QueryTranslator::selectList(const QueryBlock& q, const Scope& scope,
                                 const std::vector<ColumnType>* targets, bool positionalNames,
                                 QueryPlan& out, SelectList& list) {
    int index = 0;
    // index counts output columns, not written items: after a * over three columns the next item
    // is number 4, and is called c4 if it has no name.
    auto addItem = [&](const std::string& rawSql, Column col, const std::string& assign,
                       bool nullItem = false) {
        ++index;
        std::string as = positionalNames
                             ? "c" + std::to_string(index)
                             : (col.name.empty() ? "c" + std::to_string(index) : col.name);
        std::string sql = rawSql;
        // A UNION's parts deliver their columns in the common type, so values of every part
        // are stored alike (exact numbers: same scale and width).
        if (targets && static_cast<std::size_t>(index) <= targets->size()) {
            TypedSql v;
            v.sql = rawSql;
            v.type = col.type;
            v.nullLiteral = nullItem;
            const ColumnType& target = (*targets)[static_cast<std::size_t>(index) - 1];
            // A failed conversion is only noted, so the remaining items and clauses are still
            // translated.
            if (!t_.convertTo(v, target, sql)) list.itemFailed = true;
            col.type = target;
        }
        list.items += (list.items.empty() ? "" : ", ") + sql + " AS " + quoteIdent(as);
        out.columns.push_back(std::move(col));
        out.assignTo.push_back(assign);
        out.nullItems.push_back(nullItem);
    };
    auto addTable = [&](const BoundTable& t) {
        for (const auto& c : t.columns) {
            Column col;
            col.name = c.name;
            col.type = c.type;
            col.nullable = c.nullable;
            col.identity = c.identity;
            col.collation = c.collation;
            // Tables bound without an object, such as derived tables, leave the table name empty.
            if (t.object) col.tableName = t.object->name;
            addItem(t.sqlAlias + "." + quoteIdent(c.name), col, "");
            out.sources.emplace_back(t.object ? t.object->name : "", c.name);
            list.pointers.push_back(types::isLobType(c.type.type) && t.object &&
                                            t.object->type == "U"
                                        ? t_.textPointerSql(t, c.name)
                                        : std::string());
        }
    };
    // Collected before any item is translated: in SELECT @a = @b, @b = x the expression for @a
    // must already know that @b changes from row to row.
    std::vector<std::string> assigned;
    for (const auto& item : q.items)
        if (item.kind == SelectItemKind::Assign) assigned.push_back(lowerCopy(item.variable));
    for (const auto& item : q.items) {
        switch (item.kind) {
            case SelectItemKind::Star:
                if (scope.tables.empty())
                    return t_.fail(263, 16, "Must specify table to select from.");
                for (const auto& t : scope.tables) addTable(t);
                break;
            case SelectItemKind::TableStar: {
                const BoundTable* found = nullptr;
                for (const auto& t : scope.tables)
                    if (sameName(t.exposedName, item.qualifier.name) ||
                        (t.object && sameName(t.object->name, item.qualifier.name)))
                        found = &t;
                if (!found)
                    return t_.fail(107, 16,
                                   "The column prefix '" + item.qualifier.name +
                                       "' does not match with a table name or t_.alias name "
                                       "used in the query.");
                addTable(*found);
                break;
            }
            case SelectItemKind::Expr:
            case SelectItemKind::Assign: {
                TypedSql v;
                // Each row's assignment sees what the rows before assigned.
                if (item.kind == SelectItemKind::Assign) t_.liveVariables_ = assigned;
                const bool translated = t_.expr(*item.expr, scope, v);
                // Cleared before the result is tested, so a failed item does not leave its
                // variables marked for later expressions.
                t_.liveVariables_.clear();
                if (!translated) return false;
                // A condition becomes a number: 1 when true, 0 when false and also when unknown,
                // since CASE sends NULL to ELSE.
                if (v.boolean) v.sql = "(CASE WHEN " + v.sql + " THEN 1 ELSE 0 END)";
                Column col;
                col.name = item.kind == SelectItemKind::Assign ? ""
                           : item.hasAlias                     ? item.alias
                                                               : v.columnName;
                col.type = types::normalized(v.type);
                col.nullable = v.nullable || v.nullLiteral;
                col.collation = v.collation;
                if (types::isLobType(col.type.type)) col.tableName = v.tableName;
                // Finds the identity flag by name in the scope, as the translated expression
                // carries only its table and column names.
                if (!v.columnName.empty() && !v.tableName.empty())
                    for (const auto& t : scope.tables)
                        if (t.object && sameName(t.object->name, v.tableName))
                            for (const auto& c : t.columns)
                                if (sameName(c.name, v.columnName)) col.identity = c.identity;
                addItem(v.sql, col, item.kind == SelectItemKind::Assign ? item.variable : "",
                        v.nullLiteral);
                list.pointers.push_back(v.pointerSql);
                out.sources.emplace_back(v.tableName, v.tableName.empty() ? "" : v.columnName);
                list.anyAggregate = list.anyAggregate || v.aggregate;
                break;
            }
        }
    }
    return true;
}

}  // namespace qsrv
