#include "type_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "type_error.h"
#include "type_sizes.h"

namespace qsrv::types {

namespace {

// Ignored: newer clients' fractional-second precision, accepted and dropped.
enum class Args : uint8_t { None, Length, Precision, FloatPrecision, Ignored };

struct NameEntry {
    std::string_view name;
    SqlType type;
    int16_t usertype;
    Args args;
    int32_t fixedLength;  // 0 for sized types
};

constexpr std::array kNames{
    NameEntry{"tinyint", SqlType::TinyInt, 5, Args::None, 1},
    NameEntry{"smallint", SqlType::SmallInt, 6, Args::None, 2},
    NameEntry{"int", SqlType::Int, 7, Args::None, 4},
    NameEntry{"integer", SqlType::Int, 7, Args::None, 4},
    NameEntry{"bigint", SqlType::BigInt, 7, Args::None, 8},
    NameEntry{"bit", SqlType::Bit, 16, Args::None, 1},
    NameEntry{"real", SqlType::Real, 23, Args::None, 4},
    NameEntry{"float", SqlType::Float, 8, Args::FloatPrecision, 8},
    NameEntry{"double precision", SqlType::Float, 8, Args::None, 8},
    NameEntry{"double", SqlType::Float, 8, Args::None, 8},
    NameEntry{"money", SqlType::Money, 11, Args::None, 8},
    NameEntry{"smallmoney", SqlType::SmallMoney, 21, Args::None, 4},
    NameEntry{"datetime", SqlType::DateTime, 12, Args::None, 8},
    NameEntry{"smalldatetime", SqlType::SmallDateTime, 22, Args::None, 4},
    NameEntry{"decimal", SqlType::Decimal, 24, Args::Precision, 0},
    NameEntry{"dec", SqlType::Decimal, 24, Args::Precision, 0},
    NameEntry{"numeric", SqlType::Numeric, 10, Args::Precision, 0},
    NameEntry{"char", SqlType::Char, 1, Args::Length, 0},
    NameEntry{"character", SqlType::Char, 1, Args::Length, 0},
    NameEntry{"varchar", SqlType::VarChar, 2, Args::Length, 0},
    NameEntry{"char varying", SqlType::VarChar, 2, Args::Length, 0},
    NameEntry{"character varying", SqlType::VarChar, 2, Args::Length, 0},
    NameEntry{"text", SqlType::Text, 19, Args::None, 0},
    NameEntry{"binary", SqlType::Binary, 3, Args::Length, 0},
    NameEntry{"varbinary", SqlType::VarBinary, 4, Args::Length, 0},
    NameEntry{"binary varying", SqlType::VarBinary, 4, Args::Length, 0},
    NameEntry{"image", SqlType::Image, 20, Args::None, 0},
    NameEntry{"sysname", SqlType::VarChar, 18, Args::None, 30},
    NameEntry{"timestamp", SqlType::VarBinary, 80, Args::None, 8},
    NameEntry{"nchar", SqlType::NChar, 27, Args::Length, 0},
    NameEntry{"national char", SqlType::NChar, 27, Args::Length, 0},
    NameEntry{"national character", SqlType::NChar, 27, Args::Length, 0},
    NameEntry{"nvarchar", SqlType::NVarChar, 28, Args::Length, 0},
    NameEntry{"national char varying", SqlType::NVarChar, 28, Args::Length, 0},
    NameEntry{"national character varying", SqlType::NVarChar, 28, Args::Length, 0},
    NameEntry{"ntext", SqlType::NText, 29, Args::None, 0},
    NameEntry{"national text", SqlType::NText, 29, Args::None, 0},
    // Parameter types newer clients declare; the nearest type this server has.
    NameEntry{"datetime2", SqlType::DateTime, 12, Args::Ignored, 8},
    NameEntry{"datetimeoffset", SqlType::DateTime, 12, Args::Ignored, 8},
    NameEntry{"date", SqlType::DateTime, 12, Args::None, 8},
    NameEntry{"time", SqlType::DateTime, 12, Args::Ignored, 8},
};

struct TypeFacts {
    SqlType type;
    std::string_view name;
    uint8_t number;          // system type number when not null
    uint8_t nullableNumber;  // ... and when nullable
    int16_t usertype;
};

// In the order of SqlType, so a type's facts are at its index.
constexpr std::array kFacts{
    TypeFacts{SqlType::TinyInt, "tinyint", 48, 38, 5},
    TypeFacts{SqlType::SmallInt, "smallint", 52, 38, 6},
    TypeFacts{SqlType::Int, "int", 56, 38, 7},
    TypeFacts{SqlType::BigInt, "bigint", 127, 38, 7},
    TypeFacts{SqlType::Bit, "bit", 50, 50, 16},
    TypeFacts{SqlType::Real, "real", 59, 109, 23},
    TypeFacts{SqlType::Float, "float", 62, 109, 8},
    TypeFacts{SqlType::Money, "money", 60, 110, 11},
    TypeFacts{SqlType::SmallMoney, "smallmoney", 122, 110, 21},
    TypeFacts{SqlType::DateTime, "datetime", 61, 111, 12},
    TypeFacts{SqlType::SmallDateTime, "smalldatetime", 58, 111, 22},
    TypeFacts{SqlType::Decimal, "decimal", 55, 106, 24},
    TypeFacts{SqlType::Numeric, "numeric", 63, 108, 10},
    TypeFacts{SqlType::Char, "char", 47, 47, 1},
    TypeFacts{SqlType::VarChar, "varchar", 39, 39, 2},
    TypeFacts{SqlType::Text, "text", 35, 35, 19},
    TypeFacts{SqlType::Binary, "binary", 45, 45, 3},
    TypeFacts{SqlType::VarBinary, "varbinary", 37, 37, 4},
    TypeFacts{SqlType::Image, "image", 34, 34, 20},
    TypeFacts{SqlType::NChar, "nchar", 239, 239, 27},
    TypeFacts{SqlType::NVarChar, "nvarchar", 231, 231, 28},
    TypeFacts{SqlType::NText, "ntext", 99, 99, 29},
};

constexpr bool factsInEnumOrder() {
    for (std::size_t i = 0; i < kFacts.size(); ++i)
        if (static_cast<std::size_t>(kFacts[i].type) != i) return false;
    return true;
}
static_assert(factsInEnumOrder());

const TypeFacts& factsOf(SqlType t) {
    static constexpr TypeFacts kUnknown{SqlType::Int, "int", 56, 56, 7};
    const auto i = static_cast<std::size_t>(t);
    return i < kFacts.size() ? kFacts[i] : kUnknown;
}

std::string lowerCollapsed(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

bool resolveTypeName(const tsql::TypeName& name, DeclaredType& out, Message& error,
                     bool inConvert) {
    bool ok = resolveTypeName(name.name, name.length, name.precision, name.scale, out, error,
                              inConvert, name.line);
    if (!ok) error.line = name.line;
    return ok;
}

bool resolveTypeName(std::string_view rawName, std::optional<int> length,
                     std::optional<int> precision, std::optional<int> scale, DeclaredType& out,
                     Message& error, bool inConvert, int line) {
    const std::string name = lowerCollapsed(rawName);
    const auto it = std::find_if(kNames.begin(), kNames.end(),
                                 [&](const NameEntry& e) { return e.name == name; });
    if (it == kNames.end()) {
        error = typeError(2715, "Cannot find data type " + std::string(rawName) + ".");
        return false;
    }
    // The parser puts a lone (n) into length or precision depending on the name it knows;
    // accept either.
    std::optional<int> n = length ? length : precision;
    ColumnType t;
    t.type = it->type;
    switch (it->args) {
        case Args::None:
            if (n || scale) {
                error = typeError(2716,
                                  "Column or parameter #1: Cannot specify a column width "
                                  "on data type " +
                                      std::string(it->name) + ".");
                return false;
            }
            t.length = it->fixedLength ? it->fixedLength : kLobLength;
            break;
        case Args::Ignored:
            t.length = it->fixedLength;
            break;
        case Args::Length: {
            if (n && *n == -1) {
                // (max): the variable type without its length limit.
                if (it->type == SqlType::Char || it->type == SqlType::NChar ||
                    it->type == SqlType::Binary) {
                    error = typeError(1001, "Line 1: Length or precision -1 is not valid.");
                    return false;
                }
                out.type = ColumnType{it->type, kLobLength, 0, 0};
                out.usertype = it->usertype;
                return true;
            }
            const int len = n.value_or(inConvert ? 30 : 1);
            if (len <= 0) {
                error = typeError(1001, "Line " + std::to_string(line) +
                                            ": Length or precision specification " +
                                            std::to_string(len) + " is not valid.");
                return false;
            }
            const int32_t most =
                it->type == SqlType::NChar || it->type == SqlType::NVarChar ? 4000 : kMaxCharLength;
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
            const int p = precision ? *precision : length.value_or(18);
            const int s = scale.value_or(0);
            if (p < 1 || p > kMaxPrecision) {
                error = typeError(2750, "Column or parameter #1: Specified column precision " +
                                            std::to_string(p) +
                                            " is greater than the maximum precision of 38.");
                return false;
            }
            if (s < 0 || s > p) {
                error = typeError(2751, "Column or parameter #1: Specified column scale " +
                                            std::to_string(s) +
                                            " is greater than the specified precision of " +
                                            std::to_string(p) + ".");
                return false;
            }
            t.precision = static_cast<uint8_t>(p);
            t.scale = static_cast<uint8_t>(s);
            t.length = decimalSize(p);
            break;
        }
        case Args::FloatPrecision: {
            const int p = n.value_or(53);
            if (p < 1 || p > 53) {
                error = typeError(2750, "Column or parameter #1: Specified column precision " +
                                            std::to_string(p) +
                                            " is greater than the maximum precision of 53.");
                return false;
            }
            // 6.5 keeps float(1..7) in four bytes.
            if (p <= 7) {
                t.type = SqlType::Real;
                t.length = 4;
            } else {
                t.length = 8;
            }
            break;
        }
    }
    out.type = t;
    out.usertype = (t.type == SqlType::Real && it->type == SqlType::Float) ? 23 : it->usertype;
    return true;
}

bool parseTypeDeclaration(std::string_view text, DeclaredType& out, Message& error) {
    const auto open = text.find('(');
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
            while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front())))
                part.remove_prefix(1);
            while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
                part.remove_suffix(1);
            int v = 0;
            const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
            if (ec != std::errc() || p != part.data() + part.size()) {
                error = typeError(102, "Incorrect syntax near '" + std::string(part) + "'.");
                return false;
            }
            args.push_back(v);
            if (comma == std::string_view::npos) break;
            inner.remove_prefix(comma + 1);
        }
    }
    std::optional<int> a = args.size() > 0 ? std::optional<int>(args[0]) : std::nullopt;
    std::optional<int> b = args.size() > 1 ? std::optional<int>(args[1]) : std::nullopt;
    if (args.size() > 2) {
        error = typeError(102, "Incorrect syntax near ','.");
        return false;
    }
    // Two numbers can only be precision and scale; one is a length or a precision.
    if (b) return resolveTypeName(name, std::nullopt, a, b, out, error);
    return resolveTypeName(name, a, std::nullopt, std::nullopt, out, error);
}

