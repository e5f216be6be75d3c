/*
 * Turns a binary operator node into SQLite SQL text with a result type and flags. binary() is the
 * entry: an AND or OR chain is flattened into one parenthesised list, a left-deep run of
 * arithmetic goes to arithmeticChain(), and a single operator binds both sides with expr() and
 * becomes a comparison or a call to a tsql_ function. Arithmetic calls carry type codes beside
 * their operands, so the result type is settled here, before the SQL runs.
 */
#include "translator.h"

#include <algorithm>
#include <optional>

#include "translate_support.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

namespace {

// Doubles as the test for arithmetic: operators outside these five give nullopt, which is what
// arithmeticOp() checks. arithmeticChain() dereferences the result unchecked, as its steps have
// passed that test.
std::optional<types::ArithOp> arithmeticOf(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add:
            return types::ArithOp::Add;
        case BinaryOp::Sub:
            return types::ArithOp::Subtract;
        case BinaryOp::Mul:
            return types::ArithOp::Multiply;
        case BinaryOp::Div:
            return types::ArithOp::Divide;
        case BinaryOp::Mod:
            return types::ArithOp::Modulo;
        default:
            return std::nullopt;
    }
}

bool arithmeticOp(BinaryOp op) {
    return arithmeticOf(op).has_value();
}

// Only the left side counts, as a + b - c nests as (a + b) - c. In a + b * c the product is on the
// right and is bound by expr() as an operand of its own.
bool leftIsArithmetic(const BinaryExpr& b) {
    return b.left->kind == ExprKind::Binary && arithmeticOp(b.left->as<BinaryExpr>().op);
}

}  // namespace

// a + b - c * d ... parses as a left-deep tree; it becomes one left fold (tsql_arith) per
// group of steps instead of one nested call per operator, which SQLite's parser cannot take
// beyond a few dozen.
bool Translator::arithmeticChain(const BinaryExpr& b, const Scope& scope, TypedSql& out) {
    // Walking down from the root meets the last operator first: a + b - c gives [- c, + b],
    // reversed below to [+ b, - c], with first = a.
    std::vector<const BinaryExpr*> steps;
    const Expr* first = nullptr;
    for (const BinaryExpr* e = &b;;) {
        steps.push_back(e);
        if (!leftIsArithmetic(*e)) {
            first = e->left.get();
            break;
        }
        e = &e->left->as<BinaryExpr>();
    }
    std::reverse(steps.begin(), steps.end());
    TypedSql acc;
    if (!expr(*first, scope, acc)) return false;
    // Arguments per call: 2 for the start, 4 per step; SQLite allows 127.
    constexpr size_t kStepsPerCall = 30;
    std::string args;
    size_t inCall = 0;
    for (const BinaryExpr* step : steps) {
        TypedSql r;
        if (!expr(*step->right, scope, r)) return false;
        // A NULL literal takes the other side's type, as in a single operation.
        const ColumnType lt = acc.nullLiteral ? r.type : acc.type;
        const ColumnType rt = r.nullLiteral ? acc.type : r.type;
        const types::ArithOp op = *arithmeticOf(step->op);
        ColumnType result;
        if (!types::arithmeticResultType(op, lt, rt, result, error)) return false;
        // The start value and its type code are written at the first step, because a NULL literal
        // gets its type from the right operand.
        if (args.empty()) {
            args = acc.sql + ", " + code(lt);
        } else if (inCall == kStepsPerCall) {
            // The full call becomes the start value of a new one: 30 steps make 2 + 4 * 30 = 122
            // arguments, and step 31 goes into an outer call around them. A chain thus nests one
            // level per 30 operators.
            args = "tsql_arith(" + args + "), " + code(acc.type);
            inCall = 0;
        }
        args +=
            ", " + std::to_string(int(op)) + ", " + r.sql + ", " + code(rt) + ", " + code(result);
        ++inCall;
        acc.aggregate = acc.aggregate || r.aggregate;
        acc.nullable = acc.nullable || r.nullable;
        // A result has a type of its own even if it began as a NULL literal, so the next step must
        // not replace it with its operand's type.
        acc.nullLiteral = false;
        acc.type = result;
    }
    out.sql = "tsql_arith(" + args + ")";
    out.type = acc.type;
    out.aggregate = acc.aggregate;
    out.nullable = acc.nullable;
    return true;
}

