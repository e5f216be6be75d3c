/*
 * Rebuilds T-SQL text from an expression tree. exprText switches on the node kind and calls itself
 * for operands and arguments, joining their texts with operators, commas and keywords in lower
 * case.
 */
#include "expr_text.h"

#include "ast_dump.h"

namespace qsrv {

using namespace tsql;

std::string exprText(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal: {
            const auto& l = e.as<LiteralExpr>();
            // A string literal is quoted anew from its value, whereas other non-null literals keep
            // the text stored in the node.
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
            // exprText returns a std::string, so this + concatenates. The word operator carries
            // its own space: "-" gives -1, "not " gives not x.
            return op + exprText(*u.operand);
        }
        case ExprKind::Binary: {
            const auto& b = e.as<BinaryExpr>();
            return exprText(*b.left) + " " + binaryOpText(b.op) + " " + exprText(*b.right);
        }
        case ExprKind::Function: {
            const auto& f = e.as<FunctionExpr>();
            std::string out = f.name + "(";
            // A type argument comes before the ordinary ones, with its length if it has one, as in
            // convert(varchar(10), x).
            if (f.typeArg) {
                out += f.typeArg->name;
                if (f.typeArg->length) out += "(" + std::to_string(*f.typeArg->length) + ")";
                out += ", ";
            }
            if (f.star) out += "*";
            for (std::size_t i = 0; i < f.args.size(); ++i)
                out += (i ? ", " : "") + exprText(*f.args[i]);
            return out + ")";
        }
        case ExprKind::IsNull:
            return exprText(*e.as<IsNullExpr>().operand) +
                   (e.as<IsNullExpr>().negated ? " is not null" : " is null");
        default:
            return "null";
    }
}

}  // namespace qsrv
