/*
 * Translates WITH expressions and the references to them. defineCtes() binds each expression in
 * turn and appends it to ctes_, so later ones can read earlier ones; cteBody() builds the SQL,
 * handing over to recursiveTable() once a block reads its own name. cteReference() then pastes the
 * stored SQL at each reference or, inside a recursive member, names the recursive table and notes
 * its alias, which recursionLevelItem() needs to pass the level on. recursiveTable() and its inner
 * Translator share one RecursiveCte for this.
 */
#include "query_translator.h"

#include "translate_support.h"

// WITH name [(columns)] AS (query): each expression becomes a SQLite WITH inside the FROM
// source that reads it, recursive ones a WITH RECURSIVE with a hidden level column that
// enforces MAXRECURSION.
namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

constexpr int kMaxRecursionLimit = 32767;

// Declared ahead because the two overloads call each other: a derived table holds query blocks,
// and their FROM lists hold table sources.
bool readsTable(const QueryBlock& q, const std::string& name);

// Derived tables count: a reference there is one SQLite cannot follow (465).
bool readsTable(const TableSource& t, const std::string& name) {
    switch (t.kind) {
        // A qualified name such as dbo.x means a table, never the expression x.
        case TableSourceKind::Named: {
            const auto& n = t.as<NamedTable>();
            return n.name.database.empty() && n.name.owner.empty() && sameName(n.name.name, name);
        }
        case TableSourceKind::Join: {
            const auto& j = t.as<JoinedTable>();
            return readsTable(*j.left, name) || readsTable(*j.right, name);
        }
        case TableSourceKind::Derived: {
            const SelectStmt& q = *t.as<DerivedTable>().query;
            if (readsTable(q.query, name)) return true;
            for (const auto& u : q.unions)
                if (readsTable(u.query, name)) return true;
            return false;
        }
    }
    return false;
}

bool readsTable(const QueryBlock& q, const std::string& name) {
    for (const auto& t : q.from)
        if (readsTable(*t, name)) return true;
    return false;
}

// Looks on both sides of a join, so an outer join nested in an inner one is found; derived tables
// are not entered.
bool hasOuterJoin(const TableSource& t) {
    if (t.kind != TableSourceKind::Join) return false;
    const auto& j = t.as<JoinedTable>();
    return j.joinType == JoinType::Left || j.joinType == JoinType::Right ||
           j.joinType == JoinType::Full || hasOuterJoin(*j.left) || hasOuterJoin(*j.right);
}

std::string columnList(const std::vector<BoundColumn>& columns) {
    std::string s;
    for (const auto& c : columns) s += (s.empty() ? "" : ", ") + quoteIdent(c.name);
    return s;
}

// The types must agree exactly: varchar(10) against varchar(20) is a mismatch. Collation and
// nullability are not compared.
bool sameType(const ColumnType& a, const ColumnType& b) {
    return a.type == b.type && a.length == b.length && a.precision == b.precision &&
           a.scale == b.scale;
}

}  // namespace

bool Translator::defineCtes(const std::vector<CommonTableExpr>& ctes,
                            std::optional<int> maxRecursion) {
    if (maxRecursion) {
        if (*maxRecursion > kMaxRecursionLimit)
            return fail(310, 15,
                        "The value " + std::to_string(*maxRecursion) +
                            " specified for the MAXRECURSION option exceeds the allowed maximum "
                            "of " +
                            std::to_string(kMaxRecursionLimit) + ".");
        maxRecursion_ = *maxRecursion;
    }
    for (std::size_t i = 0; i < ctes.size(); ++i) {
        // Names are compared within this WITH alone. An expression of an outer WITH may share the
        // name, and findCte() then prefers the newer one.
        for (std::size_t j = 0; j < i; ++j)
            if (sameName(ctes[j].name, ctes[i].name))
                return fail(
                    239, 16,
                    "Duplicate common table expression name '" + ctes[i].name + "' was specified.");
        auto b = std::make_shared<CteBinding>();
        if (!QueryTranslator(*this).commonTable(ctes[i], *b)) return false;
        ctes_.push_back(std::move(b));
    }
    return true;
}

