/*
 * Translates SQL type declarations into ColumnType values, and those back into names, protocol
 * numbers, lengths and a packed integer code. Both parseTypeDeclaration, for plain text, and the
 * overload for a parsed TypeName end in one resolver, which looks the name up in kNames and then
 * checks the numbers by the kind of argument that name takes. The rest mostly reads the per-type
 * facts table, so a property of a type is changed there and not here. Failures return false with a
 * filled Message; the tables are constant and no other state is kept.
 */
#include "type_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "text_case.h"
#include "type_error.h"
#include "type_facts.h"
#include "type_sizes.h"

namespace qsrv::types {

namespace {

// Scale: the fractional-second digits of time, datetime2 and datetimeoffset (0-7).
enum class Args : uint8_t { None, Length, Precision, FloatPrecision, Scale };

// The names a declaration may use; usertype and length come from the type's facts unless
// the name is a type of its own over another's storage (sysname, timestamp).
struct NameEntry {
    // Must be lower case with single spaces, because it is compared with the output of
    // lowerCollapsed.
    std::string_view name;
    SqlType type;
    Args args;
    // Zero in either of these two fields means the name has no value of its own and the type's
    // facts apply.
    int16_t ownUsertype = 0;
    int32_t ownLength = 0;

    int16_t usertype() const { return ownUsertype ? ownUsertype : typeFacts(type).usertype; }
    // A zero from here means that the type has no fixed size; resolveTypeName then gives it the
    // LOB length.
    int32_t fixedLength() const { return ownLength ? ownLength : typeFacts(type).fixedSize; }
};

// Lookup is by exact match, so the order of entries does not matter as long as names stay
// distinct. Synonyms are separate entries with the same type. sysname is stored as varchar with
// usertype 18 and length 30, timestamp as varbinary with usertype 80 and length 8.
constexpr std::array kNames{
    NameEntry{"tinyint", SqlType::TinyInt, Args::None},
    NameEntry{"smallint", SqlType::SmallInt, Args::None},
    NameEntry{"int", SqlType::Int, Args::None},
    NameEntry{"integer", SqlType::Int, Args::None},
    NameEntry{"bigint", SqlType::BigInt, Args::None},
    NameEntry{"bit", SqlType::Bit, Args::None},
    NameEntry{"real", SqlType::Real, Args::None},
    NameEntry{"float", SqlType::Float, Args::FloatPrecision},
    NameEntry{"double precision", SqlType::Float, Args::None},
    NameEntry{"double", SqlType::Float, Args::None},
    NameEntry{"money", SqlType::Money, Args::None},
    NameEntry{"smallmoney", SqlType::SmallMoney, Args::None},
    NameEntry{"datetime", SqlType::DateTime, Args::None},
    NameEntry{"smalldatetime", SqlType::SmallDateTime, Args::None},
    NameEntry{"decimal", SqlType::Decimal, Args::Precision},
    NameEntry{"dec", SqlType::Decimal, Args::Precision},
    NameEntry{"numeric", SqlType::Numeric, Args::Precision},
    NameEntry{"char", SqlType::Char, Args::Length},
    NameEntry{"character", SqlType::Char, Args::Length},
    NameEntry{"varchar", SqlType::VarChar, Args::Length},
    NameEntry{"char varying", SqlType::VarChar, Args::Length},
    NameEntry{"character varying", SqlType::VarChar, Args::Length},
    NameEntry{"text", SqlType::Text, Args::None},
    NameEntry{"binary", SqlType::Binary, Args::Length},
    NameEntry{"varbinary", SqlType::VarBinary, Args::Length},
    NameEntry{"binary varying", SqlType::VarBinary, Args::Length},
    NameEntry{"image", SqlType::Image, Args::None},
    NameEntry{"sysname", SqlType::VarChar, Args::None, 18, 30},
    NameEntry{"timestamp", SqlType::VarBinary, Args::None, 80, 8},
    NameEntry{"nchar", SqlType::NChar, Args::Length},
    NameEntry{"national char", SqlType::NChar, Args::Length},
    NameEntry{"national character", SqlType::NChar, Args::Length},
    NameEntry{"nvarchar", SqlType::NVarChar, Args::Length},
    NameEntry{"national char varying", SqlType::NVarChar, Args::Length},
    NameEntry{"national character varying", SqlType::NVarChar, Args::Length},
    NameEntry{"ntext", SqlType::NText, Args::None},
    NameEntry{"national text", SqlType::NText, Args::None},
    NameEntry{"date", SqlType::Date, Args::None},
    NameEntry{"time", SqlType::Time, Args::Scale},
    NameEntry{"datetime2", SqlType::DateTime2, Args::Scale},
    NameEntry{"datetimeoffset", SqlType::DateTimeOffset, Args::Scale},
    NameEntry{"uniqueidentifier", SqlType::UniqueIdentifier, Args::None},
    NameEntry{"xml", SqlType::Xml, Args::None},
    NameEntry{"sql_variant", SqlType::SqlVariant, Args::None, 0, kVariantLength},
};

// Lower-cases and turns each run of white space into one space, with none at the ends, so that "
// Double   PRECISION " matches "double precision".
std::string lowerCollapsed(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        // The cast matters: isspace is undefined for the negative values a plain char can hold.
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A space is only noted here, and only once there is text before it; it is written
            // when another character follows. That drops leading and trailing blanks.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += lowerAscii(c);
    }
    return out;
}

}  // namespace