bool Translator::binary(const BinaryExpr& b, const Scope& scope, TypedSql& out) {
    if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
        // "a or b or c" stays flat: SQLite's parser overflows on a few dozen nested
        // parentheses. The chain is walked in a loop, not a frame per operator.
        std::vector<const Expr*> operands{b.right.get()};
        // Only the same operator is followed: in a AND b OR c the left side is one operand of the
        // OR, left to condition(). Operands are collected right to left, hence the reverse
        // iteration below.
        const Expr* left = b.left.get();
        while (left->kind == ExprKind::Binary && left->as<BinaryExpr>().op == b.op) {
            operands.push_back(left->as<BinaryExpr>().right.get());
            left = left->as<BinaryExpr>().left.get();
        }
        operands.push_back(left);
        out.sql = "(";
        for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
            std::string c;
            if (!condition(**it, scope, c)) return false;
            if (it != operands.rbegin()) out.sql += b.op == BinaryOp::And ? " AND " : " OR ";
            out.sql += c;
        }
        out.sql += ")";
        out.boolean = true;
        out.type = types::bitType();
        return true;
    }
    if (arithmeticOp(b.op) && leftIsArithmetic(b)) return arithmeticChain(b, scope, out);
    TypedSql l, r;
    if (!expr(*b.left, scope, l) || !expr(*b.right, scope, r)) return false;
    out.aggregate = l.aggregate || r.aggregate;
    if (compareOp(b.op)) {
        out.boolean = true;
        out.type = types::bitType();
        return comparison(b.op, l, r, out.sql);
    }
    const char* fn = nullptr;
    types::ArithOp aop{};
    types::BitOp bop{};
    bool bitwise = false;
    switch (b.op) {
        case BinaryOp::Add:
            fn = "tsql_add";
            aop = types::ArithOp::Add;
            break;
        case BinaryOp::Sub:
            fn = "tsql_sub";
            aop = types::ArithOp::Subtract;
            break;
        case BinaryOp::Mul:
            fn = "tsql_mul";
            aop = types::ArithOp::Multiply;
            break;
        case BinaryOp::Div:
            fn = "tsql_div";
            aop = types::ArithOp::Divide;
            break;
        case BinaryOp::Mod:
            fn = "tsql_mod";
            aop = types::ArithOp::Modulo;
            break;
        case BinaryOp::BitAnd:
            fn = "tsql_bitand";
            bop = types::BitOp::And;
            bitwise = true;
            break;
        case BinaryOp::BitOr:
            fn = "tsql_bitor";
            bop = types::BitOp::Or;
            bitwise = true;
            break;
        case BinaryOp::BitXor:
            fn = "tsql_bitxor";
            bop = types::BitOp::Xor;
            bitwise = true;
            break;
        default:
            return fail(40000, 16, "Operator not supported.");
    }
    // NULL + @i is typed as if both sides had the type of @i.
    ColumnType lt = l.nullLiteral ? r.type : l.type;
    ColumnType rt = r.nullLiteral ? l.type : r.type;
    if (bitwise) {
        if (!types::bitwiseResultType(bop, lt, rt, out.type, error)) return false;
        out.sql = std::string(fn) + "(" + l.sql + ", " + r.sql + ")";
    } else {
        if (!types::arithmeticResultType(aop, lt, rt, out.type, error)) return false;
        out.sql = std::string(fn) + "(" + l.sql + ", " + code(lt) + ", " + r.sql + ", " + code(rt) +
                  ", " + code(out.type) + ")";
    }
    out.nullable = l.nullable || r.nullable;
    return true;
}

}  // namespace qsrv
