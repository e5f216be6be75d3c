#pragma once

#include <QString>
#include <string>
#include <string_view>

// Column widths count characters (Unicode code points), not bytes or UTF-16 units, so that
// non-ASCII text lines up in fixed-width output.
namespace textwidth {

// Number of code points in UTF-8 text (invalid bytes count one each).
int Utf8Length(std::string_view text);
// Number of code points in a QString (a surrogate pair counts once).
int CharCount(const QString& text);

// text padded with blanks to `width` characters: blanks after it, or before it when
// alignRight. Text that is already as wide or wider is returned unchanged (never cut).
std::string PadUtf8(std::string_view text, int width, bool alignRight = false);
QString Pad(const QString& text, int width, bool alignRight = false);

// The first `width` characters of UTF-8 text (never splits a character).
std::string LeftUtf8(std::string_view text, int width);

}  // namespace textwidth
