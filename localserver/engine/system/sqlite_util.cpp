/*
 * Prepares, binds and steps SQLite statements on behalf of the system objects, and converts values
 * between SQLite's storage classes and Value. Query handles one statement with parameters and
 * rows, while execute() runs a whole script and drops its rows. Both send prepare and first step
 * through one retry loop, so a lock held by another session leads to a wait before it leads to an
 * error. A Query is prepared on construction, then bound, then stepped, and its columns are read
 * only while a row is current.
 */
#include "sqlite_util.h"

#include <chrono>
#include <ctime>

#include "lock_wait.h"

namespace qsrv::system {

namespace {

// The engine's own statements wait for another session's table lock as its session says,
// else as long as a busy timeout would; they give up at once on a deadlock.
template <class Attempt>
int waitingForLocks(sqlite3* db, Attempt attempt) {
    using namespace std::chrono;
    // A registered waiter decides how long to go on. The same LockWaitState is passed on every
    // round, so it can carry state from one wait to the next.
    if (auto* waiter = lockWaiterFor(db)) {
        LockWaitState wait;
        for (;;) {
            int rc = attempt();
            if (!isLockConflict(rc) || !waiter->awaitLock(wait)) return rc;
        }
    }
    // Without a waiter, attempts repeat for up to 30 seconds. The deadline is tested after an
    // attempt, so at least one is always made.
    const auto deadline = steady_clock::now() + seconds(30);
    for (;;) {
        int rc = attempt();
        if (!isLockConflict(rc) || steady_clock::now() >= deadline) return rc;
        if (waitForUnlock(db, milliseconds(100)) == LockWait::Deadlock) return rc;
    }
}

}  // namespace

// On failure stmt_ stays null and the message is kept. Text holding no statement also leaves stmt_
// null, but with an empty error(), so ok() is the test to use after construction.
Query::Query(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* s = nullptr;
    if (waitingForLocks(db, [&] {
            return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s,
                                      nullptr);
        }) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db);
        sqlite3_finalize(s);
        return;
    }
    stmt_.reset(s);
}

Query& Query::bind(int index, const Value& v) {
    if (!stmt_) return *this;
    sqlite3_stmt* s = stmt_.get();
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
                sqlite3_bind_null(s, index);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                sqlite3_bind_int64(s, index, x);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(s, index, x);
            } else if constexpr (std::is_same_v<T, Decimal>) {
                // Unscaled 12345 with scale 2 becomes 1234.5 and then 123.45, bound as a binary
                // double.
                double d = static_cast<double>(x.unscaled);
                for (int i = 0; i < x.scale; ++i) d /= 10;
                sqlite3_bind_double(s, index, d);
            } else if constexpr (std::is_same_v<T, DateTime>) {
                sqlite3_bind_int64(s, index, toStorageTicks(x));
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                // Local 100 ns since 1900-01-01: what a datetime2 column stores.
                sqlite3_bind_int64(s, index, int64_t{x.days} * 864'000'000'000 + x.time);
            } else if constexpr (std::is_same_v<T, std::string>) {
                sqlite3_bind_text(s, index, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_blob(s, index, x.data.data(), static_cast<int>(x.data.size()),
                                  SQLITE_TRANSIENT);
            }
        },
        v);
    return *this;
}

Query& Query::bind(int index, std::string_view text) {
    if (stmt_)
        sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

Query& Query::bind(int index, int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_.get(), index, v);
    return *this;
}

bool Query::step() {
    if (!stmt_) return false;
    // A statement is busy from its first row until it ends or is reset, so the waiter is told once
    // per execution and not for each row.
    if (!sqlite3_stmt_busy(stmt_.get()))
        if (auto* waiter = lockWaiterFor(db_)) waiter->beforeStep(stmt_.get());
    int rc = waitingForLocks(db_, [&] {
        int r = sqlite3_step(stmt_.get());
        // Locks are taken before the first row: trying again repeats nothing.
        if (isLockConflict(r)) sqlite3_reset(stmt_.get());
        return r;
    });
    if (rc == SQLITE_ROW) return true;
    // failed() looks only at error_, so the normal end of the rows must leave it untouched.
    if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    return false;
}

bool Query::run() {
    while (step()) {
    }
    // ok() is needed as well: step() on a null statement returns false without setting an error.
    return ok() && !failed();
}

std::string Query::text(int col) const {
    // The text is fetched before its byte count because this call may convert the column, which
    // can change the length. NULL comes back as an empty string; isNull() tells the two apart.
    auto* p = sqlite3_column_text(stmt_.get(), col);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), col)));
}

Value Query::value(int col) const {
    switch (sqlite3_column_type(stmt_.get(), col)) {
        case SQLITE_INTEGER:
            return integer(col);
        case SQLITE_FLOAT:
            return real(col);
        case SQLITE_TEXT:
            return text(col);
        case SQLITE_BLOB: {
            auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), col));
            int n = sqlite3_column_bytes(stmt_.get(), col);
            // SQLite gives a null pointer for a zero-length blob.
            return Bytes{std::string(p ? p : "", static_cast<size_t>(n))};
        }
        default:
            return Null{};
    }
}

bool execute(sqlite3* db, const std::string& sql, std::string& error) {
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    // Each round compiles one statement and moves tail to the text after it. A failure stops the
    // script, and nothing here undoes the statements that already ran.
    while (tail < end) {
        sqlite3_stmt* raw = nullptr;
        const char* next = tail;
        int rc = waitingForLocks(
            db, [&] { return sqlite3_prepare_v2(db, tail, int(end - tail), &raw, &next); });
        StmtPtr stmt(raw);
        // A trailing comment or blank text compiles to no statement; it is passed over without an
        // error.
        if (rc == SQLITE_OK && raw) {
            if (auto* waiter = lockWaiterFor(db)) waiter->beforeStep(raw);
            rc = waitingForLocks(db, [&] {
                int r = sqlite3_step(raw);
                if (isLockConflict(r)) sqlite3_reset(raw);
                return r;
            });
            while (rc == SQLITE_ROW) rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return false;
        }
        // If SQLite consumed nothing, going on would loop forever.
        if (next == tail) break;
        tail = next;
    }
    return true;
}

std::string characterCollation(sqlite3* db) {
    // Preparing fails with "no such collation sequence" where the engine has not
    // registered its own.
    Query q(db, "select 'a' = 'A' collate TSQL");
    return q.ok() ? "TSQL" : "NOCASE";
}

int64_t nowTicks() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const int64_t days = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // Milliseconds come from the clock since time_t holds whole seconds; time zone offsets do not
    // alter them.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    int64_t secs = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // At 300 ticks a second, 500 ms adds 150 ticks; the division drops any fraction of a tick.
    return days * kTicksPerDay + secs * kTicksPerSecond + ms * kTicksPerSecond / 1000;
}

std::string trimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return std::string(s.substr(0, n));
}

}  // namespace qsrv::system
