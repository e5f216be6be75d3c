#include "dblib/db_result_view.h"

#include <algorithm>

#include "dblib/server_messages.h"
#include "dblib/value_text.h"
#include "dblib/variant_value.h"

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
    started_ = true;
    const int columns = std::max(dbnumcols(dbproc_), 0);
    variant_.assign(static_cast<std::size_t>(columns) + 1, 0);
    for (int col = 1; col <= columns; ++col)
        variant_[col] = dbcoltype(dbproc_, col) == token::Variant;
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

bool DbResultView::IsVariant(int col) {
    if (!started_) return dbcoltype(dbproc_, col) == token::Variant;
    return col >= 1 && col < static_cast<int>(variant_.size()) && variant_[col] != 0;
}

namespace {

// DB-Library's severity of conversion errors, which FreeTDS's header does not name.
constexpr int kConversionSeverity = 4;

// A value whose base type the binding could not learn: the base type 0, no bytes. Its
// reason goes where the library's conversion errors go, to be shown once per result set.
std::string& Unknown(DBPROCESS* dbproc, std::string& value) {
    char reason[] = "The base type of a sql_variant value cannot be read";
    char none[] = "";
    DbErrorHandler(dbproc, kConversionSeverity, SYBERDCN, -1, reason, none);
    value.assign(1, static_cast<char>(kUnknownVariantBase));
    return value;
}

}  // namespace

const unsigned char* DbResultView::VariantValue(int col) {
    if (variantValues_.size() <= static_cast<std::size_t>(col))
        variantValues_.resize(static_cast<std::size_t>(col) + 1);
    std::string& value = variantValues_[static_cast<std::size_t>(col)];
    if (!dblib::VariantColumnValue(dbproc_, col, value)) Unknown(dbproc_, value);
    return reinterpret_cast<const unsigned char*>(value.data());
}

const unsigned char* DbResultView::ColData(int col) {
    const unsigned char* data = dbdata(dbproc_, col);
    if (data == nullptr || !IsVariant(col)) return data;
    return VariantValue(col);
}

int DbResultView::ColDataLen(int col) {
    if (!IsVariant(col) || dbdata(dbproc_, col) == nullptr) return dbdatlen(dbproc_, col);
    std::string value;
    return dblib::VariantColumnValue(dbproc_, col, value) ? static_cast<int>(value.size()) : 1;
}

const unsigned char* DbResultView::VariantComputeValue(int computeId, int col) {
    if (computeVariantValues_.size() <= static_cast<std::size_t>(col))
        computeVariantValues_.resize(static_cast<std::size_t>(col) + 1);
    std::string& value = computeVariantValues_[static_cast<std::size_t>(col)];
    if (!dblib::VariantComputeValue(dbproc_, computeId, col, value)) Unknown(dbproc_, value);
    return reinterpret_cast<const unsigned char*>(value.data());
}

int DbResultView::AltDataLen(int computeId, int col) {
    if (dbalttype(dbproc_, computeId, col) != token::Variant ||
        dbadata(dbproc_, computeId, col) == nullptr)
        return dbadlen(dbproc_, computeId, col);
    std::string value;
    return dblib::VariantComputeValue(dbproc_, computeId, col, value)
               ? static_cast<int>(value.size())
               : 1;
}

const unsigned char* DbResultView::AltData(int computeId, int col) {
    const unsigned char* data = RawAltData(computeId, col);
    if (data == nullptr || dbalttype(dbproc_, computeId, col) != token::Variant) return data;
    return VariantComputeValue(computeId, col);
}

const unsigned char* DbResultView::RawAltData(int computeId, int col) {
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
