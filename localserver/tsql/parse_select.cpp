/*
 * Reads a SELECT and the pieces nested in it into syntax tree nodes by recursive descent over the
 * token stream. parseSelect takes one or more query blocks joined by UNION, then the clauses that
 * belong to the whole result; parseQueryBlock reads a single block and passes its select list and
 * FROM clause on to further methods. Derived tables and parenthesized joins lead back into the
 * same methods, so nesting is counted through depth_ and DepthGuard. The at... calls only look
 * ahead, the accept... calls read a token on a match, and the expect... calls or fail() reject the
 * input.
 */
#include "parser_impl.h"

namespace qsrv::tsql::detail {

namespace {

// Expects a lower-case name; parseCompute lowers the token text before the call, so COUNT and
// Count both match.
bool isAggregateName(std::string_view n) {
    return n == "count" || n == "sum" || n == "avg" || n == "min" || n == "max";
}

}  // namespace

// ORDER BY, COMPUTE, FOR BROWSE and OPTION are read after the UNION loop, so they apply to the
// combined result and not to the last term. INTO may stand only in the first term, which is why
// later terms pass false to parseQueryBlock.
std::unique_ptr<SelectStmt> Parser::parseSelect() {
    DepthGuard guard(*this);
    auto s = std::make_unique<SelectStmt>();
    s->line = peek().line;
    s->sourceBegin = peek().begin;
    if (atOp("(")) {
        // (select ...) union ... : the parenthesized block is the first term
        next();
        s->query = parseQueryBlock(true);
        expectOp(")");
    } else {
        s->query = parseQueryBlock(true);
    }
    while (acceptKeyword("union")) {
        UnionTerm u;
        // ALL is kept per term, so a mix of UNION and UNION ALL stays distinguishable in the list,
        // which holds the terms in source order.
        u.all = acceptKeyword("all");
        if (acceptOp("(")) {
            u.query = parseQueryBlock(false);
            expectOp(")");
        } else {
            u.query = parseQueryBlock(false);
        }
        s->unions.push_back(std::move(u));
    }
    if (atKeyword("order")) {
        next();
        expectKeyword("by");
        do {
            OrderItem o;
            o.line = peek().line;
            o.expr = parseExpr();
            if (acceptKeyword("desc"))
                o.descending = true;
            else
                acceptKeyword("asc");
            s->orderBy.push_back(std::move(o));
        } while (acceptOp(","));
        parseOffsetFetch(*s);
    }
    if (atKeyword("fetch") && (atWord("next", 1) || atWord("first", 1))) {
        // FETCH belongs to an OFFSET, which belongs to an ORDER BY
        throw SyntaxError{Message{
            153, 1, 15,
            "Invalid usage of the option " + upperCopy(peek(1).text) + " in the FETCH statement.",
            "", peek().line}};
    }
    while (atKeyword("compute")) s->computes.push_back(parseCompute());
    // Both words are checked before either is read, so a FOR that starts something else is left
    // for the caller.
    if (atKeyword("for") && atKeyword("browse", 1)) {
        next();
        next();
        s->forBrowse = true;
    }
    parseQueryOptions(s->maxRecursion);
    s->sourceEnd = lastEnd_;
    return s;
}

// Does nothing unless OFFSET comes next. ROW and ROWS are interchangeable, and so are NEXT and
// FIRST: "offset 20 rows fetch next 10 rows only" stores 20 in offset and 10 in fetch.
void Parser::parseOffsetFetch(SelectStmt& s) {
    if (!atWord("offset")) return;
    next();
    s.offset = parseExpr();
    if (!acceptWord("rows")) expectWord("row");
    if (!acceptKeyword("fetch")) return;
    if (!acceptWord("next")) expectWord("first");
    s.fetch = parseExpr();
    if (!acceptWord("rows")) expectWord("row");
    expectWord("only");
}

// Leaves maxRecursion untouched when that hint is absent; a repeated hint overwrites the earlier
// value.
void Parser::parseQueryOptions(std::optional<int>& maxRecursion) {
    if (!atKeyword("option") || !atOp("(", 1)) return;
    next();
    next();
    do {
        if (acceptWord("maxrecursion")) {
            maxRecursion = expectInteger();
            // In a do-while loop this jumps to the comma test, so the next hint is read or the
            // list ends.
            continue;
        }
        // other hints (RECOMPILE, MAXDOP n, FAST n, ...) change only the plan
        if (peek().type != TokenType::Identifier) fail();
        next();
        while (!atOp(",") && !atOp(")")) {
            if (atEnd()) fail();
            // A parenthesized group is passed as a whole, so a comma inside it does not end the
            // hint.
            if (atOp("("))
                skipParenthesized();
            else
                next();
        }
    } while (acceptOp(","));
    expectOp(")");
}

std::vector<CommonTableExpr> Parser::parseWithClause() {
    std::vector<CommonTableExpr> ctes;
    expectKeyword("with");
    do {
        CommonTableExpr c;
        c.line = peek().line;
        c.name = expectName();
        if (atOp("(")) c.columns = parseNameListInParens();
        expectKeyword("as");
        // expectOp reports a missing parenthesis; if one is there it is read first, so that fail()
        // is reached at the token after it.
        if (!atSubquery()) {
            expectOp("(");
            fail();
        }
        c.query = parseParenthesizedSelect();
        ctes.push_back(std::move(c));
    } while (acceptOp(","));
    return ctes;
}

// Reads the COMPUTE keyword itself, then a comma list of calls such as sum(price), each with
// exactly one argument. Without BY, c.by stays empty.
ComputeClause Parser::parseCompute() {
    ComputeClause c;
    c.line = next().line;
    do {
        ComputeAggregate a;
        a.line = peek().line;
        const Token& t = peek();
        if (t.type != TokenType::Identifier || !isAggregateName(lowerCopy(t.text))) fail();
        a.function = lowerCopy(next().text);
        expectOp("(");
        a.arg = parseExpr();
        expectOp(")");
        c.aggregates.push_back(std::move(a));
    } while (acceptOp(","));
    if (acceptKeyword("by")) c.by = parseExprList();
    return c;
}

QueryBlock Parser::parseQueryBlock(bool allowInto) {
    QueryBlock q;
    q.line = peek().line;
    expectKeyword("select");
    if (acceptKeyword("distinct"))
        q.distinct = true;
    else
        acceptKeyword("all");
    // TOP takes a unary operand, not a full expression: in "top 5 * from t" the star must remain
    // the select list and not become a multiplication.
    if (acceptKeyword("top")) q.top = parseUnary();
    do {
        q.items.push_back(parseSelectItem());
    } while (acceptOp(","));
    if (atKeyword("into")) {
        if (!allowInto) fail();
        next();
        q.into = parseObjectName();
    }
    if (acceptKeyword("from")) q.from = parseFromList();
    if (acceptKeyword("where")) q.where = parseCondition();
    if (atKeyword("group")) {
        next();
        expectKeyword("by");
        q.groupByAll = acceptKeyword("all");
        q.groupBy = parseExprList();
    }
    if (acceptKeyword("having")) q.having = parseCondition();
    return q;
}

// Pure lookahead, with k as the distance from the current token. For "t.*" the dot is at 1 and the
// star at 2. For "db..t.*" the second dot at 2 restarts the loop without moving k, t is at 3, and
// the dot and star at 4 and 5 give true. "a.b" ends with false because no dot follows b.
bool Parser::atTableStar() const {
    if (!isNameToken(peek())) return false;
    std::size_t k = 1;
    while (true) {
        if (!atOp(".", k)) return false;
        ++k;
        if (atOp("*", k)) return true;
        if (atOp(".", k)) continue;  // db..t.*
        if (!isNameToken(peek(k))) return false;
        ++k;
    }
}

// The forms are tried from the most specific to the general one: star, qualified star, variable
// assignment, "alias = expr", and last a plain expression with an optional alias. The earlier
// forms must come first because parseExpr would read their opening token as an operand.
SelectItem Parser::parseSelectItem() {
    SelectItem item;
    item.line = peek().line;
    const Token& t = peek();
    if (t.is("*")) {
        next();
        item.kind = SelectItemKind::Star;
        return item;
    }
    if (isNameToken(t) && atTableStar()) {
        item.kind = SelectItemKind::TableStar;
        item.qualifier = parseObjectName();
        expectOp(".");
        expectOp("*");
        return item;
    }
    if (t.type == TokenType::Variable && atAssignment(1)) {
        item.kind = SelectItemKind::Assign;
        const Token& v = next();
        item.variable = v.text;
        const auto op = expectAssignment();
        item.expr = parseExpr();
        // v is used after parseExpr has read on, so the tokens must stay in place during the
        // parse. "@n += 2" is stored as an assignment of @n + 2.
        if (op) item.expr = compoundValue(*op, variableNode(v), std::move(item.expr));
        return item;
    }
    // A name or string directly before "=" is always taken as a column alias here, never as the
    // left side of a comparison.
    if ((isNameToken(t) || t.type == TokenType::String) && atOp("=", 1)) {
        item.alias = next().text;
        item.hasAlias = true;
        next();
        item.expr = parseExpr();
        return item;
    }
    item.expr = parseExpr();
    if (acceptKeyword("as")) {
        item.alias = parseAlias();
        item.hasAlias = true;
    } else if (atAlias() || peek().type == TokenType::String) {
        item.alias = parseAlias();
        item.hasAlias = true;
    }
    return item;
}

// Accepts names only. Select items test for a string separately, while a table alias must be a
// name.
bool Parser::atAlias() const {
    return isNameToken(peek());
}

std::string Parser::parseAlias() {
    if (isNameToken(peek()) || peek().type == TokenType::String) return next().text;
    fail();
}

std::vector<TableSourcePtr> Parser::parseFromList() {
    std::vector<TableSourcePtr> list;
    do {
        list.push_back(parseTableSource());
    } while (acceptOp(","));
    return list;
}

// Builds a left-deep tree: "a join b on .. join c on .." becomes a join whose left side is the
// join of a and b and whose right side is c.
TableSourcePtr Parser::parseTableSource() {
    DepthGuard guard(*this);
    // "a join b on .. join c on .." is read in a loop but nests one level per join, and
    // everything that walks it (the translator, freeing the tree) recurses that deep.
    struct JoinLevels {
        // The destructor gives back exactly the levels counted in added, on a normal return as
        // well as when a syntax error is thrown.
        int& depth;
        int added = 0;
        ~JoinLevels() { depth -= added; }
    } levels{depth_};
    TableSourcePtr left = parseTablePrimary();
    while (true) {
        const int line = peek().line;
        JoinType type;
        if (acceptKeyword("join")) {
            type = JoinType::Inner;
        } else if (acceptKeyword("inner")) {
            expectKeyword("join");
            type = JoinType::Inner;
        } else if (atKeyword("left") || atKeyword("right") || atKeyword("full")) {
            const std::string w = next().text;
            type = w == "left" ? JoinType::Left : w == "right" ? JoinType::Right : JoinType::Full;
            acceptKeyword("outer");
            expectKeyword("join");
        } else if (atKeyword("cross")) {
            next();
            expectKeyword("join");
            type = JoinType::Cross;
        } else {
            break;
        }
        ++depth_;
        // Counted before checkDepth, so that a throw from there still has this level taken off
        // again.
        ++levels.added;
        checkDepth();
        auto j = std::make_unique<JoinedTable>();
        j->line = line;
        j->joinType = type;
        j->left = std::move(left);
        j->right = parseTablePrimary();
        // CROSS JOIN takes no ON; the other types require one.
        if (type != JoinType::Cross) {
            // a join nested on the right: a JOIN b JOIN c ON .. ON ..
            if (!atKeyword("on") && (atKeyword("join") || atKeyword("inner") || atKeyword("left") ||
                                     atKeyword("right") || atKeyword("full"))) {
                fail();
            }
            expectKeyword("on");
            j->on = parseCondition();
        }
        left = std::move(j);
    }
    return left;
}

// An opening parenthesis holds either a subquery, which must be given an alias, or a join, which
// is returned without a node of its own.
TableSourcePtr Parser::parseTablePrimary() {
    const int line = peek().line;
    if (atOp("(")) {
        if (atSubquery()) {
            auto d = std::make_unique<DerivedTable>();
            d->line = line;
            d->query = parseParenthesizedSelect();
            acceptKeyword("as");
            d->alias = expectName();
            return d;
        }
        next();
        TableSourcePtr inner = parseTableSource();
        expectOp(")");
        return inner;
    }
    auto t = std::make_unique<NamedTable>();
    t->line = line;
    t->name = parseTableName();
    // Hints may stand before or after the alias, as in "t (nolock) a" and "t a with (nolock)";
    // both calls append to the same list.
    parseTableHints(t->hints);
    if (acceptKeyword("as"))
        t->alias = expectName();
    else if (atAlias())
        t->alias = next().text;
    parseTableHints(t->hints);
    return t;
}

// Reads any number of hint groups and returns at the first token that opens none. A WITH without a
// parenthesis after it is left unread.
void Parser::parseTableHints(std::vector<std::string>& hints) {
    while (true) {
        if (atKeyword("holdlock") || atWord("noholdlock")) {
            hints.push_back(lowerCopy(next().text));
            continue;
        }
        const bool withForm = atKeyword("with") && atOp("(", 1);
        if (!withForm && !atOp("(")) return;
        if (withForm) next();
        expectOp("(");
        // 6.5 separates hints by blanks as well as commas: (index = 1 nolock)
        do {
            if (peek().type != TokenType::Identifier) fail();
            std::string h = lowerCopy(next().text);
            // "index = 1" is stored as "index=1", but a parenthesized value is skipped and leaves
            // just "index".
            if (acceptOp("=")) {
                if (atOp("("))
                    skipParenthesized();
                else if (peek().type == TokenType::End || atOp(")"))
                    fail();
                else
                    h += "=" + lowerCopy(next().text);
            } else if (atOp("(")) {
                skipParenthesized();  // index(i1, i2)
            }
            hints.push_back(std::move(h));
            acceptOp(",");
        } while (!atOp(")"));
        expectOp(")");
    }
}

}  // namespace qsrv::tsql::detail