// The position is the number of the column or parameter in its list, as the message prints it; the
// name appears as the user wrote it.
Message unknownTypeError(int position, std::string_view name) {
    return typeError(2715, "Column, parameter, or variable #" + std::to_string(position) +
                               ": Cannot find data type " + std::string(name) + ".");
}

Message undefinedCastTypeError(std::string_view name) {
    return typeError(243, "Type " + std::string(name) + " is not a defined system type.");
}

bool resolveTypeName(const tsql::TypeName& name, DeclaredType& out, Message& error, bool inConvert,
                     int position) {
    bool ok = resolveTypeName(name.name, name.length, name.precision, name.scale, out, error,
                              inConvert, name.line, position);
    // Sets the line on whatever error came back, since the resolver mentions a line in some texts
    // but does not fill this field.
    if (!ok) error.line = name.line;
    return ok;
}

bool resolveTypeName(std::string_view rawName, std::optional<int> length,
                     std::optional<int> precision, std::optional<int> scale, DeclaredType& out,
                     Message& error, bool inConvert, int line, int position) {
    // The collapsed name serves the lookup only; the error for an unknown type quotes rawName.
    const std::string name = lowerCollapsed(rawName);
    const auto it = std::find_if(kNames.begin(), kNames.end(),
                                 [&](const NameEntry& e) { return e.name == name; });
    if (it == kNames.end()) {
        error = unknownTypeError(position, rawName);
        return false;
    }
    // The parser puts a lone (n) into length or precision depending on the name it knows;
    // accept either.
    std::optional<int> n = length ? length : precision;
    ColumnType t;
    t.type = it->type;
    switch (it->args) {
        case Args::None:
            // These names take no number at all, so int(4) is an error.
            if (n || scale) {
                error = typeError(2716,
                                  "Column or parameter #1: Cannot specify a column width "
                                  "on data type " +
                                      std::string(it->name) + ".");
                return false;
            }
            // A type without a fixed size among these names, such as text or image, gets the LOB
            // length.
            t.length = it->fixedLength() ? it->fixedLength() : kLobLength;
            // date is the one newer date type that takes no scale, so its precision is set here
            // and not in the Scale case.
            if (it->type == SqlType::Date) t.precision = temporalPrecision(SqlType::Date, 0);
            break;
        case Args::Scale: {
            // Without a number the scale is 7, the finest.
            const int sc = n.value_or(7);
            // A second number is refused too, and then it is the one the message quotes: time(3,1)
            // reports scale 1.
            if (sc < 0 || sc > 7 || scale) {
                error = typeError(1002, "Line " + std::to_string(line) + ": Specified scale " +
                                            std::to_string(scale ? *scale : sc) + " is invalid.");
                return false;
            }
            t.scale = static_cast<uint8_t>(sc);
            // Precision and length both follow from the type and scale, so they must be set after
            // the scale is known to be valid.
            t.precision = temporalPrecision(t.type, sc);
            t.length = temporalSize(t.type, sc);
            break;
        }
        case Args::Length: {
            // A length of -1 is how (max) arrives here.
            if (n && *n == -1) {
                // (max): the variable type without its length limit.
                if (it->type == SqlType::Char || it->type == SqlType::NChar ||
                    it->type == SqlType::Binary) {
                    error = typeError(1001, "Line 1: Length or precision -1 is not valid.");
                    return false;
                }
                // Returns directly, because the length checks below would reject -1; out is
                // therefore filled here as well as at the end.
                out.type = ColumnType{it->type, kLobLength, 0, 0};
                out.usertype = it->usertype();
                return true;
            }
            // A missing length means 30 inside CONVERT and 1 in a declaration, so varchar alone is
            // varchar(1) for a column.
            const int len = n.value_or(inConvert ? 30 : 1);
            // Catches zero and the negative lengths other than -1, which was dealt with above.
            if (len <= 0) {
                error = typeError(1001, "Line " + std::to_string(line) +
                                            ": Length or precision specification " +
                                            std::to_string(len) + " is not valid.");
                return false;
            }
            // The upper limit comes from the type's facts, so it can differ from one type to
            // another.
            const int32_t most = typeFacts(it->type).maxLength;
            if (len > most) {
                error = typeError(131, "The size (" + std::to_string(len) +
                                           ") given to the type '" + std::string(it->name) +
                                           "' exceeds the maximum. The largest size allowed is " +
                                           std::to_string(most) + ".");
                return false;
            }
            t.length = len;
            break;
        }
        case Args::Precision: {
            // A lone number may come in either slot: decimal(10) from parseTypeDeclaration arrives
            // as length 10 and becomes the precision. With none the type is decimal(18,0).
            const int p = precision ? *precision : length.value_or(18);
            const int s = scale.value_or(0);
            if (p < 1 || p > kMaxPrecision) {
                error = typeError(2750, "Column or parameter #1: Specified column precision " +
                                            std::to_string(p) +
                                            " is greater than the maximum precision of 38.");
                return false;
            }
            // The scale may equal the precision, as in decimal(5,5), which leaves no digits before
            // the point.
            if (s < 0 || s > p) {
                error = typeError(2751, "Column or parameter #1: Specified column scale " +
                                            std::to_string(s) +
                                            " is greater than the specified precision of " +
                                            std::to_string(p) + ".");
                return false;
            }
            t.precision = static_cast<uint8_t>(p);
            t.scale = static_cast<uint8_t>(s);
            // The storage size depends on the precision alone.
            t.length = decimalSize(p);
            break;
        }
        case Args::FloatPrecision: {
            // Plain float is float(53), eight bytes.
            const int p = n.value_or(53);
            if (p < 1 || p > 53) {
                error = typeError(2750, "Column or parameter #1: Specified column precision " +
                                            std::to_string(p) +
                                            " is greater than the maximum precision of 53.");
                return false;
            }
            // 6.5 keeps float(1..7) in four bytes.
            if (p <= 7) {
                // The type itself changes here, so t.type and it->type differ from now on; the
                // usertype choice at the end relies on that.
                t.type = SqlType::Real;
                t.length = 4;
            } else {
                t.length = 8;
            }
            break;
        }
    }
    // out is written only on success, so a caller's earlier value survives an error.
    out.type = t;
    // A float short enough to become real must carry real's usertype, as the entry would still
    // give the one of float. Other names use their entry, which lets sysname and timestamp keep
    // their own.
    out.usertype = (t.type == SqlType::Real && it->type == SqlType::Float)
                       ? typeFacts(SqlType::Real).usertype
                       : it->usertype();
    return true;
}

