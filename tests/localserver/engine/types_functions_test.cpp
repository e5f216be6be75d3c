/*
 * Runs the tsql_ functions, the aggregates, the pattern matcher and the text collation against
 * expected results, using an in-memory SQLite database and a fixed session context. Most cases are
 * one SQL expression plus its expected text. Type names in braces are first replaced by numeric
 * type codes, then query() prepares the statement, steps it once and turns the outcome into a
 * value, "NULL" or "error N". A failing function leaves its message in the shared context, from
 * where query() must take it before the next check. The context also holds the arithmetic error
 * mode, which tests change between queries on the same connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <regex>
#include <string>

#include "types/convert.h"
#include "types/functions.h"
#include "types/type_names.h"
#include "types/value_codec.h"

namespace qsrv::types {
namespace {

// Session answers with fixed values, so results don't depend on the machine or the clock. A lookup
// that misses returns nullopt, which reaches SQL as NULL: databaseName(99) makes tsql_db_name(99)
// NULL.
class FakeContext : public FunctionContext {
public:
    std::string currentDatabase() const override { return "sales"; }
    std::optional<std::string> databaseName(int32_t dbid) const override {
        if (dbid == 1) return "master";
        return std::nullopt;
    }
    // This must know the name that currentDatabase() returns, because tsql_db_id() without an
    // argument is expected to give 5.
    std::optional<int32_t> databaseId(std::string_view name) const override {
        if (name == "sales") return 5;
        return std::nullopt;
    }
    std::string userName() const override { return "dbo"; }
    std::optional<std::string> userNameById(int32_t uid) const override {
        if (uid == 1) return "dbo";
        return std::nullopt;
    }
    std::optional<int32_t> userId(std::string_view name) const override {
        if (name == "dbo") return 1;
        return std::nullopt;
    }
    std::string loginName() const override { return "sa"; }
    std::optional<std::string> loginNameById(int32_t suid) const override {
        if (suid == 1) return "sa";
        return std::nullopt;
    }
    std::optional<int32_t> loginId(std::string_view name) const override {
        if (name == "sa") return 1;
        return std::nullopt;
    }
    std::string hostName() const override { return "box"; }
    std::string appName() const override { return "tests"; }
    std::optional<int32_t> objectId(std::string_view name) const override {
        if (name == "t1" || name == "dbo.t1") return 42;
        return std::nullopt;
    }
    std::optional<std::string> objectName(int32_t id) const override {
        if (id == 42) return "t1";
        return std::nullopt;
    }
    ArithErrorMode arithErrorMode() const override { return mode; }
    // The time part counts 1/300 second ticks since midnight: 7 * 3600 * 300 = 7560000 is 07:00,
    // the value the tsql_getdate() case expects.
    DateTime now() const override { return {daysFromCivil(2024, 5, 6), 7 * 3600 * 300}; }

    // Tests set this after the functions are registered, and it still takes effect because
    // arithErrorMode() hands out the current value. Under the Abort default an arithmetic error
    // fails the statement, which the "error 8134" and "error 8115" cases rely on.
    ArithErrorMode mode = ArithErrorMode::Abort;
};

// Deleter that lets unique_ptr own a connection. sqlite3_close refuses to close while statements
// are still open, so each statement has to be finalized before the fixture goes away.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// "{decimal(5,2)}" in the SQL stands for that type's code.
std::string withTypeCodes(const std::string& sql) {
    // Accepts lower-case letters with an optional (n) or (n,m) and no blanks, so "{Int}" or
    // "{decimal(5, 2)}" would stay in the SQL unchanged. Group 1 is the type without its braces.
    // The pattern is static, so it is compiled once for all calls.
    static const std::regex kType(R"(\{([a-z]+(\(\d+(,\d+)?\))?)\})");
    std::string out;
    // The iterators point into sql, which therefore must stay unchanged until the loop ends.
    auto begin = std::sregex_iterator(sql.begin(), sql.end(), kType);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        DeclaredType d;
        Message error;
        // EXPECT instead of ASSERT, since ASSERT macros return without a value and can't be used
        // in a function that returns a string. A bad type name is reported and the loop goes on.
        EXPECT_TRUE(parseTypeDeclaration((*it)[1].str(), d, error)) << (*it)[1].str();
        // Copies the text between the previous placeholder and this one, then the code in place of
        // the braces. In "f(2, {int})" the first pass copies "f(2, " and moves last behind the
        // closing brace.
        out += sql.substr(last, static_cast<size_t>(it->position()) - last);
        out += std::to_string(typeCode(d.type));
        last = static_cast<size_t>(it->position() + it->length());
    }
    // Adds the text after the last placeholder. Without any placeholder last is still 0 and the
    // SQL comes back as it was.
    return out + sql.substr(last);
}

// Gives each test its own empty database with the functions registered, so tables and the error
// mode can't leak from one test into another.
class FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        // The connection gets its owner before registration, so it is closed even when the next
        // assertion ends SetUp().
        db_.reset(raw);
        // The functions get a pointer to context_, not a copy, which is how later changes of mode
        // and the messages they report are shared with the test.
        ASSERT_TRUE(registerFunctions(db_.get(), &context_));
    }

    // The first column of the first row as text, "NULL", or "error N" with the
    // server message number the function reported.
    std::string query(const std::string& sqlWithTypes) {
        const std::string sql = withTypeCodes(sqlWithTypes);
        sqlite3_stmt* raw = nullptr;
        // A statement that doesn't compile yields a "prepare: " text instead of stopping the test,
        // so the mismatch shows SQLite's reason. SQLite leaves raw null in this case and there is
        // nothing to finalize.
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            return std::string("prepare: ") + sqlite3_errmsg(db_.get());
        // Finalizes on each return path below. The returned string is built before that happens,
        // which matters because the column text belongs to the statement.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            // Has to come before the text is read: sqlite3_column_text gives a null pointer for
            // NULL, and a std::string can't be built from one.
            if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) return "NULL";
            return reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
        }
        if (rc == SQLITE_DONE) return "no row";
        // Taking the message empties the context, so lastError_ keeps it for tests that check
        // severity or text. It is assigned only when a step fails, so after a successful query it
        // still holds the earlier value.
        lastError_ = context_.takeError();
        if (lastError_) return "error " + std::to_string(lastError_->number);
        // Reached when the step failed without a message in the context, that is, when SQLite
        // itself raised the error.
        return std::string("sqlite: ") + sqlite3_errmsg(db_.get());
    }

    // Runs statements whose rows don't matter, with the same type placeholders as query(). A
    // failed ASSERT leaves this helper but not the test that called it, so later checks still run.
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_.get(), withTypeCodes(sql).c_str(), nullptr, nullptr, &err),
                  SQLITE_OK)
            << (err ? err : "");
    }

    // Declared before db_ on purpose: members are destroyed in reverse order, so the connection
    // closes while the context its functions point to still exists.
    FakeContext context_;
    std::optional<Message> lastError_;
    std::unique_ptr<sqlite3, DbCloser> db_;
};

// One expression, written without "select", and the exact text query() must return for it,
// including "NULL" and "error N". Both pointers refer to string literals, which live as long as
// the program.
struct SqlCase {
    const char* sql;
    const char* expected;
};

// The call with DATE() literals as plain strings, no "tsql_" prefixes and no type braces.
void PrintTo(const SqlCase& c, std::ostream* os) {
    // Undoes the expansion of the DATE macro, so this pattern has to change together with that
    // macro. If they differ, test output shows the whole conversion call again.
    std::string text = std::regex_replace(
        c.sql, std::regex("tsql_convert\\(('[^']*'), \\{varchar\\(30\\)\\}, \\{datetime\\}\\)"),
        "$1");
    text = std::regex_replace(text, std::regex("tsql_|[{}]"), "");
    // Keeps the first 40 and last 17 characters around three dots, 60 in all, so that long cases
    // still show how they end.
    if (text.size() > 60) text = text.substr(0, 40) + "..." + text.substr(text.size() - 17);
    *os << text;
}

// Combines the database fixture with a parameter, so each row of the tables below runs as its own
// test on a fresh connection.
class SqlFunctionTest : public FunctionsTest, public ::testing::WithParamInterface<SqlCase> {};

// The full SQL is added to a failure because the printed parameter may have been shortened.
TEST_P(SqlFunctionTest, Evaluates) {
    EXPECT_EQ(query(std::string("select ") + GetParam().sql), GetParam().expected)
        << GetParam().sql;
}

// Expands to adjacent string literals that the compiler joins with their neighbours, so the
// argument must itself be a literal. The braces are resolved later by withTypeCodes().
#define DATE(text) "tsql_convert('" text "', {varchar(30)}, {datetime})"
// Exact results are stored unscaled: shown as text through their type.
#define MONEY(expr) "tsql_convert(" expr ", {money}, {varchar(40)}, 2)"
// The type must be the one the expression returns, not that of its input, because it supplies the
// scale. An unscaled 3 read as decimal(6,1) is 0.3, but as decimal(6,2) it would be 0.03. Floor of
// a decimal(2,1) is therefore shown as decimal(2,0).
#define EXACT(expr, type) "tsql_convert(" expr ", {" type "}, {varchar(40)})"
// Style 121 prints year first, a 24-hour clock and milliseconds, so one form covers both day and
// sub-second results.
#define SHOW(expr) "tsql_convert(" expr ", {datetime}, {varchar(30)}, 121)"

// Integer division cuts toward zero and the remainder takes the dividend's sign: -7 / 2 is -3,
// remainder -1. Overflow is judged by the result type: 200 + 100 doesn't fit tinyint, and 999.9 +
// 0.1 needs five digits where decimal(4,1) has four. Negating a tinyint is different and gives -5.
// Money division rounds (2 / 3 is 0.6667) while numeric division cuts off (0.666666). A string
// next to an int is converted to a number, so '10' compares above 9 although it would sort below
// it as text.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, SqlFunctionTest,
    ::testing::Values(
        SqlCase{"tsql_add(2, {int}, 3, {int}, {int})", "5"},
        SqlCase{"tsql_div(7, {int}, 2, {int}, {int})", "3"},
        SqlCase{"tsql_div(-7, {int}, 2, {int}, {int})", "-3"},
        SqlCase{"tsql_mod(-7, {int}, 2, {int}, {int})", "-1"},
        SqlCase{"tsql_div(1, {int}, 0, {int}, {int})", "error 8134"},
        SqlCase{"tsql_div(1.5, {float}, 0, {int}, {float})", "error 8134"},
        SqlCase{"tsql_div(1.5, {money}, 0, {money}, {money})", "error 8134"},
        SqlCase{"tsql_mod(5, {int}, 0, {int}, {int})", "error 8134"},
        SqlCase{"tsql_add(2147483647, {int}, 1, {int}, {int})", "error 8115"},
        SqlCase{"tsql_mul(65536, {int}, 65536, {int}, {int})", "error 8115"},
        SqlCase{"tsql_add(200, {tinyint}, 100, {tinyint}, {tinyint})", "error 8115"},
        SqlCase{"tsql_sub(0, {tinyint}, 1, {tinyint}, {tinyint})", "error 8115"},
        SqlCase{"tsql_neg(-2147483648, {int})", "error 8115"},
        SqlCase{"tsql_neg(5, {tinyint})", "-5"},
        SqlCase{MONEY("tsql_mul(2.5, {money}, 3, {int}, {money})"), "7.5000"},
        SqlCase{MONEY("tsql_div(1.0, {money}, 3, {int}, {money})"), "0.3333"},
        SqlCase{MONEY("tsql_div(2.0, {money}, 3, {int}, {money})"), "0.6667"},
        SqlCase{"tsql_mul(922337203685.4775, {money}, 10000, {int}, {money})", "error 8115"},
        SqlCase{EXACT("tsql_add(0.1, {decimal(5,1)}, 0.2, {decimal(5,1)}, {decimal(6,1)})",
                      "decimal(6,1)"),
                "0.3"},
        SqlCase{EXACT("tsql_div(2, {numeric(1,0)}, 3.0, {numeric(2,1)}, {numeric(8,6)})",
                      "numeric(8,6)"),
                "0.666666"},
        SqlCase{EXACT("tsql_mul(1.25, {decimal(3,2)}, 1.25, {decimal(3,2)}, {decimal(7,4)})",
                      "decimal(7,4)"),
                "1.5625"},
        SqlCase{"tsql_add(999.9, {decimal(4,1)}, 0.1, {decimal(4,1)}, {decimal(4,1)})",
                "error 8115"},
        SqlCase{EXACT("tsql_add(1, {int}, 0.5, {decimal(2,1)}, {decimal(12,1)})", "decimal(12,1)"),
                "1.5"},
        SqlCase{"tsql_add(1, {int}, 0.5, {float}, {float})", "1.5"},
        SqlCase{"tsql_add('ab', {varchar(2)}, 'cd', {varchar(2)}, {varchar(4)})", "abcd"},
        SqlCase{"tsql_add('5', {varchar(1)}, 1, {int}, {int})", "6"},
        SqlCase{"tsql_add('x', {varchar(1)}, 1, {int}, {int})", "error 245"},
        SqlCase{"tsql_add(NULL, {int}, 1, {int}, {int})", "NULL"},
        SqlCase{"tsql_add('a', {varchar(1)}, NULL, {varchar(1)}, {varchar(2)})", "NULL"},
        SqlCase{SHOW("tsql_add(" DATE("2024-01-31") ", {datetime}, 1, {int}, {datetime})"),
                "2024-02-01 00:00:00.000"},
        SqlCase{SHOW("tsql_add(" DATE("2024-01-31") ", {datetime}, 0.5, {float}, {datetime})"),
                "2024-01-31 12:00:00.000"},
        SqlCase{SHOW("tsql_sub(" DATE("2024-01-01") ", {datetime}, 1, {int}, {datetime})"),
                "2023-12-31 00:00:00.000"},
        SqlCase{SHOW("tsql_add(" DATE("9999-12-31") ", {datetime}, 1, {int}, {datetime})"),
                "error 517"},
        SqlCase{"tsql_bitand(12, 10)", "8"}, SqlCase{"tsql_bitor(12, 10)", "14"},
        SqlCase{"tsql_bitxor(12, 10)", "6"}, SqlCase{"tsql_bitnot(1, {bit})", "0"},
        SqlCase{"tsql_bitnot(0, {tinyint})", "255"},
        SqlCase{"tsql_compare('abc', {varchar(3)}, 'ABC  ', {char(5)})", "0"},
        SqlCase{"tsql_compare('10', {varchar(2)}, 9, {int})", "1"},
        SqlCase{"tsql_compare(" DATE("2024-01-02") ", {datetime}, 'Jan 3 2024', {varchar(10)})",
                "-1"},
        SqlCase{"tsql_compare(1.5, {money}, 1.5, {decimal(3,2)})", "0"},
        SqlCase{"tsql_isnull(NULL, 7)", "7"}, SqlCase{"tsql_isnull(3, 7)", "3"}));

// The style decides how text is read as well as written: under 103 the day comes first, so
// '02/01/2024' is 2 January. Money turned into text without a style is rounded to two places,
// 1234.5678 to 1234.57, and style 1 adds the thousands comma. The number of an overflow error
// depends on the source: 300 into tinyint is 244 from varchar but 220 from int. Binary results put
// the high byte first, so 258 is 0102.
INSTANTIATE_TEST_SUITE_P(
    Conversion, SqlFunctionTest,
    ::testing::Values(
        SqlCase{"tsql_convert(" DATE("2024-01-02") ", {datetime}, {varchar(30)}, 101)",
                "01/02/2024"},
        SqlCase{"tsql_convert(" DATE("Jan 2 2024 3:04PM") ", {datetime}, {varchar(30)}, NULL)",
                "Jan  2 2024  3:04PM"},
        SqlCase{"tsql_convert('02/01/2024', {varchar(10)}, {datetime}, 103) = " DATE("2024-01-02"),
                "1"},
        SqlCase{"tsql_convert(1234.5678, {money}, {varchar(30)}, 1)", "1,234.57"},
        SqlCase{"tsql_convert(1234.5678, {money}, {varchar(30)})", "1234.57"},
        SqlCase{"tsql_convert(1.0, {float}, {varchar(30)})", "1"},
        SqlCase{EXACT("tsql_convert('12.345', {varchar(6)}, {decimal(5,2)})", "decimal(5,2)"),
                "12.35"},
        SqlCase{"tsql_convert('300', {varchar(3)}, {tinyint})", "error 244"},
        SqlCase{"tsql_convert(300, {int}, {tinyint})", "error 220"},
        SqlCase{"tsql_convert('x', {varchar(3)}, {datetime})", "error 241"},
        SqlCase{"tsql_convert('abc', {varchar(3)}, {char(5)}) || '|'", "abc  |"},
        SqlCase{"hex(tsql_convert(258, {int}, {binary(2)}))", "0102"},
        SqlCase{"tsql_convert(NULL, {int}, {varchar(5)})", "NULL"}));

// Positions start at 1 and count characters, so a two-byte letter is one position. A substring
// start below 1 still uses up length: start 0 with length 2 covers positions 0 and 1 and returns
// just 'a'. Length ignores trailing blanks while datalength counts them. Replicate stops at 8000
// characters unless a third argument sets another limit, and -1 lifts it. Str gives up decimals to
// fit the width, so 123.456 in 5 characters is 123.5, and prints asterisks when the whole part
// doesn't fit.
INSTANTIATE_TEST_SUITE_P(
    Strings, SqlFunctionTest,
    ::testing::Values(
        SqlCase{"tsql_substring('abcdef', 2, 3)", "bcd"},
        SqlCase{"tsql_substring('abc', 0, 2)", "a"}, SqlCase{"tsql_substring('abc', -3, 2)", ""},
        SqlCase{"tsql_substring('abc', 5, 2)", ""},
        SqlCase{"tsql_substring('h\xC3\xA9llo', 2, 2)", "\xC3\xA9l"},
        SqlCase{"tsql_substring('abc', 2, -1)", "error 536"},
        // Starts at the ends of bigint: nothing before position 1 is left, nothing overflows.
        SqlCase{"tsql_substring('abc', -9223372036854775807 - 1, 9223372036854775807)", ""},
        SqlCase{"tsql_substring('abc', 9223372036854775807, 9223372036854775807)", ""},
        SqlCase{"tsql_substring(x'616263', -9223372036854775807 - 1, 5)", ""},
        SqlCase{"tsql_substring('abc', -9223372036854775807 - 1, 0)", ""},
        SqlCase{"hex(tsql_substring(x'010203', 2, 5))", "0203"},
        SqlCase{"tsql_substring(NULL, 1, 1)", "NULL"}, SqlCase{"tsql_len('ab  ')", "2"},
        SqlCase{"tsql_len('h\xC3\xA9')", "2"}, SqlCase{"tsql_len('')", "0"},
        SqlCase{"tsql_datalength('ab  ', {varchar(4)})", "4"},
        SqlCase{"tsql_datalength(5, {int})", "4"},
        SqlCase{"tsql_datalength(1.5, {decimal(12,2)})", "9"},
        SqlCase{"tsql_datalength(x'0102', {varbinary(5)})", "2"},
        SqlCase{"tsql_datalength(NULL, {int})", "NULL"},
        SqlCase{"'[' || tsql_rtrim('  ab  ') || ']'", "[  ab]"},
        SqlCase{"'[' || tsql_ltrim('  ab  ') || ']'", "[ab  ]"},
        SqlCase{"tsql_upper('h\xC3\xA9llo')", "H\xC3\x89LLO"}, SqlCase{"tsql_lower('ABC')", "abc"},
        SqlCase{"tsql_reverse('abc')", "cba"}, SqlCase{"tsql_charindex('b', 'abcb')", "2"},
        SqlCase{"tsql_charindex('B', 'abcb', 3)", "4"}, SqlCase{"tsql_charindex('z', 'abc')", "0"},
        SqlCase{"tsql_charindex('', 'abc')", "0"}, SqlCase{"tsql_patindex('%cd%', 'abcde')", "3"},
        SqlCase{"tsql_patindex('ab%', 'abc')", "1"},
        SqlCase{"tsql_patindex('%[0-9]%', 'ab1')", "3"},
        SqlCase{"tsql_patindex('%x%', 'abc')", "0"}, SqlCase{"tsql_replicate('ab', 3)", "ababab"},
        SqlCase{"tsql_replicate('a', -1)", "NULL"},
        SqlCase{"length(tsql_replicate('x', 9000))", "8000"},
        SqlCase{"length(tsql_replicate('x', 1000, 300))", "300"},
        SqlCase{"length(tsql_replicate('x', 9000, -1))", "9000"},
        SqlCase{"length(tsql_space(9000))", "8000"},
        SqlCase{"'[' || tsql_space(3) || ']'", "[   ]"}, SqlCase{"tsql_right('abcdef', 2)", "ef"},
        SqlCase{"tsql_left('abcdef', 2)", "ab"}, SqlCase{"tsql_right('ab', 5)", "ab"},
        SqlCase{"tsql_stuff('abcdef', 2, 3, 'XY')", "aXYef"},
        SqlCase{"tsql_stuff('abc', 5, 1, 'X')", "NULL"},
        SqlCase{"tsql_stuff('abc', 2, 9223372036854775807, 'X')", "aX"},
        SqlCase{"tsql_char(65)", "A"}, SqlCase{"tsql_char(256)", "NULL"},
        SqlCase{"tsql_ascii('A')", "65"}, SqlCase{"tsql_ascii('')", "NULL"},
        SqlCase{"tsql_str(123.456, 8, 2)", "  123.46"}, SqlCase{"tsql_str(123.456)", "       123"},
        SqlCase{"tsql_str(123456, 3)", "***"}, SqlCase{"tsql_str(123.456, 5, 2)", "123.5"},
        SqlCase{"tsql_str(-2.5, 4)", "  -3"}, SqlCase{"tsql_soundex('Robert')", "R163"},
        SqlCase{"tsql_soundex('Tymczak')", "T522"},
        SqlCase{"tsql_difference('Robert', 'Rupert')", "4"}));

// Halves round away from zero, so -2.5 becomes -3.0. A negative length rounds left of the point
// (1250 at -2 is 1300), and a fourth argument of 1 cuts instead of rounding, 123.450 instead of
// 123.460. Power keeps the type of its base, so 2 to the 40th overflows int. The absolute value of
// -2147483648 fails because int ends at 2147483647. Irrational results go through printf with four
// decimals to keep the comparison independent of the last digits of a double.
INSTANTIATE_TEST_SUITE_P(
    Math, SqlFunctionTest,
    ::testing::Values(
        SqlCase{"tsql_abs(-5, {int})", "5"}, SqlCase{"tsql_abs(-2147483648, {int})", "error 8115"},
        SqlCase{MONEY("tsql_abs(-1.25, {money})"), "1.2500"},
        SqlCase{EXACT("tsql_round(123.456, {decimal(6,3)}, 2)", "decimal(6,3)"), "123.460"},
        SqlCase{EXACT("tsql_round(123.456, {decimal(6,3)}, 2, 1)", "decimal(6,3)"), "123.450"},
        SqlCase{EXACT("tsql_round(123.456, {decimal(6,3)}, -1)", "decimal(6,3)"), "120.000"},
        SqlCase{EXACT("tsql_round(-2.5, {decimal(2,1)}, 0)", "decimal(2,1)"), "-3.0"},
        SqlCase{"tsql_round(1250, {int}, -2)", "1300"},
        SqlCase{"tsql_round(2.5, {float}, 0)", "3.0"},
        SqlCase{"tsql_round(1.2345, {float}, 2)", "1.23"},
        SqlCase{EXACT("tsql_floor(-1.5, {decimal(2,1)})", "decimal(2,0)"), "-2"},
        SqlCase{EXACT("tsql_ceiling(1.2, {decimal(2,1)})", "decimal(2,0)"), "2"},
        SqlCase{MONEY("tsql_floor(2.7, {money})"), "2.0000"},
        SqlCase{"tsql_ceiling(7, {int})", "7"}, SqlCase{"tsql_sign(-3, {int})", "-1"},
        SqlCase{"tsql_sign(0.0, {float})", "0.0"}, SqlCase{"tsql_power(2, {int}, 10)", "1024"},
        SqlCase{"tsql_power(2, {int}, 40)", "error 8115"},
        SqlCase{"printf('%.4f', tsql_power(2.0, {float}, 0.5))", "1.4142"},
        SqlCase{"tsql_sqrt(16)", "4.0"}, SqlCase{"tsql_sqrt(-1)", "error 3623"},
        SqlCase{"tsql_log(0)", "error 3623"}, SqlCase{"printf('%.4f', tsql_exp(1))", "2.7183"},
        SqlCase{"tsql_log10(1000)", "3.0"}, SqlCase{"printf('%.4f', tsql_pi())", "3.1416"},
        SqlCase{"tsql_rand(7) = tsql_rand(7)", "1"},
        SqlCase{"tsql_rand() >= 0 and tsql_rand() < 1", "1"}));

// Weeks start on Sunday and week 1 starts on 1 January, so Saturday 2024-01-06 is in week 1 and
// the next day in week 2. Datediff counts boundaries crossed, not time elapsed: 23:59 to 00:01 is
// one hour. Milliseconds from 2000 to 2024 are about 757 billion, too many for an int, hence error
// 535. Dateadd falls back to the last day of a shorter month, so 31 January plus one month is 29
// February 2024. Day of year 75 is 31 + 29 + 15.
INSTANTIATE_TEST_SUITE_P(
    Dates, SqlFunctionTest,
    ::testing::Values(
        SqlCase{"tsql_datepart('yy', " DATE("2024-03-15 13:45:30.500") ")", "2024"},
        SqlCase{"tsql_datepart('quarter', " DATE("2024-03-15 13:45:30.500") ")", "1"},
        SqlCase{"tsql_datepart('mm', " DATE("2024-03-15 13:45:30.500") ")", "3"},
        SqlCase{"tsql_datepart('dy', " DATE("2024-03-15 13:45:30.500") ")", "75"},
        SqlCase{"tsql_datepart('dd', " DATE("2024-03-15 13:45:30.500") ")", "15"},
        SqlCase{"tsql_datepart('wk', " DATE("2024-03-15 13:45:30.500") ")", "11"},
        SqlCase{"tsql_datepart('wk', " DATE("2024-01-06") ")", "1"},
        SqlCase{"tsql_datepart('wk', " DATE("2024-01-07") ")", "2"},
        SqlCase{"tsql_datepart('dw', " DATE("2024-03-15 13:45:30.500") ")", "6"},
        SqlCase{"tsql_datepart('dw', " DATE("1900-01-01") ")", "2"},
        SqlCase{"tsql_datepart('dw', " DATE("1899-12-31") ")", "1"},
        SqlCase{"tsql_datepart('hh', " DATE("2024-03-15 13:45:30.500") ")", "13"},
        SqlCase{"tsql_datepart('mi', " DATE("2024-03-15 13:45:30.500") ")", "45"},
        SqlCase{"tsql_datepart('ss', " DATE("2024-03-15 13:45:30.500") ")", "30"},
        SqlCase{"tsql_datepart('ms', " DATE("2024-03-15 13:45:30.500") ")", "500"},
        SqlCase{"tsql_datepart('xx', " DATE("2024-03-15") ")", "error 155"},
        // The parts only the newer date and time types have are no parts of datetime.
        SqlCase{"tsql_datepart('mcs', " DATE("2024-03-15") ")", "error 155"},
        SqlCase{"tsql_datediff('isowk', '2024-01-01', '2024-03-01')", "error 155"},
        SqlCase{"tsql_datepart('yy', NULL)", "NULL"},
        SqlCase{"tsql_datepart('yy', 'not a date')", "error 241"},
        SqlCase{"tsql_datename('month', " DATE("2024-03-15") ")", "March"},
        SqlCase{"tsql_datename('dw', " DATE("2024-03-15") ")", "Friday"},
        SqlCase{"tsql_datename('yy', " DATE("2024-03-15") ")", "2024"},
        SqlCase{"tsql_datediff('dd', '2024-01-01', '2024-03-01')", "60"},
        SqlCase{"tsql_datediff('dd', '2024-03-01', '2024-01-01')", "-60"},
        SqlCase{"tsql_datediff('mm', '2024-01-31', '2024-02-01')", "1"},
        SqlCase{"tsql_datediff('yy', '2023-12-31', '2024-01-01')", "1"},
        SqlCase{"tsql_datediff('qq', '2024-03-31', '2024-04-01')", "1"},
        SqlCase{"tsql_datediff('wk', '2024-03-16', '2024-03-17')", "1"},
        SqlCase{"tsql_datediff('wk', '2024-03-17', '2024-03-23')", "0"},
        SqlCase{"tsql_datediff('hh', '2024-01-01 23:59', '2024-01-02 00:01')", "1"},
        SqlCase{"tsql_datediff('mi', '2024-01-01 10:00:59', '2024-01-01 10:01:00')", "1"},
        SqlCase{"tsql_datediff('ms', '2024-01-01', '2024-01-01 00:00:01')", "1000"},
        SqlCase{"tsql_datediff('ms', '2000-01-01', '2024-01-01')", "error 535"},
        SqlCase{SHOW("tsql_dateadd('mm', 1, '2024-01-31')"), "2024-02-29 00:00:00.000"},
        SqlCase{SHOW("tsql_dateadd('yy', 1, '2024-02-29')"), "2025-02-28 00:00:00.000"},
        SqlCase{SHOW("tsql_dateadd('qq', -1, '2024-05-31')"), "2024-02-29 00:00:00.000"},
        SqlCase{SHOW("tsql_dateadd('dd', -1, '2024-03-01')"), "2024-02-29 00:00:00.000"},
        SqlCase{SHOW("tsql_dateadd('wk', 2, '2024-03-01')"), "2024-03-15 00:00:00.000"},
        SqlCase{SHOW("tsql_dateadd('hh', 25, '2024-03-01 01:30')"), "2024-03-02 02:30:00.000"},
        SqlCase{SHOW("tsql_dateadd('ms', 1500, '2024-03-01')"), "2024-03-01 00:00:01.500"},
        SqlCase{SHOW("tsql_dateadd('ss', -1, '2024-03-01')"), "2024-02-29 23:59:59.000"},
        SqlCase{SHOW("tsql_dateadd('yy', 8000, '2024-03-01')"), "error 517"},
        SqlCase{SHOW("tsql_getdate()"), "2024-05-06 07:00:00.000"}));

// The expected values are the constants in FakeContext and must change with them. Calls without an
// argument answer for the current session, and ids or names the context doesn't know give NULL
// instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Session, SqlFunctionTest,
    ::testing::Values(SqlCase{"tsql_db_name()", "sales"}, SqlCase{"tsql_db_name(1)", "master"},
                      SqlCase{"tsql_db_name(99)", "NULL"}, SqlCase{"tsql_db_id()", "5"},
                      SqlCase{"tsql_user_name()", "dbo"}, SqlCase{"tsql_user_id('dbo')", "1"},
                      SqlCase{"tsql_suser_name()", "sa"}, SqlCase{"tsql_suser_id()", "1"},
                      SqlCase{"tsql_object_id('t1')", "42"},
                      SqlCase{"tsql_object_id('nope')", "NULL"},
                      SqlCase{"tsql_object_name(42)", "t1"},
                      SqlCase{"tsql_object_name(43)", "NULL"}, SqlCase{"tsql_host_name()", "box"},
                      SqlCase{"tsql_app_name()", "tests"}));

// Covers both a division by zero and an overflow, since the mode must silence either kind.
TEST_F(FunctionsTest, ArithIgnoreGivesNullWithoutMessage) {
    context_.mode = ArithErrorMode::Ignore;
    EXPECT_EQ(query("select tsql_div(1, {int}, 0, {int}, {int})"), "NULL");
    EXPECT_EQ(query("select tsql_add(2147483647, {int}, 1, {int}, {int})"), "NULL");
    // query() takes a message only when the step fails, so one wrongly recorded beside a NULL
    // result would still be waiting here.
    EXPECT_FALSE(context_.takeError());
    EXPECT_TRUE(context_.takeWarnings().empty());
    // Conversion errors are not arithmetic errors: they still fail.
    EXPECT_EQ(query("select tsql_add('x', {varchar(1)}, 1, {int}, {int})"), "error 245");
}

TEST_F(FunctionsTest, WarnModeGivesNullAndQueuesTheMessage) {
    context_.mode = ArithErrorMode::Warn;
    EXPECT_EQ(query("select tsql_div(1, {int}, 0, {int}, {int})"), "NULL");
    // Kept in a variable because taking the warnings hands them over, and the checks below need
    // both their count and their content.
    const auto warnings = context_.takeWarnings();
    // ASSERT, so that an empty list ends the test before warnings[0] is read.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].number, 8134);
    EXPECT_EQ(warnings[0].text, "Divide by zero error encountered.");
}

TEST_F(FunctionsTest, ErrorCarriesServerMessage) {
    EXPECT_EQ(query("select tsql_div(1, {int}, 0, {int}, {int})"), "error 8134");
    EXPECT_FALSE(context_.takeError());  // taken once
    EXPECT_EQ(query("select tsql_convert('x', {varchar(1)}, {int})"), "error 245");
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(lastError_);
    EXPECT_EQ(lastError_->severity, 16);
    EXPECT_EQ(lastError_->text,
              "Syntax error converting the varchar value 'x' to a column of data type int.");
    // SQLite's own error text is the same message.
    EXPECT_STREQ(sqlite3_errmsg(db_.get()), lastError_->text.c_str());
}

// ---------------------------------------------------------------- aggregates

// Exact values are stored unscaled; the sums are shown as text through their types.
TEST_F(FunctionsTest, ExactSumsAreExact) {
    // The column has no declared type, so SQLite applies no affinity and keeps the stored form the
    // conversion produced.
    exec("create table m(v)");
    for (int i = 0; i < 10; ++i)
        exec("insert into m values (tsql_convert('0.1', {varchar(3)}, {money}))");
    // Adding 0.1 ten times in floating point ends just below 1, so this result shows that the sum
    // is done on integers.
    EXPECT_EQ(query("select " MONEY("tsql_sum(v, {money})") " from m"), "1.0000");
    // SQLite allows DISTINCT only for aggregates with exactly one argument. There is no room for a
    // type code, so the type is part of the function name. The ten equal rows count once here.
    EXPECT_EQ(query("select " MONEY("tsql_sum_money(distinct v)") " from m"), "0.1000");
    EXPECT_EQ(query("select " MONEY("tsql_avg(v, {money})") " from m"), "0.1000");
    // Beyond 64 bits: 38-digit decimals sum in 128 bits and overflow only past 38 digits.
    const std::string big =
        "tsql_convert('50000000000000000000000000000000000000', {varchar(38)}, "
        "{decimal(38,0)})";
    exec("create table w(v)");
    exec("insert into w values (" + big + "), (" + big + ")");
    // Twice 5 * 10^37 is 10^38. That still fits a signed 128-bit integer but has 39 digits, one
    // more than decimal(38,0) allows.
    EXPECT_EQ(query("select tsql_sum(v, {decimal(38,0)}) from w"), "error 8115");
    // Brings the total down to 5 * 10^37 - 1, which has 38 digits again. The first two rows alone
    // exceed the limit, so the range must be checked on the final sum and not on the running one.
    exec(
        "insert into w values (tsql_convert('-50000000000000000000000000000000000001', "
        "{varchar(39)}, {decimal(38,0)}))");
    EXPECT_EQ(query("select " EXACT("tsql_sum(v, {decimal(38,0)})", "decimal(38,0)") " from w"),
              "49999999999999999999999999999999999999");
    // The average is about 1.67 * 10^37, a 38-digit whole part. The result type decimal(38,6)
    // leaves room for 32 digits before the point, so this fails although the sum itself fits.
    EXPECT_EQ(query("select tsql_avg(v, {decimal(38,0)}) from w"), "error 8115");
    // An average that fits although its sum times 10^6 would not fit 128 bits.
    exec("create table a(v)");
    // The sum is 2.7 * 10^32, and scaled by 10^6 it would be 2.7 * 10^38, above the signed 128-bit
    // limit of about 1.7 * 10^38. The average has 32 whole digits and 6 decimals, exactly the 38
    // available.
    for (int i = 0; i < 3; ++i)
        exec(
            "insert into a values (tsql_convert('90000000000000000000000000000000', "
            "{varchar(32)}, {decimal(38,0)}))");
    EXPECT_EQ(query("select " EXACT("tsql_avg(v, {decimal(38,0)})", "decimal(38,6)") " from a"),
              "90000000000000000000000000000000.000000");
}

// Checks that each name built by distinctAggregateName() can really be called in SQL and that its
// result has the type aggregateResultType() promises.
TEST_F(FunctionsTest, DistinctAggregateNamesAreRegistered) {
    // The rows are 1, 1 and 2, so DISTINCT leaves 1 and 2. Their sum is 3 and their average 1.5,
    // which int cuts to 1 and decimal shows with six places. Counting the duplicate would give a
    // sum of 4.
    const struct {
        Aggregate agg;
        const char* type;
        const char* result;
    } cases[] = {
        {Aggregate::Sum, "tinyint", "3"},       {Aggregate::Avg, "int", "1"},
        {Aggregate::Sum, "bigint", "3"},        {Aggregate::Avg, "float", "1.5"},
        {Aggregate::Sum, "smallmoney", "3.00"}, {Aggregate::Avg, "decimal(9,2)", "1.500000"},
        {Aggregate::Sum, "numeric(20,0)", "3"}};
    for (const auto& c : cases) {
        DeclaredType d;
        Message error;
        ASSERT_TRUE(parseTypeDeclaration(c.type, d, error));
        const std::string name = distinctAggregateName(c.agg, d.type);
        ASSERT_FALSE(name.empty()) << c.type;
        ColumnType rt;
        // The result type can differ from the input type: the average of decimal(9,2) has six
        // decimals. The stored number can be read correctly only with that scale, so the type is
        // looked up and used in the conversion below.
        ASSERT_TRUE(aggregateResultType(c.agg, d.type, rt, error));
        const std::string code = std::to_string(typeCode(d.type));
        // The table is made anew for each type, otherwise values stored in the previous type's
        // form would be summed with the new ones.
        exec("drop table if exists dv");
        exec("create table dv(v)");
        for (const char* v : {"1", "1", "2"})
            exec(std::string("insert into dv values (tsql_convert('") + v + "', {varchar(1)}, " +
                 code + "))");
        EXPECT_EQ(query("select tsql_convert(" + name + "(distinct v), " +
                        std::to_string(typeCode(rt)) + ", {varchar(40)}) from dv"),
                  c.result)
            << name;
    }
    // An empty name is the sign that no such function exists for the combination, so callers have
    // to test for it before building SQL.
    EXPECT_EQ(distinctAggregateName(Aggregate::Sum, varcharType(3)), "");
    EXPECT_EQ(distinctAggregateName(Aggregate::Min, intType()), "");
}

TEST_F(FunctionsTest, AggregateResults) {
    exec("create table n(i, d, f)");
    // The integers in d are unscaled: under decimal(10,2) the value 100 means 1.00. The last row
    // is NULL throughout and f has a second NULL, so sums and averages must skip them: i averages
    // 5 over 3 rows, not 4.
    exec("insert into n values (1, 100, 0.5), (2, 200, 0.25), (2, 200, NULL), (NULL, NULL, NULL)");
    EXPECT_EQ(query("select tsql_sum(i, {int}) from n"), "5");
    EXPECT_EQ(query("select tsql_avg(i, {int}) from n"), "1");  // integer average truncates
    EXPECT_EQ(query("select tsql_avg_int(distinct i) from n"), "1");
    // The sum is 5.00 over three rows, and the endless 1.6666... is cut, not rounded, at the sixth
    // decimal.
    EXPECT_EQ(query("select " EXACT("tsql_avg(d, {decimal(10,2)})", "decimal(38,6)") " from n"),
              "1.666666");
    // The one-argument form carries just the scale in its name, without the precision of 10, and
    // must agree with the typed call above.
    EXPECT_EQ(query("select " EXACT("tsql_avg_decimal_2(d)", "decimal(38,6)") " from n"),
              "1.666666");
    EXPECT_EQ(query("select tsql_sum(f, {float}) from n"), "0.75");
    // With no rows the sum is NULL and not 0. The next line checks the other way to get there,
    // rows that all hold NULL.
    EXPECT_EQ(query("select tsql_sum(i, {int}) from n where i > 5"), "NULL");
    EXPECT_EQ(query("select tsql_avg(i, {int}) from n where i is null"), "NULL");
}

// The total 2147483648 is one above the int maximum. The int sum has to fail while the bigint form
// accepts the same rows.
TEST_F(FunctionsTest, IntegerSumOverflows) {
    exec("create table big(i)");
    exec("insert into big values (2147483647), (1)");
    EXPECT_EQ(query("select tsql_sum(i, {int}) from big"), "error 8115");
    EXPECT_EQ(query("select tsql_sum_bigint(i) from big"), "2147483648");
    // The error mode applies to aggregates too, so the overflow that just failed now gives NULL.
    context_.mode = ArithErrorMode::Ignore;
    EXPECT_EQ(query("select tsql_sum(i, {int}) from big"), "NULL");
}

// ---------------------------------------------------------------- LIKE and the collation

struct LikeCase {
    const char* value;
    const char* pattern;
    // Zero means the pattern has no escape character.
    char escape;
    bool matches;
};

void PrintTo(const LikeCase& c, std::ostream* os) {
    const std::string value(c.value);
    *os << '\'' << (value.size() > 20 ? value.substr(0, 20) + "..." : value) << "' like '"
        << c.pattern << '\'';
    // Prints the clause only when an escape is set, which also keeps a zero byte out of the test
    // output.
    if (c.escape) *os << " escape '" << c.escape << '\'';
}

// Calls the matcher directly and needs no database; LikeFunction checks the SQL side.
class LikeTest : public ::testing::TestWithParam<LikeCase> {};

TEST_P(LikeTest, MatchesTsqlPatterns) {
    const LikeCase& c = GetParam();
    EXPECT_EQ(likeMatch(c.value, c.pattern, static_cast<char32_t>(c.escape)), c.matches)
        << "'" << c.value << "' like '" << c.pattern << "'";
}

// Letters match without regard to case, also inside ranges and beyond ASCII. Brackets make a
// wildcard literal, and a bracket that is never closed stands for itself. Trailing blanks are
// forgiven in the value but not in the pattern: 'abc  ' matches 'abc', while 'abc' doesn't match
// 'abc '. The last case has many wildcards and no final c, so a matcher that retries every way to
// split the text would take extremely long to say no.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LikeTest,
    ::testing::Values(LikeCase{"abc", "a%", 0, true}, LikeCase{"ABC", "a%", 0, true},
                      LikeCase{"abc", "%c", 0, true}, LikeCase{"abc", "%b", 0, false},
                      LikeCase{"abcabc", "%b%c", 0, true}, LikeCase{"abc", "_b_", 0, true},
                      LikeCase{"abcd", "_b_", 0, false}, LikeCase{"abc", "[a-c]bc", 0, true},
                      LikeCase{"Bbc", "[a-c]bc", 0, true}, LikeCase{"dbc", "[a-c]bc", 0, false},
                      LikeCase{"abc", "[^a]bc", 0, false}, LikeCase{"xbc", "[^a]bc", 0, true},
                      LikeCase{"bbc", "[ab]bc", 0, true}, LikeCase{"50%", "50[%]", 0, true},
                      LikeCase{"50x", "50[%]", 0, false}, LikeCase{"a_b", "a[_]b", 0, true},
                      LikeCase{"a_b", "a!_b", '!', true}, LikeCase{"axb", "a!_b", '!', false},
                      LikeCase{"a%b", "a!%b", '!', true}, LikeCase{"ab[c", "ab[c", 0, true},
                      LikeCase{"abc  ", "abc", 0, true}, LikeCase{"abc", "abc ", 0, false},
                      LikeCase{"abc ", "abc %", 0, true}, LikeCase{"", "%", 0, true},
                      LikeCase{"", "_", 0, false},
                      LikeCase{"\xC3\x89t\xC3\xA9", "\xC3\xA9T_", 0, true},
                      LikeCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%c", 0, false}));

TEST_F(FunctionsTest, LikeFunction) {
    EXPECT_EQ(query("select tsql_like('ABC', 'a%')"), "1");
    // The doubled backslashes are C++ escapes; SQL sees a single one, both in the pattern and as
    // the escape argument.
    EXPECT_EQ(query("select tsql_like('a_b', 'a\\_b', '\\')"), "1");
    EXPECT_EQ(query("select tsql_like(NULL, 'a%')"), "NULL");
    // The escape must be one character, so two are reported as error 506 and not quietly
    // shortened.
    EXPECT_EQ(query("select tsql_like('a', 'a', 'xy')"), "error 506");
}

struct CompareCase {
    const char* a;
    const char* b;
    // Expected order of a against b as -1, 0 or 1.
    int sign;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << '\'' << c.a << "' vs '" << c.b << '\'';
}

class CollationTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CollationTest, IgnoresCaseAndTrailingBlanks) {
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before comparing.
    const int r = compareText(GetParam().a, GetParam().b);
    EXPECT_EQ(r < 0 ? -1 : (r > 0 ? 1 : 0), GetParam().sign)
        << "'" << GetParam().a << "' vs '" << GetParam().b << "'";
    // Swapping the arguments must flip the sign. SQLite requires this of a collation, since
    // sorting and index lookups go wrong without it.
    const int back = compareText(GetParam().b, GetParam().a);
    EXPECT_EQ(back < 0 ? -1 : (back > 0 ? 1 : 0), -GetParam().sign);
}

// The shorter text compares as if padded with blanks: '' equals three blanks, and 'ab ' sorts
// before 'abc' because a blank comes before c. Leading blanks do count. Accented letters ignore
// case as well but sort after z.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CollationTest,
    ::testing::Values(CompareCase{"abc", "ABC", 0}, CompareCase{"abc", "abc   ", 0},
                      CompareCase{"", "   ", 0}, CompareCase{" abc", "abc", -1},
                      CompareCase{"a", "b", -1}, CompareCase{"B", "a", 1},
                      CompareCase{"ab", "abc", -1}, CompareCase{"ab ", "abc", -1},
                      CompareCase{"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 0},
                      CompareCase{"z", "\xC3\xA9", -1}));

TEST_F(FunctionsTest, CollationGroupsAndOrders) {
    // With the collation declared on the column, the DISTINCT, the comparison and the ORDER BY
    // below use it without naming it.
    exec("create table c(s text collate TSQL)");
    exec("insert into c values ('b'), ('ABC  '), ('abc'), ('B '), ('a')");
    // The three groups are 'b' with 'B ', 'ABC  ' with 'abc', and 'a'.
    EXPECT_EQ(query("select count(distinct s) from c"), "3");
    EXPECT_EQ(query("select count(*) from c where s = 'abc'"), "2");
    // Ordering by rowid as well fixes the order of texts the collation calls equal: 'ABC  ' was
    // inserted before 'abc', and 'b' before 'B '. The stored spelling and blanks come back
    // unchanged.
    EXPECT_EQ(query("select group_concat(s, ',') from (select s from c order by s, rowid)"),
              "a,ABC  ,abc,b,B ");
    // COLLATE binds tighter than the equals sign, so it belongs to the right operand, and SQLite
    // then uses it for the whole comparison.
    EXPECT_EQ(query("select 'x' = 'X ' collate TSQL"), "1");
}

}  // namespace
}  // namespace qsrv::types
