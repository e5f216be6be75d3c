// date, time(n), datetime2(n) and datetimeoffset(n) by SQL text through a session: their
// ranges and scales, CONVERT both ways, styles, comparisons, the date functions and the
// errors SQL Server gives, each case beside the result SQL Server documents.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// Checks date and time behaviour by sending SQL text through an EngineFixture and comparing what
// the returned sink recorded. Each test builds its own fixture and asserts that it has a session
// before running anything. Single-value checks go through expectCases, which reduces a result to
// one string: the shown value, or the first error's number. Tests that need message text, several
// columns or several rows read the sink directly. Where a test queries a table, the create and
// insert batch runs first under ASSERT, so the queries after it don't run against a table that
// failed to build.
struct Case {
    const char* expr;
    const char* expected;  // the ROW line's text, or "MSG n" for an error
};

// Runs "select <expr>" for each case and compares the one value (or error number).
void expectCases(EngineFixture& f, std::initializer_list<Case> cases) {
    // Mismatches are reported with EXPECT, so one wrong case doesn't hide the results of those
    // after it.
    for (const Case& c : cases) {
        // Only "select " is put in front, so a case may carry its own from and where clauses, as
        // "min(d) from ev" does.
        auto sink = f.run(std::string("select ") + c.expr);
        std::string got;
        // An error takes precedence over rows the batch may also have returned, so a case that
        // expects a value fails as soon as one error is recorded. Only the first error's number is
        // compared; its text is not.
        if (!sink.errors().empty()) {
            got = "MSG " + std::to_string(sink.errors()[0].number);
        } else {
            // The value counts only when there is exactly one row of one column. For another shape
            // the whole transcript becomes the result, so the comparison fails and prints what
            // came back. show puts text in quotes and leaves dates and times bare, which lets an
            // expected string also tell a varchar result ('03:04:00.0' in quotes) from a time one.
            const auto rows = sink.rows();
            got = rows.size() == 1 && rows[0].size() == 1 ? RecordingSink::show(rows[0][0])
                                                          : sink.text();
        }
        EXPECT_EQ(got, c.expected) << c.expr << "\n" << sink.text();
    }
}

// Covers both ends of the year range and the limits just past them: year 10000, 24:00, an eighth
// fractional digit and an offset of +14:01 give 241, while 9999-12-31, seven digits and -14:00 are
// read.
TEST(Temporal, TextInAndOutWithRangesAndScales) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Rounding up carries into the larger parts: 03:04:05.5 at scale 0 becomes 03:04:06. At the
    // end of the day the two types differ: time(0) goes round to 00:00:00, but 9999-12-31
    // 23:59:59.9999999 as datetime2(0) would need a day after the last one, so it is error 241. On
    // the way out, a date needs ten characters, and varchar(5) gives 8115 instead of cut text.
    expectCases(
        f, {
               {"cast('2024-02-29' as date)", "2024-02-29"},
               {"cast('0001-01-01' as date)", "0001-01-01"},
               {"cast('9999-12-31' as date)", "9999-12-31"},
               {"cast('20240229' as date)", "2024-02-29"},
               {"cast('Feb 29 2024 10:00PM' as date)", "2024-02-29"},
               {"cast('2023-02-29' as date)", "MSG 241"},
               {"cast('10000-01-01' as date)", "MSG 241"},
               {"cast('99999999999999-01-01' as datetime2)", "MSG 241"},
               {"cast('13:45' as time)", "13:45:00.0000000"},
               {"cast('1:45:30 PM' as time(0))", "13:45:30"},
               {"cast('2024-01-02 13:45:00.1234567' as time(3))", "13:45:00.123"},
               // Rounds half up to the scale; time wraps at midnight.
               {"cast('13:45:00.12345' as time(4))", "13:45:00.1235"},
               {"cast('23:59:59.9999999' as time(0))", "00:00:00"},
               {"cast('13:45:00.12345678' as time)", "MSG 241"},
               {"cast('24:00' as time)", "MSG 241"},
               {"cast('2024-01-02T03:04:05.5' as datetime2(0))", "2024-01-02 03:04:06"},
               {"cast('0001-01-01 00:00:00' as datetime2)", "0001-01-01 00:00:00.0000000"},
               {"cast('9999-12-31 23:59:59.9999999' as datetime2(0))", "MSG 241"},
               {"cast('2024-01-02 03:04:05 +05:30' as datetimeoffset(0))",
                "2024-01-02 03:04:05 +05:30"},
               {"cast('2024-01-02 03:04:05Z' as datetimeoffset(0))", "2024-01-02 03:04:05 +00:00"},
               {"cast('2024-01-02 03:04:05' as datetimeoffset(1))", "2024-01-02 03:04:05.0 +00:00"},
               {"cast('2024-01-02 03:04:05 -14:00' as datetimeoffset(0))",
                "2024-01-02 03:04:05 -14:00"},
               {"cast('2024-01-02 03:04:05 +14:01' as datetimeoffset)", "MSG 241"},
               // An offset on a type without one is read and dropped.
               {"cast('2024-01-02 03:04:05 +05:30' as datetime2(0))", "2024-01-02 03:04:05"},
               // Text out: each type's own form when no style is given.
               {"convert(varchar(40), cast('2024-01-02 03:04:05.12' as datetime2(2)))",
                "'2024-01-02 03:04:05.12'"},
               {"convert(varchar(40), cast('03:04' as time(1)))", "'03:04:00.0'"},
               {"convert(varchar(5), cast('2024-01-02' as date))", "MSG 8115"},
               {"datalength(cast('2024-01-02' as date))", "3"},
           });
}