// Splits text such as "decimal(10, 2)" into a name and at most two numbers, and leaves the meaning
// of the numbers to resolveTypeName.
bool parseTypeDeclaration(std::string_view text, DeclaredType& out, Message& error) {
    const auto open = text.find('(');
    // Without a parenthesis open is npos, and substr then takes the whole text. Blanks left before
    // the parenthesis are dropped by lowerCollapsed.
    std::string_view name = text.substr(0, open);
    std::vector<int> args;
    if (open != std::string_view::npos) {
        const auto close = text.find(')', open);
        if (close == std::string_view::npos) {
            error = typeError(102, "Incorrect syntax near '" + std::string(text) + "'.");
            return false;
        }
        std::string_view inner = text.substr(open + 1, close - open - 1);
        while (!inner.empty()) {
            const auto comma = inner.find(',');
            std::string_view part = inner.substr(0, comma);
            // from_chars skips no white space, so blanks around a number have to go first.
            while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front())))
                part.remove_prefix(1);
            while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
                part.remove_suffix(1);
            int v = 0;
            const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
            // The whole part must be consumed, so "10x" and an empty part fail. The word max fails
            // as well, while -1 is read as a number and selects the (max) form.
            if (ec != std::errc() || p != part.data() + part.size()) {
                error = typeError(102, "Incorrect syntax near '" + std::string(part) + "'.");
                return false;
            }
            args.push_back(v);
            if (comma == std::string_view::npos) break;
            inner.remove_prefix(comma + 1);
        }
    }
    // An absent number stays nullopt and not 0, because the resolver picks its default from that:
    // 18 for decimal, 7 for time, 53 for float.
    std::optional<int> a = args.size() > 0 ? std::optional<int>(args[0]) : std::nullopt;
    std::optional<int> b = args.size() > 1 ? std::optional<int>(args[1]) : std::nullopt;
    if (args.size() > 2) {
        error = typeError(102, "Incorrect syntax near ','.");
        return false;
    }
    // Two numbers can only be precision and scale; one is a length or a precision.
    if (b) return resolveTypeName(name, std::nullopt, a, b, out, error);
    // A lone number goes in as the length; the resolver's cases fall back on it where they want a
    // precision or scale.
    return resolveTypeName(name, a, std::nullopt, std::nullopt, out, error);
}

