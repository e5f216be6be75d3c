#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The Transact-SQL highlighting of the query editor and of the catalog's source pane:
// element classes with their look, the keyword table and a scanner that cuts text into
// classed spans. Pure logic; the editor's lexer draws what this returns.
namespace tsql {

// Numbered as the editor's styles.
enum class Style : int {
    Default = 0,
    Comment = 1,
    Identifier = 2,
    String = 3,
    Number = 4,
    Symbols = 5,
    ReservedWord = 6,
    MsKeyword = 7,
};
inline constexpr int kStyleCount = 8;

struct ElementClass {
    Style style;
    const char* name;  // as the definition names it ("Reserved word", "MS Keyword" ...)
    std::uint8_t red, green, blue;
    bool bold;
    bool italic;
};
// In style order; all on a white background.
std::span<const ElementClass> ElementClasses();
const ElementClass& ClassOf(Style style);

// The query editor begins line comments with "--", the catalog's source pane with "//".
enum class LineComment { DoubleDash, DoubleSlash };

// Where a line ends: inside nothing, a block comment or a string literal. Carried from one
// line to the next by the editor.
enum class ScanState : int { Normal = 0, BlockComment = 1, SingleQuoted = 2, DoubleQuoted = 3 };

struct Span {
    int start;  // byte offset into the scanned text
    int length;
    Style style;
};

// Cuts UTF-8 text into spans that cover every byte, in order, starting in `state`; returns
// the state at the end of the text. Adjacent spans may have the same style.
ScanState Scan(std::string_view text, ScanState state, LineComment comment,
               std::vector<Span>& spans);

// ReservedWord, MsKeyword or Identifier for a whole word (letters of any case).
Style WordStyle(std::string_view word);

// The keyword lists in their given order, upper case.
std::span<const char* const> ReservedWords();
std::span<const char* const> MsKeywords();

}  // namespace tsql
