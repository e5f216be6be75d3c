/*
 * Classifies a statement by its kind, looking further only into a SELECT's sources and a
 * transaction statement's operation; it neither knows nor changes the session's state.
 */
#include "implicit_transaction.h"

namespace qsrv {

using namespace tsql;

bool opensImplicitTransaction(const Statement& s) {
    switch (s.kind) {
        case StmtKind::Select: {
            // SELECT 1 or SELECT @@trancount reads no table and opens nothing.
            const auto& q = s.as<SelectStmt>();
            // A WITH clause counts even when the main query has no FROM. Each UNION branch is
            // looked at too: SELECT 1 UNION SELECT a FROM t opens a transaction through its second
            // branch.
            if (!q.query.from.empty() || !q.ctes.empty()) return true;
            for (const auto& u : q.unions)
                if (!u.query.from.empty()) return true;
            return false;
        }
        case StmtKind::Insert:
        case StmtKind::InsertBulk:
        case StmtKind::Update:
        case StmtKind::Delete:
        case StmtKind::Truncate:
        case StmtKind::CreateTable:
        case StmtKind::AlterTable:
        case StmtKind::CreateIndex:
        case StmtKind::CreateView:
        case StmtKind::CreateProcedure:
        case StmtKind::CreateTrigger:
        case StmtKind::CreateDefault:
        case StmtKind::CreateRule:
        case StmtKind::Drop:
        case StmtKind::DropIndex:
        case StmtKind::Permission:
            return true;
        case StmtKind::Transaction:
            // Of the transaction statements only BEGIN counts.
            return s.as<TransactionStmt>().op == TransactionOp::Begin;
        default:
            return false;
    }
}

}  // namespace qsrv