// Prepares a Translator for a nested query. Its alias counter starts 100 above this one, and the
// callers copy the counter back after success. The recursive expression is passed on but marked
// out of reach, so that a reference in a subquery is refused with 465; recursiveTable() lifts the
// mark for the member itself.
void Translator::inheritInto(Translator& inner) const {
    inner.tables_ = tables_;
    inner.aliasCounter_ = aliasCounter_ + 100;
    inner.ctes_ = ctes_;
    inner.maxRecursion_ = maxRecursion_;
    inner.recursion_ = recursion_;
    inner.recursionOutOfReach_ = recursion_ != nullptr;
}

// Searches from the back, so the latest definition hides earlier ones of the same name. The
// pointer belongs to ctes_ and must not be kept past the statement.
const CteBinding* Translator::findCte(const ObjectName& name) const {
    if (!name.database.empty() || !name.owner.empty()) return nullptr;
    for (auto it = ctes_.rbegin(); it != ctes_.rend(); ++it)
        if (sameName((*it)->name, name.name)) return it->get();
    return nullptr;
}

// Settles the names readers see: the column list if there is one, else the query's own names. With
// the list (a, b), a query of three columns fails with 8158 and one of a single column with 8159.
// A name must be neither empty nor repeated.
bool QueryTranslator::cteColumns(const CommonTableExpr& c, const std::vector<Column>& columns,
                                 std::vector<BoundColumn>& out) {
    if (!c.columns.empty() && c.columns.size() < columns.size())
        return t_.fail(8158, 16,
                       "'" + c.name + "' has more columns than were specified in the column list.");
    if (!c.columns.empty() && c.columns.size() > columns.size())
        return t_.fail(
            8159, 16, "'" + c.name + "' has fewer columns than were specified in the column list.");
    out.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        BoundColumn b{c.columns.empty() ? columns[i].name : c.columns[i], columns[i].type,
                      columns[i].nullable, false, columns[i].collation};
        if (b.name.empty())
            return t_.fail(8155, 16,
                           "No column name was specified for column " + std::to_string(i + 1) +
                               " of '" + c.name + "'.");
        for (const auto& before : out)
            if (sameName(before.name, b.name))
                return t_.fail(8156, 16,
                               "The column '" + b.name + "' was specified multiple times for '" +
                                   c.name + "'.");
        out.push_back(std::move(b));
    }
    return true;
}

// Each reference repeats the expression's whole SQL, so the growth of the table count is kept for
// cteReference(): with 2 recorded, a reference counts 3.
bool QueryTranslator::commonTable(const CommonTableExpr& c, CteBinding& out) {
    const int before = *t_.tables_;
    if (!cteBody(c, out)) return false;
    out.tableCount = *t_.tables_ - before;
    return true;
}

bool QueryTranslator::orderByInvalid() {
    return t_.fail(1033, 15,
                   "The ORDER BY clause is invalid in views, inline functions, derived tables, "
                   "subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is "
                   "also specified.");
}

bool QueryTranslator::cteBody(const CommonTableExpr& c, CteBinding& out) {
    const SelectStmt& q = *c.query;
    out.name = c.name;
    // Only TOP or OFFSET give an ORDER BY a meaning here.
    if (!q.orderBy.empty() && !q.offset && !q.query.top) return orderByInvalid();
    // The flag tells whether the operator before a block is UNION ALL; the first block has none,
    // so its false means nothing.
    std::vector<Term> terms{{&q.query, false}};
    for (const auto& u : q.unions) terms.push_back({&u.query, u.all});
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (readsTable(*terms[i].block, c.name)) return recursiveTable(c, terms, i, out);

    Translator inner(t_.s_, t_.params_, t_.paramTypes_);
    t_.inheritInto(inner);
    // With recursion_ cleared, the name of an enclosing recursive expression is not taken for a
    // recursive reference in this body.
    inner.recursion_ = nullptr;
    QueryPlan plan;
    // No outer scope is passed, so the body cannot refer to columns of the query that uses it.
    if (!inner.query(q, nullptr, plan)) {
        t_.error = inner.error;
        return false;
    }
    t_.aliasCounter_ = inner.aliasCounter_;
    if (!cteColumns(c, plan.columns, out.columns)) return false;
    const std::string name = t_.alias();
    // The list after the WITH name renames the query's columns, for example (WITH t("a") AS
    // (SELECT ...) SELECT * FROM t).
    out.sql = "(WITH " + name + "(" + columnList(out.columns) + ") AS (" + plan.sql +
              ") SELECT * FROM " + name + ")";
    out.tables = std::move(plan.tables);
    return true;
}