// The catalog figures follow from the scale. A time takes 3 bytes for scales 0 to 2, 4 for 3 and
// 4, and 5 for 5 to 7; datetime2 adds 3 for the date and datetimeoffset 2 more for the offset, so
// datetime2(3) is 4 + 3 = 7. prec is the length of the text form: time(2) is 8 + 1 + 2 = 11,
// datetime2(3) is 19 + 1 + 3 = 23, and datetimeoffset(0) is 19 + 7 = 26.
TEST(Temporal, DeclaredScalesAndSizes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Columns t, b and p give no scale and must come out with 7, the same as if it had been
    // written.
    ASSERT_TRUE(f.run("create table ts (d date, t0 time(0), t2 time(2), t4 time(4), t time, "
                      "a datetime2(3), b datetime2, o datetimeoffset(0), p datetimeoffset)")
                    .errors()
                    .empty());
    // Ordering by colid keeps the rows in declaration order, which the expected transcript relies
    // on.
    auto sink = f.run(
        "select name, type, length, prec, scale from syscolumns where id = object_id('ts') "
        "order by colid");
    EXPECT_EQ(sink.text(),
              "COLS name:varchar(30) type:tinyint length:smallint prec:tinyint? scale:tinyint?\n"
              "ROW 'd'|40|3|10|0\nROW 't0'|41|3|8|0\nROW 't2'|41|3|11|2\nROW 't4'|41|4|13|4\n"
              "ROW 't'|41|5|16|7\nROW 'a'|42|7|23|3\nROW 'b'|42|8|27|7\nROW 'o'|43|8|26|0\n"
              "ROW 'p'|43|10|34|7\nDONE 9\n");
    // The largest scale is 7, so these are refused when the table is created. The message is
    // checked by position: eight characters must stand before "Specified scale", and a text
    // without those words gives npos, which also fails.
    for (const char* bad : {"time(8)", "datetime2(9)", "datetimeoffset(8)"}) {
        sink = f.run(std::string("create table bad (x ") + bad + ")");
        // ASSERT, because the next lines index the first error.
        ASSERT_EQ(sink.errors().size(), 1u) << bad;
        EXPECT_EQ(sink.errors()[0].number, 1002) << bad;
        EXPECT_EQ(sink.errors()[0].text.find("Specified scale"), 8u) << sink.errors()[0].text;
    }
    // Only the header line is compared, up to the first newline: the scale given in a cast must
    // reach the result's column type, whatever the value.
    sink = f.run("select cast('10:00' as time(2)), cast('2024-01-02' as datetimeoffset(3))");
    EXPECT_EQ(sink.text().substr(0, sink.text().find('\n')), "COLS :time(2)? :datetimeoffset(3)?");
}

