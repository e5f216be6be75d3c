/*
 * Turns the tokens of one T-SQL statement into a statement node. parseStatement looks at the first
 * token and hands over to the method for that kind; IF, WHILE, BEGIN and TRY call it again for
 * their bodies, which builds the tree. Two members carry context between these calls: bodyStart_
 * tells the next parseStatement that it begins a body, and catchDepth_ counts the CATCH blocks
 * around the current statement; THROW depends on both. A typical method opens its node with
 * startStmt before reading the keyword and closes it with finish. SET and select lists share the
 * helpers for variable assignment.
 */
#include <utility>

#include "parser_impl.h"

namespace qsrv::tsql::detail {

namespace {

// SET options followed by an operand, which parseSet reads as an expression. Names must already be
// in lower case, here and in isWordOption.
bool isValueOption(std::string_view o) {
    return o == "rowcount" || o == "textsize" || o == "datefirst" || o == "lock_timeout" ||
           o == "query_governor_cost_limit" || o == "context_info";
}

// SET options followed by a single word, which is kept as text and not evaluated.
bool isWordOption(std::string_view o) {
    return o == "language" || o == "dateformat" || o == "deadlock_priority";
}

}  // namespace

// firstInBatch permits a procedure call without EXEC; bodies of IF, WHILE and blocks pass false,
// so there a bare name is a syntax error. The guard counts one level per nested statement.
StmtPtr Parser::parseStatement(bool firstInBatch) {
    DepthGuard guard(*this);
    // The exchange stands on the left of the || so that it always runs. The flag is thus cleared
    // for this statement and cannot leak into one nested inside it or following it.
    const bool afterTerminator = std::exchange(bodyStart_, false) || atStatementBoundary();
    const Token& t = peek();
    if (t.is("(") && atSubquery()) return parseSelect();
    // THROW is no reserved word: the statement before it must end with ';'.
    if (atWord("throw") && afterTerminator) return parseThrow();
    if (!t.keyword) {
        // A batch may open with a procedure call written without EXEC.
        if (firstInBatch &&
            (t.type == TokenType::Identifier || t.type == TokenType::QuotedIdentifier)) {
            auto call = parseExecCall();
            call->implicit = true;
            return finish(std::move(call));
        }
        fail();
    }
    // Keywords are compared in lower case directly from the token text, while words that are not
    // reserved go through atWord or lowerCopy.
    const std::string& k = t.text;
    if (k == "select") return parseSelect();
    if (k == "with") return parseWithStatement();
    if (k == "insert") return parseInsert();
    if (k == "update") return parseUpdate();
    if (k == "delete") return parseDelete();
    if (k == "truncate") return parseTruncate();
    if (k == "create") return parseCreate();
    if (k == "alter") return parseAlter();
    if (k == "drop") return parseDrop();
    if (k == "use") return parseUse();
    if (k == "set") return parseSet();
    if (k == "declare") return parseDeclare();
    if (k == "if") return parseIf();
    if (k == "while") return parseWhile();
    if (k == "begin") return parseBegin();
    if (k == "break") {
        auto s = startStmt<BreakStmt>();
        next();
        return finish(std::move(s));
    }
    if (k == "continue") {
        auto s = startStmt<ContinueStmt>();
        next();
        return finish(std::move(s));
    }
    if (k == "return") return parseReturn();
    if (k == "print") return parsePrint();
    if (k == "raiserror") return parseRaiserror();
    if (k == "commit" || k == "rollback" || k == "save") {
        auto s = startStmt<TransactionStmt>();
        const TransactionOp op = k == "commit"     ? TransactionOp::Commit
                                 : k == "rollback" ? TransactionOp::Rollback
                                                   : TransactionOp::Save;
        next();
        return parseTransaction(op, std::move(s));
    }
    if (k == "waitfor") return parseWaitfor();
    if (k == "exec" || k == "execute") return parseExec();
    if (k == "dbcc") return parseDbcc();
    if (k == "checkpoint") {
        auto s = startStmt<CheckpointStmt>();
        next();
        return finish(std::move(s));
    }
    if (k == "grant" || k == "revoke") return parsePermission();
    if (k == "dump" || k == "load") return parseDumpLoad();
    if (k == "readtext" || k == "writetext" || k == "updatetext") return parseText();
    // Reached by a keyword that cannot open a statement, such as a stray END or ELSE.
    fail();
}

// Reads the common table expressions first and attaches them once the statement behind them is
// known. SELECT, UPDATE and DELETE hold the list themselves; for INSERT it goes to the SELECT that
// supplies the rows.
StmtPtr Parser::parseWithStatement() {
    const std::size_t begin = peek().begin;
    const int line = peek().line;
    // WITH also follows a statement as a table hint, so a statement before it must end in ';'.
    if (!atStatementBoundary())
        throw SyntaxError{Message{319, 1, 15,
                                  "Incorrect syntax near the keyword '" + shownText(peek()) +
                                      "'. If this statement is a common table expression, an "
                                      "xmlnamespaces clause or a change tracking context clause, "
                                      "the previous statement must be terminated with a "
                                      "semicolon.",
                                  "", line}};
    std::vector<CommonTableExpr> ctes = parseWithClause();
    StmtPtr s;
    if (atKeyword("select") || (atOp("(") && atSubquery())) {
        auto q = parseSelect();
        q->ctes = std::move(ctes);
        s = std::move(q);
    } else if (atKeyword("insert")) {
        s = parseInsert();
        auto& ins = s->as<InsertStmt>();
        // Only a SELECT source can read the expressions.
        if (ins.source == InsertSource::Select) ins.select->ctes = std::move(ctes);
    } else if (atKeyword("update")) {
        s = parseUpdate();
        s->as<UpdateStmt>().ctes = std::move(ctes);
    } else if (atKeyword("delete")) {
        s = parseDelete();
        s->as<DeleteStmt>().ctes = std::move(ctes);
    } else {
        fail();
    }
    // The inner method set these from its own first keyword; they are moved back so that the
    // statement starts at WITH.
    s->line = line;
    s->sourceBegin = begin;
    return s;
}

StmtPtr Parser::parseUse() {
    auto s = startStmt<UseStmt>();
    next();
    s->database = expectName();
    return finish(std::move(s));
}

// Handles both variable assignment and session options. The node type is known only after SET has
// been read, so line and begin are saved beforehand.
StmtPtr Parser::parseSet() {
    const int line = peek().line;
    const std::size_t begin = peek().begin;
    next();
    if (peek().type == TokenType::Variable) {
        auto s = std::make_unique<SetVariableStmt>();
        s->line = line;
        s->sourceBegin = begin;
        const Token& v = next();
        s->variable = v.text;
        const auto op = expectAssignment();
        s->value = parseExpr();
        // For "@n -= 1" the stored value is the whole expression @n - 1, so the node needs no
        // separate operator.
        if (op) s->value = compoundValue(*op, variableNode(v), std::move(s->value));
        return finish(std::move(s));
    }
    auto s = std::make_unique<SetOptionStmt>();
    s->line = line;
    s->sourceBegin = begin;
    auto optionName = [&] {
        if (peek().type != TokenType::Identifier) fail();
        std::string name = lowerCopy(next().text);
        // These two names need a second word, and both are stored as one option: "set statistics
        // io on" gives "statistics io".
        if (name == "statistics" || name == "offsets") {
            if (peek().type != TokenType::Identifier) fail();
            name += " " + lowerCopy(next().text);
        }
        return name;
    };
    std::string first = optionName();
    // The isolation level is normalized to lower-case words with single blanks, whatever the
    // spacing in the source, and returns early because no ON or OFF follows.
    if (first == "transaction") {
        expectWord("isolation");
        expectWord("level");
        s->options.push_back("transaction isolation level");
        s->valueKind = SetValueKind::Word;
        if (acceptKeyword("read")) {
            if (acceptKeyword("committed"))
                s->word = "read committed";
            else if (acceptKeyword("uncommitted"))
                s->word = "read uncommitted";
            else
                fail();
        } else if (acceptKeyword("repeatable")) {
            expectKeyword("read");
            s->word = "repeatable read";
        } else if (acceptKeyword("serializable")) {
            s->word = "serializable";
        } else if (acceptWord("snapshot")) {
            s->word = "snapshot";
        } else {
            fail();
        }
        return finish(std::move(s));
    }
    s->options.push_back(first);
    // Does not return here: after the table name, identity_insert still needs the ON or OFF read
    // below.
    if (first == "identity_insert") {
        s->table = parseObjectName();
    } else if (isValueOption(first)) {
        s->valueKind = SetValueKind::Expr;
        // A unary operand allows a sign, as in "set lock_timeout -1".
        s->value = parseUnary();
        return finish(std::move(s));
    } else if (isWordOption(first)) {
        s->valueKind = SetValueKind::Word;
        std::string word;
        // A minus sign is a token of its own and is joined to the next one, so "set
        // deadlock_priority -5" stores "-5".
        if (acceptOp("-")) word = "-";
        const Token& v = peek();
        if (v.type == TokenType::End || v.type == TokenType::Operator) fail();
        word += lowerCopy(next().text);
        s->word = std::move(word);
        return finish(std::move(s));
    } else {
        while (acceptOp(",")) s->options.push_back(optionName());
    }
    // One ON or OFF serves the whole list: "set ansi_nulls, ansi_padding on" leaves two options
    // and a single valueKind.
    if (acceptKeyword("on"))
        s->valueKind = SetValueKind::On;
    else if (acceptKeyword("off"))
        s->valueKind = SetValueKind::Off;
    else
        fail();
    return finish(std::move(s));
}

// One statement may declare several variables, each with its own type and, for scalars, its own
// initial value. A declaration has either d.table or d.type filled, never both.
StmtPtr Parser::parseDeclare() {
    auto s = startStmt<DeclareStmt>();
    next();
    do {
        VariableDecl d;
        d.line = peek().line;
        if (peek().type != TokenType::Variable) fail();
        d.name = next().text;
        acceptKeyword("as");
        if (atKeyword("table")) {
            next();
            // A table variable is described by a CREATE TABLE node that carries the variable's
            // name, so parseTableElements can be used for its columns.
            d.table = std::make_unique<CreateTableStmt>();
            d.table->line = d.line;
            d.table->name.name = d.name;
            d.table->name.line = d.line;
            parseTableElements(*d.table);
        } else {
            d.type = parseType();
            if (acceptOp("=")) d.init = parseExpr();
        }
        s->variables.push_back(std::move(d));
    } while (acceptOp(","));
    return finish(std::move(s));
}

// An ELSE goes to the nearest open IF, because the nested parseStatement call gets to read it
// first: in "if @a = 1 if @b = 1 print 'x' else print 'y'" it belongs to the test of @b.
StmtPtr Parser::parseIf() {
    auto s = startStmt<IfStmt>();
    next();
    s->condition = parseCondition();
    // The token before the body is the end of the condition, which atStatementBoundary does not
    // recognize. The flag lets THROW stand there without a semicolon.
    bodyStart_ = true;
    s->thenStmt = parseStatement(false);
    if (acceptKeyword("else")) {
        bodyStart_ = true;
        s->elseStmt = parseStatement(false);
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseWhile() {
    auto s = startStmt<WhileStmt>();
    next();
    s->condition = parseCondition();
    // Set after the condition is parsed and directly before the body, since the next
    // parseStatement call uses it up.
    bodyStart_ = true;
    s->body = parseStatement(false);
    return finish(std::move(s));
}

// BEGIN opens a transaction, a TRY block or a plain block. Up to two tokens behind it are examined
// before anything is read, so each branch still starts its node at BEGIN.
StmtPtr Parser::parseBegin() {
    if (atKeyword("tran", 1) || atKeyword("transaction", 1) ||
        (atKeyword("distributed", 1) && (atKeyword("tran", 2) || atKeyword("transaction", 2)))) {
        auto s = startStmt<TransactionStmt>();
        next();
        // DISTRIBUTED is read but not recorded; the node is the same as for a plain BEGIN TRAN.
        acceptKeyword("distributed");
        return parseTransaction(TransactionOp::Begin, std::move(s));
    }
    if (atWord("try", 1)) return parseTryCatch();
    auto s = startStmt<BlockStmt>();
    next();
    // The body is read before END is tested, so a block needs at least one statement: in "begin
    // end" parseStatement meets END and fails. It also fails at the end of the input, which stops
    // an unclosed block.
    do {
        while (acceptOp(";")) {
        }
        s->body.push_back(parseStatement(false));
        while (acceptOp(";")) {
        }
    } while (!atKeyword("end"));
    next();
    return finish(std::move(s));
}

StmtPtr Parser::parseTryCatch() {
    auto s = startStmt<TryCatchStmt>();
    next();
    next();
    // Statements up to END <word>; the TRY block needs one, the CATCH block may be empty.
    auto blockUntilEnd = [&](std::string_view word, std::vector<StmtPtr>& body, bool needOne) {
        while (true) {
            while (acceptOp(";")) {
            }
            // Both words must match. An END without the expected word goes to parseStatement,
            // which rejects it.
            if (atKeyword("end") && atWord(word, 1)) break;
            if (atEnd()) fail();
            body.push_back(parseStatement(false));
        }
        if (needOne && body.empty()) fail();
        next();
        next();
    };
    blockUntilEnd("try", s->tryBody, true);
    // Nothing may stand between END TRY and BEGIN CATCH.
    if (!atKeyword("begin") || !atWord("catch", 1)) fail();
    next();
    next();
    // A counter, not a flag, so that leaving a nested CATCH keeps the outer one in force: the
    // value goes 1, 2, 1 and then 0. It is raised after the TRY body, where a THROW without
    // arguments is not yet allowed.
    ++catchDepth_;
    blockUntilEnd("catch", s->catchBody, false);
    --catchDepth_;
    return finish(std::move(s));
}

// Takes either no arguments or all three: number, message and state, separated by commas. The
// short form is accepted only while catchDepth_ is above zero.
StmtPtr Parser::parseThrow() {
    auto s = startStmt<ThrowStmt>();
    next();
    // A keyword after THROW is left for the next statement, even one that could start an
    // expression.
    if (startsExpression(peek()) && !peek().keyword) {
        s->number = parseUnary();
        expectOp(",");
        s->message = parseUnary();
        expectOp(",");
        s->state = parseUnary();
    } else if (catchDepth_ == 0) {
        throw SyntaxError{Message{10704, 1, 15,
                                  "To rethrow an error, a THROW statement must be used inside a "
                                  "CATCH block. Insert the THROW statement inside a CATCH block, "
                                  "or add error parameters to the THROW statement.",
                                  "", s->line}};
    }
    return finish(std::move(s));
}

// Judges by the tokens already read, without moving: true at the start of the batch, after a
// semicolon, and after words that introduce a statement, such as the AS before a procedure body.
bool Parser::atStatementBoundary() const {
    if (pos_ == 0) return true;
    const Token& before = tokens_[pos_ - 1];
    if (before.is(";") || before.isKeyword("begin") || before.isKeyword("as") ||
        before.isKeyword("else"))
        return true;
    // BEGIN TRY / BEGIN CATCH
    if (pos_ >= 2 && tokens_[pos_ - 2].isKeyword("begin") && before.type == TokenType::Identifier) {
        const std::string w = lowerCopy(before.text);
        return w == "try" || w == "catch";
    }
    return false;
}

// Accepts "=", "*=" as a single token, and the other compound operators as two tokens. The length
// test keeps longer operators out, since only the first character is looked up.
bool Parser::atAssignment(std::size_t ahead) const {
    if (atOp("=", ahead) || atOp("*=", ahead)) return true;
    const Token& t = peek(ahead);
    const Token& eq = peek(ahead + 1);
    // The two tokens must touch. In "@a += 1" the plus ends at offset 4 and the equals sign begins
    // at 4, so it matches; "@a + = 1" does not.
    return t.type == TokenType::Operator && t.text.size() == 1 &&
           std::string_view("+-*/%&|^").find(t.text[0]) != std::string_view::npos && eq.is("=") &&
           eq.begin == t.end;
}

// Reads the operator and returns nothing for a plain "=", which tells the caller to store the
// value unchanged. Otherwise the result is the operator to pass to compoundValue.
std::optional<BinaryOp> Parser::expectAssignment() {
    if (acceptOp("=")) return std::nullopt;
    if (acceptOp("*=")) return BinaryOp::Mul;
    if (!atAssignment()) fail();
    // The first call reads the operator character, the second the "=" that atAssignment has
    // already confirmed.
    const char c = next().text[0];
    next();
    switch (c) {
        case '+':
            return BinaryOp::Add;
        case '-':
            return BinaryOp::Sub;
        case '*':
            return BinaryOp::Mul;
        case '/':
            return BinaryOp::Div;
        case '%':
            return BinaryOp::Mod;
        case '&':
            return BinaryOp::BitAnd;
        case '|':
            return BinaryOp::BitOr;
        // Only "^" can arrive here, because atAssignment admits no character beyond it and the
        // seven cases above.
        default:
            return BinaryOp::BitXor;
    }
}

// Makes a new node on each call, since compoundValue takes ownership of the target it is given.
ExprPtr Parser::variableNode(const Token& t) const {
    auto v = std::make_unique<VariableExpr>();
    v->line = t.line;
    v->name = t.text;
    return v;
}

// With @a at 4, "@a *= 2 + 3" means 4 * (2 + 3) = 20 and not 4 * 2 + 3 = 11, because the whole
// right side becomes the right child.
ExprPtr Parser::compoundValue(BinaryOp op, ExprPtr target, ExprPtr value) {
    // x op= e is x = x op (e): e stays one operand whatever its operators.
    auto b = std::make_unique<BinaryExpr>();
    // Must be read before target is moved into the node two lines below, which leaves it null.
    b->line = target->line;
    b->op = op;
    b->left = std::move(target);
    b->right = std::move(value);
    return measured(std::move(b));
}

// The caller has already read BEGIN, COMMIT, ROLLBACK or SAVE. BEGIN and SAVE need TRAN or
// TRANSACTION; COMMIT and ROLLBACK may stand alone or take WORK instead.
StmtPtr Parser::parseTransaction(TransactionOp op, std::unique_ptr<TransactionStmt> s) {
    s->op = op;
    const bool word =
        acceptKeyword("tran") || acceptKeyword("transaction") ||
        ((op == TransactionOp::Commit || op == TransactionOp::Rollback) && acceptKeyword("work"));
    if ((op == TransactionOp::Begin || op == TransactionOp::Save) && !word) fail();
    // Keywords are not taken as a name, so in "commit select 1" the SELECT starts a new statement.
    // A word that is not reserved is taken: in "commit throw" it becomes the transaction name.
    // Only SAVE requires a name.
    const Token& t = peek();
    if ((t.type == TokenType::Identifier && !t.keyword) || t.type == TokenType::Variable ||
        t.type == TokenType::QuotedIdentifier)
        s->name = next().text;
    else if (op == TransactionOp::Save)
        fail();
    return finish(std::move(s));
}

StmtPtr Parser::parseReturn() {
    auto s = startStmt<ReturnStmt>();
    next();
    // The value is optional, so whether the next token can start an expression decides if it
    // belongs to RETURN.
    if (startsExpression(peek())) s->value = parseExpr();
    return finish(std::move(s));
}

StmtPtr Parser::parsePrint() {
    auto s = startStmt<PrintStmt>();
    next();
    s->value = parseExpr();
    return finish(std::move(s));
}

// The form with parentheses needs message, severity and state, followed by any number of arguments
// for the message. WITH options belong to this form only and are stored in lower case without a
// check of their names.
StmtPtr Parser::parseRaiserror() {
    auto s = startStmt<RaiserrorStmt>();
    next();
    if (acceptOp("(")) {
        s->message = parseExpr();
        expectOp(",");
        s->severity = parseExpr();
        expectOp(",");
        s->state = parseExpr();
        while (acceptOp(",")) s->args.push_back(parseExpr());
        expectOp(")");
        if (acceptKeyword("with")) {
            do {
                if (peek().type != TokenType::Identifier) fail();
                s->withOptions.push_back(lowerCopy(next().text));
            } while (acceptOp(","));
        }
    } else {
        // raiserror 50001 'text' (6.5 and earlier)
        s->oldForm = true;
        s->message = parseUnary();
        // The text is optional. A double-quoted token counts as text only while quoted identifiers
        // are off, since otherwise it is a name.
        const TokenType ty = peek().type;
        if (ty == TokenType::String || ty == TokenType::Variable ||
            (ty == TokenType::DoubleQuoted && !options_.quotedIdentifier))
            s->oldText = parsePrimary();
    }
    return finish(std::move(s));
}

StmtPtr Parser::parseWaitfor() {
    auto s = startStmt<WaitforStmt>();
    next();
    if (acceptWord("delay"))
        s->delay = true;
    else if (acceptWord("time"))
        s->delay = false;
    else
        fail();
    s->value = parsePrimary();
    return finish(std::move(s));
}

// A parenthesis directly after EXEC means a command string; anything else is a procedure call.
StmtPtr Parser::parseExec() {
    if (atOp("(", 1)) {
        auto s = startStmt<ExecDynamicStmt>();
        next();
        next();
        // A concatenation such as 'select ' + @c is one expression and therefore one entry in
        // parts.
        s->parts.push_back(parseExpr());
        expectOp(")");
        return finish(std::move(s));
    }
    const int line = peek().line;
    const std::size_t begin = peek().begin;
    next();
    auto call = parseExecCall();
    // parseExecCall starts its node at the token after EXEC, so the start is set back to the
    // keyword.
    call->line = line;
    call->sourceBegin = begin;
    return finish(std::move(call));
}

// Reads a call from the token after EXEC, or from the procedure name when EXEC was left out. It
// sets sourceEnd but leaves finish to parseStatement and parseExec.
std::unique_ptr<ExecStmt> Parser::parseExecCall() {
    auto s = startStmt<ExecStmt>();
    // "exec @r = p" stores @r for the return status. Without the "=" the variable holds the
    // procedure name instead, as in "exec @p".
    if (peek().type == TokenType::Variable && atOp("=", 1)) {
        s->returnVariable = next().text;
        next();
    }
    if (peek().type == TokenType::Variable)
        s->procedureVariable = next().text;
    else
        s->procedure = parseObjectName();
    // A semicolon normally ends the statement, but no statement starts with an integer, so "exec
    // p;2" selects number 2 of the procedure group.
    if (atOp(";") && peek(1).type == TokenType::Integer) {
        next();
        s->number = expectInteger();
    }
    if (atExecArgument()) {
        do {
            ExecArg a;
            a.line = peek().line;
            // "@name = value" passes the argument by name; a variable without "=" is itself the
            // value.
            if (peek().type == TokenType::Variable && atOp("=", 1)) {
                a.name = next().text;
                next();
            }
            if (acceptKeyword("default"))
                a.isDefault = true;
            else
                a.value = parseExecValue();
            if (acceptWord("output") || acceptWord("out")) a.output = true;
            s->args.push_back(std::move(a));
        } while (acceptOp(","));
    }
    // Both words are checked first, so another WITH after the call is not consumed.
    if (atKeyword("with") && atWord("recompile", 1)) {
        next();
        next();
        s->withRecompile = true;
    }
    s->sourceEnd = lastEnd_;
    return s;
}

// Nothing separates the procedure name from its arguments, so the next token decides. A keyword
// other than NULL or DEFAULT starts the next statement, and among operators only a sign can open a
// value.
bool Parser::atExecArgument() const {
    const Token& t = peek();
    switch (t.type) {
        case TokenType::Identifier:
            return !t.keyword || t.text == "null" || t.text == "default";
        case TokenType::Operator:
            return t.text == "-" || t.text == "+";
        case TokenType::End:
            return false;
        default:
            return true;
    }
}

ExprPtr Parser::parseExecValue() {
    const Token& t = peek();
    if ((t.type == TokenType::Identifier && !t.keyword) || t.type == TokenType::QuotedIdentifier ||
        t.type == TokenType::DoubleQuoted) {
        // a bare name passes as a string: sp_help titles
        auto lit = std::make_unique<LiteralExpr>();
        lit->line = t.line;
        lit->literalKind = LiteralKind::String;
        lit->text = t.text;
        lit->value = t.text;
        next();
        return lit;
    }
    // A sign is valid only before a numeric literal: "-5" passes, while "-@x" is refused with the
    // error placed on @x.
    if (t.is("-") || t.is("+")) {
        const Token& n = peek(1);
        if (n.type != TokenType::Integer && n.type != TokenType::Decimal &&
            n.type != TokenType::Float && n.type != TokenType::Money)
            fail(n);
        return parseUnary();
    }
    // Other operators are refused too, so an argument is a single value and not a general
    // expression.
    if (t.type == TokenType::Operator) fail();
    return parsePrimary();
}

StmtPtr Parser::parseDbcc() {
    auto s = startStmt<DbccStmt>();
    next();
    if (peek().type != TokenType::Identifier) fail();
    s->command = lowerCopy(next().text);
    if (acceptOp("(")) {
        // Empty parentheses are accepted; parseExprList is called only when something stands
        // between them.
        if (!atOp(")")) s->args = parseExprList();
        expectOp(")");
    }
    if (acceptKeyword("with")) {
        do {
            if (peek().type != TokenType::Identifier) fail();
            s->options.push_back(lowerCopy(next().text));
        } while (acceptOp(","));
    }
    return finish(std::move(s));
}

// Permission names and column lists are read for their form only. The node keeps whether it is a
// grant, the object and the users.
StmtPtr Parser::parsePermission() {
    auto s = startStmt<PermissionStmt>();
    s->grant = next().text == "grant";
    auto atClauseWord = [&] { return atKeyword("on") || atKeyword("to") || atKeyword("from"); };
    do {
        // At least one permission word must come before ON, TO or FROM, so "grant on t to u"
        // fails.
        if (peek().type != TokenType::Identifier || atClauseWord()) fail();
        while (peek().type == TokenType::Identifier && !atClauseWord()) next();
        if (atOp("(")) parseNameListInParens();
    } while (acceptOp(","));
    if (acceptKeyword("on")) {
        s->object = parseObjectName();
        if (atOp("(")) parseNameListInParens();
    }
    // TO works for both statements, FROM only for REVOKE.
    if (!acceptKeyword("to") && !(!s->grant && acceptKeyword("from"))) fail();
    do {
        // PUBLIC is accepted but not added to users, so "grant select on t to public" leaves that
        // list empty.
        if (!acceptKeyword("public")) s->users.push_back(expectName());
    } while (acceptOp(","));
    if (atKeyword("with") && atKeyword("grant", 1)) {
        next();
        next();
        expectKeyword("option");
    }
    acceptKeyword("cascade");
    return finish(std::move(s));
}

// The word after the verb must be DATABASE, TRAN or TRANSACTION, but which one it was is not
// stored. The device list is optional and stays empty without TO or FROM.
StmtPtr Parser::parseDumpLoad() {
    auto s = startStmt<DumpLoadStmt>();
    s->dump = next().text == "dump";
    if (!acceptKeyword("database") && !acceptKeyword("transaction") && !acceptKeyword("tran"))
        fail();
    s->database = expectName();
    if (acceptKeyword("to") || acceptKeyword("from")) {
        do {
            const Token& d = peek();
            if (d.type == TokenType::String || d.type == TokenType::Variable)
                s->devices.push_back(parsePrimary());
            else if (isNameToken(d)) {
                // A device given as a bare name becomes a string literal, so devices holds
                // expressions whichever form was written.
                auto name = std::make_unique<LiteralExpr>();
                name->line = d.line;
                name->literalKind = LiteralKind::String;
                name->text = expectName();
                name->value = name->text;
                s->devices.push_back(std::move(name));
            } else
                fail();
        } while (acceptOp(","));
    }
    if (acceptKeyword("with")) {
        do {
            parseOptionWord();
        } while (acceptOp(","));
    }
    return finish(std::move(s));
}

// The three statements share an opening of column and text pointer and differ only in what
// follows, which the switch reads.
StmtPtr Parser::parseText() {
    auto s = startStmt<TextStmt>();
    const std::string k = next().text;
    s->op = k == "readtext" ? TextOp::Read : k == "writetext" ? TextOp::Write : TextOp::Update;
    if (s->op == TextOp::Write && acceptWord("bulk")) s->bulk = true;
    // table.column: the last part names the column.
    auto column = [&](ObjectName& table, std::string& col) {
        ObjectName n = parseObjectName();
        if (n.owner.empty()) fail();
        col = n.name;
        table.name = n.owner;
        table.owner = n.database;
        table.database = n.server;
        table.line = n.line;
    };
    column(s->table, s->column);
    s->pointer = parsePrimary();
    // A null pointer stands for a written NULL, so later code must test offset and length of an
    // UPDATETEXT before using them. READTEXT below does not use this helper.
    auto nullable = [&]() -> ExprPtr {
        if (acceptKeyword("null")) return nullptr;
        return parsePrimary();
    };
    switch (s->op) {
        case TextOp::Read:
            s->offset = parsePrimary();
            s->length = parsePrimary();
            acceptWord("holdlock");
            break;
        case TextOp::Write:
            // The timestamp value must be present and is parsed, but its node is dropped.
            if (acceptWord("timestamp")) {
                expectOp("=");
                parsePrimary();
            }
            if (acceptKeyword("with")) expectWord("log");
            // With BULK no data follows in the statement text, so data stays null.
            if (!s->bulk) s->data = parsePrimary();
            break;
        case TextOp::Update:
            s->offset = nullable();
            s->length = nullable();
            if (acceptKeyword("with")) expectWord("log");
            if (peek().type == TokenType::Identifier ||
                peek().type == TokenType::QuotedIdentifier) {
                column(s->sourceTable, s->sourceColumn);
                s->sourcePointer = parsePrimary();
            } else if (!atEnd() && !atOp(";") && !peek().keyword) {
                s->data = parseExpr();
            } else if (acceptKeyword("null")) {
                // inserting NULL deletes only
            }
            break;
    }
    return finish(std::move(s));
}

}  // namespace qsrv::tsql::detail
