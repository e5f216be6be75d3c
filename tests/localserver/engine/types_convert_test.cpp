/*
 * Checks conversions between the server's types through convert, which takes a value, its source
 * and target types and a style, and fills either a result or an error message. The sections cover
 * datetime to text and back, numbers to text, conversions to numbers and binary, UTF-16 bytes to
 * nvarchar, and failures. Most are tables run by one parameterized test, with toText as the shared
 * route for text results. The last tests check which type pairs convert implicitly and how types
 * rank in precedence.
 */
#include <gtest/gtest.h>

#include <string>

#include "types/convert.h"
#include "types/type_names.h"
#include "types/value_codec.h"

namespace qsrv::types {
namespace {

// Omitted time parts default to zero, so a bare date means midnight. 15:04:05.123 becomes 54245123
// ms before the change to ticks.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    DateTime t;
    t.days = daysFromCivil(y, mo, d);
    t.ticks = ticksFromMilliseconds(((h * 60LL + mi) * 60 + s) * 1000 + ms);
    return t;
}

// The default target of 60 characters is wide enough that no style's text is cut. A failed
// conversion is recorded and the helper still returns, with "<not text>" when the result holds no
// string, so the caller's comparison fails too.
std::string toText(const Value& v, const ColumnType& from, int style = -1,
                   ColumnType to = varcharType(60)) {
    Value out;
    Message error;
    EXPECT_TRUE(convert(v, from, to, style, out, error)) << error.text;
    const auto* s = std::get_if<std::string>(&out);
    return s ? *s : "<not text>";
}

// One line for a test parameter: strings quoted, the rest as select shows them.
std::string label(const Value& v) {
    // The std::get on the last line throws for an alternative that is not a string, so the others
    // have to be handled before it.
    if (isNull(v)) return "NULL";
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return formatFloat(*d);
    if (const auto* m = std::get_if<Decimal>(&v)) return formatDecimal(*m);
    if (const auto* t = std::get_if<DateTime>(&v)) return formatDateTime(*t, 121);
    if (const auto* b = std::get_if<Bytes>(&v)) return formatBinary(*b);
    return "'" + std::get<std::string>(v) + "'";
}

// ---------------------------------------------------------------- datetime to text

struct StyleCase {
    int style;
    const char* text;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << "style " << c.style;
}

class DateStyleTest : public ::testing::TestWithParam<StyleCase> {};

// One value serves every style. Its single-digit day, month and hour expose the padding: style 100
// pads with blanks, \"Jan  2 2024  3:04AM\", and style 101 with zeros, \"01/02/2024\".
TEST_P(DateStyleTest, FormatsMorningValue) {
    EXPECT_EQ(toText(at(2024, 1, 2, 3, 4, 5, 7), dateTimeType(), GetParam().style),
              GetParam().text);
}

// Adding 100 to a style usually turns a two-digit year into four digits: 1 gives 01/02/24 and 101
// gives 01/02/2024. Styles 0, 9, 13, 20 and 21 write four digits either way, and 8 and 14 write no
// date. No style (-1) equals style 0.
INSTANTIATE_TEST_SUITE_P(
    Styles, DateStyleTest,
    ::testing::Values(
        StyleCase{-1, "Jan  2 2024  3:04AM"}, StyleCase{0, "Jan  2 2024  3:04AM"},
        StyleCase{100, "Jan  2 2024  3:04AM"}, StyleCase{1, "01/02/24"},
        StyleCase{101, "01/02/2024"}, StyleCase{2, "24.01.02"}, StyleCase{102, "2024.01.02"},
        StyleCase{3, "02/01/24"}, StyleCase{103, "02/01/2024"}, StyleCase{4, "02.01.24"},
        StyleCase{104, "02.01.2024"}, StyleCase{5, "02-01-24"}, StyleCase{105, "02-01-2024"},
        StyleCase{6, "02 Jan 24"}, StyleCase{106, "02 Jan 2024"}, StyleCase{7, "Jan 02, 24"},
        StyleCase{107, "Jan 02, 2024"}, StyleCase{8, "03:04:05"}, StyleCase{108, "03:04:05"},
        StyleCase{9, "Jan  2 2024  3:04:05:007AM"}, StyleCase{109, "Jan  2 2024  3:04:05:007AM"},
        StyleCase{10, "01-02-24"}, StyleCase{110, "01-02-2024"}, StyleCase{11, "24/01/02"},
        StyleCase{111, "2024/01/02"}, StyleCase{12, "240102"}, StyleCase{112, "20240102"},
        StyleCase{13, "02 Jan 2024 03:04:05:007"}, StyleCase{113, "02 Jan 2024 03:04:05:007"},
        StyleCase{14, "03:04:05:007"}, StyleCase{114, "03:04:05:007"},
        StyleCase{20, "2024-01-02 03:04:05"}, StyleCase{120, "2024-01-02 03:04:05"},
        StyleCase{21, "2024-01-02 03:04:05.007"}, StyleCase{121, "2024-01-02 03:04:05.007"}));

// GoogleTest registers the parameterized tests as Styles/DateStyleTest, so a plain TEST may use
// the same suite name without mixing fixtures. Hour 0 is written as 12 AM and hour 12 as 12 PM.
TEST(DateStyleTest, TwelveHourClockAroundNoonAndMidnight) {
    EXPECT_EQ(toText(at(2024, 12, 25, 0, 0), dateTimeType()), "Dec 25 2024 12:00AM");
    EXPECT_EQ(toText(at(2024, 12, 25, 12, 30), dateTimeType()), "Dec 25 2024 12:30PM");
    EXPECT_EQ(toText(at(2024, 12, 25, 23, 59), dateTimeType()), "Dec 25 2024 11:59PM");
}

// Style 121 writes the date first, so keeping ten characters leaves the date alone.
TEST(DateStyleTest, CharTargetCutsTheText) {
    // The common idiom convert(char(10), d, 101).
    EXPECT_EQ(toText(at(2024, 1, 2, 3, 4), dateTimeType(), 121, charType(10)), "2024-01-02");
}

TEST(DateStyleTest, UnknownStyleIsAnError) {
    Value out;
    Message error;
    EXPECT_FALSE(convert(at(2024, 1, 2), dateTimeType(), varcharType(30), 99, out, error));
    EXPECT_EQ(error.number, 281);
}

// ---------------------------------------------------------------- text to datetime

struct ParseCase {
    const char* text;
    // Negative when the literal is read without a style.
    int style;
    DateTime expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
    if (c.style >= 0) *os << " style " << c.style;
}

class DateParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateParseTest, ReadsLiteral) {
    Value out;
    Message error;
    // ASSERT stops here on failure, since the std::get below would throw if no DateTime was
    // produced.
    ASSERT_TRUE(convert(std::string(GetParam().text), varcharType(40), dateTimeType(),
                        GetParam().style, out, error))
        << GetParam().text << ": " << error.text;
    const DateTime got = std::get<DateTime>(out);
    EXPECT_EQ(got, GetParam().expected)
        << GetParam().text << " read as " << formatDateTime(got, 121);
}