// Shows where precision or range is lost between the families. datetime counts in 1/300 second:
// .1234567 is 37.04 ticks, so 37, shown as .123, and .999 is 299.7 ticks, so 300, which carries
// into the next day. smalldatetime rounds to the minute, taking 03:04:31 to 03:05.
TEST(Temporal, ConversionsWithTheOlderTypes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The two 242 cases lie outside the target's range: datetime starts in 1753 and smalldatetime
    // ends in 2079. A time gains the date 1900-01-01 when the target has one. Dropping an offset
    // keeps the local clock reading and does not move it to UTC, so 03:04:05 +05:30 stays
    // 03:04:05. Pairs with no conversion between them, such as date to time or int to date, give
    // 529 whatever the value.
    expectCases(
        f, {
               {"cast(cast('2024-01-02 03:04:05.997' as datetime) as datetime2(3))",
                "2024-01-02 03:04:05.997"},
               {"cast(cast('2024-01-02 03:04:05.1234567' as datetime2) as datetime)",
                "2024-01-02 03:04:05.123"},
               {"cast(cast('2024-01-02 23:59:59.999' as datetime2) as datetime)",
                "2024-01-03 00:00:00.000"},
               {"cast(cast('2024-01-02 03:04:31' as datetime2) as smalldatetime)",
                "2024-01-02 03:05:00.000"},
               {"cast(cast('1700-01-01' as date) as datetime)", "MSG 242"},
               {"cast(cast('2100-01-01' as date) as smalldatetime)", "MSG 242"},
               {"cast(cast('13:45' as time) as datetime)", "1900-01-01 13:45:00.000"},
               {"cast(cast('2024-01-02 03:04:05 +05:30' as datetimeoffset) as datetime2(0))",
                "2024-01-02 03:04:05"},
               {"cast(cast('2024-01-02 03:04:05 +05:30' as datetimeoffset) as date)", "2024-01-02"},
               {"cast(cast('2024-01-02 03:04:05' as datetime2) as datetimeoffset(0))",
                "2024-01-02 03:04:05 +00:00"},
               {"cast(cast('2024-01-02' as date) as datetime2(0))", "2024-01-02 00:00:00"},
               {"cast(cast('13:45' as time) as datetime2(0))", "1900-01-01 13:45:00"},
               {"cast(cast('2024-01-02' as date) as time)", "MSG 529"},
               {"cast(cast('13:45' as time) as date)", "MSG 529"},
               {"cast(1 as date)", "MSG 529"},
               {"cast(cast('2024-01-02' as date) as int)", "MSG 529"},
               {"cast(cast('2024-01-02' as date) as float)", "MSG 529"},
           });
}

TEST(Temporal, StylesToText) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The value is picked so that styles can be told apart: month 1 and day 2 differ, which
    // separates day-first from month-first forms; the one-digit day and hour show whether padding
    // is a space or a zero; and seven fractional digits show which styles stop at the seconds.
    const char* v = "cast('2024-01-02 03:04:05.1234567' as datetime2)";
    // Adding 100 to styles 1 to 7, 10, 11 and 12 turns the two-digit year into four digits. The
    // others don't follow that rule: 0 and 100 give the same text, as do 20 and 120, or 21 and
    // 121.
    const struct {
        int style;
        const char* text;
    } kStyles[] = {
        {0, "Jan  2 2024  3:04AM"},
        {100, "Jan  2 2024  3:04AM"},
        {1, "01/02/24"},
        {101, "01/02/2024"},
        {2, "24.01.02"},
        {102, "2024.01.02"},
        {3, "02/01/24"},
        {103, "02/01/2024"},
        {4, "02.01.24"},
        {104, "02.01.2024"},
        {5, "02-01-24"},
        {105, "02-01-2024"},
        {6, "02 Jan 24"},
        {106, "02 Jan 2024"},
        {7, "Jan 02, 24"},
        {107, "Jan 02, 2024"},
        {8, "03:04:05"},
        {108, "03:04:05"},
        {9, "Jan  2 2024  3:04:05.1234567AM"},
        {10, "01-02-24"},
        {110, "01-02-2024"},
        {11, "24/01/02"},
        {111, "2024/01/02"},
        {12, "240102"},
        {112, "20240102"},
        {13, "02 Jan 2024 03:04:05.1234567"},
        {14, "03:04:05.1234567"},
        {114, "03:04:05.1234567"},
        {20, "2024-01-02 03:04:05"},
        {120, "2024-01-02 03:04:05"},
        {21, "2024-01-02 03:04:05.1234567"},
        {121, "2024-01-02 03:04:05.1234567"},
        {22, "01/02/24  3:04:05 AM"},
        {23, "2024-01-02"},
        {126, "2024-01-02T03:04:05.1234567"},
        {127, "2024-01-02T03:04:05.1234567"},
    };
    for (const auto& s : kStyles) {
        // varchar(40) has room for the longest form here, so a width error can't be mistaken for a
        // style error.
        auto sink = f.run("select convert(varchar(40), " + std::string(v) + ", " +
                          std::to_string(s.style) + ")");
        // Stops at the first style that raises an error, since the next check reads a row that
        // would not be there.
        ASSERT_TRUE(sink.errors().empty()) << s.style << "\n" << sink.text();
        // show wraps text in single quotes, so the expected text gets them too.
        EXPECT_EQ(RecordingSink::show(sink.rows().at(0).at(0)), "'" + std::string(s.text) + "'")
            << "style " << s.style;
    }
    // The same datetimeoffset, 23:04:05 -08:00, goes through three styles. 126 keeps the local
    // time and writes the offset without a space; 127 adds the eight hours and lands on 07:04:05Z
    // the next day; 101 prints the local date, 01/02, not the UTC one, 01/03. A type that lacks
    // the part a style prints gets a default: 1900-01-01 for a time, midnight for a date. A style
    // number with no form gives 281.
    expectCases(
        f,
        {
            // The offset goes with the styles that show the time in full; 127 is UTC.
            {"convert(varchar(40), cast('2024-01-02 03:04:05 -08:00' as datetimeoffset(0)), 121)",
             "'2024-01-02 03:04:05 -08:00'"},
            {"convert(varchar(40), cast('2024-01-02 23:04:05 -08:00' as datetimeoffset(0)), 126)",
             "'2024-01-02T23:04:05-08:00'"},
            {"convert(varchar(40), cast('2024-01-02 23:04:05 -08:00' as datetimeoffset(0)), 127)",
             "'2024-01-03T07:04:05Z'"},
            {"convert(varchar(40), cast('2024-01-02 23:04:05 -08:00' as datetimeoffset(0)), 101)",
             "'01/02/2024'"},
            {"convert(varchar(40), cast('13:45' as time(0)), 101)", "'01/01/1900'"},
            {"convert(varchar(40), cast('2024-01-02' as date), 108)", "'00:00:00'"},
            {"convert(varchar(40), cast('2024-01-02' as date), 126)", "'2024-01-02T00:00:00'"},
            {"convert(varchar(40), cast('2024-01-02' as date), 15)", "MSG 281"},
            {"convert(varchar(40), cast('2024-01-02' as date), 130)", "MSG 281"},
            // Styles read text too: 103 is day first.
            {"convert(date, '02/01/2024', 103)", "2024-01-02"},
            {"convert(date, '02/01/2024', 101)", "2024-02-01"},
        });
}

