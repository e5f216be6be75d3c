/*
 * Turns a variant's bytes into a blob whose plain byte comparison gives the wanted order, and gets
 * the bytes back. The blob is a family rank byte, a key built by the helper that suits the value's
 * kind, the original bytes, and their length in four big-endian bytes. The key can lose detail
 * such as letter case or scale, so the original bytes travel with it. variantFromStorage works
 * from the end and needs no knowledge of the key.
 */
#include "variant_storage.h"

#include <bit>
#include <cstdint>

#include "calendar.h"
#include "guid_value.h"
#include "temporal.h"
#include "type_names.h"
#include "utf8_text.h"
#include "variant_value.h"

namespace qsrv::types {

namespace {

// Most significant byte first, so comparing the bytes compares the unsigned numbers.
void bigEndian(std::string& out, uint64_t v) {
    for (int k = 7; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Exact numbers: sign, then the decimal exponent and digits, so that byte order is numeric
// order for any scale.
void exactKey(std::string& out, Int128 unscaled, int scale) {
    if (unscaled == 0) {
        out += '\x01';
        return;
    }
    const bool negative = unscaled < 0;
    auto magnitude = static_cast<UInt128>(negative ? -unscaled : unscaled);
    std::string digits;
    while (magnitude) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    // value = 0.digits * 10^exponent
    const int exponent = static_cast<int>(digits.size()) - scale;
    while (digits.back() == '0') digits.pop_back();
    // Every byte after the sign is complemented for negatives, so a larger magnitude sorts lower.
    // 12.50 (unscaled 1250, scale 2) gives exponent 2 and digits 125, hence 02 82 02 03 06 00;
    // 12.5 at scale 1 gives the same key.
    auto put = [&](uint8_t b) { out += static_cast<char>(negative ? 0xFF - b : b); };
    out += negative ? '\x00' : '\x02';
    put(static_cast<uint8_t>(exponent + 128));
    for (char d : digits) put(static_cast<uint8_t>(d - '0' + 1));
    // Digits are written as 1 to 10, so this 0 ends a shorter number below a longer one with the
    // same start: 12 before 12.5. For negatives it becomes FF and the order turns round.
    put(0);
}

// Text as the collation compares it: folded code points, trailing blanks dropped.
void textKey(std::string& out, std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    for (std::size_t pos = 0; pos < s.size();) {
        // Adding 1 keeps U+0000 apart from the three zero bytes that end the key.
        const uint32_t c = static_cast<uint32_t>(foldCase(utf8Next(s, pos))) + 1;
        out += static_cast<char>((c >> 16) & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>(c & 0xFF);
    }
    out.append(3, '\0');
}

// A zero byte becomes 00 01, so the closing 00 00 sorts below any continuation: "a" comes before
// "a" followed by a zero byte.
void bytesKey(std::string& out, std::string_view b) {
    for (char c : b) {
        out += c;
        if (c == '\0') out += '\x01';
    }
    out.append(2, '\0');
}

}  // namespace

// The rank is the first byte of the key, so it outweighs any value.
int variantFamilyRank(SqlType t) {
    if (isVariantType(t)) return 8;
    if (isDateType(t) || isTemporalType(t)) return 7;
    if (isApproxType(t)) return 6;
    if (isIntegerType(t) || isExactType(t)) return 5;
    if (isCharType(t)) return isUnicodeType(t) ? 4 : 3;
    if (isBinaryType(t)) return 2;
    return 1;  // uniqueidentifier
}

std::string variantStorage(std::string_view variantBytes) {
    Value v;
    ColumnType t;
    // Bytes that cannot be read come back unchanged, without key or length.
    if (!readVariantBytes(variantBytes, v, t)) return std::string(variantBytes);
    std::string out(1, static_cast<char>(variantFamilyRank(t.type)));
    if (const auto* i = std::get_if<int64_t>(&v)) {
        if (isApproxType(t.type)) {
            const double d = static_cast<double>(*i);
            const auto bits = std::bit_cast<uint64_t>(d);
            // A set top bit lifts non-negative values above the negatives, whose complemented bits
            // make larger magnitudes sort lower.
            bigEndian(out, d < 0 ? ~bits : bits | (uint64_t{1} << 63));
        } else {
            exactKey(out, *i, 0);
        }
    } else if (const auto* d = std::get_if<double>(&v)) {
        const double x = *d == 0 ? 0.0 : *d;  // -0 and 0 are one value
        const auto bits = std::bit_cast<uint64_t>(x);
        bigEndian(out, x < 0 ? ~bits : bits | (uint64_t{1} << 63));
    } else if (const auto* x = std::get_if<Decimal>(&v)) {
        exactKey(out, x->unscaled, x->scale);
    } else if (const auto* dt = std::get_if<DateTime>(&v)) {
        // In 100 ns units, as the newer types: all of them order as one family.
        const int64_t units = int64_t{dt->days} * kUnitsPerDay + int64_t{dt->ticks} * 100'000 / 3;
        // Flipping the sign bit makes signed order unsigned order: -1 becomes 7F FF..., 0 becomes
        // 80 00...
        bigEndian(out, static_cast<uint64_t>(units) ^ (uint64_t{1} << 63));
    } else if (const auto* ts = std::get_if<Timestamp>(&v)) {
        bigEndian(out, static_cast<uint64_t>(utcUnits(*ts)) ^ (uint64_t{1} << 63));
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        textKey(out, *s);
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
        bytesKey(out, isGuidType(t.type) ? guidSortKey(b->data) : b->data);
    }
    out += variantBytes;
    const auto n = static_cast<uint32_t>(variantBytes.size());
    for (int k = 3; k >= 0; --k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    return out;
}

// The result is a view into `stored` and lives no longer than its buffer.
std::string_view variantFromStorage(std::string_view stored) {
    if (stored.size() < 4) return {};
    uint32_t n = 0;
    for (std::size_t k = stored.size() - 4; k < stored.size(); ++k)
        n = (n << 8) | static_cast<unsigned char>(stored[k]);
    if (n > stored.size() - 4) return {};
    return stored.substr(stored.size() - 4 - n, n);
}

}  // namespace qsrv::types
