#include "dblib/result_format.h"

#include "dblib/dblib.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

bool IsRightAlignable(int type) {
    switch (type) {
        case token::TinyInt:
        case token::SmallInt:
        case token::Int:
        case token::BigInt:
        case token::Real:
        case token::Float:
        case token::Decimal:
        case token::Numeric:
            return true;
        default:
            return false;
    }
}

// Type width of a regular or compute column: enough for the longest text the conversion
// gives for any value of the type. precision < 0 when the library could not report it.
int TypeWidth(int type, int maxLength, int precision, int scale) {
    switch (type) {
        case token::Image:
        case token::Text:
            return 512;  // no bound: a longer value overflows its field, whole
        case token::VarBinary:
        case token::Binary:
            return std::max(512, maxLength > 0 && maxLength <= 8000 ? 2 * maxLength : 512);
        case token::TinyInt:
        case token::Bit:
            return 3;
        case token::SmallInt:
            return 6;
        case token::Int:
            return 11;
        case token::SmallDateTime:
        case token::DateTime:
            return 27;
        case token::Money:
            return 26;
        case token::SmallMoney:
            return 12;  // -214748.3648
        case token::Real:
            return 15;  // -1.17549435e-38
        case token::Float:
            return 24;  // -2.2250738585072014e-308
        case token::Decimal:
        case token::Numeric:
            // Sign and point, and the 0 before the point when every digit is a decimal.
            if (precision < 0) return 41;
            return precision + 2 + (scale >= precision && precision > 0 ? 1 : 0);
        case token::BigInt:
        case token::SignedTinyInt:
        case token::UnsignedSmallInt:
        case token::UnsignedInt:
        case token::UnsignedBigInt:
            return 20;
        case token::UniqueId:
            return 36;
        case token::Date:
            return 10;
        case token::Time:
            return 16;
        case token::DateTime2:
            return 27;
        case token::DateTimeOffset:
            return 34;
        case token::Variant:
            return 512;  // a varchar(8000) base: as text, a longer value overflows, whole
        case token::SybDate:
        case token::SybTime:
        case token::BigDateTime:
        case token::BigTime:
            return 30;
        default:
            // Character types: the declared length in characters. (max) types report no
            // usable length; lay them out like text.
            return maxLength < 0 || maxLength > 8000 ? 512 : maxLength;
    }
}

int NameLength(const char* name) {
    return name ? CountChars(name, std::strlen(name)) : 0;
}