TEST(Temporal, ComparisonsAndOrder) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The rows are laid out so that sorting by d, t or a gives an order other than the insert
    // order. Row 2 holds the earliest date and time of day, row 3 the latest date. In column o the
    // text order misleads: row 3 reads 00:00 but at -09:00 it is 09:00 UTC, the latest of the
    // three.
    ASSERT_TRUE(f.run("create table ev (id int, d date, t time(3), a datetime2(2), "
                      "o datetimeoffset(0))\n"
                      "insert ev values (1, '2024-01-02', '23:00', '2024-01-02 10:00:00.5', "
                      "'2024-01-02 10:00:00 +02:00')\n"
                      "insert ev values (2, '0001-01-01', '00:00:00.001', "
                      "'0001-01-01 00:00', '2024-01-02 08:00:00 +00:00')\n"
                      "insert ev values (3, '9999-12-31', '12:00', '9999-12-31 23:59:59.99', "
                      "'2024-01-02 00:00:00 -09:00')")
                    .errors()
                    .empty());
    // ids is the first column of the returned rows, each value followed by a space, so "2 1 3 "
    // also fixes the order and an empty string means no rows. For the two count queries the
    // numbers are counts: grouping by o gives one group of 1 (09:00 UTC) and one of 2 (08:00 UTC).
    const struct {
        const char* query;
        const char* ids;
    } kCases[] = {
        {"select id from ev order by d", "2 1 3 "},
        {"select id from ev order by t desc", "1 3 2 "},
        {"select id from ev order by a", "2 1 3 "},
        // By the instant: 08:00 UTC twice (one at +02:00), then 09:00 UTC; one instant is
        // one value in grouping too.
        {"select id from ev order by o, id", "1 2 3 "},
        {"select count(*) from ev group by o order by 1", "1 2 "},
        {"select count(distinct o) from ev", "2 "},
        {"select id from ev where o = '2024-01-02 08:00:00 +00:00' order by id", "1 2 "},
        {"select id from ev where o > cast('2024-01-02 08:30:00' as datetimeoffset)", "3 "},
        {"select id from ev where d < '1753-01-01'", "2 "},
        // date meets datetime as datetime: midnight.
        {"select id from ev where d = cast('2024-01-02 10:00' as datetime)", ""},
        {"select id from ev where d = cast('2024-01-02' as datetime)", "1 "},
        {"select id from ev where a > cast('2024-01-02 10:00:00.3' as datetime)", "1 3 "},
        {"select id from ev where a between '2024-01-01' and '2024-12-31'", "1 "},
        {"select id from ev where t < '12:00' order by id", "2 "},
        {"select id from ev where d in (select d from ev where id > 1) order by id", "2 3 "},
    };
    // Failures print the query and the full transcript, since the joined ids alone would not show
    // an error message.
    for (const auto& c : kCases) {
        auto sink = f.run(c.query);
        std::string ids;
        for (const auto& r : sink.rows()) ids += RecordingSink::show(r.at(0)) + " ";
        EXPECT_EQ(ids, c.ids) << c.query << "\n" << sink.text();
    }
    // Aggregates keep the column's type and scale, so max(a) shows two fractional digits.
    // Comparing a date with a time or an int is a type clash, 206, and not a comparison that finds
    // nothing.
    expectCases(f, {
                       {"min(d) from ev", "0001-01-01"},
                       {"max(a) from ev", "9999-12-31 23:59:59.99"},
                       {"count(*) from ev where d = cast('2024-01-02' as time)", "MSG 206"},
                       {"count(*) from ev where d = 5", "MSG 206"},
                   });
}

