/*
 * Reads a column's precision through dbcolinfo, for regular and compute columns alike; on failure
 * the caller's value stays untouched.
 */
#include "server/db_result_view.h"

namespace {

bool Precision(DBPROCESS* dbproc, CI_TYPE kind, int col, int computeId, int& precision) {
    DBCOL info{};
    // dbcolinfo checks this size, so it must be set before the call.
    info.SizeOfStruct = sizeof(DBCOL);
    if (dbcolinfo(dbproc, kind, col, computeId, &info) != SUCCEED) return false;
    precision = info.Precision;
    return true;
}

}  // namespace

bool DbResultView::ColPrecision(int col, int& precision) {
    return Precision(dbproc_, CI_REGULAR, col, 0, precision);
}

bool DbResultView::AltPrecision(int computeId, int col, int& precision) {
    return Precision(dbproc_, CI_ALTERNATE, col, computeId, precision);
}
