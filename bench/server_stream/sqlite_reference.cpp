/*
 * Measures the CPU time SQLite needs, inside this process, to scan a generated table of four
 * integer columns. One call attaches a memory database to a fresh connection, fills the table
 * there, then times a single prepared SELECT, first stepping only and then also reading the
 * columns. A failure before the timing leaves its text in the caller's error string and returns
 * zero figures.
 */
#include "sqlite_reference.h"

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <memory>

namespace bench {
namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db open(const char* location, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_URI also makes a later ATTACH on this connection read a "file:" name as a URI.
    const int rc = sqlite3_open_v2(
        location, &raw, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
        nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before the result is
    // checked.
    Db db(raw);
    if (rc != SQLITE_OK) error = raw ? sqlite3_errmsg(raw) : "cannot open";
    return rc == SQLITE_OK ? std::move(db) : nullptr;
}

bool exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : "failed";
    sqlite3_free(message);
    return false;
}

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

SqliteScanCost sqliteScanCost(int rows, bool sharedCache, std::string& error) {
    // A new name per call keeps one call's shared database apart from another's.
    static int generation = 0;
    const std::string location =
        "file:bench_scan_" + std::to_string(++generation) + "?mode=memory&cache=shared";
    // The keeper holds the shared database; the scanning connection attaches it.
    Db keeper = sharedCache ? open(location.c_str(), 0, error) : nullptr;
    Db db = open(":memory:", SQLITE_OPEN_NOMUTEX, error);
    if ((sharedCache && !keeper) || !db) return {};
    const std::string schema = "\"db_master\"";
    // The recursive query counts from 0 to rows - 1, and b, c and d take the last three digits: i
    // = 1234 stores 1234, 4, 3, 2.
    if (!exec(db.get(),
              sharedCache ? "ATTACH DATABASE '" + location + "' AS " + schema
                          : "ATTACH DATABASE ':memory:' AS " + schema,
              error) ||
        !exec(db.get(),
              "CREATE TABLE " + schema +
                  ".\"t\" (\"a\" INTEGER, \"b\" INTEGER, \"c\" INTEGER, \"d\" INTEGER);"
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(rows - 1) + ") INSERT INTO " + schema +
                  ".\"t\" SELECT i, i % 10, i / 10 % 10, i / 100 % 10 FROM n",
              error))
        return {};
    const std::string select =
        "SELECT \"t\".\"a\" AS \"a\", \"t\".\"b\" AS \"b\", \"t\".\"c\" AS "
        "\"c\", \"t\".\"d\" AS \"d\" FROM " +
        schema + ".\"t\" AS \"t\"";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), select.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        return {};
    }
    // Declared after the connection, so the statement is finalized before the connection closes.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    auto scan = [&](bool reading) {
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            sqlite3_reset(raw);
            int64_t sum = 0;
            const double start = cpuNow();
            while (sqlite3_step(raw) == SQLITE_ROW)
                if (reading)
                    for (int k = 0; k < 4; ++k) sum += sqlite3_column_int64(raw, k);
            const double used = cpuNow() - start;
            // No stored value is negative, so the sum cannot reach -1.
            if (reading && sum == -1) error = "impossible sum";  // keeps the reads
            best = std::min(best, used);
        }
        // Scaled to a million rows: 0.05 s for 500,000 rows gives 0.1.
        return best * 1e6 / rows;
    };
    SqliteScanCost cost;
    cost.stepSeconds = scan(false);
    cost.readingSeconds = scan(true);
    return cost;
}

}  // namespace bench