// The anchor is translated first, as its columns fix the names and types that each recursive
// member is bound and checked against.
bool QueryTranslator::recursiveTable(const CommonTableExpr& c, const std::vector<Term>& terms,
                                     std::size_t firstRecursive, CteBinding& out) {
    const SelectStmt& q = *c.query;
    if (firstRecursive == 0)
        return t_.fail(246, 16,
                       "No anchor member was specified for recursive query \"" + c.name + "\".");
    // Each operator from the first recursive block on must be UNION ALL. A UNION B UNION ALL R
    // passes, since the UNION lies within the anchor; A UNION R fails.
    for (std::size_t i = firstRecursive; i < terms.size(); ++i)
        if (!terms[i].all)
            return t_.fail(252, 16,
                           "Recursive common table expression '" + c.name +
                               "' does not contain a top-level UNION ALL operator.");
    // Stricter than cteBody(): even with TOP or OFFSET an ORDER BY is refused here.
    if (!q.orderBy.empty()) return orderByInvalid();

    // The anchor: the blocks before the first that reads the expression.
    Translator anchorTranslator(t_.s_, t_.params_, t_.paramTypes_);
    t_.inheritInto(anchorTranslator);
    anchorTranslator.recursion_ = nullptr;
    anchorTranslator.recursionOutOfReach_ = false;
    QueryPlan anchor;
    Scope anchorScope;
    {
        std::vector<Term> anchorTerms(terms.begin(),
                                      terms.begin() + static_cast<std::ptrdiff_t>(firstRecursive));
        if (!QueryTranslator(anchorTranslator)
                 .compound(anchorTerms, nullptr, anchor, anchorScope, false, nullptr)) {
            t_.error = anchorTranslator.error;
            return false;
        }
    }
    t_.aliasCounter_ = anchorTranslator.aliasCounter_;
    auto rec = std::make_shared<RecursiveCte>();
    rec->name = c.name;
    rec->sqlName = t_.alias();
    if (!cteColumns(c, anchor.columns, rec->columns)) return false;

    // Anchor rows start at level 0. The wrapping SELECT adds the extra column once for the whole
    // anchor, even when that is several blocks joined by UNION.
    std::string sql = "SELECT *, 0 FROM (" + anchor.sql + ")";
    std::vector<ObjectInfo> tables = anchor.tables;
    for (std::size_t i = firstRecursive; i < terms.size(); ++i) {
        const QueryBlock& member = *terms[i].block;
        const std::string what =
            "operator is not allowed in the recursive part of a recursive "
            "common table expression '" +
            c.name + "'.";
        if (member.distinct) return t_.fail(460, 16, "DISTINCT " + what);
        if (member.top) return t_.fail(461, 16, "TOP " + what);
        if (!member.groupBy.empty() || member.having)
            return t_.fail(467, 16,
                           "GROUP BY, HAVING, or aggregate functions are not allowed in the "
                           "recursive part of a recursive common table expression '" +
                               c.name + "'.");
        for (const auto& src : member.from)
            if (hasOuterJoin(*src))
                return t_.fail(462, 16,
                               "Outer join is not allowed in the recursive part of a recursive "
                               "common table expression '" +
                                   c.name + "'.");
        Translator inner(t_.s_, t_.params_, t_.paramTypes_);
        t_.inheritInto(inner);
        // The inner translator shares rec, so cteReference() writes the alias and the reference
        // count there. Both are reset per member, as each may read the expression once.
        inner.recursion_ = rec;
        inner.recursionOutOfReach_ = false;
        rec->references = 0;
        rec->alias.clear();
        QueryPlan part;
        Scope partScope;
        if (!QueryTranslator(inner).compound({terms[i]}, nullptr, part, partScope, false,
                                             nullptr)) {
            t_.error = inner.error;
            return false;
        }
        t_.aliasCounter_ = inner.aliasCounter_;
        if (part.columns.size() != rec->columns.size())
            return t_.fail(205, 16,
                           "All queries in a SQL statement containing a UNION operator must "
                           "have an equal number of expressions in their target lists.");
        for (std::size_t k = 0; k < part.columns.size(); ++k) {
            // A bare NULL fits any anchor type, but makes the column nullable for readers.
            if (!part.nullItems[k] && !sameType(part.columns[k].type, rec->columns[k].type))
                return t_.fail(240, 16,
                               "Types don't match between the anchor and the recursive part in "
                               "column \"" +
                                   rec->columns[k].name + "\" of recursive query \"" + c.name +
                                   "\".");
            if (part.columns[k].nullable || part.nullItems[k]) rec->columns[k].nullable = true;
        }
        sql += " UNION ALL " + part.sql;
        tables.insert(tables.end(), part.tables.begin(), part.tables.end());
    }
    out.columns = rec->columns;
    // Columns are listed by name to keep "qsrv_level" from the reader.
    out.sql = "(WITH RECURSIVE " + rec->sqlName + "(" + columnList(rec->columns) +
              ", \"qsrv_level\") AS (" + sql + ") SELECT " + columnList(rec->columns) + " FROM " +
              rec->sqlName + ")";
    out.tables = std::move(tables);
    return true;
}

