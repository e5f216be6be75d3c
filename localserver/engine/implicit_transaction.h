#pragma once

#include "ast.h"

namespace qsrv {

// With IMPLICIT_TRANSACTIONS on, whether `s` opens a transaction when none is open: a
// SELECT from a table, INSERT, UPDATE, DELETE, TRUNCATE, CREATE, ALTER, DROP, GRANT,
// REVOKE and BEGIN TRANSACTION, as on SQL Server.
bool opensImplicitTransaction(const tsql::Statement& s);

}  // namespace qsrv