// Two errors divide the cases. An int mixed with a date or time is a clash of types, 206, and the
// message names the operands in written order: "date is incompatible with int", but "int is
// incompatible with time". When both operands are date or time types, or the operator is a unary
// minus, sum or avg, the operator itself is refused with 8117.
TEST(Temporal, ArithmeticIsRefused) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    const struct {
        const char* expr;
        int number;
        const char* text;
    } kCases[] = {
        {"cast('2024-01-02' as date) + 1", 206,
         "Operand type clash: date is incompatible with int"},
        {"1 + cast('10:00' as time)", 206, "Operand type clash: int is incompatible with time"},
        {"cast('2024-01-02' as date) - cast('2024-01-01' as date)", 8117,
         "Operand data type date is invalid for subtract operator."},
        {"cast('2024-01-02' as datetime2) + cast('2024-01-01' as datetime)", 8117,
         "Operand data type datetime2 is invalid for add operator."},
        {"-cast('10:00' as time)", 8117, "Operand data type time is invalid for minus operator."},
        {"sum(d) from (select cast('2024-01-02' as date) d) x", 8117,
         "Operand data type date is invalid for sum operator."},
        {"avg(t) from (select cast('10:00' as time) t) x", 8117,
         "Operand data type time is invalid for avg operator."},
    };
    for (const auto& c : kCases) {
        auto sink = f.run(std::string("select ") + c.expr);
        // Exactly one error must be recorded, so a refusal reported twice fails here; the checks
        // below then index it.
        ASSERT_EQ(sink.errors().size(), 1u) << c.expr << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, c.number) << c.expr;
        EXPECT_EQ(sink.errors()[0].text, c.text) << c.expr;
    }
}

TEST(Temporal, DatePartsOfTheNewerTypes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The local reading and the offset must both survive: year, month and weekday come from the
    // written date, and tzoffset is 5 * 60 + 30 = 330 minutes.
    const char* dto = "cast('2024-12-30 13:45:30.1234567 +05:30' as datetimeoffset)";
    const char* t = "cast('13:45:30.1234567' as time)";
    // The c_str() pointers refer to temporary strings that last until the end of this whole
    // statement, so they are valid while expectCases runs. Moving the list into a variable
    // declared beforehand would leave the pointers dangling. Of the values, microsecond cuts
    // .1234567 to 123456 without rounding, while ns gives 123456700. A part the type doesn't hold
    // is 9810, and a name that is no part at all is 155. In the last case 00:00 +01:00 is 23:00
    // UTC the day before, hence 60 minutes.
    expectCases(f, {
                       {(std::string("datepart(year, ") + dto + ")").c_str(), "2024"},
                       {(std::string("datepart(microsecond, ") + dto + ")").c_str(), "123456"},
                       {(std::string("datepart(ns, ") + dto + ")").c_str(), "123456700"},
                       {(std::string("datepart(tzoffset, ") + dto + ")").c_str(), "330"},
                       {(std::string("datename(tz, ") + dto + ")").c_str(), "'+05:30'"},
                       // 2024-12-30 is a Monday in ISO week 1 of 2025.
                       {(std::string("datepart(iso_week, ") + dto + ")").c_str(), "1"},
                       {"datepart(isowk, cast('2021-01-03' as date))", "53"},
                       {"datepart(iso_week, cast('2021-01-04' as datetime))", "1"},
                       {(std::string("datename(weekday, ") + dto + ")").c_str(), "'Monday'"},
                       {(std::string("datename(month, ") + dto + ")").c_str(), "'December'"},
                       {(std::string("datepart(hour, ") + t + ")").c_str(), "13"},
                       {(std::string("datepart(ms, ") + t + ")").c_str(), "123"},
                       {"datepart(mcs, cast('2024-01-02 03:04:05.997' as datetime))", "997000"},
                       {(std::string("datepart(year, ") + t + ")").c_str(), "MSG 9810"},
                       {"datepart(hour, cast('2024-01-02' as date))", "MSG 9810"},
                       {"datepart(tz, cast('2024-01-02' as datetime))", "MSG 9810"},
                       {"datepart(fortnight, cast('2024-01-02' as date))", "MSG 155"},
        // Text with the newer parts is read as datetimeoffset(7).
        {"datepart(tzoffset, '2007-05-10 00:00:01.1234567 +05:10')", "310"},
        {"datepart(nanosecond, '00:00:01.1234567')", "123456700"},
        {"datediff(minute, '2024-01-02 00:00 +01:00', cast('2024-01-02' as datetime2))", "60"},
                   });
}