// The bare name without length, precision or scale, as error texts quote it; typeName adds the
// numbers.
std::string_view baseTypeName(SqlType t) {
    return typeFacts(t).name;
}

std::string typeName(const ColumnType& t) {
    std::string name(baseTypeName(t.type));
    switch (t.type) {
        case SqlType::Decimal:
        case SqlType::Numeric:
            return name + "(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
        case SqlType::Char:
        case SqlType::VarChar:
        case SqlType::Binary:
        case SqlType::VarBinary:
        case SqlType::NChar:
        case SqlType::NVarChar:
            // Lengths above the type's limit can only stand for (max), so they are not printed as
            // numbers. For nvarchar the limit is 4000: 4000 prints as nvarchar(4000), anything
            // longer as nvarchar(max).
            if (t.length > (t.type == SqlType::NVarChar ? 4000 : kMaxCharLength))
                return name + "(max)";
            return name + "(" + std::to_string(t.length) + ")";
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            // The scale is always printed, even when the declaration left it to the default:
            // datetime2 comes out as datetime2(7).
            return name + "(" + std::to_string(t.scale) + ")";
        default:
            return name;
    }
}

// A nullable column may be reported under a family number that several types share; the receiver
// then needs the length to tell them apart, as typeFromSystemNumber does.
uint8_t systemTypeNumber(const ColumnType& t, bool nullable) {
    const TypeFacts& f = typeFacts(t.type);
    return nullable ? f.nullableNumber : f.systemNumber;
}