// Without a style, numeric dates read as month/day/year; style 103 swaps day and month. Year 24
// means 2024 and 50 means 1950. A time alone falls on 1900-01-01, as does empty text, and a month
// with a year means its first day. After a point the digits are a fraction, so .5 is 500 ms, while
// :007 counts 7 ms. 23:59:59.999 rounds up into the next day.
INSTANTIATE_TEST_SUITE_P(
    Literals, DateParseTest,
    ::testing::Values(
        ParseCase{"2024-01-02", -1, at(2024, 1, 2)}, ParseCase{"20240102", -1, at(2024, 1, 2)},
        ParseCase{"240102", -1, at(2024, 1, 2)}, ParseCase{"01/02/2024", -1, at(2024, 1, 2)},
        ParseCase{"1/2/24", -1, at(2024, 1, 2)}, ParseCase{"1/2/50", -1, at(1950, 1, 2)},
        ParseCase{"1.2.2024", -1, at(2024, 1, 2)}, ParseCase{"02/01/2024", 103, at(2024, 1, 2)},
        ParseCase{"2024/01/02", 111, at(2024, 1, 2)},
        ParseCase{"Jan 2 2024 3:04PM", -1, at(2024, 1, 2, 15, 4)},
        ParseCase{"Jan  2 2024  3:04AM", -1, at(2024, 1, 2, 3, 4)},
        ParseCase{"January 2, 2024", -1, at(2024, 1, 2)},
        ParseCase{"2 jan 2024", -1, at(2024, 1, 2)}, ParseCase{"2024 Jan 2", -1, at(2024, 1, 2)},
        ParseCase{"Feb 2024", -1, at(2024, 2, 1)},
        ParseCase{"2024-01-02 15:04:05", -1, at(2024, 1, 2, 15, 4, 5)},
        ParseCase{"2024-01-02T15:04:05", -1, at(2024, 1, 2, 15, 4, 5)},
        ParseCase{"2024-01-02 15:04:05.123", -1, at(2024, 1, 2, 15, 4, 5, 123)},
        ParseCase{"2024-01-02 15:04:05.5", -1, at(2024, 1, 2, 15, 4, 5, 500)},
        ParseCase{"Jan 2 2024 3:04:05:007PM", -1, at(2024, 1, 2, 15, 4, 5, 7)},
        ParseCase{"2024-01-02 23:59:59.999", -1, at(2024, 1, 3)},
        ParseCase{"15:04", -1, at(1900, 1, 1, 15, 4)}, ParseCase{"3PM", -1, at(1900, 1, 1, 15)},
        ParseCase{"3 pm", -1, at(1900, 1, 1, 15)}, ParseCase{"12:00AM", -1, at(1900, 1, 1)},
        ParseCase{"12:30PM", -1, at(1900, 1, 1, 12, 30)}, ParseCase{"", -1, at(1900, 1, 1)},
        ParseCase{"  2024-02-29  ", -1, at(2024, 2, 29)},
        ParseCase{"1753-01-01", -1, at(1753, 1, 1)},
        ParseCase{"9999-12-31 23:59:59.997", -1, at(9999, 12, 31, 23, 59, 59, 997)}));

