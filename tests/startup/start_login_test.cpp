/*
 * Checks the path from command-line arguments to a login at program start. ParseCommandLine turns
 * the argument list into a CommandLine that holds the server, login name, database and script
 * file, or an error text. MakeStartLogin then joins that with a password into a StartLogin, or
 * gives nothing when no server was named. The tests run small tables of argument lists through
 * these two functions, each list being what a user would type after the program name.
 */
#include <gtest/gtest.h>

#include "startup/start_login.h"
#include "startup/start_up.h"

namespace {

// Puts a program name first, as a real argument list has it: {"-x"} becomes quillon, -x. The
// parser must not take that first entry for a script file.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList arguments{"quillon"};
    for (const char* a : list) arguments << QString::fromLatin1(a);
    return arguments;
}

// The login options as quillon-cli takes them; anything else stays a script file.
TEST(CommandLineLogin, OptionsAndErrors) {
    // With several script files the last one counts: a.sql and b.sql together give b.sql.
    // loginGiven tells -U with an empty name apart from no -U at all.
    struct Case {
        std::initializer_list<const char*> arguments;
        const char* server;
        const char* login;
        bool loginGiven;
        bool trusted;
        const char* database;
        const char* script;
        const char* error;
    };
    // clang-format off
    const Case cases[] = {
        {{"-S", "127.0.0.1:1433", "-U", "sa", "-d", "sales", "report.sql"}, "127.0.0.1:1433",
         "sa", true, false, "sales", "report.sql", ""},
        {{"a.sql", "-S", "db", "-E", "b.sql"}, "db", "", false, true, "", "b.sql", ""},
        {{"-S", "db", "-U", ""}, "db", "", true, false, "", "", ""},
        {{"-S"}, "", "", false, false, "", "", "-S needs a server"},
        {{"-S", ""}, "", "", false, false, "", "", "-S needs a server"},
        {{"-S", "db", "-U"}, "db", "", false, false, "", "", "-U needs a login name"},
        {{"-S", "db", "-d"}, "db", "", false, false, "", "", "-d needs a database"},
        {{"-S", "db", "-U", "sa", "-E"}, "db", "sa", true, true, "", "", "-U and -E exclude each other"},
        {{"-x"}, "", "", false, false, "", "-x", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QStringList arguments = Args(c.arguments);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.server, c.server);
        EXPECT_EQ(line.login, c.login);
        EXPECT_EQ(line.loginGiven, c.loginGiven);
        EXPECT_EQ(line.trusted, c.trusted);
        EXPECT_EQ(line.database, c.database);
        // When an error is expected the script file is not compared, so the script column of such
        // a row has no effect.
        if (c.error[0] == 0) {
            EXPECT_EQ(line.scriptFile, c.script);
        }
        EXPECT_EQ(line.error, c.error);
    }
    EXPECT_TRUE(ParseCommandLine(Args({"--help"})).help);
    EXPECT_TRUE(ParseCommandLine(Args({"-h"})).help);
    EXPECT_TRUE(ParseCommandLine(Args({"--version"})).version);
}

// Complete when nothing needs asking: a server, and -E or a login name with a password.
TEST(StartLoginTest, CompleteOnlyWithEverythingALoginNeeds) {
    struct Case {
        std::initializer_list<const char*> arguments;
        // nullptr means that no password was supplied, "" that an empty one was; only nullptr
        // leaves a login by name incomplete.
        const char* password;
        bool complete;
    };
    const Case cases[] = {
        {{"-S", "db", "-U", "sa"}, "secret", true},
        {{"-S", "db", "-U", "sa"}, "", true},  // an empty password is a password
        {{"-S", "db", "-U", "sa"}, nullptr, false},
        {{"-S", "db"}, "secret", false},
        {{"-S", "db", "-E"}, nullptr, true},
    };
    for (const Case& c : cases) {
        const QStringList arguments = Args(c.arguments);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        std::optional<StartLogin> start = MakeStartLogin(ParseCommandLine(arguments), c.password);
        // ASSERT, because the next lines dereference the optional. An incomplete start is still a
        // value and carries the server name.
        ASSERT_TRUE(start);
        EXPECT_EQ(start->complete, c.complete);
        EXPECT_EQ(LoginText(start->login.ServerName), "db");
    }
    std::optional<StartLogin> start =
        MakeStartLogin(ParseCommandLine(Args({"-S", "db", "-U", "sa", "-d", "sales"})), "pw");
    ASSERT_TRUE(start);
    EXPECT_EQ(LoginText(start->login.UserName), "sa");
    EXPECT_EQ(LoginText(start->login.Password), "pw");
    EXPECT_EQ(start->login.Trusted, 0);
    EXPECT_EQ(start->database, "sales");
    // A trusted login sends no password, so none is kept.
    start = MakeStartLogin(ParseCommandLine(Args({"-S", "db", "-E"})), "pw");
    ASSERT_TRUE(start);
    EXPECT_EQ(LoginText(start->login.Password), "");
    EXPECT_EQ(start->login.Trusted, 1);
    // No server: the Connect dialog as always.
    EXPECT_FALSE(MakeStartLogin(ParseCommandLine(Args({"-U", "sa"})), "pw"));
    // A server name too long for the login is not complete (the dialog says why at Connect).
    EXPECT_FALSE(
        MakeStartLogin(ParseCommandLine(Args({"-S", std::string(300, 's').c_str(), "-E"})), nullptr)
            ->complete);
}

}  // namespace
