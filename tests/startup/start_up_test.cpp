/*
 * Checks how the command line is split into a debug switch and a script file, and what StartUp
 * does with both. The parser cases are pure values; the StartUp test works in a temporary current
 * directory, because debug.log is looked up by a relative name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "startup/start_up.h"

namespace {

struct CommandLineCase {
    QStringList arguments;  // without the program path
    bool debug;
    QString scriptFile;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << (c.arguments.isEmpty() ? "no arguments" : c.arguments.join(u' ').toStdString());
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, DebugSwitchAndLastScriptWins) {
    QStringList arguments = GetParam().arguments;
    // The table leaves out the program path, but the parser expects it as the first argument.
    arguments.prepend(QStringLiteral("/usr/bin/quillon"));
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.debug, GetParam().debug);
    EXPECT_EQ(line.scriptFile, GetParam().scriptFile);
}

// The switch matches in any letter case but only as a whole word: "-debugx" is taken as the
// script. With "a.sql" and "b.sql" the later one is kept.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest,
                         testing::Values(CommandLineCase{{}, false, {}},
                                         CommandLineCase{
                                             {"a.sql", "-debug", "b.sql"}, true, "b.sql"},
                                         CommandLineCase{{"-DeBuG"}, true, {}},
                                         CommandLineCase{{"-debugx"}, false, "-debugx"},
                                         CommandLineCase{{"one.sql"}, false, "one.sql"}));

TEST(CommandLineTest, ProgramPathIsNeverTheScript) {
    EXPECT_EQ(ParseCommandLine({QStringLiteral("quillon")}).scriptFile, QString());
}

class DebugFileTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    // Leaves the temporary directory before dir_, destroyed after TearDown, removes it.
    void TearDown() override { QDir::setCurrent(previous_); }
    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(DebugFileTest, StartUpTakesTheScriptAndCreatesDebugLogWithoutWriting) {
    ASSERT_TRUE(StartUp({QStringLiteral("quillon"), QStringLiteral("a.sql"),
                         QStringLiteral("-debug"), QStringLiteral("b.sql")}));
    EXPECT_EQ(PendingScriptFile(), QStringLiteral("b.sql"));
    QFile log(QStringLiteral("debug.log"));
    ASSERT_TRUE(log.exists());
    EXPECT_EQ(log.size(), 0);
    // Keeps "b.sql" from staying pending for a later test in the same process.
    PendingScriptFile().clear();
}

}  // namespace
