#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calendar.h"
#include "sql_value.h"
#include "sqlite_quote.h"
#include "text_case.h"

// Small RAII helpers over the SQLite C API for the system objects.
namespace qsrv::system {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A prepared statement with positional binding; step() returns true while rows come.
class Query {
public:
    Query(sqlite3* db, std::string_view sql);
    bool ok() const { return stmt_ != nullptr; }
    const std::string& error() const { return error_; }

    Query& bind(int index, const Value& v);
    Query& bind(int index, std::string_view text);
    Query& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Query& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Query& bind(int index, int64_t v);

    void reset() {
        sqlite3_reset(stmt_.get());
        sqlite3_clear_bindings(stmt_.get());
        error_.clear();
    }
    bool step();  // a row is ready; false at the end or on error (see error())
    bool run();   // steps to the end; false on error
    bool failed() const { return !error_.empty(); }

    int64_t integer(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
    double real(int col) const { return sqlite3_column_double(stmt_.get(), col); }
    std::string text(int col) const;
    bool isNull(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
    // The column as a Value in its storage class (INTEGER, REAL, TEXT, BLOB).
    Value value(int col) const;

private:
    sqlite3* db_;
    StmtPtr stmt_;
    std::string error_;
};

// Runs statements without results; false with SQLite's message in `error`.
bool execute(sqlite3* db, const std::string& sql, std::string& error);

// The collation the engine registers for character data, or NOCASE when the
// connection has none.
std::string characterCollation(sqlite3* db);

// Local time now in datetime storage form (days since 1900-01-01 * 25,920,000 + 1/300 s).
int64_t nowTicks();

std::string trimRight(std::string_view s);

}  // namespace qsrv::system
