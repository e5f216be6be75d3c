/*
 * Writes floats, money and binaries as T-SQL text and reads numbers back from text. The formatters
 * start from C or decimal output and reshape it with small helpers for exponent width and digit
 * grouping. The parsers trim blanks, accept a sign and return false at the first character that
 * does not belong, so a true result means the whole text was used. They report bad text only
 * through that result, and no state is kept between calls.
 */
#include "number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "convert.h"
#include "decimal_math.h"

namespace qsrv::types {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// C prints two exponent digits; SQL Server prints three ("e+006").
std::string widenExponent(std::string s) {
    // Skips the 'e' and the exponent sign, then pads the digits: "1.23457e+06" becomes
    // "1.23457e+006". Text without an exponent passes unchanged.
    const auto e = s.find('e');
    if (e == std::string::npos || e + 2 > s.size()) return s;
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return s.substr(0, e + 2) + digits;
}

std::string groupThousands(const std::string& intDigits) {
    std::string out;
    const size_t n = intDigits.size();
    for (size_t i = 0; i < n; ++i) {
        out += intDigits[i];
        // A comma follows a digit when the count of digits still to come is a multiple of three,
        // so "1234567" gets commas after 1 and 4.
        const size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

}  // namespace

std::string formatFloatStyle(double v, int style) {
    // These are handled before snprintf because C's own spelling of them differs between platforms
    // and styles.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    switch (style) {
        case 1:
            std::snprintf(buf, sizeof buf, "%.7e", v);
            break;
        case 2:
            std::snprintf(buf, sizeof buf, "%.15e", v);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%.6g", v);
            break;
    }
    return widenExponent(buf);
}

std::string formatFloat(double v) {
    return formatFloatStyle(v, 0);
}

std::string formatMoney(const Decimal& m, int style) {
    const uint8_t places = style == 2 ? 4 : 2;
    // Style 2 keeps all four money decimals and the others use two. If the value cannot be
    // rescaled, it is written at its own scale.
    auto r = rescaleChecked(m, places);
    if (!r) return formatDecimal(m);
    std::string text = formatDecimal(*r);
    if (style != 1) return text;
    const bool neg = text[0] == '-';
    // The sign is taken off before grouping so that it is not counted as a digit: "-1234.50" is
    // grouped as "1,234.50" and gets its minus back at the end.
    if (neg) text.erase(0, 1);
    const auto dot = text.find('.');
    std::string out = groupThousands(text.substr(0, dot)) + text.substr(dot);
    return neg ? "-" + out : out;
}

std::string formatBinary(const Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "0x";
    out.reserve(2 + b.data.size() * 2);
    for (unsigned char c : b.data) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Collects the digits into one integer and counts those after the point as the scale. The scale is
// that of the text, not of a target type; "007.50" gives unscaled 750, scale 2 and precision 3.
// The outputs are written only on success.
bool parseExactText(std::string_view text, bool money, Decimal& out, uint8_t& precision) {
    std::string_view s = trimBlanks(text);
    bool neg = false;
    auto takeSign = [&] {
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            neg = s.front() == '-';
            s.remove_prefix(1);
            // Money text may have blanks between the sign and the amount ("- 1,000.50").
            if (money) s = trimBlanks(s);
            return true;
        }
        return false;
    };
    bool signed_ = takeSign();
    if (money && !s.empty() && s.front() == '$') {
        s.remove_prefix(1);
        // The sign may stand before or after the '$', but not on both sides: "-$5" and "$-5" are
        // read, "-$-5" is not.
        if (!signed_) takeSign();
    }
    Int128 value = 0;
    int significant = 0;
    int scale = 0;
    bool dot = false;
    bool any = false;
    for (char c : s) {
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        // Commas are skipped without checking their position, but only before the decimal point.
        if (c == ',' && money && !dot) continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        // Set before the leading-zero skip so that "0" counts as a number, while "." or a lone
        // sign does not.
        any = true;
        if (value == 0 && c == '0' && !dot) continue;  // leading zeros do not count
        // Int128 holds any 38-digit number, so refusing the 39th digit also keeps the next
        // multiplication from overflowing. Zeros after the point count: 0.05 uses two digits.
        if (significant >= 38) return false;
        value = value * 10 + (c - '0');
        ++significant;
        if (dot) ++scale;
    }
    if (!any) return false;
    out.unscaled = neg ? -value : value;
    out.scale = static_cast<uint8_t>(scale);
    // Plain "0" has no significant digits, so its precision is raised to 1.
    precision = static_cast<uint8_t>(std::max(significant, std::max(scale, 1)));
    return true;
}

bool parseDecimal(std::string_view text, Decimal& out, uint8_t& precision) {
    return parseExactText(text, false, out, precision);
}

bool parseIntegerText(std::string_view text, Int128& out) {
    std::string_view s = trimBlanks(text);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    Int128 v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
        // Checked after each digit, so v is at most 2^100 before the next multiplication by ten
        // and cannot overflow Int128, however long the text is.
        if (v > static_cast<Int128>(1) << 100) return false;  // far beyond any target
    }
    out = neg ? -v : v;
    return true;
}

bool parseFloatText(std::string_view text, double& out) {
    // Copied because strtod needs a terminating zero, which a string_view does not promise.
    const std::string s(trimBlanks(text));
    if (s.empty()) return false;
    // strtod also takes hex, "inf" and "nan", which T-SQL does not.
    for (char c : s) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Text such as "1e" or "1-2" passes the character test, but strtod stops early and the
    // comparison with the end refuses it.
    return end == s.c_str() + s.size();
}

}  // namespace qsrv::types
