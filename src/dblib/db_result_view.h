#pragma once

#include <memory>
#include <string>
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
    // the compute columns get null indicators that tell the two apart; and the view learns
    // which columns are sql_variant.
    void StartResultSet();

    int NumCols() override { return dbnumcols(dbproc_); }
    const char* ColName(int col) override { return dbcolname(dbproc_, col); }
    int ColType(int col) override { return dbcoltype(dbproc_, col); }
    int ColLen(int col) override { return dblib::ColumnCharLength(dbproc_, col); }
    bool ColPrecision(int col, int& precision, int& scale) override;
    // A sql_variant value comes in the form value_text.h reads (base type, then value).
    const unsigned char* ColData(int col) override;
    int ColDataLen(int col) override;

    int NumAlts(int computeId) override { return dbnumalts(dbproc_, computeId); }
    int AltColId(int computeId, int col) override { return dbaltcolid(dbproc_, computeId, col); }
    int AltType(int computeId, int col) override { return dbalttype(dbproc_, computeId, col); }
    int AltLen(int computeId, int col) override {
        return dblib::AltColumnCharLength(dbproc_, computeId, col);
    }
    int AltOp(int computeId, int col) override { return dbaltop(dbproc_, computeId, col); }
    bool AltPrecision(int computeId, int col, int& precision, int& scale) override;
    const unsigned char* AltData(int computeId, int col) override;
    int AltDataLen(int computeId, int col) override;

private:
    void UnbindComputeNulls();
    bool IsVariant(int col);
    // The current value of a sql_variant column in the form value_text.h reads, in a buffer
    // of its own per column (kept until the column's next value is asked for).
    const unsigned char* VariantValue(int col);
    const unsigned char* VariantComputeValue(int computeId, int col);
    const unsigned char* RawAltData(int computeId, int col);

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
    // Per column (from 1) of the current result set: whether it is a sql_variant; empty
    // before StartResultSet, when each value asks the library.
    std::vector<char> variant_;
    bool started_ = false;
    std::vector<std::string> variantValues_;
    std::vector<std::string> computeVariantValues_;
};
