/*
 * Compares text for sorting and for wildcard patterns. SQLite's callback collate and direct
 * callers both end in compareText, so the TSQL collation and the engine's own comparisons agree.
 * compilePattern turns a pattern into items once and matchFrom runs them over folded code points;
 * likeMatch and patternIndex build on that pair and must fold text and pattern alike.
 * registerCollation has to succeed on a connection before SQL that names these collations runs
 * there.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "functions.h"
#include "utf8_text.h"

// The default sort order (case-insensitive, trailing blanks ignored) and LIKE.
namespace qsrv::types {

namespace {

// Text of blanks alone shrinks to an empty view, so '   ' equals ''. Tabs and line ends stay and
// count.
std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

int collate(void*, int n1, const void* p1, int n2, const void* p2) {
    return compareText(std::string_view(static_cast<const char*>(p1), static_cast<size_t>(n1)),
                       std::string_view(static_cast<const char*>(p2), static_cast<size_t>(n2)));
}

// One pattern element: ranges serves Set, c serves Literal, and every kind but Many consumes
// exactly one character. matches answers false for Many because matchFrom handles that kind before
// asking.
struct PatternItem {
    enum Kind : uint8_t { Many, One, Literal, Set };
    explicit PatternItem(Kind k, char32_t ch = 0) : kind(k), c(ch) {}
    Kind kind;
    char32_t c = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t x) const {
        switch (kind) {
            case One:
                return true;
            case Literal:
                return x == c;
            case Set: {
                bool in = false;
                for (const auto& [lo, hi] : ranges)
                    if (x >= lo && x <= hi) in = true;
                return in != negated;
            }
            default:
                return false;
        }
    }
};

std::vector<char32_t> foldedChars(std::string_view s, CharFold fold = foldCase) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) out.push_back(fold(utf8Next(s, pos)));
    return out;
}

std::vector<PatternItem> compilePattern(std::string_view pattern, char32_t escape,
                                        CharFold fold = foldCase) {
    const std::vector<char32_t> p = foldedChars(pattern, fold);
    // The pattern is already folded, so the escape must be folded too, or an escape letter could
    // go unrecognised. Zero means there is no escape.
    const char32_t esc = fold(escape);
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // An escape that ends the pattern has nothing to protect and falls through to be read like
        // any other character.
        if (escape != 0 && c == esc && i + 1 < p.size()) {
            items.emplace_back(PatternItem::Literal, p[++i]);
        } else if (c == '%') {
            if (items.empty() || items.back().kind != PatternItem::Many)
                items.emplace_back(PatternItem::Many);
        } else if (c == '_') {
            items.emplace_back(PatternItem::One);
        } else if (c == '[') {
            // Find the closing bracket; a ']' right after '[' or '[^' is a member.
            size_t j = i + 1;
            PatternItem set(PatternItem::Set);
            if (j < p.size() && p[j] == '^') {
                set.negated = true;
                ++j;
            }
            size_t close = j;
            if (close < p.size() && p[close] == ']') ++close;
            while (close < p.size() && p[close] != ']') ++close;
            // Without a closing bracket the '[' stands for itself and scanning resumes right after
            // it, so '[ab' matches the text '[ab'.
            if (close >= p.size()) {
                items.emplace_back(PatternItem::Literal, c);
                continue;
            }
            for (size_t k = j; k < close; ++k) {
                if (escape != 0 && p[k] == esc && k + 1 < close) {
                    ++k;
                    set.ranges.emplace_back(p[k], p[k]);
                } else if (k + 2 < close && p[k + 1] == '-') {
                    // In [a-c] k is at 'a', so a..c is stored and k jumps to 'c'. In [a-] nothing
                    // follows the '-' inside the brackets, so 'a' and '-' are stored singly.
                    set.ranges.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    set.ranges.emplace_back(p[k], p[k]);
                }
            }
            items.push_back(std::move(set));
            i = close;
        } else {
            items.emplace_back(PatternItem::Literal, c);
        }
    }
    return items;
}

enum class Match { Yes, No, NeverLater };

// Wildcard matching of s[from, end) with backtracking to the last '%': every other item
// takes one char. NeverLater: no later start can match either (a failure after a '%' or
// for want of text only gets worse as the start moves right).
Match matchFrom(const std::vector<char32_t>& s, size_t from, size_t end,
                const std::vector<PatternItem>& p) {
    size_t si = from, pi = 0;
    // Position of the last '%' and the text index from which the items after it were last tried;
    // SIZE_MAX means no '%' yet. For %ab on 'aab', b fails at index 1, so starS moves to 1 and a,
    // b match indexes 1 and 2.
    size_t starP = SIZE_MAX, starS = 0;
    while (si < end) {
        if (pi < p.size() && p[pi].kind == PatternItem::Many) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && p[pi].matches(s[si])) {
            ++si;
            ++pi;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return Match::No;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternItem::Many) ++pi;
    return pi == p.size() ? Match::Yes : Match::NeverLater;
}

// Wildcard matching of the whole text.
bool matchItems(const std::vector<char32_t>& s, const std::vector<PatternItem>& p) {
    return matchFrom(s, 0, s.size(), p) == Match::Yes;
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t x, y;
        // ASCII pairs skip decoding. Both branches must yield the same folded values, otherwise a
        // text's place in the order would depend on what it is compared with.
        if (ca < 0x80 && cb < 0x80) {
            x = foldCase(ca);
            y = foldCase(cb);
            ++i;
            ++j;
        } else {
            x = foldCase(utf8Next(a, i));
            y = foldCase(utf8Next(b, j));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool likeMatch(std::string_view s, std::string_view pattern, char32_t escape, CharFold fold) {
    const auto items = compilePattern(pattern, escape, fold);
    // The untrimmed text goes first so that its blanks can satisfy the pattern: 'a ' matches 'a_'
    // here, and matches 'a' through the trimmed attempt below.
    if (matchItems(foldedChars(s, fold), items)) return true;
    // Trailing blanks of the value do not count, those of the pattern do.
    const std::string_view trimmed = withoutTrailingBlanks(s);
    return trimmed.size() != s.size() && matchItems(foldedChars(trimmed, fold), items);
}

std::optional<int64_t> patternIndex(std::string_view s, std::string_view pattern,
                                    const std::function<bool()>& cancelled) {
    // The loop over starts takes the place of a leading '%' and so finds the first position; any
    // other pattern is tried at start 0 alone. '%b%' in 'abc' fails at start 0 and matches at
    // start 1, giving 2. Zero means no match, nullopt that the search was cancelled.
    const bool floating = !pattern.empty() && pattern.front() == '%';
    if (floating) pattern.remove_prefix(1);
    // The text is folded and the pattern read once, not again for every start.
    const auto items = compilePattern(pattern, 0);
    const std::vector<char32_t> text = foldedChars(s);
    // Trailing blanks of the value do not count, those of the pattern do.
    size_t trimmed = text.size();
    while (trimmed > 0 && text[trimmed - 1] == ' ') --trimmed;
    // Each end is given up separately. Without trailing blanks the two ends coincide and both use
    // fullDone, so trimmedDone starts out true and the break below waits for fullDone alone.
    bool fullDone = false, trimmedDone = trimmed == text.size();
    for (size_t start = 0; start <= text.size(); ++start) {
        if (start % 4096 == 4095 && cancelled && cancelled()) return std::nullopt;
        for (const size_t end : {text.size(), trimmed}) {
            bool& done = end == text.size() ? fullDone : trimmedDone;
            if (done || start > end) continue;
            const Match m = matchFrom(text, start, end, items);
            if (m == Match::Yes) return static_cast<int64_t>(start) + 1;
            if (m == Match::NeverLater) done = true;
        }
        if (!floating || (fullDone && trimmedDone)) break;
    }
    return 0;
}

namespace {

// datetimeoffset's stored text: the instant's 16 hex digits, then the offset's four. Values
// of one instant are equal whatever their offsets.
int collateInstant(void*, int na, const void* a, int nb, const void* b) {
    // Cutting both lengths to 16 keeps the offset digits out of the comparison.
    const int la = std::min(na, 16), lb = std::min(nb, 16);
    const int c = std::memcmp(a, b, static_cast<size_t>(std::min(la, lb)));
    if (c != 0) return c;
    return la - lb;
}

}  // namespace

bool registerCollation(sqlite3* db) {
    return sqlite3_create_collation_v2(db, "TSQL", SQLITE_UTF8, nullptr, collate, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_collation_v2(db, "TSQL_INSTANT", SQLITE_UTF8, nullptr, collateInstant,
                                       nullptr) == SQLITE_OK &&
           registerCollationRules(db);
}

}  // namespace qsrv::types
