/*
 * Turns the tokens of CREATE, ALTER TABLE and DROP into statement nodes by recursive descent,
 * looking a few tokens ahead where one is not enough. parseCreate picks the object kind, stamps
 * the node with the line and offset of CREATE, and hands the half-filled node to the method for
 * that kind. Table and column parsing is shared, so CREATE TABLE and ALTER TABLE ADD accept the
 * same column and constraint forms. Views, procedures, triggers, defaults and rules also keep
 * their source text, taken after their last clause has been consumed. Several storage clauses are
 * checked for syntax and then dropped.
 */
#include "parser_impl.h"

namespace qsrv::tsql::detail {

StmtPtr Parser::parseCreate() {
    const int line = peek().line;
    const std::size_t begin = peek().begin;
    // only ';' may come before the CREATE of an object that keeps its source
    bool first = true;
    // Must run before CREATE is consumed, since pos_ then still marks CREATE itself and the scan
    // covers just what precedes it. For "; CREATE VIEW" the flag stays true; for "SELECT 1 CREATE
    // VIEW" it turns false at the first token and the loop stops.
    for (std::size_t i = 0; i < pos_ && first; ++i) first = tokens_[i].is(";");
    expectKeyword("create");
    auto mustBeFirst = [&](const char* what) {
        if (first) return;
        throw SyntaxError{Message{
            111, 1, 15, std::string("'") + what + "' must be the first statement in a query batch.",
            "", line}};
    };
    // These checks only look at the word after CREATE and leave it for the branches below to
    // accept. Running them first means a misplaced object is reported with error 111 rather than
    // with a syntax error from deeper in its text.
    if (atKeyword("view")) mustBeFirst("CREATE VIEW");
    if (atKeyword("proc") || atKeyword("procedure")) mustBeFirst("CREATE PROCEDURE");
    if (atKeyword("trigger")) mustBeFirst("CREATE TRIGGER");
    if (atKeyword("default")) mustBeFirst("CREATE DEFAULT");
    if (atKeyword("rule")) mustBeFirst("CREATE RULE");
    // Uses the position saved before CREATE was consumed. It is generic so that the concrete node
    // type survives, which the parse methods taking a unique_ptr to that type need.
    auto start = [&](auto s) {
        s->line = line;
        s->sourceBegin = begin;
        return s;
    };

    if (acceptKeyword("database")) {
        auto s = start(std::make_unique<CreateDatabaseStmt>());
        s->name = expectName();
        // ON dev [= size] [, ...] [LOG ON dev [= size]] [FOR LOAD]: devices are not modelled
        auto devices = [&] {
            // Names and sizes are read just to get past them. A size must be a plain integer
            // token, so "dev = 10" passes and "dev = 10.5" fails.
            do {
                if (!acceptKeyword("default")) expectName();
                if (acceptOp("=")) {
                    if (peek().type != TokenType::Integer) fail();
                    next();
                }
            } while (acceptOp(","));
        };
        if (acceptKeyword("on")) devices();
        // Both words are tested before either is consumed, so a lone LOG stays in place for
        // whatever parses next.
        if (atWord("log") && atKeyword("on", 1)) {
            next();
            next();
            devices();
        }
        if (atKeyword("for") && atKeyword("load", 1)) {
            next();
            next();
        }
        return finish(std::move(s));
    }
    if (acceptKeyword("table")) return parseCreateTable(start(std::make_unique<CreateTableStmt>()));
    if (atKeyword("unique") || atKeyword("clustered") || atKeyword("nonclustered") ||
        atKeyword("index")) {
        auto s = start(std::make_unique<CreateIndexStmt>());
        // The order is fixed: UNIQUE, then clustering, then INDEX. "CREATE CLUSTERED UNIQUE INDEX"
        // fails because UNIQUE is met where INDEX is expected.
        s->unique = acceptKeyword("unique");
        s->clustering = parseClustering();
        expectKeyword("index");
        return parseCreateIndex(std::move(s));
    }
    if (acceptKeyword("view")) {
        auto s = start(std::make_unique<CreateViewStmt>());
        s->name = parseObjectName();
        if (atOp("(")) s->columns = parseNameListInParens();
        // WITH before AS can only introduce ENCRYPTION here, while a WITH after AS starts the
        // common table expressions. ENCRYPTION leaves no mark on the node.
        if (atKeyword("with") && atWord("encryption", 1)) {
            next();
            next();
        }
        expectKeyword("as");
        // The expressions come before the SELECT in the text, but their owner does not exist until
        // parseSelect returns, so they wait in a local and are attached afterwards.
        std::vector<CommonTableExpr> ctes;
        if (atKeyword("with")) ctes = parseWithClause();
        s->query = parseSelect();
        s->query->ctes = std::move(ctes);
        // Needs three tokens of lookahead. The clause is consumed before the source text is taken,
        // and no flag records it.
        if (atKeyword("with") && atKeyword("check", 1) && atKeyword("option", 2)) {
            next();
            next();
            next();
        }
        s->source = sourceFrom(begin);
        return finish(std::move(s));
    }
    if (acceptKeyword("proc") || acceptKeyword("procedure"))
        return parseCreateProcedure(start(std::make_unique<CreateProcedureStmt>()));
    if (acceptKeyword("trigger"))
        return parseCreateTrigger(start(std::make_unique<CreateTriggerStmt>()));
    if (acceptKeyword("default")) {
        auto s = start(std::make_unique<CreateDefaultStmt>());
        s->name = parseObjectName();
        expectKeyword("as");
        s->value = parseExpr();
        s->source = sourceFrom(begin);
        return finish(std::move(s));
    }
    if (acceptKeyword("rule")) {
        auto s = start(std::make_unique<CreateRuleStmt>());
        s->name = parseObjectName();
        expectKeyword("as");
        s->condition = parseCondition();
        s->source = sourceFrom(begin);
        return finish(std::move(s));
    }
    // No known object kind followed CREATE. The function has no return value to give here, so it
    // relies on fail() not returning.
    fail();
}

// Consumes at most one word. Default records that neither word was written, which callers can tell
// apart from an explicit choice.
Clustering Parser::parseClustering() {
    if (acceptKeyword("clustered")) return Clustering::Clustered;
    if (acceptKeyword("nonclustered")) return Clustering::NonClustered;
    return Clustering::Default;
}

void Parser::parseTableElements(CreateTableStmt& s) {
    expectOp("(");
    do {
        // The first keyword decides: "a int PRIMARY KEY" is a column whose constraint is read by
        // parseColumnDef, while after a comma "PRIMARY KEY (a)" is an element of its own. At least
        // one element is required, and a trailing comma fails because another element is then
        // expected.
        if (atTableConstraint())
            s.constraints.push_back(parseTableConstraint());
        else
            s.columns.push_back(parseColumnDef());
    } while (acceptOp(","));
    expectOp(")");
}

StmtPtr Parser::parseCreateTable(std::unique_ptr<CreateTableStmt> s) {
    s->name = parseObjectName();
    parseTableElements(*s);
    if (acceptKeyword("on")) {
        // The segment name is consumed but not stored.
        if (!acceptKeyword("default")) expectName();  // segment
    }
    return finish(std::move(s));
}

// Consumes nothing, so callers can still send the same token to either parseTableConstraint or
// parseColumnDef.
bool Parser::atTableConstraint() const {
    return atKeyword("constraint") || atKeyword("primary") || atKeyword("unique") ||
           atKeyword("foreign") || atKeyword("check");
}

// Works in two steps: the optional name and the leading keywords fix the kind, then the switch
// reads the part that belongs to that kind. Callers check atTableConstraint() first, but a name
// with no known kind after it still fails here.
Constraint Parser::parseTableConstraint() {
    Constraint c;
    c.line = peek().line;
    if (acceptKeyword("constraint")) c.name = expectName();
    if (acceptKeyword("primary")) {
        expectKeyword("key");
        c.kind = ConstraintKind::PrimaryKey;
    } else if (acceptKeyword("unique")) {
        c.kind = ConstraintKind::Unique;
    } else if (acceptKeyword("foreign")) {
        expectKeyword("key");
        c.kind = ConstraintKind::ForeignKey;
    } else if (acceptKeyword("check")) {
        c.kind = ConstraintKind::Check;
    } else {
        fail();
    }
    switch (c.kind) {
        case ConstraintKind::PrimaryKey:
        case ConstraintKind::Unique: {
            c.clustering = parseClustering();
            expectOp("(");
            do {
                c.columns.push_back(expectName());
                // A sort direction is accepted after each key column and dropped, unlike in
                // parseCreateIndex, which keeps it.
                if (!acceptKeyword("asc")) acceptKeyword("desc");
            } while (acceptOp(","));
            expectOp(")");
            break;
        }
        case ConstraintKind::ForeignKey:
            c.columns = parseNameListInParens();
            expectKeyword("references");
            c.refTable = parseObjectName();
            // "REFERENCES t" without a list leaves refColumns empty, so the referenced columns are
            // still to be determined by whoever uses the constraint.
            if (atOp("(")) c.refColumns = parseNameListInParens();
            break;
        case ConstraintKind::Check:
            if (atKeyword("not") && atWord("for", 1)) {
                next();
                next();
            }
            expectOp("(");
            c.check = parseCondition();
            expectOp(")");
            break;
    }
    // WITH FILLFACTOR = n, ON segment
    if (atKeyword("with") && atKeyword("fillfactor", 1)) {
        // Skips just WITH; parseOptionWord starts at FILLFACTOR itself, and its result is
        // discarded.
        next();
        parseOptionWord();
    }
    if (atKeyword("on") && (isNameToken(peek(1)) || atKeyword("default", 1))) {
        next();
        next();
    }
    return c;
}

// After name and type the options may come in any order. The loop ends at the first token that
// starts none of them, and the caller then checks for a comma or closing parenthesis. A repeated
// NULL, DEFAULT, COLLATE or IDENTITY overwrites the earlier one, while constraints accumulate.
ColumnDef Parser::parseColumnDef() {
    ColumnDef col;
    col.line = peek().line;
    col.name = expectName();
    col.type = parseType();
    while (true) {
        if (acceptKeyword("null")) {
            col.nullable = true;
        } else if (atKeyword("not") && atKeyword("null", 1)) {
            next();
            next();
            col.nullable = false;
        } else if (acceptKeyword("default")) {
            // parseExpr stops below the level of NOT, so in "DEFAULT 0 NOT NULL" the value is 0
            // and NOT NULL is left for the next round. A COLLATE directly after the value is
            // different: parsePrimary takes it into the default expression, not into
            // col.collation.
            col.defaultValue = parseExpr();
        } else if (atWord("collate") && isNameToken(peek(1))) {
            next();
            col.collation = expectName();
        } else if (acceptKeyword("identity")) {
            // Missing parts keep the initial values of Identity: "IDENTITY(100)" sets just the
            // seed, and plain "IDENTITY" sets neither. Signed numbers allow a sequence that counts
            // down.
            Identity id;
            if (acceptOp("(")) {
                id.seed = parseSignedNumber();
                if (acceptOp(",")) id.increment = parseSignedNumber();
                expectOp(")");
            }
            col.identity = id;
        } else if (acceptKeyword("constraint")) {
            // A named default is stored in its own fields, not among the constraints. Once a name
            // has been read a constraint has to follow, so a miss is an error here, whereas
            // without a name it merely ends the column.
            std::string name = expectName();
            if (acceptKeyword("default")) {
                col.defaultName = std::move(name);
                col.defaultValue = parseExpr();
            } else if (!parseColumnConstraint(col, std::move(name))) {
                fail();
            }
        } else if (!parseColumnConstraint(col, {})) {
            break;
        }
    }
    return col;
}

// Returns false without consuming a token or touching col when no constraint starts here;
// parseColumnDef depends on that to end its loop cleanly.
bool Parser::parseColumnConstraint(ColumnDef& col, std::string constraintName) {
    Constraint c;
    c.line = peek().line;
    c.name = std::move(constraintName);
    // Recording the column itself gives "a int UNIQUE" the same shape as a table-level "UNIQUE
    // (a)".
    c.columns.push_back(col.name);
    if (acceptKeyword("primary")) {
        expectKeyword("key");
        c.kind = ConstraintKind::PrimaryKey;
        c.clustering = parseClustering();
    } else if (acceptKeyword("unique")) {
        c.kind = ConstraintKind::Unique;
        c.clustering = parseClustering();
    } else if (atKeyword("references") || atKeyword("foreign")) {
        // Accepts both "REFERENCES t" and "FOREIGN KEY REFERENCES t"; no column list is read
        // before REFERENCES.
        if (acceptKeyword("foreign")) expectKeyword("key");
        expectKeyword("references");
        c.kind = ConstraintKind::ForeignKey;
        c.refTable = parseObjectName();
        if (atOp("(")) c.refColumns = parseNameListInParens();
    } else if (acceptKeyword("check")) {
        c.kind = ConstraintKind::Check;
        expectOp("(");
        c.check = parseCondition();
        expectOp(")");
    } else {
        return false;
    }
    if (atKeyword("with") && atKeyword("fillfactor", 1)) {
        next();
        parseOptionWord();
    }
    col.constraints.push_back(std::move(c));
    return true;
}

// Starts at the index name, since parseCreate has already read UNIQUE, the clustering word and
// INDEX into the node.
StmtPtr Parser::parseCreateIndex(std::unique_ptr<CreateIndexStmt> s) {
    s->name = expectName();
    expectKeyword("on");
    s->table = parseObjectName();
    expectOp("(");
    do {
        IndexColumn c;
        c.line = peek().line;
        c.name = expectName();
        if (acceptKeyword("desc"))
            c.descending = true;
        else
            acceptKeyword("asc");
        s->columns.push_back(std::move(c));
    } while (acceptOp(","));
    expectOp(")");
    if (acceptKeyword("with")) {
        do {
            s->options.push_back(parseOptionWord());
        } while (acceptOp(","));
    }
    if (acceptKeyword("on")) {
        if (!acceptKeyword("default")) expectName();
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseCreateProcedure(std::unique_ptr<CreateProcedureStmt> s) {
    s->name = parseObjectName();
    // Reads a procedure number such as the 2 in "p;2". A semicolon with no integer behind it is
    // left in place and then fails at the expected AS.
    if (atOp(";") && peek(1).type == TokenType::Integer) {
        next();
        s->number = expectInteger();
    }
    // Remembered so that a closing parenthesis is demanded exactly when one was opened.
    const bool parens = acceptOp("(");
    if (peek().type == TokenType::Variable) {
        do {
            ProcParam p;
            p.line = peek().line;
            // Matters from the second parameter on: the test before the loop covers the first, but
            // after a comma anything may follow.
            if (peek().type != TokenType::Variable) fail();
            p.name = next().text;
            acceptKeyword("as");
            p.type = parseType();
            acceptKeyword("varying");
            if (acceptOp("=")) p.defaultValue = parseExpr();
            if (acceptWord("output") || acceptWord("out")) p.output = true;
            s->params.push_back(std::move(p));
        } while (acceptOp(","));
    }
    if (parens) expectOp(")");
    if (acceptKeyword("with")) {
        do {
            // RECOMPILE sets a flag. Anything else has to be ENCRYPTION, which is accepted without
            // being stored.
            if (acceptWord("recompile"))
                s->recompile = true;
            else
                expectWord("encryption");
        } while (acceptOp(","));
    }
    if (atKeyword("for") && atWord("replication", 1)) {
        next();
        next();
    }
    expectKeyword("as");
    if (atEnd()) fail();
    // Has to be read before the body is parsed, because parsing moves peek() past it. The body
    // takes the rest of the batch, so no separate statement can follow a procedure in the same
    // batch.
    s->bodyBegin = peek().begin;
    s->body = parseRestOfBatch();
    s->source = sourceFrom(s->sourceBegin);
    return finish(std::move(s));
}

StmtPtr Parser::parseCreateTrigger(std::unique_ptr<CreateTriggerStmt> s) {
    s->name = parseObjectName();
    expectKeyword("on");
    s->table = parseObjectName();
    if (atKeyword("with") && atWord("encryption", 1)) {
        next();
        next();
    }
    // AFTER and FOR are treated alike and leave insteadOf unset; FOR is the one named in the error
    // when none of the three is present.
    if (acceptWord("instead")) {
        expectKeyword("of");
        s->insteadOf = true;
    } else if (!acceptWord("after")) {
        expectKeyword("for");
    }
    // Events may come in any order, and naming one twice just sets its flag again.
    do {
        if (acceptKeyword("insert"))
            s->onInsert = true;
        else if (acceptKeyword("update"))
            s->onUpdate = true;
        else if (acceptKeyword("delete"))
            s->onDelete = true;
        else
            fail();
    } while (acceptOp(","));
    expectKeyword("as");
    if (atEnd()) fail();
    s->body = parseRestOfBatch();
    s->source = sourceFrom(s->sourceBegin);
    return finish(std::move(s));
}

StmtPtr Parser::parseAlter() {
    auto s = startStmt<AlterTableStmt>();
    expectKeyword("alter");
    expectKeyword("table");
    s->table = parseObjectName();
    if (atKeyword("with") && (atKeyword("check", 1) || atKeyword("nocheck", 1))) {
        // Read before the two next() calls, since the lookahead would otherwise point past the
        // word.
        s->noCheck = atKeyword("nocheck", 1);
        next();
        next();
    }
    if (acceptKeyword("add")) {
        s->action = AlterAction::Add;
        do {
            // Columns and constraints can be mixed in one ADD, with no parentheses around the
            // list.
            if (atTableConstraint())
                s->addConstraints.push_back(parseTableConstraint());
            else
                s->addColumns.push_back(parseColumnDef());
        } while (acceptOp(","));
    } else if (acceptKeyword("drop")) {
        if (acceptKeyword("column")) {
            s->action = AlterAction::DropColumn;
        } else {
            // The word is optional, so "DROP ck_a" means the same as "DROP CONSTRAINT ck_a";
            // dropping a column requires COLUMN.
            acceptKeyword("constraint");
            s->action = AlterAction::DropConstraint;
        }
        do {
            s->dropNames.push_back(expectName());
        } while (acceptOp(","));
    } else {
        fail();
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseDrop() {
    const int line = peek().line;
    const std::size_t begin = peek().begin;
    expectKeyword("drop");
    // Consumes both words or neither. It is called after the object kind, matching "DROP TABLE IF
    // EXISTS t".
    auto ifExists = [&] {
        if (!atKeyword("if") || !atKeyword("exists", 1)) return false;
        next();
        next();
        return true;
    };
    if (acceptKeyword("index")) {
        auto s = std::make_unique<DropIndexStmt>();
        s->line = line;
        s->sourceBegin = begin;
        s->ifExists = ifExists();
        do {
            ObjectName n = parseObjectName();
            IndexRef r;
            if (n.owner.empty() && acceptKeyword("on")) {
                // i ON [owner.]t
                r.index = std::move(n.name);
                r.table = parseObjectName();
                s->indexes.push_back(std::move(r));
                // In a do-while loop, continue jumps to the acceptOp(",") test, so a list carries
                // on and both index forms can be mixed in it.
                continue;
            }
            // t.i or owner.t.i: the last part is the index
            if (n.owner.empty()) fail();
            // parseObjectName filled its fields as if the last part were a table, so each part
            // moves down one place. For "dbo.t.ix" it gives name ix, owner t and database dbo;
            // here that becomes index ix on table t with owner dbo.
            r.index = std::move(n.name);
            r.table.line = n.line;
            r.table.name = std::move(n.owner);
            r.table.owner = std::move(n.database);
            r.table.database = std::move(n.server);
            s->indexes.push_back(std::move(r));
        } while (acceptOp(","));
        return finish(std::move(s));
    }
    auto s = std::make_unique<DropStmt>();
    s->line = line;
    s->sourceBegin = begin;
    if (acceptKeyword("table"))
        s->objectType = ObjectType::Table;
    else if (acceptKeyword("view"))
        s->objectType = ObjectType::View;
    else if (acceptKeyword("proc") || acceptKeyword("procedure"))
        s->objectType = ObjectType::Procedure;
    else if (acceptKeyword("trigger"))
        s->objectType = ObjectType::Trigger;
    else if (acceptKeyword("default"))
        s->objectType = ObjectType::Default;
    else if (acceptKeyword("rule"))
        s->objectType = ObjectType::Rule;
    else if (acceptKeyword("database"))
        s->objectType = ObjectType::Database;
    else if (acceptWord("function"))
        s->objectType = ObjectType::Function;
    else
        fail();
    s->ifExists = ifExists();
    do {
        // A database has a one-part name, so it bypasses parseObjectName and its qualifiers.
        if (s->objectType == ObjectType::Database) {
            ObjectName n;
            n.line = peek().line;
            n.name = expectName();
            s->names.push_back(std::move(n));
        } else {
            s->names.push_back(parseObjectName());
        }
    } while (acceptOp(","));
    return finish(std::move(s));
}

}  // namespace qsrv::tsql::detail
