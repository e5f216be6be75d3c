#pragma once

#include <string>
#include <vector>

#include "dblib/output_format.h"
#include "dblib/result_view.h"

#include "dblib/value_text.h"

// One value of a row as the formatting reads it; data null for NULL.
struct FieldValue {
    const unsigned char* data = nullptr;
    int length = 0;
};

// Width of one regular column (column 0: the whole line).
int ColumnWidth(ResultView& view, int col);
// Width of one compute column (column 0: all compute columns of the compute id).
int ComputeColumnWidth(ResultView& view, int computeId, int col);
// Returns the number of columns; both texts are empty when there are none.
int FormatHeader(ResultView& view, std::string& header, std::string& dashes,
                 const OutputFormat& format);
// Column 0: all columns; otherwise only that column. Returns the number of values that
// could not be converted (each shows kConversionErrorMarker; the library told its error
// handler why).
int FormatRow(ResultView& view, std::string& line, const OutputFormat& format, int col);
int FormatComputeRow(ResultView& view, std::string& text, const OutputFormat& format, int computeId,
                     int col);
const char* AggregateName(ResultView& view, int computeId, int col);

// The widths and types of the current result set, computed once so that rows can be
// laid out without asking the library again; FetchResult keeps one per result set.
class ResultLayout {
public:
    void Build(ResultView& view, const OutputFormat& format);
    int NumCols() const { return static_cast<int>(columns_.size()); }
    int Width(int col) const { return columns_[col - 1].width; }
    int Type(int col) const { return columns_[col - 1].type; }
    int LineWidth() const { return lineWidth_; }
    // Replaces line with the formatted current row, in the format given to Build; returns
    // the number of values that could not be converted.
    int FormatRow(ResultView& view, std::string& line, int col = 0) const;
    // The same for a row held elsewhere: values[c - 1] is column c (any thread).
    int FormatRow(const FieldValue* values, std::string& line) const;

private:
    int FormatColumns(const FieldValue* values, int first, int last, std::string& line) const;

    struct Column {
        int type = 0;
        int width = 0;
        bool rightAlignable = false;
        bool quoteScan = true;  // CSV: the text may hold a character to be quoted
    };
    std::vector<Column> columns_;
    int lineWidth_ = 0;
    // Decided once per result set, not per row.
    DelimiterKind kind_ = DelimiterKind::Column;
    std::string delimiter_;
    bool rightAlign_ = false;
    DateText dates_ = DateText::Library;
};