// Works from the storage type, so a column declared as sysname yields varchar's number here; the
// name's own usertype lives in DeclaredType.
int16_t userTypeNumber(const ColumnType& t) {
    return typeFacts(t.type).usertype;
}

// The way back from systemTypeNumber. The family numbers must be settled before the table search,
// which ignores the length and would return the first member for each of them.
std::optional<SqlType> typeFromSystemNumber(uint8_t type, int32_t length) {
    // The nullable numbers stand for a family; the length picks the member.
    switch (type) {
        case 38:
            switch (length) {
                case 1:
                    return SqlType::TinyInt;
                case 2:
                    return SqlType::SmallInt;
                case 8:
                    return SqlType::BigInt;
                // Covers length 4 and any length that fits no other member.
                default:
                    return SqlType::Int;
            }
        case 109:
            // Four bytes pick the small member of the pair; every other length means the large
            // one. The next two cases work the same way.
            return length == 4 ? SqlType::Real : SqlType::Float;
        case 110:
            return length == 4 ? SqlType::SmallMoney : SqlType::Money;
        case 111:
            return length == 4 ? SqlType::SmallDateTime : SqlType::DateTime;
        default:
            break;
    }
    // First match, so the 8-bit types win over their n-kin.
    for (const TypeFacts& f : allTypeFacts())
        if (f.systemNumber == type || f.nullableNumber == type) return f.type;
    // No type uses this number under either heading; the caller has to handle the empty result.
    return std::nullopt;
}

int32_t dataLength(const ColumnType& t) {
    switch (t.type) {
        case SqlType::Decimal:
        case SqlType::Numeric:
            // Derived from the precision, so t.length need not be filled in for these types.
            return decimalSize(t.precision);
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
            // A fixed 16 whatever t.length holds, as LOB columns are counted by their text pointer
            // and not by their content.
            return 16;
        case SqlType::Date:
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            return temporalSize(t.type, t.scale);
        default: {
            // Zero means the type has no fixed size, and the declared length is the answer.
            const int32_t fixed = fixedSize(t.type);
            return fixed ? fixed : t.length;
        }
    }
}

// The order of tests matters: the newer date types depend on their scale, then a fixed precision
// from the facts wins, then decimal's own. LOB types give 0, and what remains uses its length.
uint8_t displayPrecision(const ColumnType& t) {
    const TypeFacts& f = typeFacts(t.type);
    if (isTemporalType(t.type)) return temporalPrecision(t.type, t.scale);
    if (f.precision) return f.precision;
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) return t.precision;
    if (f.lob) return 0;
    // Capped because the result is a single byte: varchar(300) shows 255 and not 300 modulo 256.
    return static_cast<uint8_t>(std::min<int32_t>(t.length, 255));
}

// In these ready-made types the braces hold type, length, precision and scale. Precision stays 0
// where displayPrecision can take it from the facts.
ColumnType intType() {
    return {SqlType::Int, 4, 0, 0};
}
ColumnType floatType() {
    return {SqlType::Float, 8, 0, 0};
}
ColumnType moneyType() {
    return {SqlType::Money, 8, 0, 0};
}
ColumnType bitType() {
    return {SqlType::Bit, 1, 0, 0};
}
ColumnType dateTimeType() {
    return {SqlType::DateTime, 8, 0, 0};
}
// The length is taken as given; unlike resolveTypeName, this and the next two helpers do not
// compare it with the type's maximum.
ColumnType varcharType(int32_t n) {
    return {SqlType::VarChar, n, 0, 0};
}
ColumnType charType(int32_t n) {
    return {SqlType::Char, n, 0, 0};
}
ColumnType varbinaryType(int32_t n) {
    return {SqlType::VarBinary, n, 0, 0};
}
// Computes the length from the precision, so the two cannot disagree; precision and scale
// themselves are not checked.
ColumnType decimalType(uint8_t precision, uint8_t scale) {
    return {SqlType::Decimal, decimalSize(precision), precision, scale};
}

