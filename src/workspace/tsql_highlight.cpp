/*
 * Cuts Transact-SQL text into styled spans and supplies the look and keyword tables behind them.
 * Scan builds a Scanner for one piece of text; Run first finishes a comment or literal left open
 * by the previous piece, then picks a token kind from the next one or two bytes, moves pos_ past
 * the token and emits a span. Words go through WordStyle, which looks them up in a map built once
 * from the two keyword lists. Nothing but the returned ScanState passes from one call to the next,
 * so pieces must be scanned in text order.
 */
#include "workspace/tsql_highlight.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace tsql {

namespace {

// ClassOf uses the numeric value of a Style as the index here, so the rows must stay in the order
// of the enum. A new style needs its row at the matching place and a larger kStyleCount; a row
// left out would be zero-filled and have a null name.
constexpr std::array<ElementClass, kStyleCount> kClasses{{
    {Style::Default, "Default", 0, 0, 0, false, false},
    {Style::Comment, "Comment", 0, 128, 0, false, true},
    {Style::Identifier, "Identifier", 0, 0, 0, false, false},
    {Style::String, "String", 128, 0, 128, false, false},
    {Style::Number, "Number", 128, 0, 128, false, false},
    {Style::Symbols, "Symbols", 255, 0, 0, false, false},
    {Style::ReservedWord, "Reserved word", 0, 0, 255, true, false},
    {Style::MsKeyword, "MS Keyword", 0, 128, 128, false, false},
}};

// Entries must be upper case, because WordStyle raises a word to upper case before the lookup; a
// lower-case entry would not match. The list is not strictly sorted (ALL stands before AFTER), so
// it can't be searched by halving. ReservedWords hands it out in this order.
constexpr const char* kReserved[] = {"ACTIVE",
                                     "ADD",
                                     "ALL",
                                     "AFTER",
                                     "ALTER",
                                     "AND",
                                     "ANY",
                                     "AS",
                                     "ASC",
                                     "ASCENDING",
                                     "AT",
                                     "AVG",
                                     "AUTO",
                                     "AUTOINC",
                                     "BASE_NAME",
                                     "BEFORE",
                                     "BEGIN",
                                     "BETWEEN",
                                     "BOTH",
                                     "BY",
                                     "CACHE",
                                     "CAST",
                                     "CHECK",
                                     "COLUMN",
                                     "COMMIT",
                                     "COMMITTED",
                                     "COMPUTED",
                                     "CONDITIONAL",
                                     "CONNECT",
                                     "CONSTRAINT",
                                     "CONTAINING",
                                     "COUNT",
                                     "CREATE",
                                     "CURSOR",
                                     "DBCC",
                                     "DATABASE",
                                     "DEBUG",
                                     "DECLARE",
                                     "DEFAULT",
                                     "DELETE",
                                     "DESC",
                                     "DESCENDING",
                                     "DISTINCT",
                                     "DOMAIN",
                                     "DO",
                                     "DROP",
                                     "ELSE",
                                     "END",
                                     "ENTRY_POINT",
                                     "ESCAPE",
                                     "EXCEPTION",
                                     "EXECUTE",
                                     "EXISTS",
                                     "EXIT",
                                     "EXTERNAL",
                                     "EXTRACT",
                                     "FILTER",
                                     "FOR",
                                     "FOREIGN",
                                     "FROM",
                                     "FULL",
                                     "FUNCTION",
                                     "GENERATOR",
                                     "GRANT",
                                     "GROUP",
                                     "HAVING",
                                     "IF",
                                     "IN",
                                     "INACTIVE",
                                     "INDEX",
                                     "INNER",
                                     "INSERT",
                                     "INTO",
                                     "IS",
                                     "ISOLATION",
                                     "JOIN",
                                     "KEY",
                                     "NULL",
                                     "LEADING",
                                     "LEFT",
                                     "LEVEL",
                                     "LIKE",
                                     "MERGE",
                                     "MAX",
                                     "MIN",
                                     "NAMES",
                                     "NO",
                                     "NOT",
                                     "OF",
                                     "ON",
                                     "ONLY",
                                     "OR",
                                     "ORDER",
                                     "OUTER",
                                     "PARAMETER",
                                     "PASSWORD",
                                     "PIVOT",
                                     "PLAN",
                                     "POSITION",
                                     "PROCEDURE",
                                     "PROTECTED",
                                     "PRIMARY",
                                     "PRIVILEGES",
                                     "READ",
                                     "REFERENCES",
                                     "RETAIN",
                                     "RETURNING_VALUES",
                                     "RETURNS",
                                     "REVOKE",
                                     "RIGHT",
                                     "ROLLBACK",
                                     "SCHEMA",
                                     "SELECT",
                                     "SET",
                                     "SHARED",
                                     "SHADOW",
                                     "SNAPSHOT",
                                     "SOME",
                                     "SUSPEND",
                                     "SUM",
                                     "TABLE",
                                     "THEN",
                                     "TO",
                                     "TRAILING",
                                     "TRANSFORM",
                                     "TRANSACTION",
                                     "TRIGGER",
                                     "UNCOMMITTED",
                                     "UNION",
                                     "UNIQUE",
                                     "UPDATE",
                                     "USER",
                                     "USING",
                                     "VALUES",
                                     "VARIABLE",
                                     "VIEW",
                                     "WAIT",
                                     "WHEN",
                                     "WHERE",
                                     "WHILE",
                                     "WITH",
                                     "WORK"};

// The same upper-case rule holds here. A word that is also in kReserved would keep the reserved
// style, since Keywords enters that list first.
constexpr const char* kMs[] = {"BREAK",
                               "BROWSE",
                               "BULK",
                               "CASE",
                               "CHECKPOINT",
                               "CLOSE",
                               "CLUSTERED",
                               "COALESCE",
                               "COMPUTE",
                               "CONFIRM",
                               "CONTINUE",
                               "CONTROLROW",
                               "CONVERT",
                               "CURRENT",
                               "CURRENT_DATE",
                               "CURRENT_TIME",
                               "CURRENT_TIMESTAMP",
                               "CURRENT_USER",
                               "DEALLOCATE",
                               "DISK",
                               "DOUBLE",
                               "DUMMY",
                               "DUMP",
                               "ERRLVL",
                               "ERROREXIT",
                               "EXCEPT",
                               "EXEC",
                               "FETCH",
                               "FILLFACTOR",
                               "FLOPPY",
                               "GO",
                               "GOTO",
                               "HOLDLOCK",
                               "IDENTITY",
                               "IDENTITY_INSERT",
                               "IDENTITYCOL",
                               "INSENSITIVE",
                               "INTERSECT",
                               "KILL",
                               "LINENO",
                               "LOAD",
                               "MIRROREXIT",
                               "NOCHECK",
                               "NONCLUSTERED",
                               "NULLIF",
                               "OFF",
                               "OFFSETS",
                               "ONCE",
                               "OPEN",
                               "OPTION",
                               "OVER",
                               "PERM",
                               "PERMANENT",
                               "PIPE",
                               "PRECISION",
                               "PREPARE",
                               "PRINT",
                               "PROC",
                               "PROCESSEXIT",
                               "PUBLIC",
                               "RAISERROR",
                               "RECONFIGURE",
                               "REPEATABLE",
                               "REPLICATION",
                               "RETURN",
                               "ROWCOUNT",
                               "RULE",
                               "SAVE",
                               "SCROLL",
                               "SERIALIZABLE",
                               "SESSION_USER",
                               "SETUSER",
                               "SHUTDOWN",
                               "STATISTICS",
                               "SYSTEM_USER",
                               "TAPE",
                               "TEMP",
                               "TEMPORARY",
                               "TEXTSIZE",
                               "TRAN",
                               "TRUNCATE",
                               "TSEQUAL",
                               "UPDATETEXT",
                               "USE",
                               "VARYING",
                               "WAITFOR",
                               "WRITETEXT"};

// Run consults this set last, after comments, quotes, numbers and words. So '-', '/' and '.'
// arrive here only when they begin none of those, and '_' is absent because it starts a word. '@'
// and '#' are symbols, which splits "@id" into a symbol and an identifier.
constexpr std::string_view kSymbols = "!$%^&*()-=+{}[]:;@#~<>,./?\\";

const std::unordered_map<std::string, Style>& Keywords() {
    // Built on the first call and shared by later ones; C++ guarantees that a local static is
    // initialized once even when threads arrive together.
    static const std::unordered_map<std::string, Style> table = [] {
        std::unordered_map<std::string, Style> map;
        for (const char* w : kReserved) map.emplace(w, Style::ReservedWord);
        // emplace leaves an existing key alone, so the order of these two loops decides which list
        // wins for a word found in both.
        for (const char* w : kMs) map.emplace(w, Style::MsKeyword);
        return map;
    }();
    return table;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Bytes of UTF-8 sequences count as letters, so accented names stay one word.
bool IsWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsWordChar(unsigned char c) {
    return IsWordStart(c) || IsDigit(c);
}

// Walks the text once with pos_ as cursor. Each branch of Run remembers where its token starts,
// moves pos_ behind it and then emits the stretch between, which is why the spans join without
// gaps. It refers to the caller's text and vector and copies neither, so both must outlive it.
class Scanner {
public:
    Scanner(std::string_view text, LineComment comment, std::vector<Span>& spans)
        : text_(text), comment_(comment), spans_(spans) {}

    ScanState Run(ScanState state) {
        std::size_t n = text_.size();
        // A comment or literal carried over from the previous piece is finished before any token
        // is looked for. pos_ is still 0 and the helpers' default start is 0, so its span begins
        // at the first byte. If it does not close here either, the state is not Normal and the
        // loop below is skipped.
        if (state == ScanState::BlockComment)
            state = BlockComment();
        else if (state == ScanState::SingleQuoted || state == ScanState::DoubleQuoted)
            state = Quoted(state == ScanState::SingleQuoted ? '\'' : '"');
        while (state == ScanState::Normal && pos_ < n) {
            unsigned char c = At(pos_);
            std::size_t start = pos_;
            // The order of the tests matters: both comment forms must be tried before the symbols,
            // or their first byte would be taken as an operator. Under DoubleSlash, "--" is no
            // comment and gives two symbol spans.
            if (LineCommentStarts()) {
                // The comment stops before the line break, which the next rounds emit as Default
                // bytes. A line comment therefore leaves the state Normal and can't run into the
                // following line.
                std::size_t end = text_.find_first_of("\r\n", pos_);
                pos_ = end == std::string_view::npos ? n : end;
                Emit(start, Style::Comment);
            } else if (c == '/' && At(pos_ + 1) == '*') {
                pos_ += 2;
                state = BlockComment(start);
            } else if (c == '\'' || c == '"') {
                ++pos_;
                // The opening quote is already behind pos_, so the search can't find it again;
                // passing `start` keeps it in the span.
                state = Quoted(static_cast<char>(c), start);
            } else if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
                // A dot starts a number only with a digit after it: ".5" is a number, while the
                // dot in "dbo.orders" is a symbol.
                Number();
                Emit(start, Style::Number);
            } else if (IsWordStart(c)) {
                while (pos_ < n && IsWordChar(At(pos_))) ++pos_;
                // The word is taken to its full length before the lookup, so "ORDERS" is an
                // identifier and not ORDER followed by a letter.
                Emit(start, WordStyle(text_.substr(start, pos_ - start)));
            } else if (kSymbols.find(static_cast<char>(c)) != std::string_view::npos) {
                // Symbols are emitted one byte at a time, so "<=" gives two spans of the same
                // style.
                ++pos_;
                Emit(start, Style::Symbols);
            } else {
                // Blanks, line breaks and other unclaimed bytes still move the cursor by one;
                // without this step the loop would not end and the spans would leave gaps.
                ++pos_;
                Emit(start, Style::Default);
            }
        }
        return state;
    }

private:
    // Reading past the end gives 0, which is no digit, quote, mark or word byte. This lets the
    // callers look one or two bytes ahead without a bounds test of their own and ends their loops
    // at the end of the text. The unsigned type matters as well: IsWordStart compares with 0x80,
    // and std::isxdigit must not receive a negative char.
    unsigned char At(std::size_t i) const {
        return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
    }
    bool LineCommentStarts() const {
        char mark = comment_ == LineComment::DoubleDash ? '-' : '/';
        return At(pos_) == mark && At(pos_ + 1) == mark;
    }
    // Call it after pos_ has moved, since the length is taken from it. Nothing is added for an
    // empty stretch, which occurs when an empty line is scanned inside an open comment or literal.
    void Emit(std::size_t start, Style style) {
        if (pos_ > start)
            spans_.push_back({static_cast<int>(start), static_cast<int>(pos_ - start), style});
    }
    ScanState BlockComment(std::size_t start = 0) {
        std::size_t end = text_.find("*/", pos_);
        bool closed = end != std::string_view::npos;
        pos_ = closed ? end + 2 : text_.size();
        Emit(start, Style::Comment);
        return closed ? ScanState::Normal : ScanState::BlockComment;
    }
    // A doubled quote stands for one quote inside the literal.
    ScanState Quoted(char quote, std::size_t start = 0) {
        for (;;) {
            std::size_t end = text_.find(quote, pos_);
            if (end == std::string_view::npos) {
                pos_ = text_.size();
                Emit(start, Style::String);
                // The state records which quote opened the literal, so the next piece looks for
                // the same one and passes over the other kind.
                return quote == '\'' ? ScanState::SingleQuoted : ScanState::DoubleQuoted;
            }
            pos_ = end + 1;
            // At the very end of the text At gives 0, so a final quote closes the literal.
            if (At(pos_) == static_cast<unsigned char>(quote)) {
                ++pos_;
                continue;
            }
            Emit(start, Style::String);
            return ScanState::Normal;
        }
    }
    // 12, 1.5, .5, 1e-3, 0x1F; letters glued to the digits end the number.
    void Number() {
        if (At(pos_) == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X')) {
            // The prefix alone is enough: "0x" with no hex digit after it is still one number of
            // two bytes.
            pos_ += 2;
            while (std::isxdigit(At(pos_))) ++pos_;
            return;
        }
        while (IsDigit(At(pos_))) ++pos_;
        // A dot after the digits belongs to the number even with no digit behind it, so "1." is
        // taken whole.
        if (At(pos_) == '.') {
            ++pos_;
            while (IsDigit(At(pos_))) ++pos_;
        }
        unsigned char e = At(pos_);
        if (e == 'e' || e == 'E') {
            // The exponent is tried with a separate position, and pos_ moves only once a digit is
            // certain. "1e-3" is one number, but "1e+" gives the number "1", the word "e" and the
            // symbol "+".
            std::size_t p = pos_ + 1;
            if (At(p) == '+' || At(p) == '-') ++p;
            if (IsDigit(At(p))) {
                pos_ = p;
                while (IsDigit(At(pos_))) ++pos_;
            }
        }
    }

    std::string_view text_;
    LineComment comment_;
    std::vector<Span>& spans_;
    // Between tokens this is the first byte that no span covers yet.
    std::size_t pos_ = 0;
};

}  // namespace