// Month and year steps keep the day where they can and otherwise use the month's last: January 31
// plus a month is February 29 in 2024. A nanosecond step is rounded to the type's 100 ns unit, so
// 150 ns is 1.5 units and adds 2. Leaving the range is 517 for types with a date, but a time goes
// round: 2147483647 hours is 7 more than a multiple of 24, so 10:00 becomes 17:00.
TEST(Temporal, DateaddAndDatediff) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Plain text is taken as datetime, which is why dateadd on '2024-01-02' returns .000 and
    // refuses mcs. datediff must fit an int: one second is 1000000000 ns and passes, three seconds
    // exceed 2147483647 and give 535. datediff_big has the same kind of limit at 64 bits: 2000 to
    // 2200 is 73049 days, about 6.3e18 ns, and fits, while the full year range does not.
    expectCases(
        f,
        {
            {"dateadd(day, 1, cast('2024-02-28' as date))", "2024-02-29"},
            {"dateadd(month, 1, cast('2024-01-31' as date))", "2024-02-29"},
            {"dateadd(year, -1, cast('2024-02-29' as datetime2(0)))", "2023-02-28 00:00:00"},
            {"dateadd(hour, 2, cast('23:30' as time(0)))", "01:30:00"},
            {"dateadd(mcs, 1, cast('2024-01-02 03:04:05' as datetime2))",
             "2024-01-02 03:04:05.0000010"},
            {"dateadd(ns, 150, cast('2024-01-02 03:04:05' as datetime2))",
             "2024-01-02 03:04:05.0000002"},
            {"dateadd(minute, 90, cast('2024-01-02 23:00 +01:00' as datetimeoffset(0)))",
             "2024-01-03 00:30:00 +01:00"},
            {"dateadd(day, 1, cast('9999-12-31' as date))", "MSG 517"},
            {"dateadd(hour, 2147483647, cast('2024-01-02' as datetime2))", "MSG 517"},
            {"dateadd(hour, -2147483647, cast('2024-01-02' as datetimeoffset))", "MSG 517"},
            {"dateadd(hour, 2147483647, cast('10:00' as time(0)))", "17:00:00"},
            {"dateadd(year, -1, cast('0001-06-01' as datetime2))", "MSG 517"},
            {"dateadd(hour, 1, cast('2024-01-02' as date))", "MSG 9810"},
            {"dateadd(mcs, 1, cast('2024-01-02' as datetime))", "MSG 9810"},
            {"dateadd(mcs, 1, '2024-01-02')", "MSG 9810"},
            {"dateadd(day, 1, '2024-01-02')", "2024-01-03 00:00:00.000"},
            {"datediff(day, cast('0001-01-01' as date), cast('9999-12-31' as date))", "3652058"},
            {"datediff(ns, cast('00:00' as time), cast('00:00:01' as time))", "1000000000"},
            {"datediff(ns, cast('00:00' as time), cast('00:00:03' as time))", "MSG 535"},
            {"datediff_big(ns, cast('0001-01-01' as datetime2), cast('9999-12-31' as datetime2))",
             "MSG 535"},
            {"datediff_big(ns, cast('2000-01-01' as datetime2), cast('2200-01-01' as datetime2))",
             "6311433600000000000"},
            // Time parts of a date count from its midnight.
            {"datediff(hour, cast('2024-01-01' as date), cast('2024-01-02' as date))", "24"},
            {"datediff_big(ms, cast('0001-01-01' as date), cast('9999-12-31' as date))",
             "315537811200000"},
            // A datetimeoffset counts in UTC: these two are one hour apart.
            {"datediff(minute, cast('2024-01-02 10:00 +02:00' as datetimeoffset), "
             "cast('2024-01-02 10:00 +01:00' as datetimeoffset))",
             "60"},
            {"datediff(day, cast('2024-01-01' as date), cast('2024-01-03 01:00' as datetime))",
             "2"},
        });
}