// Covers impossible calendar days, the day before the earliest accepted date of 1753-01-01, clock
// values out of range, 13 with PM, trailing letters and a date without a year. The stream after
// EXPECT_FALSE runs only if the conversion succeeded, so its std::get finds a DateTime.
TEST(DateParseTest, RejectsWhatIsNoDate) {
    for (const char* text : {"abc", "2024-02-30", "2023-02-29", "13/13/2024", "1752-12-31", "25:00",
                             "2024-01-02 10:61", "Jan 2 2024 13:00PM", "2024-01-02 x", "Foo 2 2024",
                             "1/2", "10:20:30.12a"}) {
        Value out;
        Message error;
        EXPECT_FALSE(convert(std::string(text), varcharType(40), dateTimeType(), -1, out, error))
            << text << " read as " << formatDateTime(std::get<DateTime>(out), 121);
        EXPECT_EQ(error.number, 241) << text;
        EXPECT_EQ(error.text, "Syntax error converting datetime from character string.");
    }
}

// Day 9 and month 11 can trade places and still form a valid date, so a style that writes day
// first and reads month first is caught: 09/11/2031 would come back as 11 September. Only the days
// are compared because several styles drop the time. Styles without a date are left out.
TEST(DateParseTest, StyleRoundTrips) {
    // What a style writes, it reads back (date parts only for the date styles).
    const DateTime d = at(2031, 11, 9, 17, 45, 12, 340);
    for (int style :
         {0, 100, 101, 102, 103, 104, 105, 106, 107, 109, 110, 111, 112, 113, 120, 121}) {
        const std::string text = toText(d, dateTimeType(), style);
        Value back;
        Message error;
        ASSERT_TRUE(convert(text, varcharType(40), dateTimeType(), style, back, error))
            << style << ": " << text;
        EXPECT_EQ(std::get<DateTime>(back).days, d.days) << style << ": " << text;
    }
}

struct MsCase {
    int written;
    int stored;
};

void PrintTo(const MsCase& c, std::ostream* os) {
    *os << c.written << " ms";
}

class MillisecondRoundingTest : public ::testing::TestWithParam<MsCase> {};

