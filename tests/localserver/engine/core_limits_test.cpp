// What a hostile or careless batch may ask for: answered with an error or a result, never a crash.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

std::string chain(const std::string& term, const std::string& op, int terms) {
    std::string out = term;
    for (int i = 1; i < terms; ++i) out += op + term;
    return out;
}

TEST(Limits, OperatorChainsGiveAnErrorOrAResult) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    for (const char* op : {"+", "*", "|"}) {
        auto sink = f.run("select " + chain("1", op, 10000));
        ASSERT_EQ(sink.errors().size(), 1u) << op;
        EXPECT_EQ(sink.errors()[0].number, 191) << op;
    }
    // Long but reasonable chains still run; those SQLite cannot take give 191 in its place.
    EXPECT_EQ(f.run("select " + chain("1", "+", 20)).rows(),
              std::vector<Row>{{Value(int64_t{20})}});
    auto sink = f.run("select 1 where " + chain("1=0", " or ", 500) + " or 1=1");
    EXPECT_TRUE(sink.errors().empty()) << sink.text();
    EXPECT_EQ(sink.rows().size(), 1u);
    sink = f.run("select 1 where " + chain("1=1", " and ", 500));
    EXPECT_EQ(sink.rows().size(), 1u) << sink.text();
    sink =
        f.run("declare @x varchar(255) select @x = " + chain("'a'", "+", 200) + " select len(@x)");
    ASSERT_FALSE(sink.errors().empty());
    EXPECT_EQ(sink.errors()[0].number, 191) << sink.text();
}

// replicate() on binary bytes once grew its result to the full count, re-measuring it each step.
TEST(Limits, ReplicateIsCappedWhateverItRepeats) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    auto sink = f.run(
        "select datalength(replicate(0xab, 100000000)) / 256, len(replicate('ab', 1000000000)),"
        " len(replicate('\xc3\xa9', 300)), datalength(replicate('\xc3\xa9', 300)),"
        " replicate('xy', 3), replicate('', 5), replicate('a', -1)");
    EXPECT_EQ(sink.text(),
              "COLS :int? :int? :int? :int? :varchar(255)? :varchar(255)? :varchar(255)?\n"
              "ROW 0|255|255|255|'xyxyxy'|''|NULL\nDONE 1\n");
}

}  // namespace