// The fraction argument is a count of units at the given precision: 5 at precision 1 is .5, and 50
// does not fit in one digit, so 289. A null part makes the result NULL instead of an error.
TEST(Temporal, ConstructingAndShiftingFunctions) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // todatetimeoffset attaches an offset and leaves the clock reading alone; switchoffset keeps
    // the instant and moves the reading, so 03:04:05 +00:00 becomes 19:04:05 -08:00 on the day
    // before. Offsets may be text or minutes (-120 is -02:00), and one that can't be read or is
    // beyond 14 hours gives 9812. The current-time cases are written to have a fixed answer:
    // integer division by 5 turns a gap of up to 4 seconds between two clock readings into 0.
    expectCases(
        f,
        {
            {"datefromparts(2024, 2, 29)", "2024-02-29"},
            {"datefromparts(2023, 2, 29)", "MSG 289"},
            {"datefromparts(2024, null, 1)", "NULL"},
            {"timefromparts(13, 45, 30, 5, 1)", "13:45:30.5"},
            {"timefromparts(13, 45, 30, 50, 1)", "MSG 289"},
            {"timefromparts(24, 0, 0, 0, 0)", "MSG 289"},
            {"datetime2fromparts(2024, 1, 2, 3, 4, 5, 123, 3)", "2024-01-02 03:04:05.123"},
            {"datetime2fromparts(2024, 1, 2, 3, 4, 5, 0, 0)", "2024-01-02 03:04:05"},
            {"eomonth(cast('2024-02-10' as date))", "2024-02-29"},
            {"eomonth('2024-01-31', 1)", "2024-02-29"},
            {"eomonth(cast('2024-03-15 10:00' as datetime), -1)", "2024-02-29"},
            {"eomonth(cast('9999-12-01' as date), 1)", "MSG 517"},
            {"eomonth(cast('2024-01-01' as date), 2147483647)", "MSG 517"},
            {"todatetimeoffset(cast('2024-01-02 03:04:05' as datetime2(0)), '+05:30')",
             "2024-01-02 03:04:05 +05:30"},
            {"todatetimeoffset(cast('2024-01-02 03:04:05' as datetime2(0)), -120)",
             "2024-01-02 03:04:05 -02:00"},
            {"todatetimeoffset(cast('2024-01-02' as datetime2(0)), '+15:00')", "MSG 9812"},
            {"switchoffset(cast('2024-01-02 03:04:05 +00:00' as datetimeoffset(0)), '-08:00')",
             "2024-01-01 19:04:05 -08:00"},
            {"switchoffset(cast('2024-01-02 03:04:05 +00:00' as datetimeoffset(0)), 'x')",
             "MSG 9812"},
            {"datediff(second, sysutcdatetime(), cast(sysdatetimeoffset() as datetime2)) * 0", "0"},
            {"abs(datediff(second, sysdatetime(), getdate())) / 5", "0"},
            {"case when datepart(tz, sysdatetimeoffset()) between -840 and 840 then 1 end", "1"},
        });
    // The values change from run to run, so only the column types in the header line are compared.
    auto sink = f.run("select sysdatetime(), sysutcdatetime(), sysdatetimeoffset()");
    EXPECT_EQ(sink.text().substr(0, sink.text().find('\n')),
              "COLS :datetime2(7)? :datetime2(7)? :datetimeoffset(7)?");
}

}  // namespace

namespace {

// The catalog procedures show each type with its digits and scale.
TEST(Temporal, CatalogProcedures) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Mixes not null and null columns and given and default scales, so that the procedures below
    // have both to report.
    ASSERT_TRUE(f.run("create table tc (d date not null, t time(3) null, a datetime2(2) null, o "
                      "datetimeoffset null)")
                    .errors()
                    .empty());
    // sp_help gives precision and scale as text, right-aligned in five characters, which is why
    // the expected numbers carry leading spaces. time(3) shows 4 bytes and 8 + 1 + 3 = 12 digits.
    // The rows are searched for inside the transcript, so its other output is not pinned.
    const std::string help = f.run("exec sp_help tc").text();
    for (const char* row :
         {"ROW 'd'|'date'|3|'   10'|'    0'|'no'", "ROW 't'|'time'|4|'   12'|'    3'|'yes'",
          "ROW 'a'|'datetime2'|6|'   22'|'    2'|'yes'",
          "ROW 'o'|'datetimeoffset'|10|'   34'|'    7'|'yes'"})
        EXPECT_NE(help.find(row), std::string::npos) << row << "\n" << help;
    // In sp_columns the length is twice the precision, 12 and 24 for time(3), and a date's scale
    // is NULL here although sp_help prints 0. The four columns share the type code -9, which is
    // also the argument passed to sp_datatype_info below.
    const std::string columns = f.run("exec sp_columns tc").text();
    for (const char* row :
         {"'tc'|'d'|-9|'date'|10|20|NULL|", "'tc'|'t'|-9|'time'|12|24|3|",
          "'tc'|'a'|-9|'datetime2'|22|44|2|", "'tc'|'o'|-9|'datetimeoffset'|34|68|7|"})
        EXPECT_NE(columns.find(row), std::string::npos) << row << "\n" << columns;
    const std::string info = f.run("exec sp_datatype_info -9").text();
    EXPECT_NE(info.find("ROW 'datetime2'|-9|27|'''"), std::string::npos) << info;
}

