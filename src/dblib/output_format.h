#pragma once

#include <string>
#include <string_view>

// Drives every text rendering of result sets.
struct OutputFormat {
    static constexpr std::size_t kMaxDelimiter = 12;

    int RowCount = 0;  // carried along; the formatting does not read it
    bool ShowCounts = false;
    bool Header = false;
    bool RightAlign = false;
    std::string Delimiter = "column";  // "column", "comma", "tab" or the delimiter text itself

    // Cuts a longer text to kMaxDelimiter bytes (never inside a UTF-8 sequence).
    void SetDelimiter(std::string_view text);
};

enum class DelimiterKind { Column, Comma, Tab, Other };

DelimiterKind KindOf(const OutputFormat& format);
