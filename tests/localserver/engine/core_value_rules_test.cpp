// Values that once came out wrong but looked like success: they give SQL Server's result or
// its error.
#include <gtest/gtest.h>

#include "code_page.h"
#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// money and smallmoney once wrapped around past their range; floats summed to inf.
TEST(ValueRules, OverflowIs8115NotAWrappedValue) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Each expression starts at or near the end of its type's range and steps past it. Rounding
    // 922337203685477.58 to tens gives 922337203685480, above the money maximum of
    // 922337203685477.5807, and abs of the money minimum is one ten-thousandth too large. The
    // numeric(5,2) case rounds 748.58 to 1000, while five digits with two decimals stop at 999.99.
    const struct {
        const char* expr;
        const char* type;  // in the message
    } kCases[] = {
        {"ceiling(convert(money, 922337203685477.5))", "money"},
        {"floor(convert(money, -922337203685477.5))", "money"},
        {"round(convert(money, 922337203685477.5807), 0)", "money"},
        {"round(convert(money, 922337203685477.58), -1)", "money"},
        {"abs(convert(money, -922337203685477.5808))", "money"},
        {"-convert(money, -922337203685477.5808)", "money"},
        {"power(convert(money, 10), 15)", "money"},
        {"ceiling(convert(smallmoney, 214748.3647))", "smallmoney"},
        {"floor(convert(smallmoney, -214748.3648))", "smallmoney"},
        {"round(convert(smallmoney, 214748.3647), 1)", "smallmoney"},
        {"abs(convert(smallmoney, -214748.3648))", "smallmoney"},
        {"-convert(smallmoney, -214748.3648)", "smallmoney"},
        {"power(convert(smallmoney, 100), 3)", "smallmoney"},
        {"round(convert(numeric(5,2), 748.58), -3)", "numeric"},
    };
    for (const auto& c : kCases) {
        auto sink = f.run(std::string("select ") + c.expr);
        // ASSERT stops here when the error count is not one, since the checks below index
        // errors()[0].
        ASSERT_EQ(sink.errors().size(), 1u) << c.expr << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 8115) << c.expr;
        EXPECT_EQ(sink.errors()[0].text,
                  std::string("Arithmetic overflow error converting expression to data type ") +
                      c.type + ".")
            << c.expr;
    }
    // Values at the edge of the range stay.
    auto sink = f.run(
        "select ceiling(convert(money, 922337203685476.5)), abs(convert(money, "
        "-922337203685477.5807)), -convert(smallmoney, 214748.3647), "
        "round(convert(smallmoney, -214748.34), 1), power(convert(money, 10), 14)");
    // These inputs sit next to the failing ones but stay in range: ceiling of 922337203685476.5 is
    // 922337203685477, abs of ...477.5807 is the money maximum itself, and 10 to the 14th fits
    // where the 15th did not.
    EXPECT_EQ(sink.text(),
              "COLS :money? :money? :smallmoney? :smallmoney? :money?\n"
              "ROW 922337203685477.0000|922337203685477.5807|-214748.3647|-214748.3000|"
              "100000000000000.0000\nDONE 1\n");

    // A double ends near 1.798e308, so the first two rows already add up to infinity at 3e308. The
    // full total of 2e308 is too large as well. The average, about 0.67e308, would fit, yet avg is
    // expected to fail because it goes through that sum.
    ASSERT_TRUE(f.run("create table fl (x float)\ninsert fl values (1.5e308)\n"
                      "insert fl values (1.5e308)\ninsert fl values (-1e308)")
                    .errors()
                    .empty());
    for (const char* agg : {"sum(x)", "avg(x)"}) {
        sink = f.run(std::string("select ") + agg + " from fl");
        ASSERT_EQ(sink.errors().size(), 1u) << agg << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, 8115) << agg;
        EXPECT_EQ(sink.errors()[0].text,
                  "Arithmetic overflow error converting expression to data type float.");
    }
    // The filter keeps just the -1e308 row, because 1.5e308 is not below 1e308. Sum and average
    // then stay finite, which shows that large floats alone do not raise the error.
    sink = f.run("select sum(x) / 1e308, avg(x) / 1e308 from fl where x < 1e308 or x < 0");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
}

// ~ keeps its operand's type: the complement of a tinyint is 0..255.
TEST(ValueRules, BitwiseNotKeepsTheIntegerType) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "select ~convert(tinyint, 0), ~convert(tinyint, 200), ~convert(smallint, 0), ~0, "
        "~convert(bit, 1), ~convert(tinyint, null)");
    // The complement of 200 within eight unsigned bits is 255 - 200 = 55; computed as an int it
    // would be -201. A bit flips between 0 and 1, and NULL stays NULL but keeps the tinyint column
    // type.
    EXPECT_EQ(sink.text(),
              "COLS :tinyint? :tinyint? :smallint? :int? :bit? :tinyint?\n"
              "ROW 255|55|-1|-1|0|NULL\nDONE 1\n");
}

