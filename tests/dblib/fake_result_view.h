#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dblib/dblib.h"
#include "dblib/result_view.h"

// A result set held in memory: values are stored in DB-Library's binary form, made with
// dbconvert from text, so that the formatting converts them back as it would from a server.
struct FakeColumn {
    const char* name = nullptr;  // nullptr: no name
    int type = SYBINT4;
    int length = 4;
    int precision = -1;  // -1: dbcolinfo fails
    int scale = 0;
};

struct FakeCompute {
    int colId = 1;  // the regular column it stands under
    int type = SYBINT4;
    int length = 4;
    int op = 77;
    int precision = -1;
    int scale = 0;
};

class FakeResultView final : public ResultView {
public:
    std::vector<FakeColumn> columns;
    std::vector<std::optional<std::vector<unsigned char>>> row;  // current regular row
    std::vector<FakeCompute> computes;                           // compute id 1
    std::vector<std::optional<std::vector<unsigned char>>> computeRow;

    // The binary form of text as a value of the type; nullopt stands for NULL.
    static std::optional<std::vector<unsigned char>> Value(int type, const char* text,
                                                           int precision = 18, int scale = 0) {
        if (!text) return std::nullopt;
        if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT)
            return std::vector<unsigned char>(text, text + std::char_traits<char>::length(text));
        unsigned char buffer[64] = {};
        DBTYPEINFO info{precision, scale};
        DBINT n = dbconvert_ps(nullptr, SYBCHAR, reinterpret_cast<BYTE*>(const_cast<char*>(text)),
                               -1, type, buffer, sizeof buffer, &info);
        if (n < 0) return std::vector<unsigned char>();
        if (type == SYBDECIMAL || type == SYBNUMERIC) n = sizeof(DBNUMERIC);
        return std::vector<unsigned char>(buffer, buffer + n);
    }

    int NumCols() override { return static_cast<int>(columns.size()); }
    const char* ColName(int col) override { return columns[col - 1].name; }
    int ColType(int col) override { return columns[col - 1].type; }
    int ColLen(int col) override { return columns[col - 1].length; }
    bool ColPrecision(int col, int& precision, int& scale) override {
        precision = columns[col - 1].precision;
        scale = columns[col - 1].scale;
        return precision >= 0;
    }
    const unsigned char* ColData(int col) override { return Data(row, col); }
    int ColDataLen(int col) override { return Len(row, col); }

    int NumAlts(int) override { return static_cast<int>(computes.size()); }
    int AltColId(int, int col) override { return computes[col - 1].colId; }
    int AltType(int, int col) override { return computes[col - 1].type; }
    int AltLen(int, int col) override { return computes[col - 1].length; }
    int AltOp(int, int col) override { return computes[col - 1].op; }
    bool AltPrecision(int, int col, int& precision, int& scale) override {
        precision = computes[col - 1].precision;
        scale = computes[col - 1].scale;
        return precision >= 0;
    }
    const unsigned char* AltData(int, int col) override { return Data(computeRow, col); }
    int AltDataLen(int, int col) override { return Len(computeRow, col); }

private:
    static const unsigned char* Data(
        const std::vector<std::optional<std::vector<unsigned char>>>& values, int col) {
        const auto& v = values[col - 1];
        if (!v) return nullptr;
        static const unsigned char kEmpty = 0;
        return v->empty() ? &kEmpty : v->data();
    }
    static int Len(const std::vector<std::optional<std::vector<unsigned char>>>& values, int col) {
        const auto& v = values[col - 1];
        return v ? static_cast<int>(v->size()) : 0;
    }
};
