// Table variables: DECLARE @t TABLE (...), a temporary table that belongs to the batch or
// procedure and keeps its rows through ROLLBACK.
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "session_impl.h"
#include "sqlite_quote.h"
#include "sqlite_util.h"
#include "text_case.h"

namespace qsrv {

using namespace tsql;

// Creates the backing table and registers it in the current frame under the lower-case name, so
// lookups ignore case. The entry keeps a pointer to the declaration, which must outlive it:
// restoreTableVariables builds the table from it again, and withTableVariableNames takes the name
// from it.
Flow SessionImpl::declareTableVariable(const VariableDecl& d) {
    const std::string key = lowerCopy(d.name);
    // A temporary table by a name no one else chose first ("#@t_1").
    std::string table;
    do {
        // The counter moves on with each try, so the same name declared in two frames gets two
        // tables, such as #@t_1 and #@t_2.
        table = "#" + d.name + "_" + std::to_string(++tableVariableCounter_);
    } while (findObject(db_.get(), "temp", table));
    auto& vars = frame().tableVariables;
    vars[key] = Frame::TableVariable{table, &d};
    if (!createTable(*d.table, table)) {
        // Without this, a later lookup would find a variable that has no table.
        vars.erase(key);
        return abortIfFatal();
    }
    return Flow::Next;
}

// Searches the current frame only, so a procedure does not see its caller's table variables. The
// result points into the frame's entry and must not be kept after that entry is removed; null
// means there is no such variable.
const std::string* SessionImpl::tableVariable(std::string_view name) {
    auto& vars = frame().tableVariables;
    const auto it = vars.find(lowerCopy(name));
    return it == vars.end() ? nullptr : &it->second.table;
}

// A table that is already gone counts as success. The catalog rows go only after the DROP has
// worked, so a failed DROP leaves table and catalog in agreement.
bool SessionImpl::dropTableVariable(const std::string& table) {
    const auto obj = findObject(db_.get(), "temp", table);
    if (!obj) return true;
    std::string ignored;
    if (!system::execute(db_.get(), "DROP TABLE temp." + quoteIdent(table), ignored)) return false;
    dropObjectRows("temp", obj->id);
    // A rollback of the transaction would bring it back.
    if (tx_.active()) droppedTableVariables_.push_back(table);
    return true;
}

void SessionImpl::dropTableVariables(Frame& f) {
    for (const auto& [key, tv] : f.tableVariables) dropTableVariable(tv.table);
    f.tableVariables.clear();
}

// Copies the table variables of all frames, not just the current one, into memory, for
// restoreTableVariables to put back after a rollback.
std::vector<SessionImpl::KeptTableVariable> SessionImpl::keepTableVariables() {
    std::vector<KeptTableVariable> kept;
    for (const auto& frame : frames_)
        for (const auto& [key, tv] : frame->tableVariables) {
            KeptTableVariable k;
            k.table = tv.table;
            k.declaration = tv.declaration;
            {
                // The second field of a table_info row, index 1, is the column name.
                system::Query info(db_.get(),
                                   "PRAGMA temp.table_info(" + quoteIdent(tv.table) + ")");
                while (info.step()) k.columns.push_back(info.text(1));
            }
            std::string select = "SELECT rowid";
            for (const auto& c : k.columns) select += ", " + quoteIdent(c);
            system::Query rows(db_.get(), select + " FROM temp." + quoteIdent(tv.table));
            while (rows.step()) {
                std::vector<Value> row;
                // The rowid comes before the columns, hence <=: two columns give three values per
                // row.
                for (std::size_t i = 0; i <= k.columns.size(); ++i)
                    row.push_back(rows.value(int(i)));
                k.rows.push_back(std::move(row));
            }
            kept.push_back(std::move(k));
        }
    return kept;
}

// Replaces whatever the rollback left in each table with the saved rows, under their old rowids. A
// table that cannot be created again is passed over and the others are still restored.
void SessionImpl::restoreTableVariables(const std::vector<KeptTableVariable>& kept) {
    for (const auto& k : kept) {
        // Declared inside the transaction: the rollback took the table too.
        if (!findObject(db_.get(), "temp", k.table) && !createTable(*k.declaration->table, k.table))
            continue;
        std::string ignored;
        system::execute(db_.get(), "DELETE FROM temp." + quoteIdent(k.table), ignored);
        // Parameter 1 is the rowid, so column i uses i + 2. Columns a and b give (rowid, a, b)
        // VALUES (?1, ?2, ?3), in the order in which the rows were saved.
        std::string insert = "INSERT INTO temp." + quoteIdent(k.table) + " (rowid";
        std::string values = "?1";
        for (std::size_t i = 0; i < k.columns.size(); ++i) {
            insert += ", " + quoteIdent(k.columns[i]);
            values += ", ?" + std::to_string(i + 2);
        }
        system::Query q(db_.get(), insert + ") VALUES (" + values + ")");
        for (const auto& row : k.rows) {
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            q.reset();
            for (std::size_t i = 0; i < row.size(); ++i) q.bind(int(i + 1), row[i]);
            q.run();
        }
    }
}

// Turns the names of backing tables in a text back into the names the user declared: "dbo.#@t_1"
// becomes "@t".
std::string SessionImpl::withTableVariableNames(std::string text) const {
    if (text.find("#@") == std::string::npos) return text;
    for (const auto& frame : frames_)
        for (const auto& [key, tv] : frame->tableVariables) {
            const std::string& name = tv.declaration->name;
            // Its table's name, with the database and owner before it when they are given.
            for (const std::string prefix : {"tempdb.dbo.", "master.dbo.", "dbo.", ""}) {
                // Longer prefixes are tried first. With the bare name first, "tempdb.dbo.#@t_1"
                // would end up as "tempdb.dbo.@t".
                const std::string written = prefix + tv.table;
                for (std::size_t at = text.find(written); at != std::string::npos;) {
                    const std::size_t end = at + written.size();
                    // #@t_1 is not the start of #@t_12.
                    if (end < text.size() && std::isdigit(uint8_t(text[end]))) {
                        at = text.find(written, end);
                        continue;
                    }
                    text.replace(at, written.size(), name);
                    at = text.find(written, at + name.size());
                }
            }
        }
    return text;
}

// After a rollback, the tables dropped inside the transaction exist again and are dropped once
// more; otherwise the list is just emptied. The loop runs over a list moved out of the member,
// because dropTableVariable can append to that member.
void SessionImpl::forgetDroppedTableVariables(bool rolledBack) {
    if (rolledBack)
        for (const auto& table : std::exchange(droppedTableVariables_, {}))
            dropTableVariable(table);
    droppedTableVariables_.clear();
}

}  // namespace qsrv