void AppendBlanks(std::string& out, int count) {
    if (count > 0) out.append(static_cast<std::size_t>(count), ' ');
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A CSV field holding a comma, a quote or a line break is quoted, inner quotes doubled.
void AppendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Appends field + delimiter for the delimited formats (field already trimmed). quoteScan:
// the value may hold a character that CSV must quote (only text can).
void AppendDelimited(std::string& out, std::string_view field, std::string_view delimiter,
                     DelimiterKind kind, bool quoteScan = true) {
    switch (kind) {
        case DelimiterKind::Tab:
            out.append(field);
            out.push_back('\t');
            break;
        case DelimiterKind::Comma:
            if (quoteScan)
                AppendCsvField(out, field);
            else
                out.append(field);
            out.push_back(',');
            break;
        default:
            out.append(field);
            out.append(delimiter);
            break;
    }
}

constexpr std::string_view kNull = "(NULL)";
constexpr std::string_view kError = kConversionErrorMarker;

// Builds a field of at least width characters into field: value left-aligned (or right
// aligned when asked), "(NULL)" for NULL in column output, the error marker when the value
// cannot be converted. A text longer than width - 1 characters is kept whole, followed by
// the one blank that ends every column-aligned field. The field is the empty text for NULL
// in a delimited format. Returns false when the value could not be converted.
bool BuildField(std::string& field, int type, const unsigned char* data, int length, int width,
                bool column, bool rightAlign, DateText dates) {
    field.clear();
    auto marker = [&](std::string_view text) {
        if (!column) {
            field.append(text);
            return;
        }
        int n = std::min<int>(static_cast<int>(text.size()), std::max(width - 1, 0));
        field.append(text.substr(0, static_cast<std::size_t>(n)));
        AppendBlanks(field, width - n);
    };
    if (!data) {
        if (column) marker(kNull);
        return true;
    }
    int chars = AppendValueText(type, data, length, field, dates);
    if (chars < 0) {
        marker(kError);
        return false;
    }
    if (!column) return true;
    if (chars >= width) {
        field.push_back(' ');
    } else if (rightAlign) {
        // The text ends at the next-to-last position; the last stays blank.
        field.insert(0, static_cast<std::size_t>(width - 1 - chars), ' ');
        field.push_back(' ');
    } else {
        AppendBlanks(field, width - chars);
    }
    return true;
}

bool HasDateTimeColumn(ResultView& view) {
    for (int col = 1; col <= view.NumCols(); ++col) {
        int type = view.ColType(col);
        if (type == token::DateTime || type == token::SmallDateTime) return true;
    }
    return false;
}

bool MayNeedQuotes(int type) {
    switch (type) {
        case token::TinyInt:
        case token::Bit:
        case token::SmallInt:
        case token::Int:
        case token::BigInt:
        case token::Real:
        case token::Float:
        case token::Money:
        case token::SmallMoney:
        case token::Decimal:
        case token::Numeric:
        case token::DateTime:
        case token::SmallDateTime:
        case token::Binary:
        case token::VarBinary:
        case token::Image:
        case token::UniqueId:
        case token::Date:
        case token::Time:
        case token::DateTime2:
        case token::DateTimeOffset:
            return false;
        default:
            return true;
    }
}

int RegularColumnWidth(ResultView& view, int col) {
    int type = view.ColType(col);
    int precision = -1, scale = 0;
    if ((type == token::Decimal || type == token::Numeric) &&
        !view.ColPrecision(col, precision, scale))
        precision = -1;
    int width = std::max(TypeWidth(type, view.ColLen(col), precision, scale), 7);
    return std::max(width, NameLength(view.ColName(col))) + 1;
}

int OneComputeColumnWidth(ResultView& view, int computeId, int col) {
    int type = view.AltType(computeId, col);
    int precision = -1, scale = 0;
    if ((type == token::Decimal || type == token::Numeric) &&
        !view.AltPrecision(computeId, col, precision, scale))
        precision = -1;
    int width = TypeWidth(type, view.AltLen(computeId, col), precision, scale);
    // The name is that of the regular column with the same number.
    int nameLength = col <= view.NumCols() ? NameLength(view.ColName(col)) : 0;
    return std::max(width, nameLength) + 1;
}

}  // namespace

int ColumnWidth(ResultView& view, int col) {
    if (col != 0) return RegularColumnWidth(view, col);
    int sum = 0;
    for (int c = 1; c <= view.NumCols(); ++c) sum += RegularColumnWidth(view, c);
    return sum;
}

int ComputeColumnWidth(ResultView& view, int computeId, int col) {
    if (col != 0) return OneComputeColumnWidth(view, computeId, col);
    int sum = 0;
    for (int c = 1; c <= view.NumAlts(computeId); ++c)
        sum += OneComputeColumnWidth(view, computeId, c);
    return sum;
}

int FormatHeader(ResultView& view, std::string& header, std::string& dashes,
                 const OutputFormat& format) {
    header.clear();
    dashes.clear();
    DelimiterKind kind = KindOf(format);
    int n = view.NumCols();
    for (int col = 1; col <= n; ++col) {
        const char* name = view.ColName(col);
        std::string_view text = name ? std::string_view(name) : std::string_view();
        int width = RegularColumnWidth(view, col);
        if (kind == DelimiterKind::Column) {
            header.append(text);
            AppendBlanks(header, width - NameLength(name));
        } else {
            AppendDelimited(header, text, format.Delimiter, kind);
        }
        dashes.append(static_cast<std::size_t>(width - 1), '-');
        dashes.push_back(' ');
    }
    return std::max(n, 0);
}

void ResultLayout::Build(ResultView& view, const OutputFormat& format) {
    kind_ = KindOf(format);
    delimiter_ = format.Delimiter;
    rightAlign_ = format.RightAlign && kind_ == DelimiterKind::Column;
    dates_ =
        HasDateTimeColumn(view) && OwnDateTimeMatchesLibrary() ? DateText::Own : DateText::Library;
    int n = std::max(view.NumCols(), 0);
    columns_.assign(static_cast<std::size_t>(n), Column{});
    lineWidth_ = 0;
    for (int col = 1; col <= n; ++col) {
        Column& c = columns_[static_cast<std::size_t>(col - 1)];
        c.type = view.ColType(col);
        c.width = RegularColumnWidth(view, col);
        c.rightAlignable = IsRightAlignable(c.type);
        c.quoteScan = MayNeedQuotes(c.type);
        lineWidth_ += c.width;
    }
}