TEST_P(MillisecondRoundingTest, RoundsToThreeHundredthsOfASecond) {
    // Pads to three digits, because the digits are read as a fraction: 5 must be written .005, as
    // .5 would mean 500 ms.
    const std::string text = "2024-01-02 10:20:30." +
                             std::string(GetParam().written < 10    ? "00"
                                         : GetParam().written < 100 ? "0"
                                                                    : "") +
                             std::to_string(GetParam().written);
    Value out;
    Message error;
    ASSERT_TRUE(convert(text, varcharType(40), dateTimeType(), -1, out, error));
    const DateTime d = std::get<DateTime>(out);
    // The remainder drops the whole seconds: 37230007 ms leaves 7.
    EXPECT_EQ(millisecondsFromTicks(d.ticks) % 1000, GetParam().stored) << text;
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, MillisecondRoundingTest,
                         ::testing::Values(MsCase{0, 0}, MsCase{1, 0}, MsCase{2, 3}, MsCase{3, 3},
                                           MsCase{4, 3}, MsCase{5, 7}, MsCase{6, 7}, MsCase{7, 7},
                                           MsCase{8, 7}, MsCase{9, 10}, MsCase{10, 10},
                                           MsCase{123, 123}, MsCase{996, 997}, MsCase{998, 997}));

// The text is rounded to ticks before minutes. 29.998 s is 8999.4 ticks, becomes 8999 and stays
// below the half minute; 29.999 s is 8999.7 ticks, becomes 9000, exactly 30 s, and moves up.
// 23:59:30 carries into the next day.
TEST(SmallDateTimeTest, RoundsToTheMinute) {
    const ColumnType small{SqlType::SmallDateTime, 4, 0, 0};
    struct Case {
        const char* text;
        DateTime expected;
    } cases[] = {
        {"2024-01-02 10:20:29.998", at(2024, 1, 2, 10, 20)},
        {"2024-01-02 10:20:29.999", at(2024, 1, 2, 10, 21)},
        {"2024-01-02 10:20:30", at(2024, 1, 2, 10, 21)},
        {"2024-01-02 23:59:30", at(2024, 1, 3)},
    };
    for (const Case& c : cases) {
        Value out;
        Message error;
        ASSERT_TRUE(convert(std::string(c.text), varcharType(40), small, -1, out, error)) << c.text;
        EXPECT_EQ(std::get<DateTime>(out), c.expected) << c.text;
    }
    // Dates outside the smalldatetime range fail with a number that depends on the source: 298
    // from datetime and 296 from text.
    Value out;
    Message error;
    EXPECT_FALSE(convert(at(1800, 1, 1), dateTimeType(), small, -1, out, error));
    EXPECT_EQ(error.number, 298);
    EXPECT_FALSE(convert(std::string("2080-01-01"), varcharType(40), small, -1, out, error));
    EXPECT_EQ(error.number, 296);
}

// ---------------------------------------------------------------- numbers to text

struct TextCase {
    Value value;
    ColumnType from;
    int style;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << typeName(c.from) << ' ' << label(c.value);
    if (c.style >= 0) *os << " style " << c.style;
}

class NumberTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTest, WritesAsSqlServer) {
    const TextCase& c = GetParam();
    EXPECT_EQ(toText(c.value, c.from, c.style), c.text);
}

// The argument counts ten-thousandths: money(50) is 0.0050.
Decimal money(int64_t unscaled) {
    return Decimal{unscaled, 4};
}

// A float without a style gets six significant digits, style 1 eight and style 2 sixteen, and
// exponents have at least three digits. Money is rounded to two decimals, with thousands commas
// under style 1, while style 2 keeps all four. A half cent rounds away from zero: 0.0050 gives
// 0.01 and -0.0050 gives -0.01.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTextTest,
    ::testing::Values(
        TextCase{1.0, floatType(), -1, "1"}, TextCase{1234.5678, floatType(), -1, "1234.57"},
        TextCase{1234567.0, floatType(), -1, "1.23457e+006"},
        TextCase{-0.5, floatType(), -1, "-0.5"}, TextCase{0.0001, floatType(), -1, "0.0001"},
        TextCase{0.00001, floatType(), -1, "1e-005"},
        TextCase{1234.5678, floatType(), 1, "1.2345678e+003"},
        TextCase{1234.5678, floatType(), 2, "1.234567800000000e+003"},
        TextCase{static_cast<double>(1.5f), ColumnType{SqlType::Real, 4, 0, 0}, -1, "1.5"},
        TextCase{money(12345678), moneyType(), -1, "1234.57"},
        TextCase{money(12345678), moneyType(), 0, "1234.57"},
        TextCase{money(12345678), moneyType(), 1, "1,234.57"},
        TextCase{money(12345678), moneyType(), 2, "1234.5678"},
        TextCase{money(-12345678910), moneyType(), 1, "-1,234,567.89"},
        TextCase{money(50), moneyType(), -1, "0.01"},
        TextCase{money(-50), moneyType(), -1, "-0.01"}, TextCase{money(0), moneyType(), -1, "0.00"},
        TextCase{Decimal{150, 2}, decimalType(5, 2), -1, "1.50"},
        TextCase{Decimal{-5, 2}, decimalType(5, 2), -1, "-0.05"},
        TextCase{Decimal{42, 0}, decimalType(5, 0), -1, "42"},
        TextCase{int64_t{-123}, intType(), -1, "-123"}, TextCase{int64_t{1}, bitType(), -1, "1"}));

