// DECLARE with values, compound assignments, table variables, TRY...CATCH, THROW,
// DROP ... IF EXISTS and AFTER triggers as the parser reads them.
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace qsrv::tsql::testing {
namespace {

// Rows here are whole batches, so one may hold several statements; their dumps are joined by a
// newline, as in the "print 1; throw" row.
class ProceduralParse : public ::testing::TestWithParam<DumpCase> {};

TEST_P(ProceduralParse, BuildsTheExpectedTree) {
    EXPECT_EQ(dumpBatch(GetParam().sql), GetParam().expected);
}

// Constraints written on a column are dumped with that column's name, as in (check (q) (> q 0)),
// while a check of the table itself has no column list. A bare IDENTITY gets seed 1 and increment
// 1.
const DumpCase kDeclares[] = {
    {"declare @x int = 1, @y varchar(10) = 'a', @z int",
     "(declare (@x int = 1) (@y varchar(10) = 'a') (@z int))"},
    {"declare @x int = 1, @y int = @x + 1", "(declare (@x int = 1) (@y int = (+ @x 1)))"},
    {"declare @t table (id int identity primary key, name varchar(20) not null unique, q int "
     "default 5 check (q > 0), check (id < 100))",
     "(declare (@t table (id int (identity 1 1) (primary-key (id))) (name varchar(20) "
     "not-null (unique (name))) (q int (default 5) (check (q) (> q 0))) (check (< id 100))))"},
    {"declare @t as table (a int)", "(declare (@t table (a int)))"},
};
INSTANTIATE_TEST_SUITE_P(Declares, ProceduralParse, ::testing::ValuesIn(kDeclares));

// x op= e is x = x op (e): e keeps its own precedence.
const DumpCase kCompound[] = {
    {"set @x += 1", "(set @x (+ @x 1))"},
    {"set @x -= 2 * 3", "(set @x (- @x (* 2 3)))"},
    {"set @x *= 1 + 2", "(set @x (* @x (+ 1 2)))"},
    {"set @x /= 2", "(set @x (/ @x 2))"},
    {"set @x %= 2", "(set @x (% @x 2))"},
    {"set @x &= 6", "(set @x (& @x 6))"},
    {"set @x |= 6", "(set @x (| @x 6))"},
    {"set @x ^= 6", "(set @x (^ @x 6))"},
    {"select @s += name from t", "(select (items (set @s (+ @s name))) (from t))"},
    {"update t set a += 1, t.b -= 2, @v += a",
     "(update t (set (a (+ a 1)) (t.b (- t.b 2)) (@v (+ @v a))))"},
};
INSTANTIATE_TEST_SUITE_P(Compound, ProceduralParse, ::testing::ValuesIn(kCompound));

// A table variable can stand where INSERT, UPDATE, DELETE and FROM take a table, and may have an
// alias there. CREATE TABLE and DROP TABLE refuse it, as kErrors shows.
const DumpCase kTableVariables[] = {
    {"insert @t values (1)", "(insert @t (values (1)))"},
    {"select a from @t x join u on u.a = x.a",
     "(select (items a) (from (join (@t x) u (= u.a x.a))))"},
    {"update @t set a = 1 where a = 2", "(update @t (set (a 1)) (where (= a 2)))"},
    {"delete from @t where a = 2", "(delete @t (where (= a 2)))"},
};
INSTANTIATE_TEST_SUITE_P(TableVariables, ProceduralParse, ::testing::ValuesIn(kTableVariables));

// CATCH is dumped as the last child of its TRY and may be empty. THROW without arguments is
// accepted inside a CATCH, also a nested one. It can directly follow an IF condition or ELSE with
// no ';' before it, because it starts the statement they govern.
const DumpCase kTryCatch[] = {
    {"begin try select 1 end try begin catch select 2 end catch",
     "(try (select (items 1)) (catch (select (items 2))))"},
    {"begin try select 1; end try begin catch end catch", "(try (select (items 1)) (catch))"},
    {"begin try begin try select 1 end try begin catch throw end catch end try "
     "begin catch print error_message() end catch",
     "(try (try (select (items 1)) (catch (throw))) (catch (print error_message())))"},
    {"throw 50001, 'no', 1", "(throw 50001 'no' 1)"},
    {"throw @n, @m, @s;", "(throw @n @m @s)"},
    {"print 1; throw 50001, 'no', 1", "(print 1)\n(throw 50001 'no' 1)"},
    {"if 1 = 1 throw 50001, 'no', 1 else throw 50002, 'x', 2",
     "(if (= 1 1) (throw 50001 'no' 1) (else (throw 50002 'x' 2)))"},
    // Without a ';' THROW names the transaction, as on SQL Server.
    {"begin try select 1 end try begin catch rollback throw end catch",
     "(try (select (items 1)) (catch (rollback throw)))"},
};
INSTANTIATE_TEST_SUITE_P(TryCatch, ProceduralParse, ::testing::ValuesIn(kTryCatch));

// Both ways of naming an index give the same pair, table first: "j on t" and the older "t.j" would
// each dump as (t j). AFTER triggers appear under "for", INSTEAD OF ones under their own node.
const DumpCase kDrops[] = {
    {"drop table if exists a, b", "(drop-table if-exists a b)"},
    {"drop view if exists v", "(drop-view if-exists v)"},
    {"drop procedure if exists p", "(drop-proc if-exists p)"},
    {"drop trigger if exists tr", "(drop-trigger if-exists tr)"},
    {"drop function if exists dbo.f", "(drop-function if-exists dbo.f)"},
    {"drop function f", "(drop-function f)"},
    {"drop index if exists i on t", "(drop-index if-exists (t i))"},
    {"drop index i on dbo.t, t.j", "(drop-index (dbo.t i) (t j))"},
    {"create trigger tr on t after insert, update as print 1",
     "(create-trigger tr t (for insert update) (as (print 1)))"},
    {"create trigger tr on t instead of delete as print 1",
     "(create-trigger tr t (instead-of delete) (as (print 1)))"},
};
INSTANTIATE_TEST_SUITE_P(Drops, ProceduralParse, ::testing::ValuesIn(kDrops));

// Number and text are separate fields so that each is compared on its own. The pointers refer to
// string literals, which live for the whole run, so rows can be copied freely.
struct ErrorCase {
    const char* sql;
    int number;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing row would be printed as raw bytes instead of its SQL.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.sql;
}

class ProceduralSyntaxError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProceduralSyntaxError, IsRefused) {
    const ErrorCase& c = GetParam();
    ParseResult r = parseBatch(c.sql);
    // Must stop the test here if the batch parsed, since the lines below read r.error.
    ASSERT_FALSE(r.ok()) << c.sql;
    EXPECT_EQ(r.error->number, c.number);
    // Severity is the same for every row, so it is fixed here and not a field of ErrorCase.
    EXPECT_EQ(r.error->severity, 15);
    EXPECT_EQ(r.error->text, c.text);
}

// Number 156 is for a reserved word in the wrong place, 102 for any other token; "throw" and "try"
// are reported with 102, so they don't count as reserved. When the batch ends too early the last
// token read is named, as 'no' is in "throw 50001, 'no'". The "+ =" row shows that a compound
// operator can't be split by a blank.
const ErrorCase kErrors[] = {
    // The statement before THROW must end with ';'.
    {"print 1 throw 50001, 'no', 1", 102, "Incorrect syntax near 'throw'."},
    {"throw", 10704,
     "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the THROW "
     "statement inside a CATCH block, or add error parameters to the THROW statement."},
    {"begin try throw; end try begin catch end catch", 10704,
     "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the THROW "
     "statement inside a CATCH block, or add error parameters to the THROW statement."},
    {"throw 50001, 'no'", 102, "Incorrect syntax near 'no'."},
    // Nothing stands between END TRY and BEGIN CATCH; a TRY block holds a statement.
    {"begin try select 1 end try print 2 begin catch end catch", 156,
     "Incorrect syntax near the keyword 'print'."},
    {"begin try end try begin catch end catch", 156, "Incorrect syntax near the keyword 'end'."},
    {"begin try select 1 end try", 102, "Incorrect syntax near 'try'."},
    {"begin try select 1 end try begin catch select 2", 102, "Incorrect syntax near '2'."},
    {"set @x + = 1", 102, "Incorrect syntax near '+'."},
    {"declare @t table", 156, "Incorrect syntax near the keyword 'table'."},
    {"create table @t (a int)", 102, "Incorrect syntax near '@t'."},
    {"drop table @t", 102, "Incorrect syntax near '@t'."},
};
INSTANTIATE_TEST_SUITE_P(Batches, ProceduralSyntaxError, ::testing::ValuesIn(kErrors));

}  // namespace
}  // namespace qsrv::tsql::testing
