/*
 * Checks the mapping between SQL type names, the engine's ColumnType, and the numbers the catalog
 * uses for types. The main suite parses a declaration, compares each resolved field, and then goes
 * from the resolved type to its written name, its system numbers and its data length, and from
 * those back to the type. Further tests call resolveTypeName directly for what depends on context
 * or on the parser's type node, and check error numbers, texts and lines. The last test covers the
 * packed type code.
 */
#include <gtest/gtest.h>

#include "types/type_names.h"

namespace qsrv::types {
namespace {

// One declaration with all that is derived from it. declaration and written differ where several
// spellings share a type: both INT and integer are written back as int.
struct NameCase {
    const char* declaration;
    SqlType type;
    // Characters or bytes as declared for strings and binaries, and storage bytes for fixed-size
    // types. For decimals it follows from the precision: 9 digits take 5 bytes, 10 take 9, 28 take
    // 13 and 38 take 17.
    int32_t length;
    uint8_t precision;
    uint8_t scale;
    // Keeps apart names that resolve to the same type: sysname has 18 and varchar 2, though both
    // are VarChar.
    int16_t usertype;
    const char* written;  // typeName() of the result
    uint8_t typeNumber;   // NOT NULL
    // Several types share a nullable number: 38 stands for tinyint, smallint and int, which only
    // the data length of 1, 2 or 4 tells apart.
    uint8_t nullableNumber;
    // Not always equal to length: text and image have a length of 2147483647 but a data length of
    // 16.
    int32_t dataLength;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.declaration;
}

class TypeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TypeNameTest, ResolvesWithCatalogNumbers) {
    const NameCase& c = GetParam();
    DeclaredType t;
    Message error;
    // An ASSERT, because the checks below read t, which holds nothing useful after a failed parse.
    ASSERT_TRUE(parseTypeDeclaration(c.declaration, t, error)) << error.text;
    EXPECT_EQ(t.type.type, c.type);
    EXPECT_EQ(t.type.length, c.length);
    EXPECT_EQ(t.type.precision, c.precision);
    EXPECT_EQ(t.type.scale, c.scale);
    EXPECT_EQ(t.usertype, c.usertype);
    EXPECT_EQ(typeName(t.type), c.written);
    EXPECT_EQ(systemTypeNumber(t.type, false), c.typeNumber);
    EXPECT_EQ(systemTypeNumber(t.type, true), c.nullableNumber);
    EXPECT_EQ(dataLength(t.type), c.dataLength);
    // The catalog number and length lead back to the same type.
    EXPECT_EQ(typeFromSystemNumber(c.nullableNumber, dataLength(t.type)), t.type.type);
}

// The spellings test the parser as well: upper case, two spaces inside double precision, and a
// space after the comma. Missing sizes take defaults, so decimal becomes 18,0 and char becomes
// length 1. The number after float chooses the type and is then dropped: float(7) is real,
// float(15) is float.
INSTANTIATE_TEST_SUITE_P(
    Declarations, TypeNameTest,
    ::testing::Values(
        NameCase{"tinyint", SqlType::TinyInt, 1, 0, 0, 5, "tinyint", 48, 38, 1},
        NameCase{"smallint", SqlType::SmallInt, 2, 0, 0, 6, "smallint", 52, 38, 2},
        NameCase{"INT", SqlType::Int, 4, 0, 0, 7, "int", 56, 38, 4},
        NameCase{"integer", SqlType::Int, 4, 0, 0, 7, "int", 56, 38, 4},
        NameCase{"bit", SqlType::Bit, 1, 0, 0, 16, "bit", 50, 50, 1},
        NameCase{"real", SqlType::Real, 4, 0, 0, 23, "real", 59, 109, 4},
        NameCase{"float", SqlType::Float, 8, 0, 0, 8, "float", 62, 109, 8},
        NameCase{"float(7)", SqlType::Real, 4, 0, 0, 23, "real", 59, 109, 4},
        NameCase{"float(15)", SqlType::Float, 8, 0, 0, 8, "float", 62, 109, 8},
        NameCase{"double  precision", SqlType::Float, 8, 0, 0, 8, "float", 62, 109, 8},
        NameCase{"money", SqlType::Money, 8, 0, 0, 11, "money", 60, 110, 8},
        NameCase{"smallmoney", SqlType::SmallMoney, 4, 0, 0, 21, "smallmoney", 122, 110, 4},
        NameCase{"datetime", SqlType::DateTime, 8, 0, 0, 12, "datetime", 61, 111, 8},
        NameCase{"smalldatetime", SqlType::SmallDateTime, 4, 0, 0, 22, "smalldatetime", 58, 111, 4},
        NameCase{"decimal", SqlType::Decimal, 9, 18, 0, 24, "decimal(18,0)", 55, 106, 9},
        NameCase{"dec(5)", SqlType::Decimal, 5, 5, 0, 24, "decimal(5,0)", 55, 106, 5},
        NameCase{"numeric(9, 2)", SqlType::Numeric, 5, 9, 2, 10, "numeric(9,2)", 63, 108, 5},
        NameCase{"numeric(10,2)", SqlType::Numeric, 9, 10, 2, 10, "numeric(10,2)", 63, 108, 9},
        NameCase{"decimal(28,4)", SqlType::Decimal, 13, 28, 4, 24, "decimal(28,4)", 55, 106, 13},
        NameCase{"decimal(38,10)", SqlType::Decimal, 17, 38, 10, 24, "decimal(38,10)", 55, 106, 17},
        NameCase{"char", SqlType::Char, 1, 0, 0, 1, "char(1)", 47, 47, 1},
        NameCase{"character(10)", SqlType::Char, 10, 0, 0, 1, "char(10)", 47, 47, 10},
        NameCase{"varchar(10)", SqlType::VarChar, 10, 0, 0, 2, "varchar(10)", 39, 39, 10},
        NameCase{"text", SqlType::Text, 2147483647, 0, 0, 19, "text", 35, 35, 16},
        NameCase{"binary(4)", SqlType::Binary, 4, 0, 0, 3, "binary(4)", 45, 45, 4},
        NameCase{"varbinary(16)", SqlType::VarBinary, 16, 0, 0, 4, "varbinary(16)", 37, 37, 16},
        NameCase{"image", SqlType::Image, 2147483647, 0, 0, 20, "image", 34, 34, 16},
        NameCase{"sysname", SqlType::VarChar, 30, 0, 0, 18, "varchar(30)", 39, 39, 30},
        NameCase{"timestamp", SqlType::VarBinary, 8, 0, 0, 80, "varbinary(8)", 37, 37, 8},
        NameCase{"nvarchar(20)", SqlType::NVarChar, 20, 0, 0, 28, "nvarchar(20)", 231, 231, 20},
        NameCase{"uniqueidentifier", SqlType::UniqueIdentifier, 16, 0, 0, 36, "uniqueidentifier",
                 36, 36, 16},
        NameCase{"XML", SqlType::Xml, 2147483647, 0, 0, 44, "xml", 241, 241, 2147483647},
        NameCase{"sql_variant", SqlType::SqlVariant, 8016, 0, 0, 98, "sql_variant", 98, 98, 8016}));

// A bare varchar has length 30 in a conversion but 1 in a declaration, so callers must pass
// inConvert correctly or strings are cut to one character.
TEST(TypeNameTest, ConvertDefaultsCharacterLengthTo30) {
    DeclaredType t;
    Message error;
    ASSERT_TRUE(resolveTypeName("varchar", std::nullopt, std::nullopt, std::nullopt, t, error,
                                /*inConvert=*/true));
    EXPECT_EQ(t.type.length, 30);
    // t still holds 30 from the call above, so this also shows that the length is set anew.
    ASSERT_TRUE(resolveTypeName("varchar", std::nullopt, std::nullopt, std::nullopt, t, error));
    EXPECT_EQ(t.type.length, 1);
}

TEST(TypeNameTest, NewerClientsParameterTypes) {
    // The parser gives (max) as length -1.
    struct Case {
        const char* name;
        // For the date and time types this carries the fractional-seconds precision. An absent
        // value and 0 must stay distinct: time without one gets 7, while datetime2 with 0 stays
        // datetime2(0).
        std::optional<int> length;
        const char* written;
    } cases[] = {{"nvarchar", -1, "nvarchar(max)"},          {"varchar", -1, "varchar(max)"},
                 {"varbinary", -1, "varbinary(max)"},        {"datetime2", 7, "datetime2(7)"},
                 {"datetime2", 0, "datetime2(0)"},           {"time", std::nullopt, "time(7)"},
                 {"datetimeoffset", 3, "datetimeoffset(3)"}, {"date", std::nullopt, "date"}};
    for (const Case& c : cases) {
        DeclaredType t;
        Message error;
        ASSERT_TRUE(resolveTypeName(c.name, c.length, std::nullopt, std::nullopt, t, error))
            << c.name << ": " << error.text;
        EXPECT_EQ(typeName(t.type), c.written) << c.name;
    }
}

// The overload for the parser's node must pass on precision and scale. No length is set here, as
// numeric does not use one.
TEST(TypeNameTest, AcceptsTheParserTypeName) {
    tsql::TypeName name;
    name.name = "numeric";
    name.precision = 12;
    name.scale = 3;
    DeclaredType t;
    Message error;
    ASSERT_TRUE(resolveTypeName(name, t, error));
    EXPECT_EQ(typeName(t.type), "numeric(12,3)");
}

struct BadName {
    const char* declaration;
    int number;
};

void PrintTo(const BadName& c, std::ostream* os) {
    *os << c.declaration;
}

class BadTypeNameTest : public ::testing::TestWithParam<BadName> {};

// The checks are EXPECTs so that a wrongly accepted declaration still reports the number, severity
// and text it left.
TEST_P(BadTypeNameTest, FailsWithServerMessage) {
    DeclaredType t;
    Message error;
    EXPECT_FALSE(parseTypeDeclaration(GetParam().declaration, t, error));
    EXPECT_EQ(error.number, GetParam().number) << error.text;
    EXPECT_EQ(error.severity, 16);
    EXPECT_FALSE(error.text.empty());
}

// Each way to fail has its own number: unknown name 2715, zero length 1001, length above the limit
// 131, precision above 38 2750, scale above precision 2751. 2716 is for a size on a type that
// takes none.
INSTANTIATE_TEST_SUITE_P(Errors, BadTypeNameTest,
                         ::testing::Values(BadName{"varchr(10)", 2715}, BadName{"varchar(0)", 1001},
                                           BadName{"varchar(9000)", 131},
                                           BadName{"decimal(39,0)", 2750},
                                           BadName{"decimal(5,6)", 2751}, BadName{"int(4)", 2716},
                                           BadName{"uniqueidentifier(16)", 2716},
                                           BadName{"sql_variant(10)", 2716},
                                           BadName{"xml(1)", 2716}));

// The text SQL Server gives, with the line of the statement.
TEST(TypeNameMessageTest, ZeroLengthNamesItsLine) {
    DeclaredType t;
    Message error;
    ASSERT_FALSE(parseTypeDeclaration("varchar(0)", t, error));
    EXPECT_EQ(error.text, "Line 1: Length or precision specification 0 is not valid.");
    tsql::TypeName name;
    name.name = "char";
    name.length = -5;
    name.line = 3;
    ASSERT_FALSE(resolveTypeName(name, t, error));
    EXPECT_EQ(error.text, "Line 3: Length or precision specification -5 is not valid.");
    EXPECT_EQ(error.line, 3);
}

// typeFromCode must undo typeCode without loss. The samples strain different fields: decimal has
// nonzero precision and scale, and Text has the largest 32-bit signed length. Fields are compared
// one by one, so a failure names the one that was lost.
TEST(TypeCodeTest, RoundTripsEveryField) {
    const ColumnType types[] = {intType(), decimalType(38, 10), varcharType(8000),
                                ColumnType{SqlType::Text, 2147483647, 0, 0}, moneyType()};
    for (const ColumnType& t : types) {
        const ColumnType back = typeFromCode(typeCode(t));
        EXPECT_EQ(back.type, t.type);
        EXPECT_EQ(back.length, t.length);
        EXPECT_EQ(back.precision, t.precision);
        EXPECT_EQ(back.scale, t.scale);
    }
}

}  // namespace
}  // namespace qsrv::types