std::string_view baseTypeName(SqlType t) {
    return factsOf(t).name;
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
            if (t.length > (t.type == SqlType::NVarChar ? 4000 : kMaxCharLength))
                return name + "(max)";
            return name + "(" + std::to_string(t.length) + ")";
        default:
            return name;
    }
}

uint8_t systemTypeNumber(const ColumnType& t, bool nullable) {
    const TypeFacts& f = factsOf(t.type);
    return nullable ? f.nullableNumber : f.number;
}

int16_t userTypeNumber(const ColumnType& t) {
    return factsOf(t.type).usertype;
}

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
                default:
                    return SqlType::Int;
            }
        case 109:
            return length == 4 ? SqlType::Real : SqlType::Float;
        case 110:
            return length == 4 ? SqlType::SmallMoney : SqlType::Money;
        case 111:
            return length == 4 ? SqlType::SmallDateTime : SqlType::DateTime;
        default:
            break;
    }
    // First match, so the 8-bit types win over their n-kin.
    for (const TypeFacts& f : kFacts)
        if (f.number == type || f.nullableNumber == type) return f.type;
    return std::nullopt;
}

int32_t dataLength(const ColumnType& t) {
    switch (t.type) {
        case SqlType::Decimal:
        case SqlType::Numeric:
            return decimalSize(t.precision);
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
            return 16;
        default: {
            const int32_t fixed = fixedSize(t.type);
            return fixed ? fixed : t.length;
        }
    }
}

