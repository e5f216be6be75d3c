#include "dblib/db_result_view.h"

#include <algorithm>

namespace {

bool Precision(DBPROCESS* dbproc, CI_TYPE kind, int col, int computeId, int& precision,
               int& scale) {
    DBCOL info{};
    info.SizeOfStruct = sizeof(DBCOL);
    if (dbcolinfo(dbproc, kind, col, computeId, &info) != SUCCEED) return false;
    precision = info.Precision;
    scale = info.Scale;
    return true;
}

}  // namespace

bool DbResultView::ColPrecision(int col, int& precision, int& scale) {
    return Precision(dbproc_, CI_REGULAR, col, 0, precision, scale);
}

bool DbResultView::AltPrecision(int computeId, int col, int& precision, int& scale) {
    return Precision(dbproc_, CI_ALTERNATE, col, computeId, precision, scale);
}

DbResultView::~DbResultView() {
    UnbindComputeNulls();
}

void DbResultView::UnbindComputeNulls() {
    const int ids = dbnumcompute(dbproc_);
    for (int id = 1; id <= static_cast<int>(indicators_.size()) && id <= ids; ++id) {
        const int columns = std::min(indicators_[id - 1].columns, dbnumalts(dbproc_, id));
        for (int col = 1; col <= columns; ++col) dbanullbind(dbproc_, id, col, nullptr);
    }
    indicators_.clear();
}

void DbResultView::StartResultSet() {
    indicators_.clear();  // the library dropped the bindings with the old result set
    const int ids = dbnumcompute(dbproc_);
    for (int id = 1; id <= ids; ++id) {
        const int columns = dbnumalts(dbproc_, id);
        if (columns <= 0) {
            indicators_.push_back({});
            continue;
        }
        storage_.push_back(std::make_unique<DBINT[]>(static_cast<std::size_t>(columns) + 1));
        DBINT* indicators = storage_.back().get();
        bool bound = true;
        for (int col = 1; col <= columns; ++col) {
            indicators[col] = 0;
            bound = dbanullbind(dbproc_, id, col, &indicators[col]) == SUCCEED && bound;
        }
        indicators_.push_back({bound ? indicators : nullptr, columns});
    }
}

const unsigned char* DbResultView::AltData(int computeId, int col) {
    const unsigned char* data = dbadata(dbproc_, computeId, col);
    if (computeId >= 1 && computeId <= static_cast<int>(indicators_.size())) {
        const Indicators& bound = indicators_[computeId - 1];
        if (bound.values != nullptr && col >= 1 && col <= bound.columns)
            return bound.values[col] == -1 ? nullptr : data;
    }
    // Without an indicator only a value that cannot be empty tells: length 0 is NULL.
    const int type = dbalttype(dbproc_, computeId, col);
    const bool canBeEmpty = dblib::IsCharType(type) || type == SYBBINARY || type == SYBVARBINARY ||
                            type == SYBTEXT || type == SYBIMAGE;
    if (!canBeEmpty && dbadlen(dbproc_, computeId, col) == 0) return nullptr;
    return data;
}
