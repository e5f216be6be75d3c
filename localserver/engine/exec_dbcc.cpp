/*
 * Answers a DBCC statement with messages. The command name picks one of three paths: releasing
 * cached pages, a refusal, or an integrity check. For the check, runDbcc turns the first argument
 * into a database, attaches it, and reports each line SQLite returns, other than "ok", as an error
 * message.
 */
#include <cctype>

#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "type_names.h"

// DBCC: the consistency checks run SQLite's integrity check on the database's file;
// dropping clean buffers lets go of SQLite's page cache. Nothing else is carried out.
namespace qsrv {

using namespace tsql;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for the negative values a
// plain char can hold.
std::string upperCopy(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The comparison is exact, so the command has to arrive in lower case.
bool isConsistencyCheck(const std::string& c) {
    return c == "checkdb" || c == "checkalloc" || c == "newalloc" || c == "checkcatalog" ||
           c == "checktable";
}

}  // namespace

Flow SessionImpl::runDbcc(const DbccStmt& s) {
    const Message completed =
        makeError(2528, 10,
                  "DBCC execution completed. If DBCC printed error messages, contact your system "
                  "administrator.");
    if (s.command == "dropcleanbuffers") {
        sqlite3_db_release_memory(db_.get());
        message(completed);
        return Flow::Next;
    }
    if (!isConsistencyCheck(s.command))
        return fail(makeError(
            40001, 16, "DBCC " + upperCopy(s.command) + " is not supported by this server."));
    // The argument names the database (a table for CHECKTABLE), bare or quoted.
    std::string name;
    if (!s.args.empty()) {
        if (s.args[0]->kind == ExprKind::Column) {
            name = s.args[0]->as<ColumnExpr>().column;
        } else {
            // A result that is not a string leaves name empty, which means the current database,
            // or error 2501 for checktable.
            Value v, text;
            ColumnType t;
            if (!evaluate(*s.args[0], v, t) || !convertValue(v, t, types::varcharType(255), text))
                return abortIfFatal();
            if (const auto* str = std::get_if<std::string>(&text)) name = *str;
        }
    }
    std::string database = database_;
    Message err;
    // The lookup only proves that the table exists. The check below still covers the session's
    // whole database.
    if (s.command == "checktable") {
        ObjectName table;
        table.name = name;
        ObjectInfo obj;
        if (name.empty() || !resolveObject(table, obj, err, false) ||
            (obj.type != "U" && obj.type != "S"))
            return fail(makeError(
                2501, 16,
                "Could not find a table or object named '" + name + "'. Check sysobjects."));
    } else if (!name.empty()) {
        database = name;
    }
    const auto schema = attachDatabase(database, err);
    if (!schema) return fail(err);
    // Takes the server's own spelling of the name for the summary message.
    if (const auto entry = server_.findDatabase(std::string_view(database))) database = entry->name;
    int64_t problems = 0;
    system::Query q(db_.get(), "PRAGMA " + quoteIdent(*schema) + ".integrity_check");
    while (q.step()) {
        const std::string line = q.text(0);
        // SQLite answers a sound database with the single row "ok", so problems stays 0.
        if (line == "ok") continue;
        ++problems;
        message(makeError(8939, 16, "Table error: " + line));
    }
    if (s.command == "checkdb")
        message(makeError(8989, 10,
                          "CHECKDB found 0 allocation errors and " + std::to_string(problems) +
                              " consistency errors in database '" + database + "'."));
    message(completed);
    return Flow::Next;
}

}  // namespace qsrv
