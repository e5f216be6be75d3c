/*
 * Parses scalar expressions and conditions by recursive descent, one method per precedence level:
 * OR, AND, NOT, predicates, bitwise, additive, multiplicative, unary, primary. Values enter at the
 * bitwise level and conditions at OR, with isCondition() keeping the two kinds apart. The flag
 * conditionAllowed_, set through ConditionScope, decides what parentheses may hold. measured()
 * gives nodes their height and enforces the nesting limit; since it does not look into subqueries,
 * parseParenthesizedSelect leaves their height in lastQueryHeight_ for the caller to use at once.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "parser_impl.h"

namespace qsrv::tsql::detail {

namespace {

// Height of an expression tree plus the nesting around it; SQLite's own limit is 1000.
constexpr int kMaxExpressionHeight = 600;

template <class T>
std::unique_ptr<T> makeAt(int line) {
    auto e = std::make_unique<T>();
    e->line = line;
    return e;
}

// Leaves the height unset; the result has to pass through measured(), here or in the caller.
ExprPtr makeBinary(BinaryOp op, ExprPtr l, ExprPtr r, int line) {
    auto b = makeAt<BinaryExpr>(line);
    b->op = op;
    b->left = std::move(l);
    b->right = std::move(r);
    return b;
}

// Writes op only when it returns true. The operator text is matched as a whole, so "<=" is never
// mistaken for "<".
bool comparisonOp(const Token& t, BinaryOp& op) {
    if (t.type != TokenType::Operator) return false;
    static const struct {
        std::string_view text;
        BinaryOp op;
    } kOps[] = {
        {"=", BinaryOp::Eq},           {"<>", BinaryOp::Ne},          {"!=", BinaryOp::Ne},
        {"<", BinaryOp::Lt},           {"<=", BinaryOp::Le},          {">", BinaryOp::Gt},
        {">=", BinaryOp::Ge},          {"!<", BinaryOp::NotLt},       {"!>", BinaryOp::NotGt},
        {"*=", BinaryOp::LeftOuterEq}, {"=*", BinaryOp::RightOuterEq}};
    for (const auto& o : kOps) {
        if (t.text == o.text) {
            op = o.op;
            return true;
        }
    }
    return false;
}

// Reserved words that are also function names when a '(' follows.
bool keywordFunction(std::string_view kw) {
    static constexpr std::string_view kNames[] = {"convert", "coalesce", "nullif",   "left",
                                                  "right",   "update",   "identity", "user"};
    for (auto n : kNames)
        if (n == kw) return true;
    return false;
}

// Expects a valid hex digit: whatever is not 0-9 or a-f is computed as an upper-case letter, so
// 'F' gives 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

// Judges one token without what follows it. LEFT therefore counts as a start even when no
// parenthesis comes next, in which case parsePrimaryNode later rejects it.
bool Parser::startsExpression(const Token& t) const {
    switch (t.type) {
        case TokenType::Identifier:
            if (!t.keyword) return true;
            return t.text == "null" || t.text == "case" || t.text == "exists" || t.text == "user" ||
                   t.text == "session_user" || t.text == "system_user" || keywordFunction(t.text);
        case TokenType::End:
            return false;
        case TokenType::Operator:
            return t.text == "(" || t.text == "-" || t.text == "+" || t.text == "~";
        default:
            return true;
    }
}

bool isCondition(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Binary:
            // Depends on the declaration order of BinaryOp: value operators must come before Eq,
            // and comparisons, AND and OR from Eq on. An arithmetic operator added after Eq would
            // be taken for a condition.
            return e.as<BinaryExpr>().op >= BinaryOp::Eq;
        case ExprKind::Unary:
            return e.as<UnaryExpr>().op == UnaryOp::Not;
        case ExprKind::IsNull:
        case ExprKind::Like:
        case ExprKind::Between:
        case ExprKind::InList:
        case ExprKind::InSubquery:
        case ExprKind::Exists:
        case ExprKind::Quantified:
            return true;
        case ExprKind::Function:
            return e.as<FunctionExpr>().name == "update";  // IF UPDATE(col) in triggers
        default:
            return false;
    }
}

// Stops before comparisons, AND, OR and NOT, which stay for the caller. Given "a = 1" it returns a
// and leaves the '='.
ExprPtr Parser::parseExpr() {
    DepthGuard guard(*this);
    ConditionScope scope(*this, false);
    return parseBitwise();
}

ExprPtr Parser::parseCondition() {
    DepthGuard guard(*this);
    ConditionScope scope(*this, true);
    ExprPtr e = parseOr();
    // parseOr also returns plain values, so this check is what rejects "WHERE 1".
    if (!isCondition(*e)) failNonBoolean();
    return e;
}

// Reads one side of a predicate with conditions switched off. In "a = (b = 1)" the inner
// parentheses are read as a value, so the second '=' is met where ')' is expected and fails.
ExprPtr Parser::parseValueOperand() {
    ConditionScope scope(*this, false);
    return parseBitwise();
}

// The operands are checked only once OR is met. A lone value passes through untouched, which
// parsePrimaryNode needs because "(1 + 2)" may also arrive here.
ExprPtr Parser::parseOr() {
    ExprPtr left = parseAnd();
    while (atKeyword("or")) {
        if (!isCondition(*left)) failNonBoolean();
        const int line = next().line;
        ExprPtr right = parseAnd();
        if (!isCondition(*right)) failNonBoolean();
        left = measured(makeBinary(BinaryOp::Or, std::move(left), std::move(right), line));
    }
    return left;
}

// Sits below parseOr, so AND binds tighter: "a = 1 OR b = 2 AND c = 3" becomes OR over a = 1 and
// the AND of the other two.
ExprPtr Parser::parseAnd() {
    ExprPtr left = parseNot();
    while (atKeyword("and")) {
        if (!isCondition(*left)) failNonBoolean();
        const int line = next().line;
        ExprPtr right = parseNot();
        if (!isCondition(*right)) failNonBoolean();
        left = measured(makeBinary(BinaryOp::And, std::move(left), std::move(right), line));
    }
    return left;
}

ExprPtr Parser::parseNot() {
    if (atKeyword("not")) {
        // NOT calls itself, so a long run of NOTs would deepen the call stack; the guard counts
        // each level. The operand ends in a whole predicate, so "NOT a = 1" negates the
        // comparison, not a.
        DepthGuard guard(*this);
        auto u = makeAt<UnaryExpr>(next().line);
        u->op = UnaryOp::Not;
        u->operand = parseNot();
        if (!isCondition(*u->operand)) failNonBoolean();
        return measured(std::move(u));
    }
    return parsePredicate();
}

// Measures the various node shapes in one place. When parsePredicateNode hands back its left
// operand unchanged, that node is measured a second time, which yields the same height.
ExprPtr Parser::parsePredicate() {
    return measured(parsePredicateNode());
}

ExprPtr Parser::parsePredicateNode() {
    ExprPtr left = parseBitwise();
    // a parenthesized condition is complete: "(a = 1) = 2" is not T-SQL
    if (isCondition(*left)) return left;
    const int line = peek().line;
    BinaryOp op{};
    if (comparisonOp(peek(), op)) {
        next();
        if (atKeyword("any") || atKeyword("some") || atKeyword("all")) {
            auto q = makeAt<QuantifiedExpr>(line);
            // SOME and ANY are the same quantifier.
            q->quantifier = next().text == "all" ? Quantifier::All : Quantifier::Any;
            q->op = op;
            q->left = std::move(left);
            q->query = parseParenthesizedSelect();
            // measured() sees just the left operand of this node, so the height of the query is
            // put in beforehand and kept there as a minimum.
            q->height = lastQueryHeight_ + 1;
            return q;
        }
        return makeBinary(op, std::move(left), parseValueOperand(), line);
    }
    if (atKeyword("is")) {
        next();
        auto e = makeAt<IsNullExpr>(line);
        e->negated = acceptKeyword("not");
        expectKeyword("null");
        e->operand = std::move(left);
        return e;
    }
    bool negated = false;
    // NOT is taken only together with LIKE, BETWEEN or IN. Otherwise it stays unread, because it
    // may belong to the surrounding syntax.
    if (atKeyword("not") &&
        (atKeyword("like", 1) || atKeyword("between", 1) || atKeyword("in", 1))) {
        next();
        negated = true;
    }
    if (acceptKeyword("like")) {
        auto e = makeAt<LikeExpr>(line);
        e->negated = negated;
        e->operand = std::move(left);
        e->pattern = parseValueOperand();
        if (acceptKeyword("escape")) e->escape = parseValueOperand();
        return e;
    }
    if (acceptKeyword("between")) {
        auto e = makeAt<BetweenExpr>(line);
        e->negated = negated;
        e->operand = std::move(left);
        // The bounds are read at value level, which never consumes AND. In "x BETWEEN 1 AND 2 AND
        // y = 3" the first AND separates the bounds and the second is left for parseAnd.
        e->low = parseValueOperand();
        expectKeyword("and");
        e->high = parseValueOperand();
        return e;
    }
    if (acceptKeyword("in")) {
        if (atSubquery()) {
            auto e = makeAt<InSubqueryExpr>(line);
            e->negated = negated;
            e->operand = std::move(left);
            e->query = parseParenthesizedSelect();
            e->height = lastQueryHeight_ + 1;
            return e;
        }
        auto e = makeAt<InListExpr>(line);
        e->negated = negated;
        e->operand = std::move(left);
        expectOp("(");
        e->items = parseExprList();
        expectOp(")");
        return e;
    }
    // No predicate followed, so the plain value goes back as it is; callers that need a condition
    // test for it.
    return left;
}

// Shared loop for the left-associative levels; operand is the next tighter level. "10 - 4 - 3"
// becomes (10 - 4) - 3, since each result turns into the left side of the next round. The first
// operand is read under the caller's condition flag, so "(a = 1)" can pass through alone, but it
// fails as soon as a value operator follows it.
ExprPtr Parser::parseValueLevel(std::initializer_list<ValueOperator> ops,
                                ExprPtr (Parser::*operand)()) {
    ExprPtr left = (this->*operand)();
    for (;;) {
        const ValueOperator* found = nullptr;
        for (const ValueOperator& o : ops)
            if (atOp(o.text)) {
                found = &o;
                break;
            }
        if (!found) return left;
        if (isCondition(*left)) fail();
        const int line = next().line;
        ConditionScope scope(*this, false);
        left = measured(makeBinary(found->op, std::move(left), (this->*operand)(), line));
    }
}

ExprPtr Parser::parseBitwise() {
    // The three operators share one level and group from the left: "1 | 2 & 2" is (1 | 2) & 2,
    // which is 2. Additive operators bind tighter, so "1 | 2 + 4" is 1 | 6, which is 7.
    return parseValueLevel(
        {{"&", BinaryOp::BitAnd}, {"|", BinaryOp::BitOr}, {"^", BinaryOp::BitXor}},
        &Parser::parseAdditive);
}

ExprPtr Parser::parseAdditive() {
    return parseValueLevel({{"+", BinaryOp::Add}, {"-", BinaryOp::Sub}},
                           &Parser::parseMultiplicative);
}

ExprPtr Parser::parseMultiplicative() {
    return parseValueLevel({{"*", BinaryOp::Mul}, {"/", BinaryOp::Div}, {"%", BinaryOp::Mod}},
                           &Parser::parseUnary);
}

ExprPtr Parser::parseUnary() {
    if (atOp("-") || atOp("+") || atOp("~")) {
        // Signs can be stacked, and each one recurses, so each counts towards the depth. The
        // operand is a unary expression, not a product: "-a * b" is (-a) * b.
        DepthGuard guard(*this);
        ConditionScope scope(*this, false);
        const Token& t = next();
        auto u = makeAt<UnaryExpr>(t.line);
        u->op = t.text == "-" ? UnaryOp::Minus : t.text == "+" ? UnaryOp::Plus : UnaryOp::BitNot;
        u->operand = parseUnary();
        return measured(std::move(u));
    }
    return parsePrimary();
}

// Looks past any number of opening parentheses without consuming them, so "((SELECT" counts as
// well. At least one is required; a bare SELECT gives false.
bool Parser::atSubquery() const {
    std::size_t k = 0;
    while (atOp("(", k)) ++k;
    return k > 0 && atKeyword("select", k);
}

std::unique_ptr<SelectStmt> Parser::parseParenthesizedSelect() {
    expectOp("(");
    // The running maximum is set to zero so that it measures this query alone, then merged with
    // the outer one. With an outer height of 3 and a query of height 5, both lastQueryHeight_ and
    // maxHeight_ end as 5. A later subquery overwrites lastQueryHeight_.
    const int outer = maxHeight_;
    maxHeight_ = 0;
    auto q = parseSelect();
    lastQueryHeight_ = maxHeight_;
    maxHeight_ = std::max(outer, lastQueryHeight_);
    expectOp(")");
    return q;
}

// Sets the height to one more than the tallest child, so children have to be measured before their
// parent. Optional children may be null and are skipped. A new node kind with children needs a
// case here, or its height will be too small.
ExprPtr Parser::measured(ExprPtr e) {
    int below = 0;
    auto take = [&below](const ExprPtr& child) {
        if (child) below = std::max(below, child->height);
    };
    switch (e->kind) {
        case ExprKind::Unary:
            take(e->as<UnaryExpr>().operand);
            break;
        case ExprKind::Binary:
            take(e->as<BinaryExpr>().left);
            take(e->as<BinaryExpr>().right);
            break;
        case ExprKind::IsNull:
            take(e->as<IsNullExpr>().operand);
            break;
        case ExprKind::Like: {
            const auto& l = e->as<LikeExpr>();
            take(l.operand);
            take(l.pattern);
            take(l.escape);
            break;
        }
        case ExprKind::Between: {
            const auto& b = e->as<BetweenExpr>();
            take(b.operand);
            take(b.low);
            take(b.high);
            break;
        }
        case ExprKind::InList:
            take(e->as<InListExpr>().operand);
            for (const auto& item : e->as<InListExpr>().items) take(item);
            break;
        case ExprKind::InSubquery:
            take(e->as<InSubqueryExpr>().operand);
            break;
        case ExprKind::Quantified:
            take(e->as<QuantifiedExpr>().left);
            break;
        case ExprKind::Case: {
            const auto& c = e->as<CaseExpr>();
            take(c.operand);
            for (const auto& w : c.whens) {
                take(w.when);
                take(w.then);
            }
            take(c.elseResult);
            break;
        }
        case ExprKind::Function:
            for (const auto& a : e->as<FunctionExpr>().args) take(a);
            break;
        case ExprKind::Collate:
            take(e->as<CollateExpr>().operand);
            break;
        default:
            break;
    }
    // The maximum keeps a height stored earlier for a subquery. The limit covers the nesting
    // around the node as well: at depth 10 a height of 590 passes and 591 fails.
    e->height = std::max(e->height, below + 1);
    // A flat chain "1+1+...+1" nests without recursion here, but not where the tree is walked.
    if (depth_ + e->height > kMaxExpressionHeight) {
        throw SyntaxError{Message{191, 1, 15,
                                  "Some part of your SQL statement is nested too deeply. "
                                  "Rewrite the query or break it up into smaller queries.",
                                  "", e->line}};
    }
    maxHeight_ = std::max(maxHeight_, e->height);
    return e;
}

ExprPtr Parser::parsePrimary() {
    ExprPtr e = measured(parsePrimaryNode());
    // COLLATE binds tighter than the operators, so in "a + b COLLATE x" it applies to b alone.
    // Repeated clauses wrap one another, the last outermost.
    while (atWord("collate") && isNameToken(peek(1))) {
        auto c = makeAt<CollateExpr>(next().line);
        c->collation = expectName();
        c->operand = std::move(e);
        e = measured(std::move(c));
    }
    return e;
}

ExprPtr Parser::parsePrimaryNode() {
    DepthGuard guard(*this);
    // The reference is still used after next(), for instance for t.line, so advancing must not
    // move or change the stored tokens.
    const Token& t = peek();
    switch (t.type) {
        case TokenType::Integer:
        case TokenType::Decimal:
        case TokenType::Float:
        case TokenType::Money:
        case TokenType::Binary:
        case TokenType::String:
            return parseLiteral(next());
        case TokenType::DoubleQuoted:
            if (options_.quotedIdentifier) return parseNameExpr();
            return parseLiteral(next());
        case TokenType::Variable: {
            auto v = makeAt<VariableExpr>(t.line);
            v->name = next().text;
            // Checks for a dot, one token and an opening parenthesis, which makes it a method call
            // on the variable. Without the parenthesis the dot is left unread.
            if (atOp(".") && atOp("(", 2)) return parseMethodCall(std::move(v), t.line);
            return v;
        }
        case TokenType::GlobalVariable: {
            auto v = makeAt<GlobalVariableExpr>(t.line);
            v->name = next().text;
            return v;
        }
        case TokenType::QuotedIdentifier:
            return parseNameExpr();
        case TokenType::Operator:
            if (t.is("(")) {
                if (atSubquery()) {
                    auto s = makeAt<SubqueryExpr>(t.line);
                    s->query = parseParenthesizedSelect();
                    s->height = lastQueryHeight_ + 1;
                    return s;
                }
                next();
                // with conditions allowed the parentheses may hold either kind
                ExprPtr inner = conditionAllowed_ ? parseOr() : parseExpr();
                expectOp(")");
                // Parentheses get no node; grouping survives in the shape of the tree, so "(1 + 2)
                // * 3" is a product whose left side is the sum. With conditions allowed the result
                // can be of either kind, and the levels above check it.
                return inner;
            }
            fail();
        case TokenType::Identifier:
            if (!t.keyword) return parseNameExpr();
            if (t.text == "null") return parseLiteral(next());
            if (t.text == "case") return parseCase();
            if (t.text == "exists") {
                auto e = makeAt<ExistsExpr>(next().line);
                e->query = parseParenthesizedSelect();
                e->height = lastQueryHeight_ + 1;
                return e;
            }
            // Requires the parenthesis, so a reserved word such as LEFT or UPDATE standing alone
            // fails below instead of becoming a name.
            if (keywordFunction(t.text) && atOp("(", 1)) {
                const int line = t.line;
                std::string name = next().text;
                return parseFunctionCall(std::move(name), line);
            }
            // Written without parentheses, these become function calls with no arguments.
            if (t.text == "user" || t.text == "session_user" || t.text == "system_user") {
                auto f = makeAt<FunctionExpr>(t.line);
                f->name = next().text;
                return f;
            }
            fail();
        case TokenType::End:
            fail();
    }
    fail();
}

ExprPtr Parser::parseLiteral(const Token& t) {
    auto lit = makeAt<LiteralExpr>(t.line);
    lit->text = t.text;
    switch (t.type) {
        case TokenType::String:
        case TokenType::DoubleQuoted:
            lit->literalKind = LiteralKind::String;
            lit->value = t.text;
            lit->doubleQuoted = t.type == TokenType::DoubleQuoted;
            lit->unicode = t.unicode;
            break;
        case TokenType::Binary: {
            lit->literalKind = LiteralKind::Binary;
            std::string hex = t.text;
            // An odd number of digits gets a leading zero, so ABC is read as 0ABC and gives the
            // two bytes 0A BC. The pairwise loop below would otherwise read past the last digit.
            if (hex.size() % 2) hex.insert(hex.begin(), '0');
            Bytes b;
            b.data.reserve(hex.size() / 2);
            for (std::size_t i = 0; i < hex.size(); i += 2)
                b.data += static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1]));
            lit->value = std::move(b);
            break;
        }
        case TokenType::Float:
            lit->literalKind = LiteralKind::Float;
            lit->value = std::strtod(t.text.c_str(), nullptr);
            break;
        case TokenType::Integer:
        case TokenType::Decimal:
        case TokenType::Money: {
            std::string_view digits = t.text;
            bool negative = false;
            if (t.type == TokenType::Money) {
                // Drops the currency sign. A plus or minus may follow it inside the same token,
                // unlike for other numbers, where the sign is a separate operator.
                digits.remove_prefix(1);
                if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
                    negative = digits[0] == '-';
                    digits.remove_prefix(1);
                }
            }
            // The number is built as an integer plus a count of decimals: "12.34" gives unscaled
            // 1234, intDigits 2 and scale 2. Leading zeros before the point are not counted, so
            // "007.50" has one integer digit, scale 2 and unscaled 750.
            Int128 unscaled = 0;
            int intDigits = 0, scale = 0;
            bool afterPoint = false, significant = false, overflow = false;
            for (char c : digits) {
                if (c == '.') {
                    afterPoint = true;
                    continue;
                }
                if (afterPoint)
                    ++scale;
                else if (significant || c != '0') {
                    significant = true;
                    ++intDigits;
                }
                // Stops adding digits past 38, which keeps unscaled below 10^38 and so within 128
                // bits. The flag stays set for the rest of the number.
                if (intDigits + scale > 38) overflow = true;
                if (!overflow) unscaled = unscaled * 10 + (c - '0');
            }
            if (t.type == TokenType::Money) {
                // money keeps four decimals; further digits round half away from zero
                if (overflow || intDigits > 15) fail(t);
                // Pads short fractions: "$12.3" goes from 123 at scale 1 to 123000 at scale 4.
                while (scale < 4) {
                    unscaled *= 10;
                    ++scale;
                }
                while (scale > 4) {
                    // Just the fifth decimal decides the rounding. "$1.23456" becomes 12346, but
                    // "$1.234549" becomes 12345: the 9 is cut off first and the 4 does not round
                    // up. Rounding at each step would wrongly carry the 9 upwards.
                    const bool up = unscaled % 10 >= 5;
                    unscaled /= 10;
                    if (scale == 5 && up) ++unscaled;
                    --scale;
                }
                lit->literalKind = LiteralKind::Money;
                // The sign is applied after rounding the magnitude, which is what makes halves
                // move away from zero on both sides.
                lit->value = Decimal{negative ? -unscaled : unscaled, 4};
                lit->precision = 19;
                lit->scale = 4;
                break;
            }
            if (overflow) {
                // More than 38 digits do not fit a decimal, so the value becomes a float and may
                // lose precision.
                lit->literalKind = LiteralKind::Float;
                lit->value = std::strtod(t.text.c_str(), nullptr);
                break;
            }
            // 2147483647 is still an integer, while 2147483648 becomes a numeric of precision 10
            // and scale 0. That also holds for "-2147483648", because the minus is a separate
            // operator around the literal.
            if (t.type == TokenType::Integer && unscaled <= 2147483647) {
                lit->literalKind = LiteralKind::Integer;
                lit->value = static_cast<int64_t>(unscaled);
                lit->precision = 10;
                break;
            }
            lit->literalKind = LiteralKind::Numeric;
            lit->value = Decimal{unscaled, static_cast<uint8_t>(scale)};
            // "0.05" has no counted integer digits and scale 2, so its precision is 2. The minimum
            // of 1 covers "0.", where both counts are zero.
            lit->precision = static_cast<uint8_t>(std::max(intDigits + scale, 1));
            lit->scale = static_cast<uint8_t>(scale);
            break;
        }
        default:  // the keyword NULL
            lit->literalKind = LiteralKind::Null;
            lit->value = Null{};
            break;
    }
    return lit;
}

ExprPtr Parser::parseNameExpr() {
    const int line = peek().line;
    std::vector<std::string> parts;
    parts.push_back(next().text);
    // only plain identifiers name functions
    const Token& first = tokens_[pos_ - 1];
    if (atOp("(") && first.type == TokenType::Identifier)
        return parseFunctionCall(lowerCopy(first.text), line);
    while (atOp(".") && parts.size() < 4) {
        next();
        // Two dots in a row leave out a part, which is stored as empty: "db..t.c" gives db, an
        // empty owner, t and c.
        if (atOp(".")) {
            parts.emplace_back();
            continue;
        }
        parts.push_back(expectNamePart());
        // name.method(...) or owner.function(...)
        if (atOp("(") && parts.size() >= 2 && !parts.back().empty()) {
            // The last part is the method and the parts before it form a column reference, passed
            // as the first argument. "a.b.f(1)" becomes a call of ".f" with the arguments a.b and
            // 1; the leading dot sets it apart from a plain function f.
            std::string method = std::move(parts.back());
            parts.pop_back();
            auto target = makeAt<ColumnExpr>(line);
            std::string* slots[] = {&target->column, &target->table, &target->owner,
                                    &target->database};
            std::size_t k = 0;
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) *slots[k++] = std::move(*it);
            if (target->column.empty()) fail();
            ExprPtr f = parseFunctionCall("." + lowerCopy(method), line);
            auto& args = f->as<FunctionExpr>().args;
            args.insert(args.begin(), std::move(target));
            return f;
        }
    }
    auto c = makeAt<ColumnExpr>(line);
    std::string* slots[] = {&c->column, &c->table, &c->owner, &c->database};
    std::size_t k = 0;
    // Fills from the right, so the last part is the column whatever the number of qualifiers. The
    // loop above stops at four parts, so the four slots cannot overrun.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) *slots[k++] = std::move(*it);
    // Reached when dots alone use up the four parts, as in "a....", which leaves the last part
    // empty.
    if (c->column.empty()) fail();
    return c;
}

ExprPtr Parser::parseMethodCall(ExprPtr target, int line) {
    expectOp(".");
    ExprPtr f = parseFunctionCall("." + lowerCopy(expectNamePart()), line);
    auto& args = f->as<FunctionExpr>().args;
    args.insert(args.begin(), std::move(target));
    return f;
}

// The name has to arrive in lower case, as the comparisons below are exact; callers pass either a
// lowered copy or a keyword token.
ExprPtr Parser::parseFunctionCall(std::string name, int line) {
    auto f = makeAt<FunctionExpr>(line);
    f->name = std::move(name);
    expectOp("(");
    if (f->name == "convert") {
        f->typeArg = parseType();
        expectOp(",");
        f->args.push_back(parseExpr());
        if (acceptOp(",")) f->args.push_back(parseExpr());
        expectOp(")");
        return f;
    }
    if (f->name == "cast") {
        // CAST is stored as CONVERT, so both forms share one shape: the type in typeArg and the
        // value as first argument. CONVERT alone may carry a second argument.
        f->name = "convert";
        f->args.push_back(parseExpr());
        expectKeyword("as");
        f->typeArg = parseType();
        expectOp(")");
        return f;
    }
    if (acceptOp(")")) return f;
    // The star is accepted only as the sole argument of COUNT. It is kept as a flag with args left
    // empty, which differs from "count()", where star is not set.
    if (f->name == "count" && atOp("*") && atOp(")", 1)) {
        next();
        next();
        f->star = true;
        return f;
    }
    // DISTINCT is recorded whatever the function name; ALL is the default and leaves no trace.
    if (acceptKeyword("distinct"))
        f->distinct = true;
    else
        acceptKeyword("all");
    f->args = parseExprList();
    expectOp(")");
    return f;
}

ExprPtr Parser::parseCase() {
    auto c = makeAt<CaseExpr>(next().line);
    if (!atKeyword("when")) c->operand = parseExpr();
    if (!atKeyword("when")) fail();
    while (acceptKeyword("when")) {
        CaseWhen w;
        // An operand after CASE decides how each WHEN is read: in "CASE x WHEN 1" it is a value to
        // compare with x, in "CASE WHEN x = 1" a condition.
        w.when = c->operand ? parseExpr() : parseCondition();
        expectKeyword("then");
        w.then = parseExpr();
        c->whens.push_back(std::move(w));
    }
    // Without ELSE the pointer stays null, which measured() allows for.
    if (acceptKeyword("else")) c->elseResult = parseExpr();
    expectKeyword("end");
    return c;
}

// Reads at least one expression, so an empty list such as "IN ()" fails; callers that permit no
// arguments test for ')' first.
std::vector<ExprPtr> Parser::parseExprList() {
    std::vector<ExprPtr> list;
    do {
        list.push_back(parseExpr());
    } while (acceptOp(","));
    return list;
}

}  // namespace qsrv::tsql::detail
