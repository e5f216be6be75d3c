// SELECT @v = @v + x FROM t: each row's assignment reads the value the row before set.
// The query reads such a variable through qsrv_variable(name, value at the start), which
// answers the latest value the rows so far assigned.
#include <sqlite3.h>

#include "session_impl.h"
#include "text_case.h"
#include "value_codec.h"

namespace qsrv {

namespace {

void variableFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* session = static_cast<const SessionImpl*>(sqlite3_user_data(ctx));
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_value* live = name ? session->liveValue(name) : nullptr;
    sqlite3_result_value(ctx, live ? live : argv[1]);
}

}  // namespace

void registerVariableFunction(sqlite3* db, SessionImpl* session) {
    // Not deterministic: SQLite must not compute it once for the whole statement.
    sqlite3_create_function(db, "qsrv_variable", 2, SQLITE_UTF8, session, variableFunction, nullptr,
                            nullptr);
}

sqlite3_value* SessionImpl::liveValue(std::string_view name) const {
    const auto it = liveValues_.find(std::string(name));
    return it == liveValues_.end() ? nullptr : it->second.get();
}

void SessionImpl::keepLiveValue(const std::string& name, const Value& value,
                                const ColumnType& type) {
    // The value in its stored form, as a bound parameter would carry it.
    if (!liveScratch_) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_.get(), "SELECT ?1", -1, &stmt, nullptr) != SQLITE_OK) return;
        liveScratch_.reset(stmt);
    }
    sqlite3_stmt* stmt = liveScratch_.get();
    sqlite3_reset(stmt);
    Message ignored;
    if (types::bindValue(stmt, 1, value, type, ignored) && sqlite3_step(stmt) == SQLITE_ROW)
        liveValues_[lowerCopy(name)].reset(sqlite3_value_dup(sqlite3_column_value(stmt, 0)));
    sqlite3_reset(stmt);
}

}  // namespace qsrv