// Rebuilds the fields that follow from others, so that a ColumnType filled in only partly has a
// consistent length and precision.
ColumnType normalized(ColumnType t) {
    switch (t.type) {
        case SqlType::Char:
        case SqlType::VarChar:
        case SqlType::Binary:
        case SqlType::VarBinary:
        case SqlType::NChar:
        case SqlType::NVarChar:
            // Here the length is part of the declaration and cannot be derived, so the type passes
            // through unchanged.
            return t;
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
        case SqlType::Xml:
            t.length = kLobLength;
            return t;
        case SqlType::SqlVariant:
            t.length = kVariantLength;
            return t;
        case SqlType::Decimal:
        case SqlType::Numeric:
            // An unset precision gets 18, the same default resolveTypeName uses. It must be set
            // before the size is computed from it.
            if (t.precision == 0) t.precision = 18;
            t.length = decimalSize(t.precision);
            return t;
        case SqlType::Date:
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            // A date has no fraction digits; clearing the scale first keeps a stray value out of
            // the precision and size below.
            if (t.type == SqlType::Date) t.scale = 0;
            // Larger scales are cut to 7 and not refused, as there is no error path here.
            t.scale = std::min<uint8_t>(t.scale, 7);
            t.precision = temporalPrecision(t.type, t.scale);
            t.length = temporalSize(t.type, t.scale);
            return t;
        default:
            t.length = dataLength(t);
            return t;
    }
}

// A type belongs to one family in the facts, so the family tests exclude each other: at most one
// of them holds for a given type.
bool isIntegerType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Integer;
}
bool isExactType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Exact;
}
bool isApproxType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Approx;
}
// The union of the three number families; a new numeric family would have to be added here by
// hand.
bool isNumericType(SqlType t) {
    return isIntegerType(t) || isExactType(t) || isApproxType(t);
}
bool isCharType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Char;
}
bool isBinaryType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Binary;
}
bool isDateType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Date;
}
// Separate from isDateType, and never true together with it, so code that means both old and new
// date types has to ask both.
bool isTemporalType(SqlType t) {
    return typeFacts(t).family == TypeFamily::Temporal;
}
// A flag of its own beside the family, so it can be combined with isCharType to tell the national
// types from the others.
bool isUnicodeType(SqlType t) {
    return typeFacts(t).unicode;
}
// Sees just the type and not the length: varchar(max) and varchar(10) get the same answer.
bool isLobType(SqlType t) {
    return typeFacts(t).lob;
}
bool isGuidType(SqlType t) {
    return t == SqlType::UniqueIdentifier;
}
bool isXmlType(SqlType t) {
    return t == SqlType::Xml;
}
bool isVariantType(SqlType t) {
    return t == SqlType::SqlVariant;
}

// Packs a type into one integer that can travel as an SQL argument: type in bits 0-7, precision in
// 8-15, scale in 16-23 and length above. Precision 10 with scale 2 adds 10 * 256 + 2 * 65536 =
// 133632 to the type's number. typeFromCode must follow any change of layout, and SqlType values
// must stay within one byte.
int64_t typeCode(const ColumnType& t) {
    return static_cast<int64_t>(t.type) | (static_cast<int64_t>(t.precision) << 8) |
           (static_cast<int64_t>(t.scale) << 16) | (static_cast<int64_t>(t.length) << 24);
}

// Undoes typeCode and expects a number made by it, since the low byte is cast straight to SqlType.
ColumnType typeFromCode(int64_t code) {
    ColumnType t;
    t.type = static_cast<SqlType>(code & 0xFF);
    t.precision = static_cast<uint8_t>((code >> 8) & 0xFF);
    t.scale = static_cast<uint8_t>((code >> 16) & 0xFF);
    // The length sits on top, so a shift without a mask brings it back whole, its sign included.
    t.length = static_cast<int32_t>(code >> 24);
    return t;
}

}  // namespace qsrv::types