// A number where a date belongs counts days from 1900-01-01 everywhere, as CONVERT reads it.
TEST(ValueRules, NumbersAsDatesCountDays) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "declare @n int select @n = 36524\n"
        "select dateadd(day, 1, 0), dateadd(month, 1, @n), datediff(day, 0, 10),"
        " datediff(day, convert(datetime, 1), 2.5), datepart(year, @n), datename(month, 31),"
        " datepart(hour, 0.25), convert(datetime, @n)");
    // Day 36524 is 2000-01-01: 100 years of 365 days plus 24 leap days, as 1900 had none. Day 31
    // is 1900-02-01, hence February, and 0.25 of a day is 6 hours. The datediff from day 1 to 2.5
    // counts one midnight crossed. The leading DONE 1 belongs to the select that assigns @n.
    EXPECT_EQ(sink.text(),
              "DONE 1\n"
              "COLS :datetime? :datetime? :int? :int? :int? :varchar(30)? :int? :datetime?\n"
              "ROW 1900-01-02 00:00:00.000|2000-02-01 00:00:00.000|10|1|2000|'February'|6|"
              "2000-01-01 00:00:00.000\nDONE 1\n");
}

// PATINDEX reads the text once, not once more for every place a match could start.
TEST(ValueRules, PatindexOverALongText) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "select patindex('%b%', 'abc'), patindex('b%', 'abc'), patindex('a%', 'abc'),"
        " patindex('%c', 'abc'), patindex('%c', 'abc  '), patindex('%[0-9]%', 'ab12'),"
        " patindex('%a_c%', 'xxABCx'), patindex('%b%', ''), patindex('%\xc3\xa9x%', "
        "'caf\xc3\xa9x'),"
        " patindex('%b%d', 'abcabd'), patindex(null, 'a')");
    // Without a leading % the pattern must match at the start, so 'b%' gives 0 on 'abc'. Without a
    // trailing % it must reach the end, though '%c' still finds 3 in 'abc  ' because trailing
    // blanks are ignored. Letters match regardless of case, as 'xxABCx' shows.
    EXPECT_EQ(sink.text(),
              "COLS :int? :int? :int? :int? :int? :int? :int? :int? :int? :int? :int?\n"
              "ROW 2|0|1|3|3|3|3|0|4|2|NULL\nDONE 1\n");
    // With two million characters, rescanning the rest from each start would cost about 2 * 10^12
    // steps, so a quadratic matcher would stall here. The patterns '%b%z%' and '%a%b' matter most,
    // as they fail only after the whole text is read.
    const std::string text(2'000'000, 'a');
    ASSERT_TRUE(f.run("create table longtext (t text)\ninsert longtext values ('" + text + "z')")
                    .errors()
                    .empty());
    sink = f.run(
        "select patindex('%a%z', t), patindex('%b%z%', t), patindex('%z', t), "
        "patindex('%aaz%', t), patindex('%a%b', t) from longtext");
    // The text is 2000001 characters long with z last, so 'aaz' begins at 2000001 - 2 = 1999999.
    EXPECT_EQ(sink.text(),
              "COLS :int? :int? :int? :int? :int?\nROW 1|0|2000001|1999999|0\nDONE 1\n");
}

// char() and ascii() take bytes of the server's code page, nchar() and unicode() code points
// (UTF-16 units); all four agree with that one code page for every byte.
TEST(ValueRules, CodePointFunctionsAgreeWithTheCodePage) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    std::string select;
    // Builds one query of 256 selects joined by union all. The first pass puts an extra "select "
    // in front of its own select, and substr(7) below cuts off those seven characters.
    for (int b = 0; b < 256; ++b)
        select += std::string(b ? " union all " : "select ") + "select " + std::to_string(b) +
                  ", ascii(char(" + std::to_string(b) + ")), unicode(char(" + std::to_string(b) +
                  ")), ascii(nchar(unicode(char(" + std::to_string(b) + "))))";
    auto sink = f.run(select.substr(7));
    ASSERT_TRUE(sink.errors().empty()) << sink.text().substr(0, 500);
    const auto rows = sink.rows();
    ASSERT_EQ(rows.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        // The expected code comes from the server's own table, so SQL functions and table cannot
        // drift apart unnoticed. The fourth column goes from byte to code point and back, which
        // yields b only if the mapping is reversible for that byte.
        const int64_t code = int64_t(code_page::toUnicode(uint8_t(b)));
        // char(0) is a one-character string of NUL, as in SQL Server.
        EXPECT_EQ(rows[b], (Row{int64_t{b}, int64_t{b}, code, int64_t{b}})) << "byte " << b;
    }
    sink = f.run(
        "select unicode(N'\xe2\x82\xac'), unicode(N'\xd0\x96x'), unicode(N'\xf0\x9f\x98\x80'), "
        "unicode(N''), unicode(null), nchar(1046), nchar(8364), nchar(65536), nchar(-1), "
        "nchar(55357), ascii(nchar(1046)), ascii(nchar(8364)), unicode('\xe2\x82\xac')");
    // unicode() looks at the first UTF-16 unit: the emoji U+1F600 gives its high surrogate, 55357.
    // nchar() gives NULL for that lone surrogate and for numbers outside 0 to 65535. The Cyrillic
    // letter has no byte in the code page and becomes 63, a question mark, while the euro sign has
    // byte 128.
    EXPECT_EQ(sink.text(),
              "COLS :int? :int? :int? :int? :int? :nchar(1)? :nchar(1)? :nchar(1)? :nchar(1)? "
              ":nchar(1)? :int? :int? :int?\n"
              "ROW 8364|1046|55357|NULL|NULL|'\xd0\x96'|'\xe2\x82\xac'|NULL|NULL|NULL|63|128|"
              "8364\nDONE 1\n");
}

}  // namespace
