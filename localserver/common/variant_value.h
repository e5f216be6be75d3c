#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sql_value.h"
#include "type_facts.h"

// A sql_variant value travels through the engine and to the TDS layer as one byte string
// that carries its base type with it: the type's catalog number (which files keep, so it
// must not change with the order of SqlType), length, precision and scale, then the base
// value. Every layer that only moves values moves it unchanged.
namespace qsrv {

namespace variant_detail {

inline constexpr char kMark = 'V';
// mark, type, length (4), precision, scale, value kind
inline constexpr std::size_t kHeaderBytes = 9;

template <class T>
void putLe(std::string& out, T v, std::size_t n) {
    auto u = static_cast<UInt128>(v);
    for (std::size_t k = 0; k < n; ++k) {
        out += static_cast<char>(static_cast<unsigned char>(u & 0xFF));
        u >>= 8;
    }
}

inline UInt128 getLe(std::string_view in, std::size_t at, std::size_t n) {
    UInt128 u = 0;
    for (std::size_t k = n; k-- > 0;) u = (u << 8) | static_cast<unsigned char>(in[at + k]);
    return u;
}

}  // namespace variant_detail

// The bytes of a sql_variant holding `v` as a value of `base`. NULL stays NULL.
inline Value makeVariant(const Value& v, const ColumnType& base) {
    using namespace variant_detail;
    if (isNull(v)) return Null{};
    std::string out;
    out += kMark;
    out += static_cast<char>(typeFacts(base.type).systemNumber);
    putLe(out, static_cast<uint32_t>(base.length), 4);
    out += static_cast<char>(base.precision);
    out += static_cast<char>(base.scale);
    out += static_cast<char>(v.index());
    if (const auto* i = std::get_if<int64_t>(&v)) {
        putLe(out, static_cast<uint64_t>(*i), 8);
    } else if (const auto* d = std::get_if<double>(&v)) {
        uint64_t bits = 0;
        std::memcpy(&bits, d, sizeof bits);
        putLe(out, bits, 8);
    } else if (const auto* x = std::get_if<Decimal>(&v)) {
        putLe(out, static_cast<UInt128>(x->unscaled), 16);
        out += static_cast<char>(x->scale);
    } else if (const auto* t = std::get_if<DateTime>(&v)) {
        putLe(out, static_cast<uint32_t>(t->days), 4);
        putLe(out, t->ticks, 4);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        out += *s;
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
        out += b->data;
    } else if (const auto* ts = std::get_if<Timestamp>(&v)) {
        // Type and scale are the base type's.
        putLe(out, static_cast<uint32_t>(ts->days), 4);
        putLe(out, static_cast<uint64_t>(ts->time), 8);
        putLe(out, static_cast<uint16_t>(ts->offset), 2);
    }
    return Bytes{std::move(out)};
}

// The base value and type of sql_variant bytes; false when they are not one.
inline bool readVariantBytes(std::string_view in, Value& v, ColumnType& base) {
    using namespace variant_detail;
    if (in.size() < kHeaderBytes || in[0] != kMark) return false;
    const auto number = static_cast<unsigned char>(in[1]);
    const auto& facts = allTypeFacts();
    const auto* f = std::find_if(facts.begin(), facts.end(),
                                 [&](const TypeFacts& x) { return x.systemNumber == number; });
    if (f == facts.end()) return false;
    base.type = f->type;
    base.length = static_cast<int32_t>(getLe(in, 2, 4));
    base.precision = static_cast<uint8_t>(in[6]);
    base.scale = static_cast<uint8_t>(in[7]);
    const auto kind = static_cast<unsigned char>(in[8]);
    const std::string_view data = in.substr(kHeaderBytes);
    switch (kind) {
        case 1:
            if (data.size() != 8) return false;
            v = static_cast<int64_t>(getLe(data, 0, 8));
            return true;
        case 2: {
            if (data.size() != 8) return false;
            const auto bits = static_cast<uint64_t>(getLe(data, 0, 8));
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            v = d;
            return true;
        }
        case 3:
            if (data.size() != 17) return false;
            v = Decimal{static_cast<Int128>(getLe(data, 0, 16)), static_cast<uint8_t>(data[16])};
            return true;
        case 4:
            if (data.size() != 8) return false;
            v = DateTime{static_cast<int32_t>(static_cast<uint32_t>(getLe(data, 0, 4))),
                         static_cast<uint32_t>(getLe(data, 4, 4))};
            return true;
        case 5:
            v = std::string(data);
            return true;
        case 6:
            v = Bytes{std::string(data)};
            return true;
        case 7:
            if (data.size() != 14) return false;
            v = Timestamp{static_cast<int32_t>(static_cast<uint32_t>(getLe(data, 0, 4))),
                          static_cast<int64_t>(static_cast<uint64_t>(getLe(data, 4, 8))),
                          static_cast<int16_t>(static_cast<uint16_t>(getLe(data, 12, 2))),
                          base.type, base.scale};
            return true;
        default:
            return false;
    }
}

inline bool readVariant(const Value& in, Value& v, ColumnType& base) {
    const auto* b = std::get_if<Bytes>(&in);
    return b && readVariantBytes(b->data, v, base);
}

}  // namespace qsrv