TEST(NumberTextTest, ShortTargets) {
    // Integers too wide for the target become '*', other numbers fail.
    EXPECT_EQ(toText(int64_t{123}, intType(), -1, varcharType(2)), "*");
    EXPECT_EQ(toText(int64_t{12}, intType(), -1, charType(5)), "12   ");
    Value out;
    Message error;
    // 123.45 needs six characters and does not fit in three. Cutting it would give a wrong number,
    // so this is an error, whereas plain text below is cut silently.
    EXPECT_FALSE(convert(Decimal{12345, 2}, decimalType(5, 2), varcharType(3), -1, out, error));
    EXPECT_EQ(error.number, 8115);
    EXPECT_EQ(toText(std::string("abcdef"), varcharType(6), -1, varcharType(3)), "abc");
    EXPECT_EQ(toText(std::string("h\xC3\xA9llo"), varcharType(6), -1, varcharType(2)),
              "h\xC3\xA9");  // characters, not bytes
}

// Hex digits are lower case, and an empty value still shows its prefix.
TEST(NumberTextTest, BinaryAsSelectShowsIt) {
    EXPECT_EQ(formatBinary(Bytes{std::string("\x0a\x1b\xff", 3)}), "0x0a1bff");
    EXPECT_EQ(formatBinary(Bytes{}), "0x");
}

// ---------------------------------------------------------------- to numbers

struct NumberCase {
    Value value;
    ColumnType from;
    ColumnType to;
    Value expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << typeName(c.from) << ' ' << label(c.value) << " to " << typeName(c.to);
}

class ToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ToNumberTest, Converts) {
    const NumberCase& c = GetParam();
    Value out;
    Message error;
    ASSERT_TRUE(convert(c.value, c.from, c.to, -1, out, error)) << error.text;
    // Comparing variants also compares the alternative held, so int64_t{2} does not match a double
    // 2.0.
    EXPECT_EQ(out, c.expected);
}

const ColumnType kVarchar = varcharType(30);
const ColumnType kTinyInt{SqlType::TinyInt, 1, 0, 0};
const ColumnType kSmallInt{SqlType::SmallInt, 2, 0, 0};

