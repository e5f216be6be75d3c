#pragma once

#include <string>

#include "ast.h"

// A compact, Lisp-like text of a tree, for tests and for debugging the engine:
// "(select (items (col a)) (from t) (where (= a 1)))".
namespace qsrv::tsql {

std::string dumpExpr(const Expr& e);
std::string dumpStatement(const Statement& s);
std::string dumpName(const ObjectName& n);
std::string dumpType(const TypeName& t);

// T-SQL spelling of an operator ("<>", "and") and a string literal with ' doubled.
const char* binaryOpText(BinaryOp op);
std::string quoteString(const std::string& s);

}  // namespace qsrv::tsql
