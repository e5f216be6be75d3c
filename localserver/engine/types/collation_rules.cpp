/*
 * Orders text under the non-default collations and translates COLLATE names into the names
 * registered with SQLite. compareWith does the ordering, reached from SQLite through the collate
 * instances and from engine code through compareCollated, so both give the same order. The TSQL_*
 * strings tie the functions together: registration, name lookup, display name, fold and direct
 * comparison must all use the same spelling.
 */
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "functions.h"
#include "text_case.h"
#include "utf8_text.h"

// The collations a COLLATE clause may name besides the default: case-sensitive,
// accent-insensitive and binary. All ignore trailing blanks, as SQL Server pads the
// shorter side of a comparison.
namespace qsrv::types {

namespace {

// What a comparison distinguishes. With binary set the other two flags are not read, since
// compareWith returns before reaching them.
struct Rule {
    bool caseSensitive = false;
    bool accentSensitive = true;
    bool binary = false;
};

constexpr Rule kCaseSensitive{true, true, false};
constexpr Rule kAccentInsensitive{false, false, false};
constexpr Rule kCaseSensitiveAccentInsensitive{true, false, false};
constexpr Rule kBinary{true, true, true};

// U+00C0..U+00FF without their accents; '.' for letters that have none to lose.
constexpr std::string_view kLatin1Base =
    "AAAAAA.CEEEEIIII"
    ".NOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiii"
    ".nooooo.ouuuuy.y";

// The table is indexed by distance from U+00C0 and so needs 64 entries: U+00E9 is entry 41, an
// 'e'. Case is kept, and characters outside the table and the switch come back unchanged.
char32_t withoutAccent(char32_t c) {
    if (c >= 0xC0 && c <= 0xFF) {
        const char b = kLatin1Base[c - 0xC0];
        return b == '.' ? c : static_cast<char32_t>(b);
    }
    switch (c) {
        case 0x160:
            return U'S';
        case 0x161:
            return U's';
        case 0x17D:
            return U'Z';
        case 0x17E:
            return U'z';
        case 0x178:
            return U'Y';
        default:
            return c;
    }
}

std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) out.push_back(utf8Next(s, pos));
    return out;
}

// Dictionary order: letters first, then their accents, then their case (lower first);
// a level the rule ignores is skipped.
int compareWith(const Rule& rule, std::string_view a, std::string_view b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    if (rule.binary) {
        // UTF-8 bytes sort as their code points do.
        const int c = a.compare(b);
        // The byte comparison treats chars as unsigned, which the code point order depends on; its
        // result is reduced to -1, 0 or 1.
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const std::vector<char32_t> x = codePoints(a), y = codePoints(b);
    // Runs one level over the whole text before the next level is considered, so a later letter
    // outweighs an earlier case difference: 'Ab' sorts before 'aC'. Unequal lengths are settled by
    // the first level, so later levels see equally long texts.
    auto level = [&](auto key) {
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const int k = key(x[i], y[i]);
            if (k) return k;
        }
        return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
    };
    const int letters = level([](char32_t p, char32_t q) {
        const char32_t l = foldCase(withoutAccent(p)), r = foldCase(withoutAccent(q));
        return l == r ? 0 : l < r ? -1 : 1;
    });
    if (letters) return letters;
    if (rule.accentSensitive) {
        const int accents = level([](char32_t p, char32_t q) {
            const char32_t l = foldCase(p), r = foldCase(q);
            return l == r ? 0 : l < r ? -1 : 1;
        });
        if (accents) return accents;
    }
    if (!rule.caseSensitive) return 0;
    return level([&](char32_t p, char32_t q) {
        // Accents must go first when they are ignored, or 'é' against 'e' would be taken for a
        // difference in case.
        if (!rule.accentSensitive) {
            p = withoutAccent(p);
            q = withoutAccent(q);
        }
        if (p == q) return 0;
        return lowerCase(p) == p ? -1 : 1;
    });
}

// The rule is a template argument, so each instance is a plain function SQLite can call without
// user data.
template <const Rule& R>
int collate(void*, int n1, const void* p1, int n2, const void* p2) {
    return compareWith(R, std::string_view(static_cast<const char*>(p1), static_cast<size_t>(n1)),
                       std::string_view(static_cast<const char*>(p2), static_cast<size_t>(n2)));
}

