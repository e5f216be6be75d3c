/*
 * Measures one statement and reports its times and estimated page reads as session messages. The
 * timer starts when constructed; compiled() reports the first stretch and restarts the clocks, so
 * finished() covers only what follows. The read counter holds its own table list, and report()
 * runs a count query for each distinct table in it. Both check the session's options at the moment
 * of reporting.
 */
#include "statistics.h"

#include <map>

#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"

namespace qsrv {

namespace {

// Multiplying before dividing keeps fractions of a second: a quarter of CLOCKS_PER_SEC gives 250.
int64_t cpuMs(std::clock_t from) {
    return int64_t((std::clock() - from) * 1000 / CLOCKS_PER_SEC);
}

}  // namespace

StatementTimer::StatementTimer(SessionImpl& s)
    : s_(s), start_(std::chrono::steady_clock::now()), cpuStart_(std::clock()) {}

void StatementTimer::compiled() {
    if (!s_.options().statisticsTime) return;
    s_.message(s_.makeError(3613, 0,
                            "SQL Server Parse and Compile Time: cpu time = " +
                                std::to_string(cpuMs(cpuStart_)) + " ms."));
    // Without this restart, execution time would include the compile time.
    start_ = std::chrono::steady_clock::now();
    cpuStart_ = std::clock();
}

void StatementTimer::finished() {
    if (!s_.options().statisticsTime) return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start_)
                       .count();
    s_.message(
        s_.makeError(3612, 0,
                     "SQL Server Execution Times: cpu time = " + std::to_string(cpuMs(cpuStart_)) +
                         " ms.  elapsed time = " + std::to_string(elapsed) + " ms."));
}

IoCounter::IoCounter(SessionImpl& s, std::vector<ObjectInfo> tables)
    : s_(s), tables_(std::move(tables)) {}

void IoCounter::report(uint64_t rowsTouched) {
    if (!s_.options().statisticsIo) return;
    std::map<std::string, std::pair<const ObjectInfo*, int>> scans;
    std::vector<std::string> order;
    for (const auto& t : tables_) {
        auto key = t.schema + "." + t.name;
        auto& e = scans[key];
        // The map sorts its keys, so the order of first appearance is kept apart; a null pointer
        // marks a key just inserted.
        if (!e.first) order.push_back(key);
        e.first = &t;
        ++e.second;
    }
    for (const auto& key : order) {
        const auto& [t, count] = scans[key];
        // A 2 KB page holds about 2016 bytes of rows: estimate from the table's rows.
        int64_t rows = 0, width = 0;
        system::Query q(s_.connection(), "select count(*) from " + quoteIdent(t->schema) + "." +
                                             quoteIdent(t->name));
        if (q.step()) rows = q.integer(0);
        for (const auto& c : t->columns) width += std::max<int32_t>(1, c.type.length);
        // Columns totalling 96 bytes plus 4 per row give 2016 / 100 = 20 rows a page, so 45 rows
        // take 3 pages; listed twice, the table shows 6 logical reads. A row wider than a page
        // still counts as one per page.
        int64_t perPage = std::max<int64_t>(1, 2016 / std::max<int64_t>(1, width + 4));
        int64_t pages = std::max<int64_t>(1, (rows + perPage - 1) / perPage);
        int64_t touchedPages = std::max<int64_t>(
            1, std::min<int64_t>(pages, (int64_t(rowsTouched) + perPage - 1) / perPage));
        int64_t logical = std::max(pages, touchedPages) * count;
        s_.message(s_.makeError(3615, 0,
                                "Table: " + t->name + "  scan count " + std::to_string(count) +
                                    ",  logical reads: " + std::to_string(logical) +
                                    ",  physical reads: 0,  read ahead reads: 0"));
    }
}

}  // namespace qsrv