// A sql_variant keeps a date or time value with its type and scale, and orders it in the
// date and time family by its instant.
TEST(Temporal, SqlVariantCarriesTheDateTypes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // TotalBytes is the value's own size plus what the variant adds: 2 bytes for a date (3 + 2 =
    // 5) and 3 for the types with a scale, so time(0) is 3 + 3 = 6 and datetime2(3) is 7 + 3 = 10.
    const struct {
        const char* value;
        const char* row;  // BaseType|Precision|Scale|TotalBytes|the value as text
    } kCases[] = {
        {"cast('2024-01-02 03:04:05.123' as datetime2(3))",
         "'datetime2'|23|3|10|'2024-01-02 03:04:05.123'"},
        {"cast('03:04:05' as time(0))", "'time'|8|0|6|'03:04:05'"},
        {"cast('2024-01-02' as date)", "'date'|10|0|5|'2024-01-02'"},
        {"cast('2024-01-02 03:04:05.1234567 +01:00' as datetimeoffset)",
         "'datetimeoffset'|34|7|13|'2024-01-02 03:04:05.1234567 +01:00'"},
    };
    for (const auto& c : kCases) {
        // The whole variant expression is pasted five times into one select, once for each column
        // compared.
        const std::string v = std::string("convert(sql_variant, ") + c.value + ")";
        // sql_variant_property itself returns a sql_variant, so its results are converted to
        // varchar or int to be shown as plain values.
        auto sink = f.run("select convert(varchar(20), sql_variant_property(" + v +
                          ", 'BaseType')), convert(int, sql_variant_property(" + v +
                          ", 'Precision')), convert(int, sql_variant_property(" + v +
                          ", 'Scale')), convert(int, sql_variant_property(" + v +
                          ", 'TotalBytes')), convert(varchar(40), " + v + ")");
        const std::string text = sink.text();
        const auto at = text.find("ROW ");
        // Must stop here when there is no row: the substr below computes its bounds from this
        // position.
        ASSERT_NE(at, std::string::npos) << c.value << "\n" << text;
        // Takes what lies between "ROW " (four characters) and the end of that line, leaving out
        // the header and DONE lines.
        EXPECT_EQ(text.substr(at + 4, text.find('\n', at) - at - 4), c.row) << c.value;
    }
    // The last case guards against comparing at the coarser type's precision: rounded to datetime,
    // .0000001 would vanish, the two would be equal and the result 0.
    expectCases(
        f,
        {
            // The base value converts back to its own type and others.
            {"cast(convert(sql_variant, cast('2024-01-02 03:04:05.5' as datetime2(1))) as "
             "datetime2(1))",
             "2024-01-02 03:04:05.5"},
            {"convert(date, convert(sql_variant, cast('2024-01-02 03:04:05' as datetime2)))",
             "2024-01-02"},
            // One instant, two offsets: equal; the date family is above the numbers.
            {"case when convert(sql_variant, cast('2024-01-02 10:00 +02:00' as datetimeoffset)) "
             "= convert(sql_variant, cast('2024-01-02 08:00 +00:00' as datetimeoffset)) then 1 "
             "else 0 end",
             "1"},
            {"case when convert(sql_variant, cast('0001-01-01' as date)) > "
             "convert(sql_variant, 1e300) then 1 else 0 end",
             "1"},
            {"case when convert(sql_variant, cast('2024-01-02 00:00:00.0000001' as datetime2)) > "
             "convert(sql_variant, cast('2024-01-02' as datetime)) then 1 else 0 end",
             "1"},
        });
    // One column holds six base types, so sorting and filtering have to compare values across
    // types row by row.
    ASSERT_TRUE(f.run("create table vd (id int, a sql_variant)\n"
                      "insert vd values (1, cast('2024-01-02' as date))\n"
                      "insert vd values (2, cast('2024-01-01 23:59:59.9999999' as datetime2))\n"
                      "insert vd values (3, cast('2024-01-02 00:00:00.003' as datetime))\n"
                      "insert vd values (4, cast('2024-01-02 01:00 +02:00' as datetimeoffset))\n"
                      "insert vd values (5, cast('12:00' as time))\n"
                      "insert vd values (6, 1e300)")
                    .errors()
                    .empty());
    // The float first (a lower family), then by instant: time on 1900-01-01, the offset's
    // UTC instant, and datetime's 1/300 s after midnight after the date.
    auto sink = f.run("select id from vd order by a");
    // The instants behind this order: row 5 is 1900-01-01 12:00, row 4 is 2024-01-01 23:00 UTC,
    // row 2 falls 100 ns short of midnight, row 1 is midnight and row 3 is 3 ms after it.
    EXPECT_EQ(sink.text(), "COLS id:int\nROW 6\nROW 5\nROW 4\nROW 2\nROW 1\nROW 3\nDONE 6\n");
    // Row 4 tells whether the offset is applied: its local reading, 01:00 on January 2, is past
    // the limit, but its instant, 23:00 UTC on January 1, is not, so it must be missing. Row 6
    // stays out because its family ranks below the dates.
    sink = f.run("select id from vd where a > cast('2024-01-01 23:30' as datetime2) order by id");
    EXPECT_EQ(sink.text(), "COLS id:int\nROW 1\nROW 2\nROW 3\nDONE 3\n");
}

}  // namespace
