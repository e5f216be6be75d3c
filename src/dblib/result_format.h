#pragma once

#include <string>
#include <vector>

#include "dblib/output_format.h"
#include "dblib/result_view.h"

// DB-Library type tokens the layout looks at.
namespace token {
inline constexpr int Image = 34, Text = 35, VarBinary = 37, VarChar = 39, Binary = 45, Char = 47,
                     TinyInt = 48, Bit = 50, SmallInt = 52, Int = 56, SmallDateTime = 58, Real = 59,
                     Money = 60, DateTime = 61, Float = 62, Decimal = 106, Numeric = 108,
                     SmallMoney = 122, BigInt = 127, UniqueId = 36, Date = 40, Time = 41,
                     DateTime2 = 42, DateTimeOffset = 43;
}

// Characters (not bytes) of UTF-8 text.
int CountChars(const char* text, std::size_t bytes);

// Appends the value as text of at most maxChars characters, as dbconvert to char
// would; returns the characters appended, or -1 (nothing appended) when it does not
// fit or cannot be converted.
int AppendValueText(int type, const unsigned char* data, int length, int maxChars,
                    std::string& out);

// The text dbconvert gives for the numeric types it writes the same way every time (integers,
// float, real, money), without the library; -1 for other types. out holds 32 bytes.
int FastNumberText(int type, const unsigned char* data, int length, char* out);

// Width of one regular column (column 0: the whole line).
int ColumnWidth(ResultView& view, int col);
// Width of one compute column (column 0: all compute columns of the compute id).
int ComputeColumnWidth(ResultView& view, int computeId, int col);
// Returns the number of columns; both texts are empty when there are none.
int FormatHeader(ResultView& view, std::string& header, std::string& dashes,
                 const OutputFormat& format);
// Column 0: all columns; otherwise only that column.
void FormatRow(ResultView& view, std::string& line, const OutputFormat& format, int col);
void FormatComputeRow(ResultView& view, std::string& text, const OutputFormat& format,
                      int computeId, int col);
const char* AggregateName(ResultView& view, int computeId, int col);

// The widths and types of the current result set, computed once so that rows can be
// laid out without asking the library again; FetchResult keeps one per result set.
class ResultLayout {
public:
    void Build(ResultView& view);
    int NumCols() const { return static_cast<int>(columns_.size()); }
    int Width(int col) const { return columns_[col - 1].width; }
    int LineWidth() const { return lineWidth_; }
    // Replaces line with the formatted current row.
    void FormatRow(ResultView& view, std::string& line, const OutputFormat& format,
                   int col = 0) const;

private:
    struct Column {
        int type = 0;
        int width = 0;
        bool rightAlignable = false;
    };
    std::vector<Column> columns_;
    int lineWidth_ = 0;
};
