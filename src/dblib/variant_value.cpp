#include "dblib/variant_value.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "dblib/value_text.h"

namespace dblib {
namespace {

// Where FreeTDS 1.3 keeps what the base type is read from, as Debian builds it (thread safe,
// with MARS) for 64-bit systems. The connection's socket record is the first field of the
// process record; it holds the regular result at 168, the number of compute results at 176
// and their array at 184. A result holds its column array at 0, its column count (16 bits)
// at 8 and its compute id (16 bits) at 10. A column holds its length at 16, its type at 20,
// its character conversion at 40, its name record at 56 (the text 8 bytes into it) and its
// data at 72. A variant column's data is the variant record: the value's address at 0, its
// length at 12 and its base type at 16.
constexpr std::size_t kSocketResult = 168, kSocketComputeCount = 176, kSocketComputes = 184;
constexpr std::size_t kResultColumns = 0, kResultColumnCount = 8, kResultComputeId = 10;
constexpr std::size_t kColumnLength = 16, kColumnType = 20, kColumnConversion = 40,
                      kColumnName = 56, kColumnData = 72;
constexpr std::size_t kNameText = 8;
constexpr std::size_t kVariantData = 0, kVariantLength = 12, kVariantType = 16;
constexpr int kVariantRecordBytes = 20;

// Wire types that sybdb.h does not name: the nullable kinds of the fixed types, and the
// long forms of the character and binary types.
constexpr int kIntN = 38, kBitN = 104, kFloatN = 109, kMoneyN = 110, kDateTimeN = 111;
constexpr int kXVarBinary = 165, kXBinary = 173;

bool LayoutKnown() {
    if constexpr (sizeof(void*) != 8) {
        return false;
    } else {
        static const bool known = [] {
            const char* version = dbversion();
            return version != nullptr && std::strncmp(version, "freetds v1.3.", 13) == 0;
        }();
        return known;
    }
}

// Copies bytes from an address the library's records point to; false, and no fault, when
// the address is not readable.
bool Read(std::uintptr_t address, void* into, std::size_t bytes) {
    if (address == 0) return false;
    iovec local{into, bytes};
    iovec remote{reinterpret_cast<void*>(address), bytes};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(bytes);
}

template <typename T>
std::optional<T> ReadAt(std::uintptr_t base, std::size_t offset) {
    T value{};
    if (!Read(base + offset, &value, sizeof value)) return std::nullopt;
    return value;
}

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The column record `column` of a result record, when the result has `columns` columns and
// that column is a variant of maximum length `length`.
std::uintptr_t VariantColumn(std::uintptr_t result, int columns, int column, int length) {
    auto count = ReadAt<std::uint16_t>(result, kResultColumnCount);
    auto array = ReadAt<std::uintptr_t>(result, kResultColumns);
    if (!count || !array || *count != columns || column < 1 || column > columns) return 0;
    auto record = ReadAt<std::uintptr_t>(*array, sizeof(std::uintptr_t) * (column - 1));
    if (!record) return 0;
    auto type = ReadAt<std::int32_t>(*record, kColumnType);
    auto size = ReadAt<std::int32_t>(*record, kColumnLength);
    if (!type || *type != token::Variant || !size || *size != length) return 0;
    return *record;
}

// Token and length of the base value as value_text.h reads it; 0 when the base type is
// none that a variant holds or its length does not fit it.
int BaseToken(int type, int length) {
    auto fixed = [&](int token, int bytes) { return length == bytes ? token : 0; };
    switch (type) {
        case SYBINT1:
        case SYBBIT:
            return fixed(type, 1);
        case SYBINT2:
            return fixed(type, 2);
        case SYBINT4:
        case SYBREAL:
        case SYBMONEY4:
        case SYBDATETIME4:
            return fixed(type, 4);
        case SYBINT8:
        case SYBFLT8:
        case SYBMONEY:
        case SYBDATETIME:
            return fixed(type, 8);
        case token::UniqueId:
            return fixed(type, 16);
        case kIntN:
            return length == 1   ? SYBINT1
                   : length == 2 ? SYBINT2
                   : length == 4 ? SYBINT4
                   : length == 8 ? SYBINT8
                                 : 0;
        case kBitN:
            return fixed(SYBBIT, 1);
        case kFloatN:
            return length == 4 ? SYBREAL : length == 8 ? SYBFLT8 : 0;
        case kMoneyN:
            return length == 4 ? SYBMONEY4 : length == 8 ? SYBMONEY : 0;
        case kDateTimeN:
            return length == 4 ? SYBDATETIME4 : length == 8 ? SYBDATETIME : 0;
        case SYBDECIMAL:
        case SYBNUMERIC:
            return fixed(type, static_cast<int>(sizeof(DBNUMERIC)));
        case SYBMSDATE:
        case SYBMSTIME:
        case SYBMSDATETIME2:
        case SYBMSDATETIMEOFFSET:
            return fixed(type, static_cast<int>(sizeof(DBDATETIMEALL)));
        // Text the library has already converted to the client's character set (UTF-8);
        // text left in the server's encoding keeps its long type and is not taken.
        case SYBCHAR:
        case SYBVARCHAR:
            return SYBCHAR;
        case SYBBINARY:
        case kXBinary:
            return SYBBINARY;
        case SYBVARBINARY:
        case kXVarBinary:
            return SYBVARBINARY;
        default:
            return 0;
    }
}

bool ReadAsBytes(int token) {
    switch (token) {
        case SYBDECIMAL:
        case SYBNUMERIC:
        case SYBMSDATE:
        case SYBMSTIME:
        case SYBMSDATETIME2:
        case SYBMSDATETIMEOFFSET:
            return false;
        default:
            return true;
    }
}

// Reads the variant record of a column record whose current value the library gives at
// `data`, and writes the value.
bool ValueOf(std::uintptr_t column, const BYTE* data, std::string& out) {
    out.clear();
    if (column == 0 || data == nullptr) return false;
    auto record = ReadAt<std::uintptr_t>(column, kColumnData);
    if (!record) return false;
    unsigned char variant[kVariantRecordBytes];
    if (!Read(*record, variant, sizeof variant)) return false;
    std::uintptr_t at = 0;
    std::int32_t length = 0, type = 0;
    std::memcpy(&at, variant + kVariantData, sizeof at);
    std::memcpy(&length, variant + kVariantLength, sizeof length);
    std::memcpy(&type, variant + kVariantType, sizeof type);
    // The record must be the one behind the library's own answer for this value.
    if (at != Address(data) || length < 0) return false;
    const int token = BaseToken(type, length);
    if (token == 0) return false;
    // The library keeps the character conversion of the column's last text value and puts
    // the bytes of every later value read as bytes (not decimals nor the newer date and time
    // types, read apart) through it too: such bytes are not the value any more.
    if (ReadAsBytes(token)) {
        auto conversion = ReadAt<std::uintptr_t>(column, kColumnConversion);
        if (!conversion || (*conversion != 0 && token != SYBCHAR)) return false;
    }
    out.resize(1 + static_cast<std::size_t>(length));
    out[0] = static_cast<char>(token);
    if (length > 0 && !Read(at, out.data() + 1, static_cast<std::size_t>(length))) {
        out.clear();
        return false;
    }
    return true;
}

std::uintptr_t Socket(DBPROCESS* dbproc) {
    if (dbproc == nullptr || !LayoutKnown() || dbdead(dbproc)) return 0;
    return ReadAt<std::uintptr_t>(Address(dbproc), 0).value_or(0);
}

}  // namespace

bool VariantColumnValue(DBPROCESS* dbproc, int column, std::string& out) {
    out.clear();
    std::uintptr_t socket = Socket(dbproc);
    if (socket == 0 || dbcoltype(dbproc, column) != token::Variant) return false;
    const BYTE* data = dbdata(dbproc, column);
    if (data == nullptr) return false;
    auto result = ReadAt<std::uintptr_t>(socket, kSocketResult);
    if (!result) return false;
    std::uintptr_t record =
        VariantColumn(*result, dbnumcols(dbproc), column, dbcollen(dbproc, column));
    if (record == 0) return false;
    // The column record must also carry the name the library gives for the column.
    auto name = ReadAt<std::uintptr_t>(record, kColumnName);
    const char* libraryName = dbcolname(dbproc, column);
    if (!name || libraryName == nullptr || *name + kNameText != Address(libraryName)) return false;
    return ValueOf(record, data, out);
}

bool VariantComputeValue(DBPROCESS* dbproc, int computeId, int column, std::string& out) {
    out.clear();
    std::uintptr_t socket = Socket(dbproc);
    if (socket == 0 || dbalttype(dbproc, computeId, column) != token::Variant) return false;
    const BYTE* data = dbadata(dbproc, computeId, column);
    if (data == nullptr) return false;
    auto count = ReadAt<std::uint32_t>(socket, kSocketComputeCount);
    auto array = ReadAt<std::uintptr_t>(socket, kSocketComputes);
    if (!count || !array || *count > 4096) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto result = ReadAt<std::uintptr_t>(*array, sizeof(std::uintptr_t) * i);
        if (!result) return false;
        auto id = ReadAt<std::uint16_t>(*result, kResultComputeId);
        if (!id || *id != computeId) continue;
        std::uintptr_t record = VariantColumn(*result, dbnumalts(dbproc, computeId), column,
                                              dbaltlen(dbproc, computeId, column));
        return ValueOf(record, data, out);
    }
    return false;
}

}  // namespace dblib
