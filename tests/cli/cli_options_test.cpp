/*
 * Checks the two command line parsers without starting a program or reaching a server: string
 * lists go in, and the tests look at the returned ok flag, the error text and the options.
 * Accepted lines are checked field by field, including the values of options that were left out.
 * Refused lines and boolean switches come from tables, so a new one needs another row and no new
 * test. The last test does the same for the bcp parser, which has its own result type.
 */
#include <gtest/gtest.h>

#include "cli/bcp_command.h"
#include "cli/cli_options.h"

namespace {

CliParse Parse(const QStringList& args) {
    return ParseCliArguments(args);
}

TEST(CliArguments, FullCommandLine) {
    CliParse p =
        Parse({"-S", "127.0.0.1:1433", "-U", "sa", "-d", "pubs", "-i", "in.sql", "-o", "out.txt",
               "--format", "comma", "--no-header", "--nocount", "--rowcount", "10", "--stat-io"});
    // Ends the test on a refused line and prints the parser's reason, since the field checks below
    // need an accepted one.
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    const CliOptions& o = p.options;
    EXPECT_EQ(o.server, "127.0.0.1:1433");
    EXPECT_EQ(o.login, "sa");
    EXPECT_FALSE(o.trusted);
    EXPECT_EQ(o.database, "pubs");
    EXPECT_EQ(o.inputFile, "in.sql");
    EXPECT_EQ(o.outputFile, "out.txt");
    // The word is stored as given; the parser does not turn comma into a character.
    EXPECT_EQ(o.query.Delimiter, "comma");
    EXPECT_FALSE(o.query.Header);
    EXPECT_TRUE(o.query.NoCount);
    EXPECT_TRUE(o.query.StatIO);
    EXPECT_EQ(o.query.RowCount, 10);
}

TEST(CliArguments, DefaultsAreThoseOfAFreshStore) {
    // A server plus -E is a complete line: the trusted login takes the place of -U.
    CliParse p = Parse({"-S", "srv", "-E"});
    ASSERT_TRUE(p.ok);
    const QueryOptions& q = p.options.query;
    EXPECT_TRUE(p.options.trusted);
    EXPECT_TRUE(q.Header);
    EXPECT_EQ(q.Delimiter, "column");
    EXPECT_EQ(q.RowCount, 0);
    // Nine switches share one check, so a failure tells that one of them is on but not which.
    EXPECT_FALSE(q.AbortArith || q.IgnoreArith || q.NoCount || q.NoExecute || q.ParseQuery ||
                 q.QueryPlan || q.StatTime || q.StatIO || q.RightAlign);
    EXPECT_EQ(p.options.inputFile, "");
}

struct FlagCase {
    const char* option;
    // A pointer to member lets one test body read a different field per row: the --nocount row
    // reads query.NoCount.
    bool QueryOptions::*field;
};

// GoogleTest finds this overload through the argument's type and prints the option instead of the
// bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.option;
}

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, EachOptionSetsItsField) {
    CliParse p = Parse({"-S", "s", "-U", "u", GetParam().option});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.query.*GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(All, Flags,
                         ::testing::Values(FlagCase{"--right-align", &QueryOptions::RightAlign},
                                           FlagCase{"--nocount", &QueryOptions::NoCount},
                                           FlagCase{"--noexec", &QueryOptions::NoExecute},
                                           FlagCase{"--parseonly", &QueryOptions::ParseQuery},
                                           FlagCase{"--showplan", &QueryOptions::QueryPlan},
                                           FlagCase{"--stat-time", &QueryOptions::StatTime},
                                           FlagCase{"--stat-io", &QueryOptions::StatIO},
                                           FlagCase{"--abort-arith", &QueryOptions::AbortArith},
                                           FlagCase{"--ignore-arith", &QueryOptions::IgnoreArith}));

TEST(CliArguments, ScriptFileArgumentAndOwnDelimiter) {
    CliParse p = Parse({"-S", "s", "-U", "u", "script.sql", "--format", "<|>"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.inputFile, "script.sql");
    EXPECT_EQ(p.options.query.Delimiter, "<|>");
    // With -i present the bare argument does not replace it, and the line is still accepted. Two
    // bare arguments are refused, as the UsageErrors table shows.
    p = Parse({"-S", "s", "-U", "u", "-i", "first.sql", "second.sql"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.inputFile, "first.sql");
}

TEST(CliArguments, TimeoutsAndEncoding) {
    CliParse p = Parse({"-S", "s", "-U", "u"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.loginTimeout, 30);
    EXPECT_EQ(p.options.queryTimeout, 0);
    EXPECT_EQ(p.options.encoding, "");
    // An explicit 0 for -t must be accepted, although it equals the default.
    p = Parse({"-S", "s", "-U", "u", "-l", "5", "-t", "0", "--encoding", "latin1"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.loginTimeout, 5);
    EXPECT_EQ(p.options.queryTimeout, 0);
    EXPECT_EQ(p.options.encoding, "latin1");
    // A negative number, a word, a missing value and an empty encoding are refused. The encoding
    // is empty when the option is absent, yet giving it an empty value is an error.
    for (const QStringList& bad : {QStringList{"-l", "-1"}, QStringList{"-t", "x"},
                                   QStringList{"-l"}, QStringList{"--encoding", ""}}) {
        p = Parse(QStringList{"-S", "s", "-U", "u"} + bad);
        EXPECT_FALSE(p.ok) << bad.join(' ').toStdString();
    }
}

// Wrapping the list in a type of its own gives GoogleTest a PrintTo to find for it.
struct CommandLine {
    QStringList args;
};

void PrintTo(const CommandLine& c, std::ostream* os) {
    *os << (c.args.isEmpty() ? "no arguments" : c.args.join(' ').toStdString());
}

class UsageErrors : public ::testing::TestWithParam<CommandLine> {};

TEST_P(UsageErrors, AreRefused) {
    CliParse p = Parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.error.isEmpty());
}

// The rows cover a missing server, a missing login, -U together with -E, options without their
// value, and bad row counts. The delimiter of 20 characters is refused while the three of "<|>"
// pass above. Both spellings of a password option are refused even with a value.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageErrors,
    ::testing::Values(CommandLine{{}}, CommandLine{{"-U", "sa"}}, CommandLine{{"-S", "s"}},
                      CommandLine{{"-S", "s", "-U", "u", "-E"}}, CommandLine{{"-S"}},
                      CommandLine{{"-S", "s", "-U", "u", "--rowcount", "x"}},
                      CommandLine{{"-S", "s", "-U", "u", "--rowcount", "-1"}},
                      CommandLine{{"-S", "s", "-U", "u", "--rowcount"}},
                      CommandLine{{"-S", "s", "-U", "u", "--format"}},
                      CommandLine{{"-S", "s", "-U", "u", "--format", "a-delimiter-too-long"}},
                      CommandLine{{"-S", "s", "-U", "u", "--password", "x"}},
                      CommandLine{{"-S", "s", "-U", "u", "-P", "x"}},
                      CommandLine{{"-S", "s", "-U", "u", "a.sql", "b.sql"}}));

TEST(BcpArguments, TimeoutsOptionsAndTheirErrors) {
    // A complete line to which the cases below append, so that a refusal can come only from what
    // was added.
    const QStringList base = {"db..t", "out", "f.dat", "-S", "s", "-U", "u", "-n"};
    BcpParse p = ParseBcpArguments(base);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.command.loginTimeout, 30);
    EXPECT_EQ(p.command.queryTimeout, 0);
    // Options not given stay empty so that none is sent; the given ones are all sent.
    EXPECT_EQ(p.command.transfer.batchSize, "");
    EXPECT_TRUE(p.command.transfer.sendEveryOption);
    // The query timeout is spelled --query-timeout here, where the other parser takes -t. The
    // batch size stays text: "1000", not a number.
    p = ParseBcpArguments(base + QStringList{"-l", "5", "--query-timeout", "7", "-b", "1000"});
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.command.loginTimeout, 5);
    EXPECT_EQ(p.command.queryTimeout, 7);
    EXPECT_EQ(p.command.transfer.batchSize, "1000");
    for (const QStringList& bad :
         {QStringList{"-l", "x"}, QStringList{"-l", "-1"}, QStringList{"--query-timeout"},
          QStringList{"--query-timeout", "1.5"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        p = ParseBcpArguments(base + bad);
        EXPECT_FALSE(p.ok);
        // The message must name the option at fault, which is the first word of each bad list; 1.5
        // shows that a fraction is no valid timeout.
        EXPECT_NE(p.error.indexOf(bad.first()), -1) << p.error.toStdString();
    }
}

}  // namespace
