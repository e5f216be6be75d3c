/*
 * Checks how the engine derives the type of an expression from the types of its operands. Four
 * table-driven suites take the same path: t() turns declaration strings into ColumnType values,
 * the function under test fills either out or error, and the outcome becomes one string that is
 * compared with the row. A wrong type, an unexpected failure and a wrong error number therefore
 * all show up as a string mismatch. Plain tests at the end cover constant argument values and
 * literals, which the rows cannot express. The rows also rely on parseTypeDeclaration and
 * typeName, so a break in either shows up here too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "types/result_types.h"
#include "types/type_names.h"

namespace qsrv::types {
namespace {

// Lets the rows spell types as SQL text. The check is EXPECT_TRUE because the ASSERT macros return
// without a value and so compile only in void functions. After a failed parse the test goes on
// with whatever d holds, so look at this failure before the mismatch that follows it.
ColumnType t(const char* declaration) {
    DeclaredType d;
    Message error;
    EXPECT_TRUE(parseTypeDeclaration(declaration, d, error)) << declaration;
    return d.type;
}

struct ArithCase {
    // Also serves as an index into the symbol table in PrintTo.
    ArithOp op;
    const char* a;
    const char* b;
    const char* result;  // typeName of the result, or "error NNN"
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as ArithCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ArithCase& c, std::ostream* os) {
    // Indexed by the numeric value of op, so the order must follow the ArithOp enumerators, and a
    // new operator needs an entry here before a row uses it.
    static const char* const kSymbols[] = {"+", "-", "*", "/", "%"};
    *os << c.a << ' ' << kSymbols[static_cast<int>(c.op)] << ' ' << c.b;
}

class ArithmeticTypeTest : public ::testing::TestWithParam<ArithCase> {};

// Operand order matters in the rows: a is the left side and b the right, which is why datetime +
// int and int + datetime are separate cases.
TEST_P(ArithmeticTypeTest, ComputesResultType) {
    const ArithCase& c = GetParam();
    ColumnType out;
    Message error;
    const bool ok = arithmeticResultType(c.op, t(c.a), t(c.b), out, error);
    // The row's text is read as a type name on success and as an error number on failure, so one
    // column covers both. The left side is a std::string, which makes this a comparison of text
    // and not of pointers.
    EXPECT_EQ(ok ? typeName(out) : "error " + std::to_string(error.number), c.result)
        << c.a << " op " << c.b << ": " << error.text;
}

// Addition of decimals keeps the larger integer part and the larger scale, plus one carry digit:
// decimal(5,2) + decimal(7,3) has 4 + 3 + 1 = 8 digits. An int counts as decimal(10,0), giving 10
// + 2 + 1 = 13 with decimal(5,2), and money as decimal(19,4), giving 15 + 4 + 1 = 20. Products add
// precisions plus one, and scales: 5 + 7 + 1 = 13 and 2 + 3 = 5. The quotient has scale 2 + 7 + 1
// = 10 and precision 5 - 2 + 3 + 10 = 16. Past 38 digits the scale gives way: 39,10 becomes 38,9,
// while 77,40 stops at scale 6.
INSTANTIATE_TEST_SUITE_P(
    Operators, ArithmeticTypeTest,
    ::testing::Values(ArithCase{ArithOp::Add, "int", "int", "int"},
                      ArithCase{ArithOp::Add, "tinyint", "tinyint", "tinyint"},
                      ArithCase{ArithOp::Add, "tinyint", "smallint", "smallint"},
                      ArithCase{ArithOp::Add, "bit", "bit", "int"},
                      ArithCase{ArithOp::Divide, "int", "int", "int"},
                      ArithCase{ArithOp::Modulo, "int", "smallint", "int"},
                      ArithCase{ArithOp::Add, "int", "money", "money"},
                      ArithCase{ArithOp::Multiply, "money", "money", "money"},
                      ArithCase{ArithOp::Add, "smallmoney", "smallmoney", "smallmoney"},
                      ArithCase{ArithOp::Add, "smallmoney", "money", "money"},
                      ArithCase{ArithOp::Add, "int", "decimal(5,2)", "decimal(13,2)"},
                      ArithCase{ArithOp::Add, "decimal(5,2)", "decimal(7,3)", "decimal(8,3)"},
                      ArithCase{ArithOp::Subtract, "decimal(5,2)", "decimal(7,3)", "decimal(8,3)"},
                      ArithCase{ArithOp::Multiply, "decimal(5,2)", "decimal(7,3)", "decimal(13,5)"},
                      ArithCase{ArithOp::Divide, "decimal(5,2)", "decimal(7,3)", "decimal(16,10)"},
                      ArithCase{ArithOp::Add, "decimal(38,10)", "decimal(38,10)", "decimal(38,9)"},
                      ArithCase{ArithOp::Multiply, "decimal(38,20)", "decimal(38,20)",
                                "decimal(38,6)"},
                      ArithCase{ArithOp::Add, "money", "decimal(5,2)", "decimal(20,4)"},
                      ArithCase{ArithOp::Add, "numeric(5,2)", "int", "numeric(13,2)"},
                      ArithCase{ArithOp::Add, "float", "int", "float"},
                      ArithCase{ArithOp::Add, "real", "int", "real"},
                      ArithCase{ArithOp::Add, "real", "float", "float"},
                      ArithCase{ArithOp::Multiply, "money", "float", "float"},
                      ArithCase{ArithOp::Add, "decimal(5,2)", "float", "float"},
                      ArithCase{ArithOp::Add, "varchar(3)", "varchar(4)", "varchar(7)"},
                      ArithCase{ArithOp::Add, "char(2)", "char(3)", "char(5)"},
                      ArithCase{ArithOp::Add, "char(2)", "varchar(3)", "varchar(5)"},
                      ArithCase{ArithOp::Add, "varchar(8000)", "varchar(10)", "varchar(8000)"},
                      ArithCase{ArithOp::Add, "binary(2)", "varbinary(3)", "varbinary(5)"},
                      ArithCase{ArithOp::Add, "varchar(3)", "int", "int"},
                      ArithCase{ArithOp::Multiply, "money", "varchar(5)", "money"},
                      ArithCase{ArithOp::Add, "datetime", "int", "datetime"},
                      ArithCase{ArithOp::Add, "int", "datetime", "datetime"},
                      ArithCase{ArithOp::Subtract, "datetime", "float", "datetime"},
                      ArithCase{ArithOp::Add, "smalldatetime", "int", "smalldatetime"},
                      ArithCase{ArithOp::Subtract, "datetime", "datetime", "datetime"},
                      ArithCase{ArithOp::Subtract, "varchar(3)", "varchar(4)", "error 403"},
                      ArithCase{ArithOp::Multiply, "datetime", "int", "error 403"},
                      ArithCase{ArithOp::Add, "text", "varchar(3)", "error 403"},
                      ArithCase{ArithOp::Modulo, "int", "float", "error 403"},
                      ArithCase{ArithOp::Modulo, "money", "int", "error 403"},
                      ArithCase{ArithOp::Add, "varchar(3)", "varbinary(3)", "error 257"}));

// result follows the same convention as in ArithCase: a type name, or "error NNN" when the
// aggregate must refuse the argument.
struct AggregateCase {
    Aggregate agg;
    const char* arg;
    const char* result;
};

void PrintTo(const AggregateCase& c, std::ostream* os) {
    // Indexed by the numeric value of agg, so the names must stay in the order of the Aggregate
    // enumerators.
    static const char* const kNames[] = {"count", "sum", "avg", "min", "max"};
    *os << kNames[static_cast<int>(c.agg)] << '(' << c.arg << ')';
}

class AggregateTypeTest : public ::testing::TestWithParam<AggregateCase> {};

// Only the argument's type goes in. Whether the column is nullable or has rows plays no part in
// the result type.
TEST_P(AggregateTypeTest, ComputesResultType) {
    const AggregateCase& c = GetParam();
    ColumnType out;
    Message error;
    const bool ok = aggregateResultType(c.agg, t(c.arg), out, error);
    EXPECT_EQ(ok ? typeName(out) : "error " + std::to_string(error.number), c.result) << c.arg;
}

// Sum widens small types: tinyint to int, smallmoney to money, real to float. For decimals it
// raises the precision to 38 and keeps the scale. Avg also raises the scale to at least 6, so
// scale 2 becomes 6 but scale 8 stays 8. Min and Max return the argument's type unchanged, which
// is why they accept varchar where Sum fails with 409. The numeric and decimal spellings are kept
// apart in the results.
INSTANTIATE_TEST_SUITE_P(
    Aggregates, AggregateTypeTest,
    ::testing::Values(AggregateCase{Aggregate::Count, "varchar(5)", "int"},
                      AggregateCase{Aggregate::Sum, "tinyint", "int"},
                      AggregateCase{Aggregate::Sum, "int", "int"},
                      AggregateCase{Aggregate::Sum, "money", "money"},
                      AggregateCase{Aggregate::Sum, "smallmoney", "money"},
                      AggregateCase{Aggregate::Sum, "decimal(10,2)", "decimal(38,2)"},
                      AggregateCase{Aggregate::Avg, "decimal(10,2)", "decimal(38,6)"},
                      AggregateCase{Aggregate::Avg, "numeric(10,8)", "numeric(38,8)"},
                      AggregateCase{Aggregate::Avg, "int", "int"},
                      AggregateCase{Aggregate::Avg, "money", "money"},
                      AggregateCase{Aggregate::Sum, "real", "float"},
                      AggregateCase{Aggregate::Sum, "float", "float"},
                      AggregateCase{Aggregate::Sum, "varchar(5)", "error 409"},
                      AggregateCase{Aggregate::Avg, "datetime", "error 409"},
                      AggregateCase{Aggregate::Sum, "bit", "error 409"},
                      AggregateCase{Aggregate::Min, "varchar(5)", "varchar(5)"},
                      AggregateCase{Aggregate::Max, "datetime", "datetime"},
                      AggregateCase{Aggregate::Max, "text", "error 409"}));

// types is a vector because the rows vary in length: most have two branches, one has three.
struct CommonCase {
    std::vector<const char*> types;
    const char* result;
};

void PrintTo(const CommonCase& c, std::ostream* os) {
    // The separator is written before each element except the first, so no trailing comma is left.
    for (std::size_t i = 0; i < c.types.size(); ++i) *os << (i ? ", " : "") << c.types[i];
}

class CommonTypeTest : public ::testing::TestWithParam<CommonCase> {};

// The result may equal none of the inputs: precedence picks the type, and then its size is widened
// until the values of every branch fit.
TEST_P(CommonTypeTest, TakesHighestPrecedenceWideEnough) {
    std::vector<ColumnType> types;
    for (const char* d : GetParam().types) types.push_back(t(d));
    ColumnType out;
    Message error;
    const bool ok = commonType(types, out, error);
    EXPECT_EQ(ok ? typeName(out) : "error " + std::to_string(error.number), GetParam().result);
}

// Decimals take the larger integer part plus the larger scale, without the carry digit that
// addition needs: int with decimal(5,2) gives 10 + 2 = 12, where the sum gives 13. Likewise
// decimal(10,1) with decimal(5,4) gives 9 + 4 = 13, wider than either input. For strings the
// longer length wins, and varchar wins over char even when the char is the longer one.
INSTANTIATE_TEST_SUITE_P(Branches, CommonTypeTest,
                         ::testing::Values(CommonCase{{"int", "varchar(5)"}, "int"},
                                           CommonCase{{"varchar(3)", "char(10)"}, "varchar(10)"},
                                           CommonCase{{"char(3)", "char(10)"}, "char(10)"},
                                           CommonCase{{"int", "decimal(5,2)"}, "decimal(12,2)"},
                                           CommonCase{{"decimal(10,1)", "decimal(5,4)"},
                                                      "decimal(13,4)"},
                                           CommonCase{{"tinyint", "smallint", "int"}, "int"},
                                           CommonCase{{"money", "int"}, "money"},
                                           CommonCase{{"datetime", "varchar(20)"}, "datetime"},
                                           CommonCase{{"smalldatetime", "datetime"}, "datetime"},
                                           CommonCase{{"real", "float"}, "float"},
                                           CommonCase{{"datetime", "varbinary(4)"}, "error 257"}));

// An empty args list stands for a call without arguments, as in the getdate and db_name rows.
struct FunctionCase {
    const char* name;
    std::vector<const char*> args;
    const char* result;
};

void PrintTo(const FunctionCase& c, std::ostream* os) {
    *os << c.name << '(';
    for (std::size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << c.args[i];
    *os << ')';
}

class FunctionTypeTest : public ::testing::TestWithParam<FunctionCase> {};

// Uses the overload without constant values, so a length that depends on an argument's value
// cannot be known here and the rows expect a default or an upper limit.
TEST_P(FunctionTypeTest, ComputesResultType) {
    std::vector<ColumnType> args;
    for (const char* d : GetParam().args) args.push_back(t(d));
    ColumnType out;
    Message error;
    const bool ok = functionResultType(GetParam().name, args, out, error);
    EXPECT_EQ(ok ? typeName(out) : "error " + std::to_string(error.number), GetParam().result)
        << GetParam().name;
}

// String results are of varying length even for char input, so upper on char(5) gives varchar(5).
// Where the length depends on a count, as in replicate, the limit is used: 8000, or 4000 for
// nvarchar with its two bytes per character. Text input leads to a (max) type instead. Floor drops
// the scale but keeps the precision, 9,2 to 9,0, while power raises the precision to 38 and keeps
// the scale. The last rows tell apart an unknown name (195), a wrong argument count (174) and an
// unsuitable argument type (8117).
INSTANTIATE_TEST_SUITE_P(
    Functions, FunctionTypeTest,
    ::testing::Values(
        FunctionCase{"substring", {"varchar(20)", "int", "int"}, "varchar(20)"},
        FunctionCase{"substring", {"char(8)", "int", "int"}, "varchar(8)"},
        FunctionCase{"substring", {"text", "int", "int"}, "varchar(max)"},
        FunctionCase{"substring", {"image", "int", "int"}, "varbinary(max)"},
        FunctionCase{"replicate", {"varchar(10)", "int"}, "varchar(8000)"},
        FunctionCase{"replicate", {"nvarchar(10)", "int"}, "nvarchar(4000)"},
        FunctionCase{"space", {"int"}, "varchar(8000)"},
        FunctionCase{"stuff", {"varchar(5)", "int", "int", "varchar(1)"}, "varchar(8000)"},
        FunctionCase{"replicate", {"text", "int"}, "varchar(max)"},
        FunctionCase{"stuff", {"ntext", "int", "int", "nvarchar(1)"}, "nvarchar(max)"},
        FunctionCase{"stuff", {"image", "int", "int", "varbinary(1)"}, "varchar(max)"},
        FunctionCase{"substring", {"varbinary(6)", "int", "int"}, "varbinary(6)"},
        FunctionCase{"upper", {"char(5)"}, "varchar(5)"},
        FunctionCase{"rtrim", {"varchar(12)"}, "varchar(12)"},
        FunctionCase{"isnull", {"money", "int"}, "money"},
        FunctionCase{"datalength", {"text"}, "int"}, FunctionCase{"len", {"varchar(3)"}, "int"},
        FunctionCase{"getdate", {}, "datetime"}, FunctionCase{"db_name", {}, "varchar(30)"},
        FunctionCase{"object_id", {"varchar(30)"}, "int"}, FunctionCase{"abs", {"money"}, "money"},
        FunctionCase{"abs", {"varchar(3)"}, "float"},
        FunctionCase{"round", {"decimal(9,2)", "int"}, "decimal(9,2)"},
        FunctionCase{"floor", {"decimal(9,2)"}, "decimal(9,0)"},
        FunctionCase{"ceiling", {"float"}, "float"}, FunctionCase{"power", {"int", "int"}, "int"},
        FunctionCase{"power", {"decimal(5,2)", "int"}, "decimal(38,2)"},
        FunctionCase{"sqrt", {"int"}, "float"},
        FunctionCase{"replicate", {"char(1)", "int"}, "varchar(8000)"},
        FunctionCase{"char", {"int"}, "char(1)"}, FunctionCase{"str", {"float"}, "char(10)"},
        FunctionCase{"datename", {"varchar(2)", "datetime"}, "varchar(30)"},
        FunctionCase{"dateadd", {"varchar(2)", "int", "smalldatetime"}, "smalldatetime"},
        FunctionCase{"dateadd", {"varchar(2)", "int", "datetime"}, "datetime"},
        FunctionCase{"datediff", {"varchar(2)", "datetime", "datetime"}, "int"},
        FunctionCase{"frobnicate", {"int"}, "error 195"},
        FunctionCase{"substring", {"varchar(3)", "int"}, "error 174"},
        FunctionCase{"abs", {"datetime"}, "error 8117"}));

// GoogleTest registers the parameterized suite as Functions/FunctionTypeTest, so this plain test
// of the same name does not clash with its fixture.
TEST(FunctionTypeTest, ConstantLengthOfStr) {
    const ColumnType args[] = {floatType(), intType()};
    // Runs parallel to args: nullopt marks the float as not constant, and 20 is the value of the
    // length argument. With it str gives char(20) in place of the char(10) expected without a
    // length.
    const std::optional<int64_t> constants[] = {std::nullopt, 20};
    ColumnType out;
    Message error;
    ASSERT_TRUE(functionResultType("str", args, constants, out, error));
    EXPECT_EQ(typeName(out), "char(20)");
}

TEST(LiteralTypeTest, TypesConstants) {
    EXPECT_EQ(typeName(literalType(int64_t{5}, 0, 0)), "int");
    // Ten digits, above the int maximum of 2147483647, so the literal becomes a numeric just wide
    // enough.
    EXPECT_EQ(typeName(literalType(int64_t{5000000000}, 0, 0)), "numeric(10,0)");
    // The last two arguments are precision and scale, used here as given.
    EXPECT_EQ(typeName(literalType(Decimal{150, 2}, 3, 2)), "numeric(3,2)");
    // With zeros passed, the size comes from the value 0.05. It has one significant digit, but the
    // precision may not be below the scale, hence 2,2.
    EXPECT_EQ(typeName(literalType(Decimal{5, 2}, 0, 0)), "numeric(2,2)");
    EXPECT_EQ(typeName(literalType(1.0, 0, 0)), "float");
    EXPECT_EQ(typeName(literalType(std::string("abc"), 0, 0)), "varchar(3)");
    EXPECT_EQ(typeName(literalType(std::string(""), 0, 0)), "varchar(1)");
    EXPECT_EQ(typeName(literalType(Bytes{"\x01\x02"}, 0, 0)), "varbinary(2)");
    // Goes through the overload for a whole literal node. The value is a Decimal, as in the
    // numeric cases above, so only literalKind can lead to money.
    tsql::LiteralExpr money;
    money.literalKind = tsql::LiteralKind::Money;
    money.value = Decimal{10000, 4};
    EXPECT_EQ(typeName(literalType(money)), "money");
}

}  // namespace
}  // namespace qsrv::types