uint8_t displayPrecision(const ColumnType& t) {
    switch (t.type) {
        case SqlType::TinyInt:
            return 3;
        case SqlType::SmallInt:
            return 5;
        case SqlType::Int:
            return 10;
        case SqlType::BigInt:
            return 19;
        case SqlType::Bit:
            return 1;
        case SqlType::Real:
            return 7;
        case SqlType::Float:
            return 15;
        case SqlType::Money:
            return 19;
        case SqlType::SmallMoney:
            return 10;
        case SqlType::DateTime:
            return 23;
        case SqlType::SmallDateTime:
            return 16;
        case SqlType::Decimal:
        case SqlType::Numeric:
            return t.precision;
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
            return 0;
        default:
            return static_cast<uint8_t>(std::min<int32_t>(t.length, 255));
    }
}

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
ColumnType varcharType(int32_t n) {
    return {SqlType::VarChar, n, 0, 0};
}
ColumnType charType(int32_t n) {
    return {SqlType::Char, n, 0, 0};
}
ColumnType varbinaryType(int32_t n) {
    return {SqlType::VarBinary, n, 0, 0};
}
ColumnType decimalType(uint8_t precision, uint8_t scale) {
    return {SqlType::Decimal, decimalSize(precision), precision, scale};
}

ColumnType normalized(ColumnType t) {
    switch (t.type) {
        case SqlType::Char:
        case SqlType::VarChar:
        case SqlType::Binary:
        case SqlType::VarBinary:
        case SqlType::NChar:
        case SqlType::NVarChar:
            return t;
        case SqlType::Text:
        case SqlType::NText:
        case SqlType::Image:
            t.length = kLobLength;
            return t;
        case SqlType::Decimal:
        case SqlType::Numeric:
            if (t.precision == 0) t.precision = 18;
            t.length = decimalSize(t.precision);
            return t;
        default:
            t.length = dataLength(t);
            return t;
    }
}

