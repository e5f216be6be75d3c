#pragma once

#include <memory>
#include <vector>

#include "dblib/dblib.h"
#include "dblib/result_view.h"

// The current result set of a DB-Library connection.
class DbResultView final : public ResultView {
public:
    explicit DbResultView(DBPROCESS* dbproc) : dbproc_(dbproc) {}
    ~DbResultView() override;
    DbResultView(const DbResultView&) = delete;
    DbResultView& operator=(const DbResultView&) = delete;

    // Call after each dbresults that gave a result set, before its first row. dbadata gives
    // no null pointer for a NULL compute value (only length 0, as for an empty string), so
    // the compute columns get null indicators that tell the two apart.
    void StartResultSet();

    int NumCols() override { return dbnumcols(dbproc_); }
    const char* ColName(int col) override { return dbcolname(dbproc_, col); }
    int ColType(int col) override { return dbcoltype(dbproc_, col); }
    int ColLen(int col) override { return dblib::ColumnCharLength(dbproc_, col); }
    bool ColPrecision(int col, int& precision, int& scale) override;
    const unsigned char* ColData(int col) override { return dbdata(dbproc_, col); }
    int ColDataLen(int col) override { return dbdatlen(dbproc_, col); }

    int NumAlts(int computeId) override { return dbnumalts(dbproc_, computeId); }
    int AltColId(int computeId, int col) override { return dbaltcolid(dbproc_, computeId, col); }
    int AltType(int computeId, int col) override { return dbalttype(dbproc_, computeId, col); }
    int AltLen(int computeId, int col) override {
        return dblib::AltColumnCharLength(dbproc_, computeId, col);
    }
    int AltOp(int computeId, int col) override { return dbaltop(dbproc_, computeId, col); }
    bool AltPrecision(int computeId, int col, int& precision, int& scale) override;
    const unsigned char* AltData(int computeId, int col) override;
    int AltDataLen(int computeId, int col) override { return dbadlen(dbproc_, computeId, col); }

private:
    void UnbindComputeNulls();

    DBPROCESS* dbproc_;
    // Indicators of the current result set, per compute id (from 1) and compute column (from
    // 1). The library writes into them on every compute row, so they stay where they are until
    // unbound: the view keeps every array it handed out.
    struct Indicators {
        DBINT* values = nullptr;  // null: not bound
        int columns = 0;
    };
    std::vector<Indicators> indicators_;
    std::vector<std::unique_ptr<DBINT[]>> storage_;
};
