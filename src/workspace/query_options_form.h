#pragma once

#include <QString>

// What the Query Options dialog shows for a delimiter and which of its controls are enabled,
// apart from the widgets.
namespace optionsform {

// Items of the format list, in this order.
inline constexpr const char* kFormatItems[] = {"Column Aligned", "Comma Separated (CSV)",
                                               "Tab Delimited", "Other delimiter"};
inline constexpr int kOtherDelimiter = 3;

// "column" 0, "comma" 1, "tab" 2, anything else 3 (the text goes into the delimiter box).
int FormatIndex(const QString& delimiter);
// The Delimiter value for a format index; index 3 takes the typed text.
QString DelimiterFor(int index, const QString& typed);

struct Checks {
    bool abortArith = false;
    bool ignoreArith = false;
    bool noExecute = false;
    bool statIO = false;
    int formatIndex = 0;
};

struct Enabling {
    bool abortArith = true;
    bool ignoreArith = true;
    bool noExecute = true;
    bool statIO = true;
    bool delimiter = false;  // the delimiter box and its label
    bool rightAlign = true;  // when false the box is also unchecked
};

// Abort and Ignore exclude each other, No Execute and Stats I/O too; the delimiter box only
// for "Other delimiter"; right alignment only for column-aligned output.
Enabling Rules(const Checks& checks);

// txtRowCount's text: anything but a whole number gives 0.
int RowCountFrom(const QString& text);

}  // namespace optionsform
