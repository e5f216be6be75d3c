/*
 * Works out the result type of a built-in scalar function from its name and argument types,
 * without evaluating anything. A constant table maps each name to its argument limits and a rule,
 * and functionResultType checks the count before it applies the rule. Most rules look only at
 * types, but a few need the value of a constant argument, which the caller passes in a parallel
 * span. On success only the output type is written; a rejected call fills in the error message
 * instead.
 */
#include <algorithm>
#include <array>

#include "result_types.h"
#include "temporal.h"
#include "type_error.h"
#include "type_names.h"

// The result types of the built-in scalar functions.
namespace qsrv::types {

namespace {

// Ways to derive a result type, shared by functions that behave alike. A new rule also needs a
// case in the switch of functionResultType.
enum class Rule : uint8_t {
    Int,
    Float,
    DateTime,
    Name,           // varchar(30), as sysname
    SameAsFirst,    // isnull
    Substring,      // varchar(n) / varbinary(n) of the first argument
    StringOfFirst,  // varchar(n) of the first argument
    // varchar or nvarchar at full length, since the result can be longer than the first argument.
    LongString,
    Char1,
    NChar1,
    Char4,
    // char(n), n the constant second argument, 10 without one.
    Str,
    // The type of the third argument if it is a date or time type, else datetime.
    DateAdd,
    Math,   // abs, round, sign: the argument's type, strings as float
    Floor,  // floor, ceiling: decimals lose their scale
    // Like Math, but decimals widen to the maximum precision and small types to int, money or
    // float.
    Power,
    BigInt,
    Date,            // date
    DateTime2,       // datetime2(7)
    DateTimeOffset,  // datetimeoffset(7)
    ToOffset,        // datetimeoffset of the first argument's scale
    TimeFromParts,   // time(p), p the last argument
    // datetime2(p), p the last argument
    DateTime2FromParts,
    Guid,     // newid
    Variant,  // sql_variant_property
};

// Both limits are inclusive. Names are compared exactly, so they are stored in lower case and
// callers have to pass them that way.
struct FunctionEntry {
    std::string_view name;
    uint8_t minArgs;
    uint8_t maxArgs;
    Rule rule;
};

// The minimum counts also protect the switch in functionResultType, which reads args[0] or args[2]
// without a further check: an entry must require at least as many arguments as its rule reads.
constexpr std::array kFunctions{
    FunctionEntry{"isnull", 2, 2, Rule::SameAsFirst},
    FunctionEntry{"substring", 3, 3, Rule::Substring},
    FunctionEntry{"datalength", 1, 1, Rule::Int},
    FunctionEntry{"len", 1, 1, Rule::Int},
    FunctionEntry{"rtrim", 1, 1, Rule::StringOfFirst},
    FunctionEntry{"ltrim", 1, 1, Rule::StringOfFirst},
    FunctionEntry{"upper", 1, 1, Rule::StringOfFirst},
    FunctionEntry{"lower", 1, 1, Rule::StringOfFirst},
    FunctionEntry{"reverse", 1, 1, Rule::StringOfFirst},
    FunctionEntry{"right", 2, 2, Rule::StringOfFirst},
    FunctionEntry{"left", 2, 2, Rule::StringOfFirst},
    FunctionEntry{"getdate", 0, 0, Rule::DateTime},
    FunctionEntry{"user_name", 0, 1, Rule::Name},
    FunctionEntry{"db_name", 0, 1, Rule::Name},
    FunctionEntry{"suser_name", 0, 1, Rule::Name},
    FunctionEntry{"object_name", 1, 2, Rule::Name},
    FunctionEntry{"host_name", 0, 0, Rule::Name},
    FunctionEntry{"app_name", 0, 0, Rule::Name},
    FunctionEntry{"object_id", 1, 1, Rule::Int},
    FunctionEntry{"db_id", 0, 1, Rule::Int},
    FunctionEntry{"user_id", 0, 1, Rule::Int},
    FunctionEntry{"suser_id", 0, 1, Rule::Int},
    FunctionEntry{"abs", 1, 1, Rule::Math},
    FunctionEntry{"round", 2, 3, Rule::Math},
    FunctionEntry{"sign", 1, 1, Rule::Math},
    FunctionEntry{"degrees", 1, 1, Rule::Math},
    FunctionEntry{"radians", 1, 1, Rule::Math},
    FunctionEntry{"floor", 1, 1, Rule::Floor},
    FunctionEntry{"ceiling", 1, 1, Rule::Floor},
    FunctionEntry{"power", 2, 2, Rule::Power},
    FunctionEntry{"sqrt", 1, 1, Rule::Float},
    FunctionEntry{"exp", 1, 1, Rule::Float},
    FunctionEntry{"log", 1, 1, Rule::Float},
    FunctionEntry{"log10", 1, 1, Rule::Float},
    FunctionEntry{"sin", 1, 1, Rule::Float},
    FunctionEntry{"cos", 1, 1, Rule::Float},
    FunctionEntry{"tan", 1, 1, Rule::Float},
    FunctionEntry{"cot", 1, 1, Rule::Float},
    FunctionEntry{"asin", 1, 1, Rule::Float},
    FunctionEntry{"acos", 1, 1, Rule::Float},
    FunctionEntry{"atan", 1, 1, Rule::Float},
    FunctionEntry{"atn2", 2, 2, Rule::Float},
    FunctionEntry{"pi", 0, 0, Rule::Float},
    FunctionEntry{"rand", 0, 1, Rule::Float},
    FunctionEntry{"charindex", 2, 3, Rule::Int},
    FunctionEntry{"patindex", 2, 2, Rule::Int},
    FunctionEntry{"ascii", 1, 1, Rule::Int},
    FunctionEntry{"difference", 2, 2, Rule::Int},
    FunctionEntry{"replicate", 2, 2, Rule::LongString},
    FunctionEntry{"space", 1, 1, Rule::LongString},
    FunctionEntry{"stuff", 4, 4, Rule::LongString},
    FunctionEntry{"char", 1, 1, Rule::Char1},
    FunctionEntry{"unicode", 1, 1, Rule::Int},
    FunctionEntry{"nchar", 1, 1, Rule::NChar1},
    FunctionEntry{"soundex", 1, 1, Rule::Char4},
    FunctionEntry{"str", 1, 3, Rule::Str},
    FunctionEntry{"datepart", 2, 2, Rule::Int},
    FunctionEntry{"datename", 2, 2, Rule::Name},
    FunctionEntry{"datediff", 3, 3, Rule::Int},
    FunctionEntry{"dateadd", 3, 3, Rule::DateAdd},
    FunctionEntry{"datediff_big", 3, 3, Rule::BigInt},
    FunctionEntry{"sysdatetime", 0, 0, Rule::DateTime2},
    FunctionEntry{"sysutcdatetime", 0, 0, Rule::DateTime2},
    FunctionEntry{"sysdatetimeoffset", 0, 0, Rule::DateTimeOffset},
    FunctionEntry{"todatetimeoffset", 2, 2, Rule::ToOffset},
    FunctionEntry{"switchoffset", 2, 2, Rule::ToOffset},
    FunctionEntry{"datefromparts", 3, 3, Rule::Date},
    FunctionEntry{"timefromparts", 5, 5, Rule::TimeFromParts},
    FunctionEntry{"datetime2fromparts", 8, 8, Rule::DateTime2FromParts},
    FunctionEntry{"eomonth", 1, 2, Rule::Date},
    FunctionEntry{"newid", 0, 0, Rule::Guid},
    FunctionEntry{"sql_variant_property", 2, 2, Rule::Variant},
};

const FunctionEntry* findFunction(std::string_view name) {
    const auto it = std::find_if(kFunctions.begin(), kFunctions.end(),
                                 [&](const FunctionEntry& e) { return e.name == name; });
    // The pointer refers to the constant table, so it stays valid for the life of the program.
    return it == kFunctions.end() ? nullptr : &*it;
}

// text, ntext and the (max) types give (max) results: no value of theirs is cut.
ColumnType stringOf(const ColumnType& t) {
    // Has to come before the general test for large types, which would turn ntext into varchar and
    // lose Unicode.
    if (t.type == SqlType::NText) return {SqlType::NVarChar, kLobLength, 0, 0};
    if (isLobType(t.type)) return varcharType(kLobLength);
    // Tested before isCharType so that Unicode strings give nvarchar. A length of 0 is raised to
    // 1, so varchar(0) gives varchar(1).
    if (isUnicodeType(t.type)) return {SqlType::NVarChar, std::max<int32_t>(t.length, 1), 0, 0};
    if (isCharType(t.type)) return varcharType(std::max<int32_t>(t.length, 1));
    if (isBinaryType(t.type)) return varcharType(std::max<int32_t>(t.length, 1));
    // Types that are neither strings nor binary get room for their text form: an int argument
    // gives varchar(30).
    return varcharType(30);
}

Message invalidOperand(SqlType t, std::string_view function) {
    return typeError(8117, "Operand data type " + std::string(baseTypeName(t)) +
                               " is invalid for " + std::string(function) + " function.");
}

}  // namespace

bool isBuiltinFunction(std::string_view name) {
    return findFunction(name) != nullptr;
}

bool functionResultType(std::string_view name, std::span<const ColumnType> args, ColumnType& out,
                        Message& error) {
    // With no constants known, str falls back to char(10), and timefromparts and
    // datetime2fromparts are refused because their scale cannot be determined.
    return functionResultType(name, args, {}, out, error);
}

bool functionResultType(std::string_view name, std::span<const ColumnType> args,
                        std::span<const std::optional<int64_t>> constants, ColumnType& out,
                        Message& error) {
    const FunctionEntry* f = findFunction(name);
    if (!f) {
        error = typeError(
            195, "'" + std::string(name) + "' is not a recognized built-in function name.");
        // Replaces the severity typeError chose; the wrong-count error below does the same, while
        // the errors raised inside the rules keep theirs.
        error.severity = 15;
        return false;
    }
    if (args.size() < f->minArgs || args.size() > f->maxArgs) {
        // Names the limit that was broken: round takes 2 to 3 arguments, so one argument reports 2
        // and four report 3.
        const int n = args.size() < f->minArgs ? f->minArgs : f->maxArgs;
        error = typeError(174, "The " + std::string(name) + " function requires " +
                                   std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ".");
        error.severity = 15;
        return false;
    }
    // The span may be shorter than args or empty. A missing entry and an argument that is not
    // constant look the same to the rules.
    auto constant = [&](size_t i) -> std::optional<int64_t> {
        return i < constants.size() ? constants[i] : std::nullopt;
    };
    switch (f->rule) {
        case Rule::Int:
            out = intType();
            return true;
        case Rule::Float:
            out = floatType();
            return true;
        case Rule::DateTime:
            out = dateTimeType();
            return true;
        case Rule::Name:
            out = varcharType(30);
            return true;
        case Rule::SameAsFirst:
            // The second argument has no influence: isnull of a varchar(5) and a varchar(50) is
            // varchar(5).
            out = args[0];
            return true;
        case Rule::Substring:
            // Binary input stays binary here, whereas StringOfFirst turns it into varchar. The
            // start and length arguments are not used, so the result is as long as the whole first
            // argument.
            if (isBinaryType(args[0].type)) {
                out = varbinaryType(isLobType(args[0].type) ? kLobLength
                                                            : std::max(args[0].length, 1));
            } else {
                out = stringOf(args[0]);
            }
            return true;
        case Rule::StringOfFirst:
            out = stringOf(args[0]);
            return true;
        // The name test is needed because the argument of space is a count, not a string whose
        // type could carry over. For stuff only the first argument decides, whatever the type of
        // the inserted text.
        case Rule::LongString:
            // Of a (max) string, a (max) string; else as long as varchar (nvarchar for
            // Unicode) allows, as SQL Server's replicate, space and stuff.
            if (!args.empty() && (isCharType(args[0].type) || isBinaryType(args[0].type)) &&
                isUnbounded(args[0]))
                out = stringOf(ColumnType{args[0].type, kLobLength, 0, 0});
            else if (name != "space" && !args.empty() && isUnicodeType(args[0].type))
                out = ColumnType{SqlType::NVarChar, typeFacts(SqlType::NVarChar).maxLength, 0, 0};
            else
                out = varcharType(kMaxCharLength);
            return true;
        case Rule::Char1:
            out = charType(1);
            return true;
        case Rule::NChar1:
            out = ColumnType{SqlType::NChar, 1, 0, 0};
            return true;
        case Rule::Char4:
            out = charType(4);
            return true;
        case Rule::Str: {
            // A length that is not constant also counts as 10. Clamping happens in 64 bits, before
            // the narrowing cast, so a huge constant becomes kMaxCharLength and does not wrap; 0
            // becomes 1.
            const int64_t len = constant(1).value_or(10);
            out = charType(static_cast<int32_t>(std::clamp<int64_t>(len, 1, kMaxCharLength)));
            return true;
        }
        case Rule::BigInt:
            out = normalized(ColumnType{SqlType::BigInt, 8, 0, 0});
            return true;
        case Rule::Date:
            out = temporalType(SqlType::Date);
            return true;
        case Rule::DateTime2:
            out = temporalType(SqlType::DateTime2);
            return true;
        case Rule::DateTimeOffset:
            out = temporalType(SqlType::DateTimeOffset);
            return true;
        case Rule::ToOffset:
            // datetime is given scale 3. Other temporal types pass on their own, so datetime2(5)
            // gives datetimeoffset(5), while date and strings get the default scale.
            out = temporalType(SqlType::DateTimeOffset,
                               args[0].type == SqlType::DateTime ? 3
                               : isTemporalType(args[0].type) && args[0].type != SqlType::Date
                                   ? args[0].scale
                                   : kDefaultTemporalScale);
            return true;
        case Rule::TimeFromParts:
        case Rule::DateTime2FromParts: {
            // The scale is part of the result type, so it has to be known before the statement
            // runs: a constant 3 as last argument gives time(3) or datetime2(3). NULL or a
            // computed value has no constant and is refused like 8 or -1. The range check also
            // makes the cast to uint8_t below lossless.
            const auto p = constant(args.size() - 1);
            if (!p || *p < 0 || *p > 7) {
                error =
                    typeError(10760, std::string("Scale argument is not valid. Valid "
                                                 "expressions for data type ") +
                                         (f->rule == Rule::TimeFromParts ? "time" : "datetime2") +
                                         " scale argument are integer constants and "
                                         "integer constant expressions.");
                return false;
            }
            out = temporalType(f->rule == Rule::TimeFromParts ? SqlType::Time : SqlType::DateTime2,
                               static_cast<uint8_t>(*p));
            return true;
        }
        case Rule::DateAdd:
            // The date is the third argument, after the part and the number. Types outside the
            // temporal group and smalldatetime, strings included, give datetime.
            if (isTemporalType(args[2].type)) {
                out = normalized(args[2]);
                return true;
            }
            out = args[2].type == SqlType::SmallDateTime
                      ? normalized({SqlType::SmallDateTime, 4, 0, 0})
                      : dateTimeType();
            return true;
        case Rule::Math:
            // Strings are tested first so that they become float and do not reach the operand
            // error below.
            if (isCharType(args[0].type)) {
                out = floatType();
            } else if (!isNumericType(args[0].type)) {
                error = invalidOperand(args[0].type, name);
                return false;
            } else {
                // bit widens to int; other numeric types come back unchanged, so decimal(9,2)
                // keeps both precision and scale.
                out = args[0].type == SqlType::Bit ? intType() : args[0];
            }
            return true;
        case Rule::Floor:
            if (isCharType(args[0].type)) {
                out = floatType();
            } else if (!isNumericType(args[0].type)) {
                error = invalidOperand(args[0].type, name);
                return false;
            } else if (args[0].type == SqlType::Decimal || args[0].type == SqlType::Numeric) {
                // decimal(9,2) becomes decimal(9,0). A precision of 0 is raised to 1.
                out = decimalType(std::max<uint8_t>(args[0].precision, 1), 0);
                // Keeps decimal and numeric apart, since decimalType is not told which of the two
                // the argument was.
                out.type = args[0].type;
            } else {
                out = args[0].type == SqlType::Bit ? intType() : args[0];
            }
            return true;
        case Rule::Power:
            // Only the base decides; the type of the exponent is never looked at. real gives
            // float, as strings do.
            if (isCharType(args[0].type) || isApproxType(args[0].type)) {
                out = floatType();
            } else if (!isNumericType(args[0].type)) {
                error = invalidOperand(args[0].type, "power");
                return false;
            } else if (args[0].type == SqlType::Decimal || args[0].type == SqlType::Numeric) {
                // Powers grow quickly, so the precision goes to the maximum while the base's scale
                // stays: decimal(5,2) gives decimal(kMaxPrecision,2).
                out = decimalType(kMaxPrecision, args[0].scale);
                out.type = args[0].type;
            } else if (isExactType(args[0].type)) {
                // decimal and numeric were taken by the branch above, so this covers the other
                // exact types, and smallmoney widens to money.
                out = moneyType();
            } else {
                // bigint stays bigint; the remaining numeric types, bit among them, give int.
                out = args[0].type == SqlType::BigInt ? normalized({SqlType::BigInt, 8, 0, 0})
                                                      : intType();
            }
            return true;
        case Rule::Guid:
            out = ColumnType{SqlType::UniqueIdentifier, 16, 0, 0};
            return true;
        case Rule::Variant:
            out = ColumnType{SqlType::SqlVariant, kVariantLength, 0, 0};
            return true;
    }
    // Each current rule returns from its case, so this is reached only by a rule without one, and
    // error is then left as the caller passed it.
    return false;
}

}  // namespace qsrv::types