bool add(sqlite3* db, const char* name, int (*fn)(void*, int, const void*, int, const void*)) {
    return sqlite3_create_collation_v2(db, name, SQLITE_UTF8, nullptr, fn, nullptr) == SQLITE_OK;
}

// "ci_as", "cs_ai_ks_ws", "bin2", ...: the rule of a collation name's tail.
std::optional<std::string> collationOfTail(std::string_view tail) {
    if (tail == "bin" || tail == "bin2") return "TSQL_BIN";
    if (tail.size() < 5 || tail[2] != '_') return std::nullopt;
    const std::string_view cases = tail.substr(0, 2), accents = tail.substr(3, 2);
    if ((cases != "ci" && cases != "cs") || (accents != "ai" && accents != "as"))
        return std::nullopt;
    // Kana and width sensitivity, supplementary characters and UTF-8 change nothing here.
    std::string_view rest = tail.substr(5);
    // The words are removed in this order, each at most once: "_ks_ws" is used up, while "_ws_ks"
    // leaves "_ks" and the name is refused.
    for (std::string_view word : {"_ks", "_ws", "_sc", "_utf8"})
        if (rest.substr(0, word.size()) == word) rest.remove_prefix(word.size());
    if (!rest.empty()) return std::nullopt;
    if (cases == "ci") return accents == "as" ? "TSQL" : "TSQL_AI";
    return accents == "as" ? "TSQL_CS" : "TSQL_CS_AI";
}

}  // namespace

bool registerCollationRules(sqlite3* db) {
    return add(db, "TSQL_CS", collate<kCaseSensitive>) &&
           add(db, "TSQL_AI", collate<kAccentInsensitive>) &&
           add(db, "TSQL_CS_AI", collate<kCaseSensitiveAccentInsensitive>) &&
           add(db, "TSQL_BIN", collate<kBinary>);
}

std::optional<std::string> sqliteCollation(std::string_view name) {
    const std::string n = lowerCopy(name);
    if (n == "database_default") return "TSQL";
    // The first matching prefix decides, so the numbered ones must come before the bare
    // "latin1_general_". Otherwise "latin1_general_100_ci_as" would leave the tail "100_ci_as",
    // which collationOfTail refuses.
    for (std::string_view prefix : {"sql_latin1_general_cp1_", "latin1_general_100_",
                                    "latin1_general_90_", "latin1_general_"}) {
        if (n.compare(0, prefix.size(), prefix) == 0)
            return collationOfTail(std::string_view(n).substr(prefix.size()));
    }
    return std::nullopt;
}

// Several accepted names share one collation, so the name given in COLLATE may not come back: a
// BIN2 name is shown as BIN. Anything unlisted gets the default's name.
std::string collationDisplayName(std::string_view collation) {
    if (collation == "TSQL_CS") return "Latin1_General_CS_AS";
    if (collation == "TSQL_AI") return "Latin1_General_CI_AI";
    if (collation == "TSQL_CS_AI") return "Latin1_General_CS_AI";
    if (collation == "TSQL_BIN") return "Latin1_General_BIN";
    return "Latin1_General_CI_AS";
}

// The fold makes equal those characters the collation's comparison holds equal. Pattern matching
// has to apply it to both text and pattern.
CharFold collationFold(std::string_view collation) {
    if (collation == "TSQL_CS" || collation == "TSQL_BIN") return [](char32_t c) { return c; };
    if (collation == "TSQL_AI") return [](char32_t c) { return foldCase(withoutAccent(c)); };
    if (collation == "TSQL_CS_AI") return withoutAccent;
    return foldCase;
}

int compareCollated(std::string_view collation, std::string_view a, std::string_view b) {
    if (collation == "TSQL_CS") return compareWith(kCaseSensitive, a, b);
    if (collation == "TSQL_AI") return compareWith(kAccentInsensitive, a, b);
    if (collation == "TSQL_CS_AI") return compareWith(kCaseSensitiveAccentInsensitive, a, b);
    if (collation == "TSQL_BIN") return compareWith(kBinary, a, b);
    return compareText(a, b);
}

}  // namespace qsrv::types
