/*
 * Declares the procedures under one shared signature, so that the registry can keep them in a
 * single table of function pointers; the int is the return status, for which spHelp, spBindRule
 * and spWho give 0 on success and 1 after a failure.
 */
#pragma once

#include "system_procedures.h"

// The system procedures, one function each; the registry maps names to them.
namespace qsrv::system {

int spHelp(ProcContext& ctx);
int spHelpIndex(ProcContext& ctx);
int spHelpText(ProcContext& ctx);
int spHelpDb(ProcContext& ctx);
int spServerInfo(ProcContext& ctx);
int spWho(ProcContext& ctx);
int spColumns(ProcContext& ctx);
int spDatatypeInfo(ProcContext& ctx);
int spTables(ProcContext& ctx);
int spStatistics(ProcContext& ctx);
int spSprocColumns(ProcContext& ctx);
int spHelpSql(ProcContext& ctx);
int spAddLogin(ProcContext& ctx);
int spAddUser(ProcContext& ctx);
int spDropUser(ProcContext& ctx);
int spPassword(ProcContext& ctx);
int spAddType(ProcContext& ctx);
int spBindRule(ProcContext& ctx);
int spUnbindRule(ProcContext& ctx);

}  // namespace qsrv::system
