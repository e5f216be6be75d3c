/*
 * Implements T-SQL's string functions as SQLite scalar functions. registerStringFunctions binds
 * the handlers to a connection, and SQLite then calls one per evaluation; it reads its arguments
 * from argv and leaves one value, NULL or error on ctx. Text is UTF-8 while T-SQL positions and
 * lengths count characters, so handlers cut through charRange or decode with chars instead of
 * indexing bytes; binary input to substring and replicate is measured in bytes. Some functions
 * take an extra trailing argument, either the declared type or a length bound. No handler keeps
 * state between calls; patindex alone consults the FunctionContext, to notice cancellation.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "code_page.h"
#include "function_support.h"
#include "text_case.h"
#include "type_names.h"
#include "utf8_text.h"
#include "value_codec.h"
#include "variant_value.h"

// substring, len, datalength, trims, case, charindex, patindex, replicate, space, str, ...
namespace qsrv::types::detail {

namespace {

// Bound in characters that resultBound gives when the call carries no bound argument.
constexpr size_t kMaxString = 8000;

// Checks only the first argc arguments, so a caller may pass a smaller count to leave later ones
// out: stuff passes 3 because its fourth may be NULL.
bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (isNullArg(argv[i])) return true;
    return false;
}

// Decodes to one element per character, so an index into the result is a character position.
// Folding replaces characters one for one and so leaves positions unchanged, which charindex
// relies on.
std::vector<char32_t> chars(std::string_view s, bool fold) {
    std::vector<char32_t> out;
    for (size_t pos = 0; pos < s.size();) {
        // utf8Next moves pos past the character it reads; the loop has no other step.
        const char32_t c = utf8Next(s, pos);
        out.push_back(fold ? foldCase(c) : c);
    }
    return out;
}

// Drops trailing spaces only; tabs and line breaks stay. The result is a view into s, so the text
// behind s must outlive it. Shared by len and rtrim.
std::string_view rightTrimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Characters [begin, begin + count) of s, both 0-based and clamped.
std::string_view charRange(std::string_view s, int64_t begin, int64_t count) {
    // Must come before the cast below, which would turn a negative count into a huge unsigned one.
    if (count <= 0) return {};
    const size_t b = utf8Offset(s, static_cast<size_t>(std::max<int64_t>(begin, 0)));
    const std::string_view rest = s.substr(b);
    return utf8Prefix(rest, static_cast<size_t>(count));
}

// Returns `length` characters from the 1-based `start`, or bytes when the value is a blob. NULL in
// any argument gives NULL, and a negative length is error 536 rather than an empty string.
void substringFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t start = intArg(argv[1]);
    const int64_t length = intArg(argv[2]);
    if (length < 0) {
        fail(ctx, makeMessage(536, "Invalid length parameter passed to the substring function."));
        return;
    }
    // Positions before 1 count against the length, as SQL Server does. Written so that no
    // bigint start overflows: length + start cannot, being of opposite signs.
    const int64_t first = std::max<int64_t>(start, 1);
    // With start 0 and length 3, positions 0, 1 and 2 are asked for and only two exist: max(3, 1)
    // - 1 = 2. With start -5 and length 3 nothing is reached: max(-2, 1) - 1 = 0.
    const int64_t count = start >= 1 ? length : std::max<int64_t>(length + start, 1) - 1;
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        // SQLite hands back a null pointer for an empty blob, hence the "" in its place. The byte
        // count is read after the blob pointer, the order SQLite asks for.
        const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        const std::string_view b(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])));
        // A start beyond the end is pulled back to the size, so b.size() - from cannot wrap and
        // the result is an empty blob.
        const size_t from = std::min<size_t>(static_cast<size_t>(first - 1), b.size());
        const size_t n =
            count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), b.size() - from);
        // b points into the argument's own memory, which lasts only for this call, so SQLite is
        // told to take a copy.
        sqlite3_result_blob64(ctx, b.data() + from, n, SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, charRange(textArg(argv[0]), first - 1, count));
}

// len counts characters; of the n-types UTF-16 units, as SQL Server does.
void lenFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // The optional second argument carries the declared type. Without it the text is measured in
    // characters, so a character beyond the BMP counts 1 instead of 2. Trailing spaces are dropped
    // first either way: len('ab  ') is 2.
    const bool unicode = argc > 1 && isUnicodeType(typeArg(argv[1]).type);
    sqlite3_result_int64(
        ctx, static_cast<int64_t>(typedLength(rightTrimmed(textArg(argv[0])), unicode)));
}

// Counts the bytes SQL Server would store, not those SQLite holds. The declared type decides, with
// the value's storage class as a help. The branch order matters: a sql_variant has to be unpacked
// before its stored form could be mistaken for a plain blob or text.
void datalengthFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Without a type argument the value is treated as varchar, so it is measured by its text.
    const ColumnType t = argc > 1 ? typeArg(argv[1]) : varcharType(1);
    const int type = sqlite3_value_type(argv[0]);
    Value base;
    ColumnType baseType;
    if (isVariantType(t.type) && readVariant(fromSqliteValue(argv[0], t), base, baseType)) {
        // A sql_variant's length is its base value's.
        sqlite3_result_int64(ctx, dataBytes(base, baseType));
    } else if (type == SQLITE_BLOB) {
        sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    } else if (isUnicodeType(t.type)) {
        // Two bytes per UTF-16 unit: 'é' is 2 bytes, a surrogate pair 4.
        sqlite3_result_int64(ctx, 2 * static_cast<int64_t>(utf16Length(textArg(argv[0]))));
    } else if (isCharType(t.type) || isBinaryType(t.type) || type == SQLITE_TEXT) {
        // One byte per character, as in a single-byte code page: 'é' takes two bytes in UTF-8 but
        // counts 1 here.
        sqlite3_result_int64(ctx, static_cast<int64_t>(utf8Length(textArg(argv[0]))));
    } else {
        // For the remaining types the size follows from the declared type alone, whatever the
        // value.
        sqlite3_result_int64(ctx, dataLength(t));
    }
}

// ltrim and rtrim in one, chosen at compile time. Only the space character is removed, from the
// one side, and a string of spaces becomes empty, not NULL.
template <bool Left>
void trimFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string_view s = textArg(argv[0]);
    if (Left) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    } else {
        s = rightTrimmed(s);
    }
    resultText(ctx, s);
}

// Maps character by character rather than byte by byte, so letters outside ASCII change case too.
// The result may differ from the input in bytes, so the reserve is only a first guess.
template <bool Upper>
void caseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = textArg(argv[0]);
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        const char32_t c = utf8Next(s, pos);
        utf8Append(out, Upper ? upperCase(c) : lowerCase(c));
    }
    resultText(ctx, out);
}

// Reverses decoded characters; reversing the bytes would break up every multi-byte sequence.
void reverseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto cs = chars(textArg(argv[0]), false);
    std::reverse(cs.begin(), cs.end());
    std::string out;
    for (char32_t c : cs) utf8Append(out, c);
    resultText(ctx, out);
}

// Finds the needle regardless of case and returns its 1-based character position, 0 when absent.
// Both sides are folded, so charindex('C', 'abc') matches at index 2 and gives 3. An empty needle
// gives 0, although std::search would report a match at the start.
void charindexFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto needle = chars(textArg(argv[0]), true);
    const auto hay = chars(textArg(argv[1]), true);
    // A missing or NULL start means 1, and so does one below 1; it does not make the result NULL.
    int64_t start = argc > 2 && !isNullArg(argv[2]) ? intArg(argv[2]) : 1;
    if (start < 1) start = 1;
    // Keeps hay.begin() + (start - 1) within the vector. A start just past the last character
    // passes the test and searches an empty range, which gives 0.
    if (needle.empty() || static_cast<size_t>(start - 1) > hay.size()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto it = std::search(hay.begin() + (start - 1), hay.end(), needle.begin(), needle.end());
    sqlite3_result_int64(ctx, it == hay.end() ? 0 : (it - hay.begin()) + 1);
}

void patindexFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // The matcher polls this callback so that a long search can be stopped. An empty result means
    // it was cancelled, which must surface as an interrupt and not as 0, "no match".
    const FunctionContext* fc = contextOf(ctx);
    const auto index =
        patternIndex(textArg(argv[1]), textArg(argv[0]), [fc] { return fc && fc->cancelled(); });
    if (!index) return sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    sqlite3_result_int64(ctx, *index);
}

// The bound of replicate's, space's and stuff's results in characters, which the translator
// passes from the result type: -1 (none) for a (max) result.
size_t resultBound(int argc, sqlite3_value** argv, int boundArg) {
    if (argc <= boundArg) return kMaxString;
    const int64_t bound = intArg(argv[boundArg]);
    return bound < 0 ? std::string::npos : static_cast<size_t>(bound);
}

// What SQLite can hold is the longest value this server keeps; beyond it, SQL Server's error.
bool fitsValue(sqlite3_context* ctx, uint64_t copies, uint64_t bytesEach) {
    // A new limit of -1 only reads the current one. The test below divides instead of multiplying
    // because copies * bytesEach could overflow; bytesEach 0 is let through first to avoid
    // dividing by zero.
    const int most = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    if (bytesEach == 0 || copies <= static_cast<uint64_t>(most) / bytesEach) return true;
    fail(ctx, makeMessage(7119, "Attempting to grow LOB beyond maximum allowed size of " +
                                    std::to_string(most) + " bytes."));
    return false;
}

// Repeats a value n times up to the bound. NULL or a negative count gives NULL, a count of 0 an
// empty value. With 'abc', n 5 and bound 10 the loop stops after four copies (length 12) and the
// end of the function cuts that to 10.
void replicateFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1]) || intArg(argv[1]) < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = textArg(argv[0]);
    const int64_t n = intArg(argv[1]);
    // Binary input repeats bytes; text repeats characters. Either way the result is measured
    // per copy, never over the growing whole, and ends at the bound.
    const size_t bound = resultBound(argc, argv, 2);
    // Only an unbounded result needs this check, and it runs before any copy is made, so an
    // oversized request fails without first using up the memory.
    if (bound == std::string::npos && !fitsValue(ctx, uint64_t(n), s.size())) return;
    const bool bytes = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
    // (bytes that start no character, as binary converted to text, count one each)
    const size_t perCopy = bytes || utf8Length(s) == 0 ? s.size() : utf8Length(s);
    std::string out;
    size_t length = 0;
    // perCopy is 0 only for an empty input; without that test the loop would run n times and add
    // nothing.
    for (int64_t i = 0; i < n && length < bound && perCopy > 0; ++i) {
        out += s;
        length += perCopy;
    }
    if (bytes || utf8Length(s) == 0) out.resize(std::min(out.size(), bound));
    if (bytes) {
        sqlite3_result_blob(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, bound == std::string::npos ? std::string_view(out) : utf8Prefix(out, bound));
}

// The count is checked for being negative before the cast to size_t, then capped by the bound;
// space(0) is an empty string.
void spaceFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || intArg(argv[0]) < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const size_t n = static_cast<size_t>(intArg(argv[0]));
    resultText(ctx, std::string(std::min(n, resultBound(argc, argv, 1)), ' '));
}

template <bool Right>
void sideFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1]) || intArg(argv[1]) < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = textArg(argv[0]);
    const int64_t n = intArg(argv[1]);
    const int64_t len = static_cast<int64_t>(utf8Length(s));
    // right('abcde', 2) starts at 5 - 2 = 3 and gives 'de'. When n exceeds the length the start is
    // held at 0 and the whole string comes back.
    resultText(ctx, Right ? charRange(s, std::max<int64_t>(len - n, 0), n) : charRange(s, 0, n));
}

// Deletes `length` characters at the 1-based start and puts the fourth argument there.
// stuff('abcdef', 2, 3, 'x') joins 'a', 'x' and the rest from index 4, 'ef'. A NULL fourth
// argument only deletes. A start outside the string gives NULL, so an empty string does so for
// every start.
void stuffFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view s = textArg(argv[0]);
    const int64_t start = intArg(argv[1]);
    const int64_t len = static_cast<int64_t>(utf8Length(s));
    // Capped at the string's length, so start - 1 + length below cannot overflow however large the
    // argument is.
    const int64_t length = std::min(intArg(argv[2]), len);
    if (start < 1 || start > len || length < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string out(charRange(s, 0, start - 1));
    if (!isNullArg(argv[3])) out += textArg(argv[3]);
    out += charRange(s, start - 1 + length, len);
    const size_t bound = resultBound(argc, argv, 4);
    resultText(ctx, bound == std::string::npos ? std::string_view(out) : utf8Prefix(out, bound));
}

void charFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t n = intArg(argv[0]);
    if (n < 0 || n > 255) {
        sqlite3_result_null(ctx);
        return;
    }
    // The argument is a byte of the code page, not a Unicode code point.
    std::string out;
    utf8Append(out, code_page::toUnicode(static_cast<uint8_t>(n)));
    resultText(ctx, out);
}

void asciiFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string_view s = textArg(argv[0]);
    if (isNullArg(argv[0]) || s.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    size_t pos = 0;
    const int b = code_page::toByte(utf8Next(s, pos));
    // A character the code page lacks is reported as the code of '?', 63.
    sqlite3_result_int64(ctx, b < 0 ? '?' : b);
}

// nchar(n) and unicode(s) count in UTF-16 units, as nchar values are measured: unicode()
// of a character beyond the BMP is its first (high surrogate) unit.
void ncharFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t n = intArg(argv[0]);
    // A lone surrogate is no character of its own.
    if (n < 0 || n > 0xFFFF || (n >= 0xD800 && n <= 0xDFFF)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string out;
    utf8Append(out, static_cast<char32_t>(n));
    resultText(ctx, out);
}

void unicodeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string_view s = textArg(argv[0]);
    if (isNullArg(argv[0]) || s.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    size_t pos = 0;
    const char32_t c = utf8Next(s, pos);
    // U+1F600 less 0x10000 is 0xF600; shifted right by 10 that is 0x3D, giving the high surrogate
    // 0xD83D.
    sqlite3_result_int64(ctx, c > 0xFFFF ? 0xD800 + ((c - 0x10000) >> 10) : c);
}

// Formats a number right-aligned in exactly `len` characters, 10 by default, with up to `dec`
// decimals, 0 by default and clamped to 0..16. str(123.456, 5, 2) tries '123.46', which is six
// long, then settles for '123.5'.
void strFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const double x = doubleArg(argv[0]);
    const int64_t len = argc > 1 && !isNullArg(argv[1]) ? intArg(argv[1]) : 10;
    const int64_t dec =
        argc > 2 && !isNullArg(argv[2]) ? std::clamp<int64_t>(intArg(argv[2]), 0, 16) : 0;
    if (len <= 0 || len > kMaxCharLength) {
        sqlite3_result_null(ctx);
        return;
    }
    // Fewer decimals when the number does not fit; stars when even the integer does not.
    for (int64_t d = dec; d >= 0; --d) {
        // Half away from zero, where printf would round half to even.
        const double p = std::pow(10.0, static_cast<double>(d));
        // Each pass rounds x afresh, never the previous result, so errors do not add up. Beyond
        // the limit x * p could overflow to infinity, so x is printed as it is.
        const double rounded = std::fabs(x) < 1e300 / p ? std::round(x * p) / p : x;
        // Holds the longest finite double: 309 digits, a sign, a point and 16 decimals.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(d), rounded);
        const std::string s = buf;
        if (static_cast<int64_t>(s.size()) <= len) {
            resultText(ctx, std::string(static_cast<size_t>(len) - s.size(), ' ') + s);
            return;
        }
    }
    resultText(ctx, std::string(static_cast<size_t>(len), '*'));
}

// Gives the first letter in upper case and three digits, always four characters. 'Robert' becomes
// R163; 'Smith' yields S53 and is padded to S530. Text without letters gives 0000.
std::string soundex(std::string_view s) {
    static constexpr char kCodes[] = "01230120022455012623010202";  // a..z
    std::string out;
    char last = 0;
    for (unsigned char c : s) {
        if (!std::isalpha(c)) continue;
        const char lower = lowerAscii(static_cast<char>(c));
        const char code = kCodes[lower - 'a'];
        if (out.empty()) {
            out += upperAscii(static_cast<char>(c));
            // The first letter's code is remembered although not written, so a second letter with
            // the same code adds no digit.
            last = code;
            continue;
        }
        // h and w leave `last` alone, so equal codes on both sides of them count once: 'Ashcraft'
        // is A261. A vowel sets `last` to '0', after which the same code is written again.
        if (lower == 'h' || lower == 'w') continue;
        if (code != '0' && code != last) out += code;
        last = code;
        if (out.size() == 4) break;
    }
    if (out.empty()) return "0000";
    while (out.size() < 4) out += '0';
    return out;
}

void soundexFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, soundex(textArg(argv[0])));
}

// Counts the positions where the two codes agree, 0 to 4. The fixed indexes rely on soundex
// returning four characters for any input.
void differenceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string a = soundex(textArg(argv[0]));
    const std::string b = soundex(textArg(argv[1]));
    int same = 0;
    for (size_t i = 0; i < 4; ++i) same += a[i] == b[i];
    sqlite3_result_int(ctx, same);
}

}  // namespace

// SQLite tells functions apart by name and argument count, so one with optional arguments is
// registered once per count. The &= does not short-circuit: after a failure the rest are still
// registered and the result is false.
bool registerStringFunctions(sqlite3* db, FunctionContext* fc) {
    bool ok = true;
    ok &= addScalar(db, "tsql_substring", 3, substringFunction, fc);
    ok &= addScalar(db, "tsql_len", 1, lenFunction, fc);
    ok &= addScalar(db, "tsql_len", 2, lenFunction, fc);
    ok &= addScalar(db, "tsql_datalength", 1, datalengthFunction, fc);
    ok &= addScalar(db, "tsql_datalength", 2, datalengthFunction, fc);
    ok &= addScalar(db, "tsql_rtrim", 1, trimFunction<false>, fc);
    ok &= addScalar(db, "tsql_ltrim", 1, trimFunction<true>, fc);
    ok &= addScalar(db, "tsql_upper", 1, caseFunction<true>, fc);
    ok &= addScalar(db, "tsql_lower", 1, caseFunction<false>, fc);
    ok &= addScalar(db, "tsql_reverse", 1, reverseFunction, fc);
    ok &= addScalar(db, "tsql_charindex", 2, charindexFunction, fc);
    ok &= addScalar(db, "tsql_charindex", 3, charindexFunction, fc);
    ok &= addScalar(db, "tsql_patindex", 2, patindexFunction, fc);
    ok &= addScalar(db, "tsql_replicate", 2, replicateFunction, fc);
    ok &= addScalar(db, "tsql_replicate", 3, replicateFunction, fc);
    ok &= addScalar(db, "tsql_space", 1, spaceFunction, fc);
    ok &= addScalar(db, "tsql_space", 2, spaceFunction, fc);
    ok &= addScalar(db, "tsql_right", 2, sideFunction<true>, fc);
    ok &= addScalar(db, "tsql_left", 2, sideFunction<false>, fc);
    ok &= addScalar(db, "tsql_stuff", 4, stuffFunction, fc);
    ok &= addScalar(db, "tsql_stuff", 5, stuffFunction, fc);
    ok &= addScalar(db, "tsql_char", 1, charFunction, fc);
    ok &= addScalar(db, "tsql_ascii", 1, asciiFunction, fc);
    ok &= addScalar(db, "tsql_nchar", 1, ncharFunction, fc);
    ok &= addScalar(db, "tsql_unicode", 1, unicodeFunction, fc);
    ok &= addScalar(db, "tsql_str", 1, strFunction, fc);
    ok &= addScalar(db, "tsql_str", 2, strFunction, fc);
    ok &= addScalar(db, "tsql_str", 3, strFunction, fc);
    ok &= addScalar(db, "tsql_soundex", 1, soundexFunction, fc);
    ok &= addScalar(db, "tsql_difference", 2, differenceFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