// Text to money accepts a dollar sign, commas and blanks after the sign. Reducing a decimal's
// scale rounds, 1.25 to 1.3 and 12.345 to 12.3, whereas float to int drops the fraction, -2.9 to
// -2. Binary is read with the high byte first, and a source longer than the target keeps its last
// bytes: 01 02 03 04 05 as int is 0x02030405.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ToNumberTest,
    ::testing::Values(
        NumberCase{std::string(" 42 "), kVarchar, intType(), int64_t{42}},
        NumberCase{std::string("-7"), kVarchar, intType(), int64_t{-7}},
        NumberCase{std::string(""), kVarchar, intType(), int64_t{0}},
        NumberCase{std::string("255"), kVarchar, kTinyInt, int64_t{255}},
        NumberCase{std::string("5"), kVarchar, bitType(), int64_t{1}},
        NumberCase{std::string("1.25"), kVarchar, decimalType(5, 1), Decimal{13, 1}},
        NumberCase{std::string("-1.25"), kVarchar, decimalType(5, 1), Decimal{-13, 1}},
        NumberCase{std::string(".5"), kVarchar, decimalType(5, 2), Decimal{50, 2}},
        NumberCase{std::string("$1,234.50"), kVarchar, moneyType(), Decimal{12345000, 4}},
        NumberCase{std::string("-$3"), kVarchar, moneyType(), Decimal{-30000, 4}},
        NumberCase{std::string("- 214,748.3648"), kVarchar, ColumnType{SqlType::SmallMoney, 4, 0, 0},
                   Decimal{-2147483648, 4}},
        NumberCase{std::string("+  1,000"), kVarchar, moneyType(), Decimal{10000000, 4}},
        NumberCase{std::string("1e3"), kVarchar, floatType(), 1000.0},
        NumberCase{std::string(" 2.5 "), kVarchar, floatType(), 2.5},
        NumberCase{Decimal{25000, 4}, moneyType(), intType(), int64_t{3}},     // money rounds
        NumberCase{Decimal{25, 1}, decimalType(5, 1), intType(), int64_t{2}},  // decimal truncates
        NumberCase{2.9, floatType(), intType(), int64_t{2}},
        NumberCase{-2.9, floatType(), intType(), int64_t{-2}},
        NumberCase{1.0 / 3, floatType(), decimalType(10, 4), Decimal{3333, 4}},
        NumberCase{int64_t{7}, intType(), moneyType(), Decimal{70000, 4}},
        NumberCase{Decimal{12345, 3}, decimalType(6, 3), decimalType(6, 1), Decimal{123, 1}},
        NumberCase{Decimal{12355, 3}, decimalType(6, 3), moneyType(), Decimal{123550, 4}},
        NumberCase{Bytes{std::string("\x00\x01", 2)}, varbinaryType(2), intType(), int64_t{1}},
        NumberCase{Bytes{std::string("\xFF\xFF", 2)}, varbinaryType(2), kSmallInt, int64_t{-1}},
        NumberCase{Bytes{std::string("\x01\x02\x03\x04\x05", 5)}, varbinaryType(5), intType(),
                   int64_t{0x02030405}}));

// Integers are written high byte first and aligned right: a wider target gets zeros in front, and
// a narrower one keeps the low end. 65537 is 0x00010001, so binary(2) holds 00 01. Text and binary
// sources align left instead: AB is padded after its end, and ABCDEF is cut to ABC.
TEST(ToBinaryTest, IntegersKeepTheirLowBytes) {
    Value out;
    Message error;
    ASSERT_TRUE(
        convert(int64_t{1}, intType(), ColumnType{SqlType::Binary, 4, 0, 0}, -1, out, error));
    EXPECT_EQ(std::get<Bytes>(out).data, std::string("\x00\x00\x00\x01", 4));
    ASSERT_TRUE(
        convert(int64_t{65537}, intType(), ColumnType{SqlType::Binary, 2, 0, 0}, -1, out, error));
    EXPECT_EQ(std::get<Bytes>(out).data, std::string("\x00\x01", 2));
    ASSERT_TRUE(
        convert(int64_t{1}, intType(), ColumnType{SqlType::Binary, 6, 0, 0}, -1, out, error));
    EXPECT_EQ(std::get<Bytes>(out).data, std::string("\x00\x00\x00\x00\x00\x01", 6));
    ASSERT_TRUE(
        convert(std::string("AB"), kVarchar, ColumnType{SqlType::Binary, 4, 0, 0}, -1, out, error));
    EXPECT_EQ(std::get<Bytes>(out).data, std::string("AB\0\0", 4));
    ASSERT_TRUE(convert(Bytes{"ABCDEF"}, varbinaryType(6), varbinaryType(3), -1, out, error));
    EXPECT_EQ(std::get<Bytes>(out).data, "ABC");
}

// ---------------------------------------------------------------- UTF-16 bytes to nvarchar

