/*
 * Holds the one-byte type tokens of TDS, whose values the protocol fixes; the table in
 * type_facts.h takes from here the token each SQL type is sent with.
 */
#pragma once

#include <cstdint>

// TDS TYPE_INFO tokens.
namespace qsrv::wire_type {

inline constexpr uint8_t kNull = 0x1F;
inline constexpr uint8_t kImage = 0x22;
inline constexpr uint8_t kText = 0x23;
inline constexpr uint8_t kGuid = 0x24;
inline constexpr uint8_t kVarBinary = 0x25;
// Shared by tinyint, smallint, int and bigint in the type table, so only the size, 1, 2, 4 or 8
// bytes, tells them apart.
inline constexpr uint8_t kIntN = 0x26;
inline constexpr uint8_t kVarChar = 0x27;
inline constexpr uint8_t kDateN = 0x28;
inline constexpr uint8_t kTimeN = 0x29;
inline constexpr uint8_t kDateTime2N = 0x2A;
inline constexpr uint8_t kDateTimeOffsetN = 0x2B;
inline constexpr uint8_t kBinary = 0x2D;
inline constexpr uint8_t kChar = 0x2F;
// A fixed-length token implies its size and cannot carry NULL; the type table sends tinyint as
// kIntN instead.
inline constexpr uint8_t kInt1 = 0x30;
inline constexpr uint8_t kBit = 0x32;
inline constexpr uint8_t kInt2 = 0x34;
inline constexpr uint8_t kInt4 = 0x38;
inline constexpr uint8_t kDateTim4 = 0x3A;
inline constexpr uint8_t kFlt4 = 0x3B;
inline constexpr uint8_t kMoney = 0x3C;
inline constexpr uint8_t kDateTime = 0x3D;
inline constexpr uint8_t kFlt8 = 0x3E;
inline constexpr uint8_t kSsVariant = 0x62;
inline constexpr uint8_t kNText = 0x63;
inline constexpr uint8_t kBitN = 0x68;
inline constexpr uint8_t kDecimalN = 0x6A;
inline constexpr uint8_t kNumericN = 0x6C;
inline constexpr uint8_t kFltN = 0x6D;
inline constexpr uint8_t kMoneyN = 0x6E;
inline constexpr uint8_t kDateTimeN = 0x6F;
inline constexpr uint8_t kMoney4 = 0x7A;
inline constexpr uint8_t kInt8 = 0x7F;
// The type table uses the Big tokens because their two-byte length can hold 8000; the one-byte
// length of kVarBinary stops at 255.
inline constexpr uint8_t kBigVarBinary = 0xA5;
inline constexpr uint8_t kBigVarChar = 0xA7;
inline constexpr uint8_t kBigBinary = 0xAD;
inline constexpr uint8_t kBigChar = 0xAF;
inline constexpr uint8_t kNVarChar = 0xE7;
inline constexpr uint8_t kNChar = 0xEF;
inline constexpr uint8_t kXml = 0xF1;

}  // namespace qsrv::wire_type
