/*
 * Turns a procedure name, as a caller wrote it, into the function that carries it out. The name is
 * split into its parts, a database or owner given with it must be master or dbo, and the last part
 * is then looked up without regard to case in a fixed table built on first use.
 */
#include <array>
#include <utility>

#include "proc_support.h"
#include "procedures.h"

namespace qsrv::system {

namespace {

struct Entry {
    std::string_view name;
    SystemProcedure proc;
};

// The 20 has to grow with the list. The result points into this static array, so it stays good for
// the life of the program.
const std::array<Entry, 20>& registry() {
    static const std::array<Entry, 20> entries{{
        {"sp_addlogin", spAddLogin},
        {"sp_adduser", spAddUser},
        {"sp_dropuser", spDropUser},
        {"sp_addtype", spAddType},
        {"sp_bindrule", spBindRule},
        {"sp_columns", spColumns},
        {"sp_datatype_info", spDatatypeInfo},
        {"sp_datatype_info_100", spDatatypeInfo},
        {"sp_help", spHelp},
        {"sp_helpdb", spHelpDb},
        {"sp_helpindex", spHelpIndex},
        {"sp_helpsql", spHelpSql},
        {"sp_helptext", spHelpText},
        {"sp_password", spPassword},
        {"sp_server_info", spServerInfo},
        {"sp_sproc_columns", spSprocColumns},
        {"sp_statistics", spStatistics},
        {"sp_tables", spTables},
        {"sp_unbindrule", spUnbindRule},
        {"sp_who", spWho},
    }};
    return entries;
}

}  // namespace

const SystemProcedure* findSystemProcedure(std::string_view name) {
    auto parsed = parseObjectName(name);
    if (!parsed) return nullptr;
    if (!parsed->database.empty() && !equalsNoCase(parsed->database, "master")) return nullptr;
    if (!parsed->owner.empty() && !equalsNoCase(parsed->owner, "dbo")) return nullptr;
    for (const auto& e : registry())
        if (equalsNoCase(e.name, parsed->name)) return &e.proc;
    return nullptr;
}

}  // namespace qsrv::system