struct Utf16Case {
    const char* name;
    // A std::string, not a char pointer, because UTF-16 text contains NUL bytes and needs its
    // length kept.
    std::string bytes;
    const char* text;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16BytesTest : public ::testing::TestWithParam<Utf16Case> {};

// A surrogate without its partner must not reach the engine's text as one (no UTF-8 holds it).
TEST_P(Utf16BytesTest, DecodesAsNvarchar) {
    const auto& c = GetParam();
    const ColumnType nvarchar{SqlType::NVarChar, 60, 0, 0};
    EXPECT_EQ(toText(Bytes{c.bytes}, varbinaryType(int32_t(c.bytes.size())), -1, nvarchar),
              c.text);
}

// Units are little-endian. 3D D8 00 DE is the pair D83D DE00, which is U+1F600. In \"two highs\"
// the first unit has no partner and becomes U+FFFD, while the second pairs with DC00 to give
// U+10000. The literals are split before a letter a because the hex escape would take it as
// another digit.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf16BytesTest,
    ::testing::Values(
        Utf16Case{"ascii", std::string("a\0b\0", 4), "ab"},
        Utf16Case{"bmp", std::string("\xE9\0\xAC\x20", 4), "\xC3\xA9\xE2\x82\xAC"},
        Utf16Case{"pair", std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
        Utf16Case{"lone high", std::string("\x00\xD8" "a\0", 4), "\xEF\xBF\xBD" "a"},
        Utf16Case{"high at end", std::string("a\0\x00\xD8", 4), "a\xEF\xBF\xBD"},
        Utf16Case{"lone low", std::string("\x00\xDC" "a\0", 4), "\xEF\xBF\xBD" "a"},
        Utf16Case{"two highs", std::string("\x00\xD8\x00\xD8\x00\xDC", 6),
                  "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        Utf16Case{"odd byte dropped", std::string("a\0b", 3), "a"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so \"lone high\"
        // becomes lone_high. The names must stay unique after this change.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// ---------------------------------------------------------------- errors

struct ErrorCase {
    Value value;
    ColumnType from;
    ColumnType to;
    int number;
    const char* text;  // empty: not checked
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << typeName(c.from) << ' ' << label(c.value) << " to " << typeName(c.to);
}

class ConvertErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ConvertErrorTest, FailsWithServerMessage) {
    const ErrorCase& c = GetParam();
    Value out;
    Message error;
    EXPECT_FALSE(convert(c.value, c.from, c.to, -1, out, error));
    EXPECT_EQ(error.number, c.number) << error.text;
    EXPECT_EQ(error.severity, 16);
    if (*c.text) {
        EXPECT_EQ(error.text, c.text);
    }
}

// The number depends on source, target and cause. Text that is no integer gives 245, even 4.5 or
// 1e3, while an integer out of range gives 244 for tinyint and 248 for int. Integer sources
// overflow integer types with 220, and floats overflow int or real with 232. Overflow of decimal
// or money gives 8115: 1000 does not fit decimal(3,1), which has two digits before the point.
// Malformed text gives 235 for money and 8114 for decimal or float. Pairs that may not be
// converted at all give 529.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConvertErrorTest,
    ::testing::Values(
        ErrorCase{std::string("x"), kVarchar, intType(), 245,
                  "Syntax error converting the varchar value 'x' to a column of data type int."},
        ErrorCase{std::string("4.5"), kVarchar, intType(), 245, ""},
        ErrorCase{std::string("1e3"), kVarchar, intType(), 245, ""},
        ErrorCase{std::string("300"), kVarchar, kTinyInt, 244, ""},
        ErrorCase{std::string("99999999999"), kVarchar, intType(), 248, ""},
        ErrorCase{int64_t{300}, intType(), kTinyInt, 220,
                  "Arithmetic overflow error for data type tinyint, value = 300."},
        ErrorCase{int64_t{-1}, intType(), kTinyInt, 220, ""},
        ErrorCase{int64_t{40000}, intType(), kSmallInt, 220, ""},
        ErrorCase{int64_t{3000000000}, ColumnType{SqlType::BigInt, 8, 0, 0}, intType(), 220, ""},
        ErrorCase{3e10, floatType(), intType(), 232, ""},
        ErrorCase{1e39, floatType(), ColumnType{SqlType::Real, 4, 0, 0}, 232, ""},
        ErrorCase{Decimal{12345600, 2}, decimalType(10, 2), kSmallInt, 8115,
                  "Arithmetic overflow error converting numeric to data type smallint."},
        ErrorCase{std::string("12345.6"), kVarchar, decimalType(5, 1), 8115, ""},
        ErrorCase{int64_t{1000}, intType(), decimalType(3, 1), 8115, ""},
        ErrorCase{1e20, floatType(), moneyType(), 8115, ""},
        ErrorCase{int64_t{300000}, intType(), ColumnType{SqlType::SmallMoney, 4, 0, 0}, 8115, ""},
        ErrorCase{std::string("abc"), kVarchar, moneyType(), 235, ""},
        ErrorCase{std::string("abc"), kVarchar, floatType(), 8114,
                  "Error converting data type varchar to float."},
        ErrorCase{std::string("1.2.3"), kVarchar, decimalType(10, 2), 8114, ""},
        ErrorCase{std::string("- 5"), kVarchar, decimalType(10, 2), 8114, ""},
        ErrorCase{std::string("nan"), kVarchar, floatType(), 8114, ""},
        ErrorCase{std::string("2024-13-01"), kVarchar, dateTimeType(), 241, ""},
        ErrorCase{DateTime{}, dateTimeType(), moneyType(), 529, ""},
        ErrorCase{std::string("12"), ColumnType{SqlType::Text, 0, 0, 0}, intType(), 529, ""},
        ErrorCase{1.5, floatType(), varbinaryType(8), 529,
                  "Explicit conversion from data type float to varbinary is not allowed."}));

TEST(ConvertTest, NullStaysNullForEveryTarget) {
    for (const ColumnType& to : {intType(), floatType(), moneyType(), dateTimeType(),
                                 varcharType(5), varbinaryType(5), decimalType(5, 2)}) {
        // Starts as a non-NULL value, so a convert that succeeds without writing its result would
        // fail the check.
        Value out = int64_t{1};
        Message error;
        EXPECT_TRUE(convert(Null{}, varcharType(5), to, -1, out, error));
        EXPECT_TRUE(isNull(out));
    }
}

// The relation is not symmetric: int goes to datetime implicitly but not back, and varbinary goes
// to varchar but not back. A false entry does not forbid an explicit conversion; that is a
// separate rule, reported as 529, while a missing implicit one is reported as 257.
TEST(ImplicitConversionTest, FollowsTheServerChart) {
    struct Case {
        SqlType from, to;
        bool implicit;
    } cases[] = {
        {SqlType::VarChar, SqlType::DateTime, true},
        {SqlType::DateTime, SqlType::Char, true},
        {SqlType::Char, SqlType::Int, true},
        {SqlType::Int, SqlType::VarChar, true},
        {SqlType::Int, SqlType::Money, true},
        {SqlType::Float, SqlType::Decimal, true},
        {SqlType::Int, SqlType::DateTime, true},
        {SqlType::DateTime, SqlType::Int, false},
        {SqlType::VarBinary, SqlType::VarChar, true},
        {SqlType::VarChar, SqlType::VarBinary, false},
        {SqlType::Binary, SqlType::Int, true},
        {SqlType::Binary, SqlType::Float, false},
        {SqlType::Text, SqlType::VarChar, true},
        {SqlType::Text, SqlType::Int, false},
        {SqlType::Image, SqlType::VarBinary, true},
        {SqlType::Image, SqlType::Int, false},
        {SqlType::DateTime, SqlType::SmallDateTime, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isImplicitlyConvertible(c.from, c.to), c.implicit)
            << baseTypeName(c.from) << " -> " << baseTypeName(c.to);
    }
    EXPECT_EQ(implicitConversionError(SqlType::DateTime, SqlType::Int).number, 257);
}

TEST(PrecedenceTest, OrdersFamilies) {
    const SqlType order[] = {
        SqlType::Binary, SqlType::VarBinary,  SqlType::Char,          SqlType::VarChar,
        SqlType::Text,   SqlType::Bit,        SqlType::TinyInt,       SqlType::SmallInt,
        SqlType::Int,    SqlType::SmallMoney, SqlType::Money,         SqlType::Decimal,
        SqlType::Real,   SqlType::Float,      SqlType::SmallDateTime, SqlType::DateTime};
    // Strict order between neighbours proves the whole ranking, so a new type has to be placed at
    // its exact rank in the list.
    for (size_t i = 1; i < std::size(order); ++i) {
        EXPECT_LT(typePrecedence(order[i - 1]), typePrecedence(order[i]))
            << baseTypeName(order[i - 1]) << " < " << baseTypeName(order[i]);
    }
}

}  // namespace
}  // namespace qsrv::types
