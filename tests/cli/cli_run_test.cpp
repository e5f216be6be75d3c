/*
 * Runs the real command line program as a child process against a local server and compares its
 * output and exit status. In these tests status 0 means success, 1 an error or interrupt while the
 * script ran, and 2 a refusal before any batch ran. The fixture starts the server once per suite,
 * and its Run helper puts the connection arguments in front of those of the test. Exact output is
 * checked from a table, while messages whose details may vary are searched for fixed parts. The
 * interrupt test starts the program by itself, because it needs the process id while the program
 * is still running.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../dblib/expected_text.h"
#include "support/local_server.h"

namespace {

class Cli : public ::testing::Test {
protected:
    // GoogleTest calls this once for Cli and once more for the derived CliOutputCases, so each
    // suite gets a server of its own through the same static pointer.
    static void SetUpTestSuite() { server_ = std::make_unique<LocalServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->startError(); }

    // Returns the exit status and leaves the two output streams in out and err, where a second
    // call in the same test replaces what the checks see. The password travels in the environment,
    // because the parser refuses it as an argument.
    int Run(std::vector<std::string> args, const std::string& input,
            const std::string& password = LocalServer::kSaPassword) {
        std::vector<std::string> argv = {QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, input, out, err, {"QUILLON_PASSWORD=" + password});
    }

    static std::unique_ptr<LocalServer> server_;
    std::string out, err;
};

std::unique_ptr<LocalServer> Cli::server_;

struct OutputCase {
    const char* what;
    std::vector<std::string> options;
    std::string script;
    std::string output;
    int status;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.what;
}

class CliOutputCases : public Cli, public ::testing::WithParamInterface<OutputCase> {};

// The whole output must match byte for byte, trailing blanks included; the error stream is printed
// only when the status differs.
TEST_P(CliOutputCases, StandardOutputAndStatus) {
    const auto& c = GetParam();
    EXPECT_EQ(Run(c.options, c.script), c.status) << err;
    EXPECT_EQ(out, c.output);
}

// The heading of an int column named n: the name padded to 12 characters, then 11 dashes and the
// separating blank. The value 1 is therefore expected as "1" and 11 blanks, and right aligned 5 as
// 10 blanks, "5" and one blank.
const std::string kN = "n" + Blanks(11) + "\n" + std::string(11, '-') + " \n";

// The delimiter also follows the last column, so two columns with "::" give "1::2::", and a value
// holding the comma is quoted. The word go splits batches in either case and with blanks around
// it, and empty lines after the last one add no output. The notice about no data appears when
// nothing else was shown; after the printed "hi" it is absent.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliOutputCases,
    ::testing::Values(
        OutputCase{
            "column", {}, "select 1 as n\n", kN + "1" + Blanks(11) + "\n\n(1 row effected)\n\n", 0},
        OutputCase{"comma no header nocount",
                   {"--format", "comma", "--no-header", "--nocount"},
                   "select 1 as n, 'a,b' as s\n",
                   "1,\"a,b\",\n",
                   0},
        OutputCase{"tab", {"--format", "tab", "--nocount"}, "select 1 as n\n", "n\t\n1\t\n", 0},
        OutputCase{"own delimiter",
                   {"--format", "::", "--nocount"},
                   "select 1 as n, 2 as m",
                   "n::m::\n1::2::\n",
                   0},
        OutputCase{"right align",
                   {"--right-align", "--nocount", "--no-header"},
                   "select 5 as n",
                   Blanks(10) + "5 \n",
                   0},
        OutputCase{"rowcount",
                   {"--rowcount", "1", "--nocount", "--no-header"},
                   "select 1 as n union all select 2",
                   "1" + Blanks(11) + "\n",
                   0},
        OutputCase{"batches split at go",
                   {"--nocount", "--no-header"},
                   "select 1 as n\n  go  \nselect 2 as n\nGO\n\n",
                   "1" + Blanks(11) + "\n2" + Blanks(11) + "\n",
                   0},
        OutputCase{"print and notice", {}, "print 'hi'\ngo\ndeclare @x int\n", "hi\n", 0},
        OutputCase{"notice alone",
                   {},
                   "declare @x int\n",
                   "This command did not return data, and it did not return any rows\n",
                   0},
        OutputCase{"parse only runs nothing",
                   {"--parseonly"},
                   "select 1 as n\n",
                   "This command did not return data, and it did not return any rows\n",
                   0},
        OutputCase{"noexec runs nothing",
                   {"--noexec"},
                   "select 1 as n\n",
                   "This command did not return data, and it did not return any rows\n",
                   0}),
    CaseName());

TEST_F(Cli, ServerErrorGivesStatusOneAndTheErrorLines) {
    // An error while a batch runs does not stop the script: the heading of the second batch must
    // appear, yet the status remains 1.
    EXPECT_EQ(Run({"--nocount"}, "select 1/0\ngo\nselect 1 as n\n"), 1);
    EXPECT_NE(out.find("SQL Server error: Severity: 16; Message No: "), std::string::npos) << out;
    EXPECT_NE(out.find("n" + Blanks(11) + "\n"), std::string::npos) << out;
}

TEST_F(Cli, FailedSendStopsTheScript) {
    // The incomplete expression fails with severity 15 before anything runs, and unlike the
    // division by zero it keeps the later batch from being sent.
    EXPECT_EQ(Run({}, "select 1 +\ngo\nprint 'never'\n"), 1);
    EXPECT_EQ(out.find("never"), std::string::npos);
    // Searching backwards from position 0 can match only there, so the output must begin with the
    // error line.
    EXPECT_EQ(out.rfind("SQL Server error: Severity: 15; Message No: ", 0), 0u) << out;
}

TEST_F(Cli, WarningsDoNotCountAsErrors) {
    // Severity 10 is informational, so the status stays 0.
    EXPECT_EQ(Run({}, "raiserror('just a warning', 10, 1)\n"), 0) << out;
}

TEST_F(Cli, StatisticsIoMessagesAreShown) {
    EXPECT_EQ(Run({"--stat-io", "--nocount"},
                  "create table #s (a int)\ninsert #s values (1)\nselect a from #s\n"),
              0);
    // Only a fixed word is looked for, since the counts in these messages depend on the server's
    // work.
    EXPECT_NE(out.find("Table"), std::string::npos) << out;
}

TEST_F(Cli, BadPasswordIsALoginFailure) {
    EXPECT_EQ(Run({}, "select 1\n", "wrong"), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("18456"), std::string::npos) << err;
    // The rejected password must not be repeated in the error text.
    EXPECT_EQ(err.find("wrong"), std::string::npos);
}

TEST_F(Cli, UnknownDatabaseIsRefusedBeforeRunning) {
    // A missing database must end the program before the script: "ran" would show up in out if the
    // batch had been sent to the login's default database.
    EXPECT_EQ(Run({"-d", "no_such_db"}, "print 'ran'\n"), 2);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(err.empty());
}

TEST_F(Cli, UsageErrors) {
    // Built without Run, which would add the very -S whose absence is tested.
    std::vector<std::string> argv = {QUILLON_CLI_PATH, "-U", "sa"};
    EXPECT_EQ(runProcess(argv, "", out, err), 2);
    EXPECT_NE(err.find("-S"), std::string::npos);
    argv = {QUILLON_CLI_PATH, "bcp", "in"};
    EXPECT_EQ(runProcess(argv, "", out, err), 2);
}

// A script file and an output file in a fresh temporary folder.
struct ScriptFiles {
    // The members are initialised before this body runs, so the folder and the path exist. The
    // temporary stream closes at the end of the statement, which puts the text on disk before the
    // program reads it.
    explicit ScriptFiles(const std::string& text) { std::ofstream(script) << text; }
    std::string Written() const {
        std::stringstream written;
        written << std::ifstream(output).rdbuf();
        return written.str();
    }
    // Must stay ahead of the two paths, whose initialisers use it. It removes the folder when the
    // struct goes away.
    QTemporaryDir dir;
    std::string script = dir.filePath("in.sql").toStdString();
    std::string output = dir.filePath("out.txt").toStdString();
};

TEST_F(Cli, ScriptAndOutputFiles) {
    ScriptFiles files("select 3 as n\n");
    ASSERT_TRUE(files.dir.isValid());
    EXPECT_EQ(Run({"--nocount", "--no-header", "-o", files.output, files.script}, ""), 0) << err;
    // With -o the rows go to the file and standard output stays empty.
    EXPECT_EQ(out, "");
    EXPECT_EQ(files.Written(), "3" + Blanks(11) + "\n");
    EXPECT_EQ(Run({"-i", "/no/such/file.sql"}, ""), 2);
}

// The first Ctrl-C stops the running batch (or, when it comes early, the script before it
// starts); nothing after it is sent, and the program ends at once with status 1.
TEST_F(Cli, FirstInterruptStops) {
    ScriptFiles files("print 'before'\ngo\nwaitfor delay '00:00:10'\ngo\nprint 'after'\n");
    ASSERT_TRUE(files.dir.isValid());
    std::string host = server_->hostPort();
    // Run returns after the program has ended, which is too late to send a signal, so the child is
    // started by hand.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QUILLON_PASSWORD", LocalServer::kSaPassword, 1);
        execl(QUILLON_CLI_PATH, QUILLON_CLI_PATH, "-S", host.c_str(), "-U", "sa", "-i",
              files.script.c_str(), "-o", files.output.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. Leaving with _exit keeps the child from running the rest
        // of the test program, and 127 fails the status check below.
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // inside the waitfor
    auto asked = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // Long before the wait would end by itself; no speed figure.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    // The program must exit by itself with status 1; being killed by the signal would not count.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string written = files.Written();
    // Only the later batch is checked, because an early interrupt may also keep "before" from
    // being printed.
    EXPECT_EQ(written.find("after"), std::string::npos) << written;
}

}  // namespace
