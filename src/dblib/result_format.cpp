#include "dblib/result_format.h"

#include "dblib/dblib.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

bool IsCharacterType(int type) {
    return dblib::IsCharType(type) || type == token::Char || type == token::VarChar ||
           type == token::Text;
}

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

// Type width of a regular (compute == false) or compute column from its maximum length;
// precision < 0 when the library could not report it.
int TypeWidth(int type, int maxLength, int precision, bool compute) {
    switch (type) {
        case token::Image:
        case token::Text:
        case token::VarBinary:
        case token::Binary:
            return 512;
        case token::TinyInt:
        case token::Bit:
            return 3;
        case token::SmallInt:
            return 6;
        case token::Int:
            return 11;
        case token::SmallDateTime:
            return compute ? maxLength : 27;
        case token::DateTime:
            return 27;
        case token::Money:
            return 26;
        case token::Float:
            return 20;
        case token::Decimal:
        case token::Numeric:
            return precision >= 0 ? precision + 2 : 8;
        // Types newer than the original table; their byte length would cut every value.
        case token::BigInt:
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
        default:
            // (max) types report no usable length; lay them out like text.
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

// Appends field + delimiter for the delimited formats (field already trimmed).
void AppendDelimited(std::string& out, std::string_view field, const OutputFormat& format,
                     DelimiterKind kind) {
    switch (kind) {
        case DelimiterKind::Tab:
            out.append(field);
            out.push_back('\t');
            break;
        case DelimiterKind::Comma:
            AppendCsvField(out, field);
            out.push_back(',');
            break;
        default:
            out.append(field);
            out.append(format.Delimiter);
            break;
    }
}

constexpr std::string_view kNull = "(NULL)";
// The marker and the blank that ends every column-aligned field.
constexpr int kNullMarkerWidth = static_cast<int>(kNull.size()) + 1;

// Builds a field of exactly width characters into field: value left-aligned (or right
// aligned when asked), "(NULL)" for NULL in column output, blanks when it does not fit.
// Returns false for NULL in a delimited format (the field is then the empty text).
void BuildField(std::string& field, int type, const unsigned char* data, int length, int width,
                bool column, bool rightAlign) {
    field.clear();
    if (!data) {
        if (!column) return;
        int n = std::min<int>(static_cast<int>(kNull.size()), width);
        field.append(kNull.substr(0, static_cast<std::size_t>(std::max(n, 0))));
        AppendBlanks(field, width - n);
        return;
    }
    int chars = AppendValueText(type, data, length, width - 1, field);
    if (chars < 0) {
        AppendBlanks(field, width);
        return;
    }
    if (rightAlign) {
        // The text ends at the next-to-last position; the last stays blank.
        field.insert(0, static_cast<std::size_t>(std::max(width - 1 - chars, 0)), ' ');
        field.push_back(' ');
    } else {
        AppendBlanks(field, width - chars);
    }
}

}  // namespace

int FastNumberText(int type, const unsigned char* data, int length, char* out) {
    auto load = [&](auto value) {
        std::memcpy(&value, data, sizeof value);
        return value;
    };
    auto integer = [&](auto value) {
        return static_cast<int>(std::to_chars(out, out + 32, value).ptr - out);
    };
    // Money is a count of ten-thousandths, written with four decimals.
    auto money = [&](long long units) {
        char* p = out;
        unsigned long long magnitude =
            units < 0 ? 0ULL - static_cast<unsigned long long>(units) : units;
        if (units < 0) *p++ = '-';
        p = std::to_chars(p, p + 24, magnitude / 10000).ptr;
        unsigned fraction = static_cast<unsigned>(magnitude % 10000);
        *p++ = '.';
        for (unsigned div = 1000; div > 0; div /= 10)
            *p++ = static_cast<char>('0' + fraction / div % 10);
        return static_cast<int>(p - out);
    };
    switch (type) {
        case token::TinyInt:
            return length == 1 ? integer(static_cast<unsigned>(data[0])) : -1;
        case token::Bit:
            return length == 1 ? integer(data[0] ? 1 : 0) : -1;
        case token::SmallInt:
            return length == 2 ? integer(load(std::int16_t{})) : -1;
        case token::Int:
            return length == 4 ? integer(load(std::int32_t{})) : -1;
        case token::BigInt:
            return length == 8 ? integer(load(std::int64_t{})) : -1;
        case token::Float:
            if (length != 8) return -1;
            return static_cast<int>(
                std::to_chars(out, out + 32, load(double{}), std::chars_format::general, 17).ptr -
                out);
        case token::Real:
            if (length != 4) return -1;
            return static_cast<int>(
                std::to_chars(out, out + 32, load(float{}), std::chars_format::general, 9).ptr -
                out);
        case token::Money: {
            if (length != 8) return -1;
            DBMONEY m = load(DBMONEY{});
            long long units = (static_cast<long long>(m.mnyhigh) << 32) |
                              static_cast<long long>(static_cast<unsigned>(m.mnylow));
            return money(units);
        }
        case token::SmallMoney:
            return length == 4 ? money(load(std::int32_t{})) : -1;
        default:
            return -1;
    }
}

int CountChars(const char* text, std::size_t bytes) {
    int n = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

int AppendValueText(int type, const unsigned char* data, int length, int maxChars,
                    std::string& out) {
    if (maxChars < 0 || length < 0) return -1;
    if (IsCharacterType(type)) {
        // UTF-8 text: counted in characters, copied as it is.
        const char* text = reinterpret_cast<const char*>(data);
        int chars = CountChars(text, static_cast<std::size_t>(length));
        if (chars > maxChars) return -1;
        out.append(text, static_cast<std::size_t>(length));
        return chars;
    }
    if (length == 0 &&
        (type == token::Binary || type == token::VarBinary || type == token::Image)) {
        return 0;  // dbconvert would write blanks for the whole buffer
    }
    char buffer[1024];
    int room = std::min<int>(maxChars, static_cast<int>(sizeof buffer));
    if (room == 0) return -1;
    int n = FastNumberText(type, data, length, buffer);
    if (n >= 0) {
        if (n > room) {
            // As dbconvert does, tell the error handler that the value does not fit.
            dbconvert(nullptr, type, const_cast<BYTE*>(data), length, SYBCHAR,
                      reinterpret_cast<BYTE*>(buffer), room);
            return -1;
        }
    } else {
        n = dbconvert(nullptr, type, const_cast<BYTE*>(data), length, SYBCHAR,
                      reinterpret_cast<BYTE*>(buffer), room);
        if (n < 0 || n > room) return -1;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    return CountChars(buffer, static_cast<std::size_t>(n));
}

namespace {

int RegularColumnWidth(ResultView& view, int col) {
    int type = view.ColType(col);
    int precision = -1;
    if ((type == token::Decimal || type == token::Numeric) && !view.ColPrecision(col, precision))
        precision = -1;
    int width = std::max(TypeWidth(type, view.ColLen(col), precision, false), 7);
    return std::max(width, NameLength(view.ColName(col))) + 1;
}

int OneComputeColumnWidth(ResultView& view, int computeId, int col) {
    int type = view.AltType(computeId, col);
    int precision = -1;
    if ((type == token::Decimal || type == token::Numeric) &&
        !view.AltPrecision(computeId, col, precision))
        precision = -1;
    int width = TypeWidth(type, view.AltLen(computeId, col), precision, true);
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
            AppendDelimited(header, text, format, kind);
        }
        dashes.append(static_cast<std::size_t>(width - 1), '-');
        dashes.push_back(' ');
    }
    return std::max(n, 0);
}

void ResultLayout::Build(ResultView& view) {
    int n = std::max(view.NumCols(), 0);
    columns_.assign(static_cast<std::size_t>(n), Column{});
    lineWidth_ = 0;
    for (int col = 1; col <= n; ++col) {
        Column& c = columns_[static_cast<std::size_t>(col - 1)];
        c.type = view.ColType(col);
        c.width = RegularColumnWidth(view, col);
        c.rightAlignable = IsRightAlignable(c.type);
        lineWidth_ += c.width;
    }
}

void ResultLayout::FormatRow(ResultView& view, std::string& line, const OutputFormat& format,
                             int col) const {
    line.clear();
    DelimiterKind kind = KindOf(format);
    bool column = kind == DelimiterKind::Column;
    thread_local std::string field;
    int first = col == 0 ? 1 : col;
    int last = col == 0 ? NumCols() : std::min(col, NumCols());
    for (int i = first; i <= last; ++i) {
        const Column& c = columns_[static_cast<std::size_t>(i - 1)];
        bool right = column && format.RightAlign && c.rightAlignable;
        BuildField(field, c.type, view.ColData(i), view.ColDataLen(i), c.width, column, right);
        if (column)
            line.append(field);
        else
            AppendDelimited(line, TrimBlanks(field), format, kind);
    }
}

void FormatRow(ResultView& view, std::string& line, const OutputFormat& format, int col) {
    ResultLayout layout;
    layout.Build(view);
    layout.FormatRow(view, line, format, col);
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

void FormatComputeRow(ResultView& view, std::string& text, const OutputFormat& format,
                      int computeId, int col) {
    text.clear();
    DelimiterKind kind = KindOf(format);
    bool column = kind == DelimiterKind::Column;
    ResultLayout layout;
    layout.Build(view);
    std::string field;
    int first = col == 0 ? 1 : col;
    int last = col == 0 ? view.NumAlts(computeId) : col;
    for (int i = first; i <= last; ++i) {
        int under = view.AltColId(computeId, i);
        int offset = 0;
        for (int c = 1; c < under && c <= layout.NumCols(); ++c) offset += layout.Width(c);
        const unsigned char* data = view.AltData(computeId, i);
        int width = OneComputeColumnWidth(view, computeId, i);
        // Compute columns have no minimum width; a NULL widens its block so that the whole
        // marker shows, as the minimum width of regular columns ensures for their NULLs.
        if (data == nullptr && column) width = std::max(width, kNullMarkerWidth);
        text.push_back('\n');
        AppendBlanks(text, offset);
        text.append(AggregateName(view, computeId, i));
        text.push_back('\n');
        AppendBlanks(text, offset);
        text.append(static_cast<std::size_t>(std::max(width, 0)), '=');
        text.push_back('\n');
        AppendBlanks(text, offset);
        BuildField(field, view.AltType(computeId, i), data, view.AltDataLen(computeId, i), width,
                   column, false);
        if (column) {
            text.append(field);
            text.push_back('\n');
        } else if (kind == DelimiterKind::Other && format.Delimiter == "space") {
            text.append(TrimBlanks(field));
            text.push_back(' ');
        } else {
            AppendDelimited(text, TrimBlanks(field), format, kind);
        }
    }
}