// The view refers to a constant table that exists for the whole run of the program, so callers may
// keep it.
std::span<const ElementClass> ElementClasses() {
    return kClasses;
}

// The index is not checked, so `style` must be one of the enumerators; a number read from
// elsewhere has to be tested before it is cast.
const ElementClass& ClassOf(Style style) {
    return kClasses[static_cast<std::size_t>(style)];
}

// Spans are appended and the vector is not cleared, so a caller that reuses it must empty it
// first. Offsets count from the start of `text`, not of the document. "SELECT 1" in the Normal
// state adds ReservedWord at 0 with length 6, Default at 6 with length 1 and Number at 7 with
// length 1.
ScanState Scan(std::string_view text, ScanState state, LineComment comment,
               std::vector<Span>& spans) {
    return Scanner(text, comment, spans).Run(state);
}

Style WordStyle(std::string_view word) {
    std::string upper(word);
    // Only a to z are raised, without regard to the locale. Bytes of accented letters stay as they
    // are, so a UTF-8 sequence is not damaged.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // "Select" becomes "SELECT" and is found as ReservedWord, "exec" becomes "EXEC" and is
    // MsKeyword, and a word in neither list falls back to Identifier.
    auto it = Keywords().find(upper);
    return it == Keywords().end() ? Style::Identifier : it->second;
}

// Returns a view of the table itself, not of the lookup map, because an unordered map would lose
// the list order.
std::span<const char* const> ReservedWords() {
    return kReserved;
}

// A word added to this table reaches both the callers of this function and WordStyle, as Keywords
// is filled from the same array.
std::span<const char* const> MsKeywords() {
    return kMs;
}

}  // namespace tsql
