#pragma once

#include <string>

namespace bench {

// What SQLite itself spends on a scan, in this process: a table of four integer columns
// (`rows` rows, stored as quillon-server stores int) and the SELECT the server runs for
// `select * from` it.
struct SqliteScanCost {
    double stepSeconds = 0;     // CPU seconds of sqlite3_step alone, per million rows
    double readingSeconds = 0;  // the same with every column read as an integer
};

// `sharedCache`: the table lives in a shared-cache memory database attached to the
// connection that scans it, as quillon-server keeps its databases; otherwise a plain
// in-memory database. Best of a few runs; empty figures when SQLite fails.
SqliteScanCost sqliteScanCost(int rows, bool sharedCache, std::string& error);

}  // namespace bench
