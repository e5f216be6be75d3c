/*
 * Carries out conversions in which at least one side is a uniqueidentifier, xml or sql_variant.
 * convertNewerType picks a helper by source and target type; the helper does the step special to
 * that type and mostly hands the rest back to convert() under an ordinary type such as binary(16)
 * or nvarchar(max). That change of type is what keeps the mutual calls from going round forever.
 * The two predicates near the end answer from the types alone, without a value.
 */
#include "convert_newer.h"

#include "convert.h"
#include "guid_value.h"
#include "type_error.h"
#include "type_names.h"
#include "value_codec.h"
#include "variant_value.h"

namespace qsrv::types {

namespace {

bool isNewer(SqlType t) {
    return isGuidType(t) || isXmlType(t) || isVariantType(t);
}

// Unwraps the variant and converts its base value under its own base type, so the result is the
// same as converting that value directly. A variant that readVariant cannot unwrap becomes NULL
// and counts as success.
bool fromVariant(const Value& in, const ColumnType& to, int style, Value& out, Message& error) {
    Value base;
    ColumnType baseType;
    if (!readVariant(in, base, baseType)) {
        out = Null{};
        return true;
    }
    // Variant to variant copies the wrapped form, so the base type inside it is kept.
    if (isVariantType(to.type)) {
        out = in;
        return true;
    }
    return convert(base, baseType, to, style, out, error);
}

bool toVariant(const Value& in, const ColumnType& from, Value& out, Message& error) {
    // A sql_variant holds at most 8000 bytes: no (max) value.
    if (isUnbounded(from)) {
        error = typeError(
            206, "Operand type clash: " + typeName(from) + " is incompatible with sql_variant");
        return false;
    }
    // The same normalized type shapes the value and is recorded with it, so a later readVariant
    // sees a matching pair.
    ColumnType base = normalized(from);
    // The value as its own column would store it: char padded, decimals at their scale.
    out = makeVariant(normalizeForStorage(in, base), base);
    return true;
}

bool fromGuid(const Value& in, const ColumnType& to, int style, Value& out, Message& error) {
    const auto* b = std::get_if<Bytes>(&in);
    // formatGuid needs bytes, so a value held in another form goes on typed as varbinary(16). With
    // that source type the call cannot come back to this function.
    if (!b) return convert(in, varbinaryType(16), to, style, out, error);
    if (isCharType(to.type) || isXmlType(to.type)) {
        const bool sized = isCharType(to.type) && !isLobType(to.type) && to.length > 0;
        // The check has to come before convert(), which cuts character results to the target's
        // length: char(10) would otherwise receive the first ten characters of the GUID. Lob
        // targets and lengths of 0 or less are not checked.
        if (sized && to.length < static_cast<int32_t>(kGuidTextLength)) {
            error = typeError(8170,
                              "Insufficient result space to convert uniqueidentifier value "
                              "to char.");
            return false;
        }
        return convert(formatGuid(b->data), varcharType(kGuidTextLength), to, style, out, error);
    }
    if (isGuidType(to.type)) {
        out = in;
        return true;
    }
    return convert(in, ColumnType{SqlType::Binary, 16, 0, 0}, to, style, out, error);
}

// Text must parse as a GUID or gives 8169. Bytes are fitted to size, so 0x0102 becomes 01 02
// followed by zeros. A value held in neither form gives 529.
bool toGuid(const Value& in, const ColumnType& from, Value& out, Message& error) {
    if (const auto* s = std::get_if<std::string>(&in)) {
        std::string bytes;
        if (!parseGuid(*s, bytes)) {
            error = typeError(8169,
                              "Conversion failed when converting from a character string "
                              "to uniqueidentifier.");
            return false;
        }
        out = Bytes{std::move(bytes)};
        return true;
    }
    if (const auto* b = std::get_if<Bytes>(&in)) {
        // Shorter binary values are padded with zeros, longer ones cut, as SQL Server does.
        std::string bytes = b->data.substr(0, kGuidBytes);
        bytes.resize(kGuidBytes, '\0');
        out = Bytes{std::move(bytes)};
        return true;
    }
    error = explicitConversionError(from.type, SqlType::UniqueIdentifier);
    return false;
}

// Text is taken over unchanged; other values become the text that nvarchar(max) gives with no
// style.
bool toXml(const Value& in, const ColumnType& from, Value& out, Message& error) {
    if (std::holds_alternative<std::string>(in)) {
        out = in;
        return true;
    }
    return convert(in, from, ColumnType{SqlType::NVarChar, kLobLength, 0, 0}, -1, out, error);
}

}  // namespace

bool involvesNewerType(SqlType from, SqlType to) {
    return isNewer(from) || isNewer(to);
}

// The order of the tests matters. Variants come first, so a variant holding text is unwrapped
// before toGuid sees it, and a GUID bound for a variant is wrapped by toVariant and does not reach
// fromGuid. The last line relies on the source being xml, so call this only when involvesNewerType
// is true.
bool convertNewerType(const Value& in, const ColumnType& from, const ColumnType& to, int style,
                      Value& out, Message& error) {
    if (isVariantType(from.type)) return fromVariant(in, to, style, out, error);
    if (isVariantType(to.type)) return toVariant(in, from, out, error);
    if (isGuidType(from.type)) return fromGuid(in, to, style, out, error);
    if (isGuidType(to.type)) return toGuid(in, from, out, error);
    if (isXmlType(to.type)) return toXml(in, from, out, error);
    // From xml: its text, as nvarchar(max) converts.
    return convert(in, ColumnType{SqlType::NVarChar, kLobLength, 0, 0}, to, style, out, error);
}

// Tests the types in the same order as convertNewerType. The last step takes for granted that one
// side is xml: for int to xml, `other` is int and the answer is false.
bool newerTypeConvertsExplicitly(SqlType from, SqlType to) {
    const bool fromLob = isLobType(from), toLob = isLobType(to);
    if (isVariantType(from)) return !toLob && !isXmlType(to);
    if (isVariantType(to)) return !fromLob && !isXmlType(from);
    if (isGuidType(from))
        return !toLob && (isCharType(to) || isBinaryType(to) || isGuidType(to) || isXmlType(to));
    if (isGuidType(to)) return !fromLob && (isCharType(from) || isBinaryType(from));
    // xml: to and from text and bytes of every kind.
    const SqlType other = isXmlType(from) ? to : from;
    return isCharType(other) || isBinaryType(other) || isXmlType(other);
}

bool newerTypeConvertsImplicitly(SqlType from, SqlType to) {
    // Assignment takes a sql_variant's base value as the target's type.
    if (isVariantType(from)) return !isLobType(to) && !isXmlType(to);
    if (isVariantType(to)) return !isLobType(from) && !isXmlType(from);
    // The one pair answered differently from the explicit rules: xml to binary needs CONVERT.
    if (isXmlType(from) && isBinaryType(to)) return false;
    return newerTypeConvertsExplicitly(from, to);
}

}  // namespace qsrv::types
