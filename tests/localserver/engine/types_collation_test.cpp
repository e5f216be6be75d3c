/*
 * Checks two table-driven steps: sqliteCollation maps a server collation name to one of the TSQL
 * names, or to nothing, and compareCollated orders two strings under such a name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "types/functions.h"

namespace qsrv::types {
namespace {

struct NameCase {
    const char* name;
    const char* collation;  // nullptr: not one of the server's
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class CollationNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CollationNames, MapToTheServersCollations) {
    const std::optional<std::string> got = sqliteCollation(GetParam().name);
    // The null check must come first, because building a std::string from nullptr is undefined.
    if (GetParam().collation)
        EXPECT_EQ(got, std::optional<std::string>(GetParam().collation));
    else
        EXPECT_EQ(got, std::nullopt);
}

// Names match in any letter case. KS, WS, SC and UTF8 suffixes are accepted without changing the
// result, but a repeated KS, an unknown suffix or a missing accent part leaves the name unmapped.
const NameCase kNames[] = {
    {"SQL_Latin1_General_CP1_CI_AS", "TSQL"},
    {"sql_latin1_general_cp1_cs_as", "TSQL_CS"},
    {"Latin1_General_CI_AI", "TSQL_AI"},
    {"Latin1_General_100_CS_AI_KS_WS_SC", "TSQL_CS_AI"},
    {"Latin1_General_100_CI_AS_SC_UTF8", "TSQL"},
    {"Latin1_General_BIN", "TSQL_BIN"},
    {"Latin1_General_BIN2", "TSQL_BIN"},
    {"DATABASE_DEFAULT", "TSQL"},
    {"Latin1_General_CI", nullptr},
    {"Latin1_General_CI_AS_XX", nullptr},
    {"Latin1_General_CI_AS_KS_KS", nullptr},
    {"Latin1_General_BIN3", nullptr},
    {"French_CI_AS", nullptr},
    {"", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Names, CollationNames, ::testing::ValuesIn(kNames));

// The strings are UTF-8. Literals split after \xa1 because a hex escape would otherwise swallow
// the following b and c as digits.
struct OrderCase {
    const char* collation;
    const char* a;
    const char* b;
    int expected;  // sign of compareCollated(a, b)
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.collation << " " << c.a << " " << c.b;
}

class CollationOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CollationOrder, ComparesAsSqlServerSorts) {
    const int c = compareCollated(GetParam().collation, GetParam().a, GetParam().b);
    // Only the sign of the result counts, so this reduces it to -1, 0 or 1: a result of 5 gives 1
    // - 0 = 1.
    EXPECT_EQ((c > 0) - (c < 0), GetParam().expected);
}

// Dictionary order: letters, then accents, then case with lower case first; trailing
// blanks never count.
const OrderCase kOrders[] = {
    {"TSQL_CS", "abc", "ABC", -1},
    {"TSQL_CS", "Abc", "abc", 1},
    {"TSQL_CS", "ABC", "abd", -1},
    {"TSQL_CS", "abc  ", "abc", 0},
    {"TSQL_CS", "abc",
     "\xc3\xa1"
     "bc",
     -1},  // abc, ábc
    {"TSQL_CS",
     "\xc3\xa1"
     "bc",
     "abd", -1},
    {"TSQL_AI", "\xc3\x89t\xc3\xa9", "ete", 0},  // Été
    {"TSQL_AI", "abc", "ABD", -1},
    {"TSQL_CS_AI", "\xc3\xa9", "e", 0},
    {"TSQL_CS_AI", "\xc3\x89", "e", 1},
    {"TSQL_BIN", "B", "a", -1},
    {"TSQL_BIN", "a ", "a", 0},
    {"TSQL", "ABC", "abc", 0},
};
INSTANTIATE_TEST_SUITE_P(Orders, CollationOrder, ::testing::ValuesIn(kOrders));

}  // namespace
}  // namespace qsrv::types
