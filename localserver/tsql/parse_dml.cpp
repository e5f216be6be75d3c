/*
 * Parses INSERT, INSERT BULK, UPDATE, DELETE and TRUNCATE TABLE into statement nodes, leaving
 * values and conditions to the expression methods and row sources to the SELECT and FROM methods.
 * INSERT chooses its source by the first token after the optional column list. UPDATE folds
 * compound assignments into ordinary values, so each SET clause ends up with one complete value
 * expression.
 */
#include "parser_impl.h"

namespace qsrv::tsql::detail {

StmtPtr Parser::parseInsert() {
    auto s = startStmt<InsertStmt>();
    expectKeyword("insert");
    if (atKeyword("bulk")) {
        auto b = std::make_unique<InsertBulkStmt>();
        // The position was taken from INSERT before it was consumed, so it is copied rather than
        // read again at BULK.
        b->line = s->line;
        b->sourceBegin = s->sourceBegin;
        next();
        return parseInsertBulk(std::move(b));
    }
    acceptKeyword("into");
    s->table = parseTableName();
    // A parenthesis can open a column list or a query: "t (a, b)" names columns, while "t (SELECT
    // 1)" must be left for the SELECT branch.
    if (atOp("(") && !atSubquery()) s->columns = parseNameListInParens();
    if (acceptKeyword("values")) {
        s->source = InsertSource::Values;
        do {
            expectOp("(");
            std::vector<ExprPtr> row;
            do {
                if (atKeyword("default")) {
                    // DEFAULT is recognised just as a whole value, so "DEFAULT + 1" fails at the
                    // plus sign.
                    auto d = std::make_unique<DefaultExpr>();
                    d->line = next().line;
                    row.push_back(std::move(d));
                } else {
                    row.push_back(parseExpr());
                }
            } while (acceptOp(","));
            expectOp(")");
            s->rows.push_back(std::move(row));
        } while (acceptOp(","));
    } else if (atKeyword("select") || atSubquery()) {
        s->source = InsertSource::Select;
        s->select = parseSelect();
    } else if (atKeyword("exec") || atKeyword("execute")) {
        s->source = InsertSource::Exec;
        next();
        s->exec = parseExecCall();
    } else if (atKeyword("default") && atKeyword("values", 1)) {
        next();
        next();
        s->source = InsertSource::DefaultValues;
    } else {
        fail();
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseInsertBulk(std::unique_ptr<InsertBulkStmt> s) {
    s->table = parseObjectName();
    expectOp("(");
    do {
        BulkColumn c;
        c.line = peek().line;
        c.name = expectName();
        c.type = parseType();
        while (true) {
            // The collation name is consumed but not kept.
            if (atWord("collate")) {
                next();
                expectName();
            } else if (acceptKeyword("null")) {
                c.nullable = true;
            } else if (atKeyword("not") && atKeyword("null", 1)) {
                next();
                next();
                c.nullable = false;
            } else {
                break;
            }
        }
        s->columns.push_back(std::move(c));
    } while (acceptOp(","));
    expectOp(")");
    if (acceptKeyword("with")) {
        const bool parens = acceptOp("(");
        do {
            s->options.push_back(parseOptionWord());
        } while (acceptOp(","));
        if (parens) expectOp(")");
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseUpdate() {
    auto s = startStmt<UpdateStmt>();
    expectKeyword("update");
    s->table = parseTableName();
    // The hints are parsed to get past them and dropped with this local.
    std::vector<std::string> hints;
    parseTableHints(hints);
    expectKeyword("set");
    do {
        SetClause c;
        c.line = peek().line;
        std::optional<BinaryOp> op;
        ExprPtr target;
        if (peek().type == TokenType::Variable) {
            const Token& v = next();
            c.variable = v.text;
            op = expectAssignment();
            target = variableNode(v);
            // @v = col = expr sets both
            if (!op && isNameToken(peek()) && (atOp("=", 1) || (atOp(".", 1) && atOp("=", 3)))) {
                // The lookahead tells a second target from a value: "@v = c = 1" has '=' one token
                // after the name, "@v = t.c = 1" has it three after. In "@v = c + 1" neither
                // matches, so c starts the value. A compound operator rules this form out.
                c.column = next().text;
                if (acceptOp(".")) {
                    c.table = std::move(c.column);
                    c.column = expectName();
                }
                expectOp("=");
            }
        } else {
            const int line = peek().line;
            c.column = expectName();
            while (acceptOp(".")) {
                // Each further dot shifts the names along, so "dbo.t.c" ends with table t and
                // column c, and dbo is discarded.
                c.table = std::move(c.column);
                c.column = expectNamePart();
            }
            op = expectAssignment();
            auto col = std::make_unique<ColumnExpr>();
            col->line = line;
            col->table = c.table;
            col->column = c.column;
            target = std::move(col);
        }
        // DEFAULT needs a column to take it from and a plain '=', so "@v = DEFAULT" and "c +=
        // DEFAULT" go on to parseExpr instead.
        if (atKeyword("default") && !c.column.empty() && !op) {
            auto d = std::make_unique<DefaultExpr>();
            d->line = next().line;
            c.value = std::move(d);
        } else {
            c.value = parseExpr();
            // For "c += 2" the target node stands for the current value of c and is combined with
            // 2. After a plain '=' the target is unused.
            if (op) c.value = compoundValue(*op, std::move(target), std::move(c.value));
        }
        s->sets.push_back(std::move(c));
    } while (acceptOp(","));
    if (acceptKeyword("from")) s->from = parseFromList();
    if (acceptKeyword("where")) s->where = parseCondition();
    parseQueryOptions(s->maxRecursion);
    return finish(std::move(s));
}

StmtPtr Parser::parseDelete() {
    auto s = startStmt<DeleteStmt>();
    expectKeyword("delete");
    // This optional FROM precedes the target; a second one after the target brings in the tables
    // to join.
    acceptKeyword("from");
    s->table = parseTableName();
    std::vector<std::string> hints;
    parseTableHints(hints);
    if (acceptKeyword("from")) s->from = parseFromList();
    if (acceptKeyword("where")) s->where = parseCondition();
    parseQueryOptions(s->maxRecursion);
    return finish(std::move(s));
}

StmtPtr Parser::parseTruncate() {
    auto s = startStmt<TruncateStmt>();
    expectKeyword("truncate");
    expectKeyword("table");
    s->table = parseObjectName();
    return finish(std::move(s));
}

}  // namespace qsrv::tsql::detail
