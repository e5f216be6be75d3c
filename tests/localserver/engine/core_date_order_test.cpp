// SET DATEFORMAT by SQL text through a session: how text without a style is read as each
// date type in each order, the forms every order reads alike, and its lifetime.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

struct Case {
    const char* order;
    const char* expr;
    const char* expected;  // the one value, or "MSG n" for an error
};

std::string valueOf(const RecordingSink& sink) {
    if (!sink.errors().empty()) return "MSG " + std::to_string(sink.errors()[0].number);
    const auto rows = sink.rows();
    return rows.size() == 1 && rows[0].size() == 1 ? RecordingSink::show(rows[0][0]) : sink.text();
}

TEST(DateOrder, TextIsReadInTheSessionsOrder) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    const Case cases[] = {
        {"mdy", "cast('01/02/03' as datetime)", "2003-01-02 00:00:00.000"},
        {"dmy", "cast('01/02/03' as datetime)", "2003-02-01 00:00:00.000"},
        {"ymd", "cast('01/02/03' as datetime)", "2001-02-03 00:00:00.000"},
        {"ydm", "cast('01/02/03' as datetime)", "2001-03-02 00:00:00.000"},
        {"myd", "cast('01/02/03' as datetime)", "2002-01-03 00:00:00.000"},
        {"dym", "cast('01/02/03' as datetime)", "2002-03-01 00:00:00.000"},
        {"dmy", "cast('31/12/2008 09:01:01' as smalldatetime)", "2008-12-31 09:01:00.000"},
        {"dmy", "cast('12/31/2008' as datetime)", "MSG 241"},
        {"dmy", "cast('31/12/2008 09:01:01.1234567' as datetime2)", "2008-12-31 09:01:01.1234567"},
        {"dmy", "cast('31.12.2008' as date)", "2008-12-31"},
        {"dmy", "cast('31-12-2008 10:00 +01:00' as datetimeoffset(0))",
         "2008-12-31 10:00:00 +01:00"},
        // A four-digit year first: datetime keeps the order's day and month around it...
        {"dmy", "cast('2003-02-01' as datetime)", "2003-01-02 00:00:00.000"},
        {"ydm", "cast('2003-02-01' as datetime)", "2003-01-02 00:00:00.000"},
        {"ydm", "cast('2003-02-13' as datetime)", "MSG 241"},
        {"mdy", "cast('2003-02-01' as datetime)", "2003-02-01 00:00:00.000"},
        // ... the newer types read it as ISO in every order.
        {"dmy", "cast('2003-02-01' as date)", "2003-02-01"},
        {"ydm", "cast('2003-02-13' as datetime2(0))", "2003-02-13 00:00:00"},
        // A four-digit year elsewhere: month and day keep their order.
        {"ymd", "cast('02/01/2003' as datetime)", "2003-02-01 00:00:00.000"},
        {"dym", "cast('02/01/2003' as datetime)", "2003-01-02 00:00:00.000"},
        // Unseparated digits, ISO 8601 with T, and month names read alike in every order.
        {"dmy", "cast('20030201' as datetime)", "2003-02-01 00:00:00.000"},
        {"ydm", "cast('20030201' as date)", "2003-02-01"},
        {"dmy", "cast('2003-02-01T10:00:00' as datetime2(0))", "2003-02-01 10:00:00"},
        {"dmy", "cast('Feb 1 2003' as datetime)", "2003-02-01 00:00:00.000"},
        // A style overrides the session's order.
        {"dmy", "convert(datetime, '02/01/2003', 101)", "2003-02-01 00:00:00.000"},
        // Comparisons, the date functions and a variable's initial value read it too.
        {"dmy", "case when cast('2003-01-02' as date) = '02/01/2003' then 1 else 0 end", "1"},
        {"dmy", "datepart(month, '01/02/2003')", "2"},
    };
    for (const Case& c : cases) {
        auto set = f.run(std::string("set dateformat ") + c.order);
        ASSERT_TRUE(set.errors().empty()) << set.text();
        EXPECT_EQ(valueOf(f.run(std::string("select ") + c.expr)), c.expected)
            << c.order << ": " << c.expr;
    }
    f.run("set dateformat dmy");
    EXPECT_EQ(valueOf(f.run("declare @d datetime = '01/02/2003' select @d")),
              "2003-02-01 00:00:00.000");
}

TEST(DateOrder, UnknownOrderIsRefusedAndProceduresKeepTheirOwn) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto bad = f.run("set dateformat xyz");
    ASSERT_EQ(bad.errors().size(), 1u);
    EXPECT_EQ(bad.errors()[0].number, 2741);
    EXPECT_EQ(bad.errors()[0].text, "SET DATEFORMAT date order 'xyz' is invalid.");
    EXPECT_EQ(valueOf(f.run("select cast('01/02/2003' as date)")), "2003-01-02");

    // Set inside a procedure, the order is the procedure's; the caller's comes back.
    f.run("create proc p_dmy as set dateformat dmy select cast('01/02/2003' as date)");
    auto inProc = f.run("exec p_dmy");
    ASSERT_EQ(inProc.rows().size(), 1u) << inProc.text();
    EXPECT_EQ(RecordingSink::show(inProc.rows()[0][0]), "2003-02-01");
    EXPECT_EQ(valueOf(f.run("select cast('01/02/2003' as date)")), "2003-01-02");
}

}  // namespace
