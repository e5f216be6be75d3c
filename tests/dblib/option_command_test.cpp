/*
 * Checks the SQL text that an option and its value turn into, without a server. Each case gives
 * the statement for switching on and the one for switching off, and one parameterized test
 * compares both. Queueing on a null connection is checked apart from them.
 */
#include <gtest/gtest.h>

#include "dblib/dblib.h"

namespace {

struct OptionCase {
    dblib::Option option;
    const char* value;
    // An empty string here means that the value is refused and there is no statement to send.
    const char* on;
    const char* off;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    // Indexed by the numeric value of the option, so the order must follow the enum; an option
    // added there needs a name here, or the lookup reads past the end.
    static const char* const kNames[] = {"rowcount", "statistics", "arithabort", "arithignore",
                                         "nocount",  "noexec",     "parseonly",  "showplan"};
    *os << kNames[static_cast<int>(c.option)];
    if (c.value == nullptr)
        *os << " null";
    else
        *os << " \"" << c.value << '"';
}

class OptionCommandTest : public testing::TestWithParam<OptionCase> {};

// The old option numbers mean these statements; FreeTDS's numbers differ, so map by meaning.
TEST_P(OptionCommandTest, SetAndClearText) {
    const OptionCase& c = GetParam();
    EXPECT_EQ(dblib::OptionCommand(c.option, c.value, true), c.on);
    EXPECT_EQ(dblib::OptionCommand(c.option, c.value, false), c.off);
}

// Row count text must be a number, so "1; drop table t" gives no statement and cannot carry SQL
// along. Clearing ignores the value and gives "set rowcount 0". Statistics puts its value into
// both statements, so the unknown "profile" yields neither.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionCommandTest,
    testing::Values(
        OptionCase{dblib::Option::RowCount, "25", "set rowcount 25", "set rowcount 0"},
        OptionCase{dblib::Option::RowCount, "0", "set rowcount 0", "set rowcount 0"},
        OptionCase{dblib::Option::RowCount, "1; drop table t", "", "set rowcount 0"},
        OptionCase{dblib::Option::RowCount, "", "", "set rowcount 0"},
        OptionCase{dblib::Option::Statistics, "io", "set statistics io on",
                   "set statistics io off"},
        OptionCase{dblib::Option::Statistics, "time", "set statistics time on",
                   "set statistics time off"},
        OptionCase{dblib::Option::Statistics, "profile", "", ""},
        OptionCase{dblib::Option::AbortArith, "", "set arithabort on", "set arithabort off"},
        OptionCase{dblib::Option::IgnoreArith, "", "set arithignore on", "set arithignore off"},
        OptionCase{dblib::Option::NoCount, "", "set nocount on", "set nocount off"},
        OptionCase{dblib::Option::NoExecute, nullptr, "set noexec on", "set noexec off"},
        OptionCase{dblib::Option::ParseOnly, "", "set parseonly on", "set parseonly off"},
        OptionCase{dblib::Option::ShowPlan, "", "set showplan on", "set showplan off"}));

// A null connection is reported as a failure and holds nothing pending.
TEST(OptionQueueTest, NullConnectionFails) {
    EXPECT_EQ(dblib::SetOption(nullptr, dblib::Option::NoCount, ""), FAIL);
    EXPECT_FALSE(dblib::HasPendingOptions(nullptr));
}

}  // namespace