bool isIntegerType(SqlType t) {
    return t == SqlType::TinyInt || t == SqlType::SmallInt || t == SqlType::Int ||
           t == SqlType::BigInt || t == SqlType::Bit;
}
bool isExactType(SqlType t) {
    return t == SqlType::Money || t == SqlType::SmallMoney || t == SqlType::Decimal ||
           t == SqlType::Numeric;
}
bool isApproxType(SqlType t) {
    return t == SqlType::Real || t == SqlType::Float;
}
bool isNumericType(SqlType t) {
    return isIntegerType(t) || isExactType(t) || isApproxType(t);
}
bool isCharType(SqlType t) {
    return t == SqlType::Char || t == SqlType::VarChar || t == SqlType::Text ||
           t == SqlType::NChar || t == SqlType::NVarChar || t == SqlType::NText;
}
bool isBinaryType(SqlType t) {
    return t == SqlType::Binary || t == SqlType::VarBinary || t == SqlType::Image;
}
bool isDateType(SqlType t) {
    return t == SqlType::DateTime || t == SqlType::SmallDateTime;
}
bool isUnicodeType(SqlType t) {
    return t == SqlType::NChar || t == SqlType::NVarChar || t == SqlType::NText;
}
bool isLobType(SqlType t) {
    return t == SqlType::Text || t == SqlType::NText || t == SqlType::Image;
}

int64_t typeCode(const ColumnType& t) {
    return static_cast<int64_t>(t.type) | (static_cast<int64_t>(t.precision) << 8) |
           (static_cast<int64_t>(t.scale) << 16) | (static_cast<int64_t>(t.length) << 24);
}

ColumnType typeFromCode(int64_t code) {
    ColumnType t;
    t.type = static_cast<SqlType>(code & 0xFF);
    t.precision = static_cast<uint8_t>((code >> 8) & 0xFF);
    t.scale = static_cast<uint8_t>((code >> 16) & 0xFF);
    t.length = static_cast<int32_t>(code >> 24);
    return t;
}

}  // namespace qsrv::types