// Returns true with found false when the name is no WITH expression, leaving the caller to look
// further; false means an error. The recursive name is tried first, so inside its own member it
// hides an earlier expression of that name.
bool QueryTranslator::cteReference(const NamedTable& n, Scope& scope, std::string& sql,
                                   std::vector<ObjectInfo>* tables, bool& found) {
    found = false;
    const bool plainName = n.name.database.empty() && n.name.owner.empty();
    if (plainName && t_.recursion_ && sameName(t_.recursion_->name, n.name.name)) {
        found = true;
        RecursiveCte& rec = *t_.recursion_;
        if (t_.recursionOutOfReach_)
            return t_.fail(465, 16, "Recursive references are not allowed in subqueries.");
        if (++rec.references > 1)
            return t_.fail(253, 16,
                           "Recursive member of a common table expression '" + rec.name +
                               "' has multiple recursive references.");
        BoundTable b;
        b.exposedName = n.alias.empty() ? rec.name : n.alias;
        b.sqlAlias = quoteIdent(b.exposedName);
        b.columns = rec.columns;
        rec.alias = b.sqlAlias;
        sql += rec.sqlName + " AS " + b.sqlAlias;
        scope.tables.push_back(std::move(b));
        return true;
    }
    const CteBinding* cte = t_.findCte(n.name);
    if (!cte) return true;
    found = true;
    if (!t_.countTable(1 + cte->tableCount)) return false;
    BoundTable b;
    b.exposedName = n.alias.empty() ? cte->name : n.alias;
    b.sqlAlias = quoteIdent(b.exposedName);
    b.columns = cte->columns;
    sql += cte->sql + " AS " + b.sqlAlias;
    if (tables) tables->insert(tables->end(), cte->tables.begin(), cte->tables.end());
    scope.tables.push_back(std::move(b));
    return true;
}

// The recursive member's level: one more than the row it was made from.
std::string Translator::recursionLevelItem() const {
    // The alias is empty until cteReference() has bound the reference, so FROM must be handled
    // before this is called. The depth test keeps blocks nested in the member from getting a level
    // column.
    if (!recursion_ || recursionOutOfReach_ || recursion_->alias.empty() || blockDepth_ != 1)
        return {};
    return "tsql_recursion_level(" + recursion_->alias + ".\"qsrv_level\", " +
           std::to_string(maxRecursion_) + ")";
}

}  // namespace qsrv