int ResultLayout::FormatColumns(const FieldValue* values, int first, int last,
                                std::string& line) const {
    line.clear();
    const bool column = kind_ == DelimiterKind::Column;
    thread_local std::string field;
    int failed = 0;
    for (int i = first; i <= last; ++i) {
        const Column& c = columns_[static_cast<std::size_t>(i - 1)];
        const FieldValue& v = values[i - first];
        bool right = rightAlign_ && c.rightAlignable;
        if (!BuildField(field, c.type, v.data, v.length, c.width, column, right, dates_)) ++failed;
        if (column)
            line.append(field);
        else
            AppendDelimited(line, TrimBlanks(field), delimiter_, kind_, c.quoteScan);
    }
    return failed;
}

int ResultLayout::FormatRow(const FieldValue* values, std::string& line) const {
    return FormatColumns(values, 1, NumCols(), line);
}

int ResultLayout::FormatRow(ResultView& view, std::string& line, int col) const {
    int first = col == 0 ? 1 : col;
    int last = col == 0 ? NumCols() : std::min(col, NumCols());
    thread_local std::vector<FieldValue> values;
    values.clear();
    for (int i = first; i <= last; ++i) values.push_back({view.ColData(i), view.ColDataLen(i)});
    return FormatColumns(values.data(), first, last, line);
}

int FormatRow(ResultView& view, std::string& line, const OutputFormat& format, int col) {
    ResultLayout layout;
    layout.Build(view, format);
    return layout.FormatRow(view, line, col);
}

const char* AggregateName(ResultView& view, int computeId, int col) {
    switch (view.AltOp(computeId, col)) {
        case 75:
            return "Count";
        case 77:
            return "Sum";
        case 79:
            return "Avg";
        case 81:
            return "Min";
        case 82:
            return "Max";
        default:
            return "Error";
    }
}

int FormatComputeRow(ResultView& view, std::string& text, const OutputFormat& format, int computeId,
                     int col) {
    text.clear();
    DelimiterKind kind = KindOf(format);
    bool column = kind == DelimiterKind::Column;
    std::vector<int> offsets(1, 0);  // offsets[c - 1]: where regular column c starts
    for (int c = 1; c <= view.NumCols(); ++c)
        offsets.push_back(offsets.back() + RegularColumnWidth(view, c));
    std::string field;
    int failed = 0;
    int first = col == 0 ? 1 : col;
    int last = col == 0 ? view.NumAlts(computeId) : col;
    for (int i = first; i <= last; ++i) {
        int under = view.AltColId(computeId, i);
        int offset = offsets[static_cast<std::size_t>(
            std::clamp(under, 1, static_cast<int>(offsets.size())) - 1)];
        int type = view.AltType(computeId, i);
        const unsigned char* data = view.AltData(computeId, i);
        int length = view.AltDataLen(computeId, i);
        int width = OneComputeColumnWidth(view, computeId, i);
        bool converted =
            BuildField(field, type, data, length, width, column, false, DateText::Library);
        if (!converted) ++failed;
        // Compute columns have no minimum width; a marker widens its block so that it shows
        // whole, as the minimum width of regular columns ensures for theirs.
        if (column && (data == nullptr || !converted)) {
            std::string_view marker = data == nullptr ? kNull : kError;
            width = std::max(width, static_cast<int>(marker.size()) + 1);
            field.assign(marker);
            AppendBlanks(field, width - static_cast<int>(marker.size()));
        }
        text.push_back('\n');
        AppendBlanks(text, offset);
        text.append(AggregateName(view, computeId, i));
        text.push_back('\n');
        AppendBlanks(text, offset);
        text.append(static_cast<std::size_t>(std::max(width, 0)), '=');
        text.push_back('\n');
        AppendBlanks(text, offset);
        if (column) {
            text.append(field);
            text.push_back('\n');
        } else if (kind == DelimiterKind::Other && format.Delimiter == "space") {
            text.append(TrimBlanks(field));
            text.push_back(' ');
        } else {
            AppendDelimited(text, TrimBlanks(field), format.Delimiter, kind, MayNeedQuotes(type));
        }
    }
    return failed;
}
