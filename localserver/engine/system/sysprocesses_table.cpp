/*
 * Presents the list of live sessions to SQLite as a read-only virtual table. Registration stores
 * the callback that supplies the sessions, and each connected table keeps a pointer to it. When a
 * scan starts, filter() calls it and turns the result into rows held by the cursor; next(), eof()
 * and column() then work on that copy alone. Sessions that come or go during a scan therefore do
 * not disturb it, and the next scan sees them.
 */
#include "sysprocesses_table.h"

#include <memory>
#include <string>

#include "sqlite_util.h"
#include "system_tables.h"

namespace qsrv::system {

namespace {

using ProcessSource = std::function<std::vector<ProcessInfo>()>;

// SQLite handles only the address of base, which is cast back to the whole struct, so base must
// stay the first member. The same holds for Cursor.
struct Table {
    sqlite3_vtab base{};
    ProcessSource* source = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    size_t at = 0;
};

// Gives fixed-width text: longer input is cut to n bytes, shorter input is filled with spaces.
std::string padded(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    s.append(n - s.size(), ' ');
    return s;
}

// The column order here is the index that column() receives, so sysprocessesRow() must build its
// values in the same order.
std::string declaration() {
    std::string cols;
    for (const auto& c : sysprocessesDef().columns) {
        if (!cols.empty()) cols += ", ";
        cols += quoteIdent(c.name);
    }
    return "create table x(" + cols + ")";
}

int connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(db, declaration().c_str());
    if (rc != SQLITE_OK) return rc;
    auto t = std::make_unique<Table>();
    // aux is the pointer given at registration. The table borrows it and does not free it; the
    // table itself belongs to SQLite until disconnect().
    t->source = static_cast<ProcessSource*>(aux);
    *out = &t.release()->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* v) {
    std::unique_ptr<Table> owned(reinterpret_cast<Table*>(v));
    return SQLITE_OK;
}

// No constraint is claimed, so every scan reads all sessions and SQLite applies the WHERE clause
// itself. The figures are fixed planning hints.
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 100;
    info->estimatedRows = 20;
    return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &std::make_unique<Cursor>().release()->base;  // owned by SQLite until close()
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c) {
    std::unique_ptr<Cursor> owned(reinterpret_cast<Cursor*>(c));
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
    auto* cur = reinterpret_cast<Cursor*>(c);
    auto* table = reinterpret_cast<Table*>(c->pVtab);
    // SQLite may run filter() again on the same cursor, as for the inner side of a join, so old
    // rows and position are dropped first.
    cur->rows.clear();
    cur->at = 0;
    if (table->source && *table->source)
        for (const auto& p : (*table->source)()) cur->rows.push_back(sysprocessesRow(p));
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* c) {
    ++reinterpret_cast<Cursor*>(c)->at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* c) {
    auto* cur = reinterpret_cast<Cursor*>(c);
    return cur->at >= cur->rows.size();
}

int column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
    auto* cur = reinterpret_cast<Cursor*>(c);
    const Value& v = cur->rows[cur->at][static_cast<size_t>(i)];
    if (auto* n = std::get_if<int64_t>(&v)) {
        sqlite3_result_int64(ctx, *n);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        // SQLite copies the bytes, as the row can vanish at the next filter(). Value types not
        // handled in this chain are returned as NULL.
        sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<Bytes>(&v)) {
        sqlite3_result_blob(ctx, b->data.data(), static_cast<int>(b->data.size()),
                            SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
    *out = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(c)->at);
    return SQLITE_OK;
}

// Connecting stores nothing in the database, so one function serves create and connect, and
// another serves disconnect and destroy. With xUpdate left null, the table cannot be written.
sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

// SQLite keeps the pointer to the module and not a copy, so it needs static lifetime.
const sqlite3_module kModule = makeModule();

}  // namespace

Row sysprocessesRow(const ProcessInfo& p) {
    const bool sa = equalsNoCase(p.info.login, "sa");
    // Values are matched to columns by position alone. Empty status and command fall back to the
    // texts of an idle session.
    return Row{int64_t{p.info.spid},
               int64_t{p.info.spid},
               padded(p.status.empty() ? "sleeping" : p.status, 10),
               padded(p.info.hostName, 10),
               padded(p.info.appName, 16),
               padded("", 8),
               padded(p.command.empty() ? "AWAITING COMMAND" : p.command, 16),
               int64_t{0},
               int64_t{0},
               int64_t{1},
               int64_t{p.blockedBy},
               Bytes{std::string(2, '\0')},
               int64_t{p.dbid},
               int64_t{sa ? 1 : 2},
               int64_t{0},
               int64_t{sa ? 1 : 2},
               p.info.login};
}

bool registerSysprocessesModule(sqlite3* db, ProcessSource processes) {
    // The callback moves to the heap because tables use it long after this call returns. SQLite
    // frees it when the connection closes or the module is replaced.
    auto source = std::make_unique<ProcessSource>(std::move(processes));
    int rc = sqlite3_create_module_v2(db, kSysprocessesModule, &kModule, source.get(), [](void* p) {
        std::unique_ptr<ProcessSource>(static_cast<ProcessSource*>(p));
    });
    // SQLite calls the destructor even when registration fails.
    source.release();
    return rc == SQLITE_OK;
}

}  // namespace qsrv::system
