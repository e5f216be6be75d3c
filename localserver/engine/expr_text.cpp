/*
 * Writes an expression tree back as T-SQL text. exprText renders one node and recurses into its
 * children. Those beside an operator go through operand, which compares levels from precedence and
 * adds parentheses where needed; those already fenced by commas, brackets or CASE keywords are
 * rendered bare. The functions keep no state, so the text depends on the tree alone.
 */
#include "expr_text.h"

#include "ast_dump.h"

namespace qsrv {

using namespace tsql;

namespace {

// How tightly an expression binds: an operand that binds more loosely than its operator
// is written in parentheses, so that the text reads back as the same expression.
int precedence(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Unary:
            // NOT sits between AND (2) and the comparisons (4): "not a = b" needs no parentheses,
            // while a negated AND becomes "not (a and b)". The sign operators and ~ bind tighter
            // than multiplication.
            return e.as<UnaryExpr>().op == UnaryOp::Not ? 3 : 7;
        case ExprKind::Binary:
            switch (e.as<BinaryExpr>().op) {
                case BinaryOp::Mul:
                case BinaryOp::Div:
                case BinaryOp::Mod:
                    return 6;
                case BinaryOp::Add:
                case BinaryOp::Sub:
                case BinaryOp::BitAnd:
                case BinaryOp::BitOr:
                case BinaryOp::BitXor:
                    return 5;
                case BinaryOp::And:
                    return 2;
                case BinaryOp::Or:
                    return 1;
                default:
                    // Binary operators not named above share the level of IS NULL, LIKE, BETWEEN
                    // and IN.
                    return 4;
            }
        case ExprKind::IsNull:
        case ExprKind::Like:
        case ExprKind::Between:
        case ExprKind::InList:
            return 4;
        case ExprKind::Collate:
            return 8;
        default:
            // Higher than any level passed to operand (at most 8, from COLLATE), so literals,
            // names, calls and CASE are never wrapped.
            return 9;
    }
}

std::string operand(const Expr& e, int outer, bool right = false, bool associative = false) {
    const int p = precedence(e);
    // At equal levels only a right operand is wrapped, because the text reads from left to right:
    // a - (b - c) has 5 on both sides and keeps its parentheses, while (a - b) - c comes out as a
    // - b - c. `associative` lifts this where regrouping does not change the result.
    const bool wrap = p < outer || (right && p == outer && !associative);
    return wrap ? "(" + exprText(e) + ")" : exprText(e);
}

std::string typeText(const TypeName& t) {
    std::string out = t.name;
    if (t.length) out += "(" + std::to_string(*t.length) + ")";
    // The scale is written only along with a precision: name numeric, precision 10 and scale 2
    // give "numeric(10, 2)".
    if (t.precision)
        out += "(" + std::to_string(*t.precision) +
               (t.scale ? ", " + std::to_string(*t.scale) : std::string()) + ")";
    return out;
}

}  // namespace

std::string exprText(const Expr& e) {
    const int p = precedence(e);
    switch (e.kind) {
        case ExprKind::Literal: {
            const auto& l = e.as<LiteralExpr>();
            // A string is quoted again from its value; the other literals except NULL keep the
            // text stored in the node.
            if (l.literalKind == LiteralKind::String)
                return quoteString(std::get<std::string>(l.value));
            if (l.literalKind == LiteralKind::Null) return "null";
            return l.text;
        }
        case ExprKind::Column: {
            const auto& c = e.as<ColumnExpr>();
            return c.table.empty() ? c.column : c.table + "." + c.column;
        }
        case ExprKind::Variable:
            return e.as<VariableExpr>().name;
        case ExprKind::GlobalVariable:
            return e.as<GlobalVariableExpr>().name;
        case ExprKind::Unary: {
            const auto& u = e.as<UnaryExpr>();
            const char* op = u.op == UnaryOp::Minus    ? "-"
                             : u.op == UnaryOp::Plus   ? "+"
                             : u.op == UnaryOp::BitNot ? "~"
                                                       : "not ";
            // The operand counts as a right one, so a minus under a minus gives "-(-x)"; without
            // the parentheses "--" would start a comment. NOT passes as associative and may repeat
            // bare.
            return op + operand(*u.operand, p, true, u.op == UnaryOp::Not);
        }
        case ExprKind::Binary: {
            const auto& b = e.as<BinaryExpr>();
            const bool associative = b.op == BinaryOp::And || b.op == BinaryOp::Or;
            return operand(*b.left, p) + " " + binaryOpText(b.op) + " " +
                   operand(*b.right, p, true, associative);
        }
        case ExprKind::Function: {
            const auto& f = e.as<FunctionExpr>();
            std::string out = f.name + "(";
            // The type comes before the arguments with its own comma, as in convert(varchar(10),
            // x).
            if (f.typeArg) out += typeText(*f.typeArg) + ", ";
            if (f.star) out += "*";
            if (f.distinct) out += "distinct ";
            for (std::size_t i = 0; i < f.args.size(); ++i)
                out += (i ? ", " : "") + exprText(*f.args[i]);
            return out + ")";
        }
        case ExprKind::IsNull:
            // Passing p + 1, here 5, also wraps an operand of the same level: "(a = b) is null",
            // but "a + b is null". LIKE, BETWEEN and IN do the same.
            return operand(*e.as<IsNullExpr>().operand, p + 1) +
                   (e.as<IsNullExpr>().negated ? " is not null" : " is null");
        case ExprKind::Like: {
            const auto& l = e.as<LikeExpr>();
            return operand(*l.operand, p + 1) + (l.negated ? " not like " : " like ") +
                   operand(*l.pattern, p + 1) +
                   (l.escape ? " escape " + operand(*l.escape, p + 1) : std::string());
        }
        case ExprKind::Between: {
            // An AND inside a bound has level 2 and is wrapped, so the bare "and" written here can
            // only be the one that separates the bounds.
            const auto& b = e.as<BetweenExpr>();
            return operand(*b.operand, p + 1) + (b.negated ? " not between " : " between ") +
                   operand(*b.low, p + 1) + " and " + operand(*b.high, p + 1);
        }
        case ExprKind::InList: {
            const auto& in = e.as<InListExpr>();
            std::string out = operand(*in.operand, p + 1) + (in.negated ? " not in (" : " in (");
            for (std::size_t i = 0; i < in.items.size(); ++i)
                out += (i ? ", " : "") + exprText(*in.items[i]);
            return out + ")";
        }
        case ExprKind::Case: {
            const auto& c = e.as<CaseExpr>();
            std::string out = "case";
            if (c.operand) out += " " + exprText(*c.operand);
            for (const auto& w : c.whens)
                out += " when " + exprText(*w.when) + " then " + exprText(*w.then);
            if (c.elseResult) out += " else " + exprText(*c.elseResult);
            return out + " end";
        }
        case ExprKind::Collate: {
            const auto& c = e.as<CollateExpr>();
            // COLLATE is written after its operand, so a chain of them reads back unchanged
            // without parentheses; a + b becomes "(a + b) collate ...".
            return operand(*c.operand, p) + " collate " + c.collation;
        }
        default:
            return "null";
    }
}

}  // namespace qsrv
