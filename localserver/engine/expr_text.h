#pragma once

#include <string>

#include "ast.h"

namespace qsrv {

// T-SQL text of an expression, as the catalog keeps a column default: 0, 'n/a', getdate().
std::string exprText(const tsql::Expr& e);

}  // namespace qsrv
