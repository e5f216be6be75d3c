/*
 * Checks what the parser reports for batches it must refuse. Each row of the table gives a batch
 * with the expected error number, line and message, and one parameterized test runs them all
 * through parseBatch. A last test makes sure that an error late in a batch also discards the valid
 * statements before it.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace qsrv::tsql::testing {
namespace {

struct ErrorCase {
    const char* sql;
    int number;
    int line;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing case would be printed as raw bytes instead of its SQL.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.sql;
}

class SyntaxError : public ::testing::TestWithParam<ErrorCase> {};

// When a batch ends too early, the error names its last token: "select * from" gives 156 near
// 'from', a keyword, while "insert t values (1" gives 102 near '1'.
TEST_P(SyntaxError, ReportsNumberLineAndText) {
    const ErrorCase& c = GetParam();
    ParseResult r = parseBatch(c.sql);
    // Stops the test if the batch parses, since the checks below read through r.error.
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.statements.empty());
    EXPECT_EQ(r.error->number, c.number);
    // Severity and state are the same for all rows, so they are checked here and have no column in
    // the table.
    EXPECT_EQ(r.error->severity, 15);
    EXPECT_EQ(r.error->state, 1);
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_EQ(r.error->text, c.text);
}

// Near a keyword: 156, shown as written. At the end of the batch: the last token.
const ErrorCase kErrors[] = {
    {"select * from", 156, 1, "Incorrect syntax near the keyword 'from'."},
    {"SELECT * FROM", 156, 1, "Incorrect syntax near the keyword 'FROM'."},
    {"select * frm t", 102, 1, "Incorrect syntax near 'frm'."},
    {"select 1\nselect * from t where\n", 156, 2, "Incorrect syntax near the keyword 'where'."},
    {"select 1\n\nselect from t", 156, 3, "Incorrect syntax near the keyword 'from'."},
    {"insert t values (1", 102, 1, "Incorrect syntax near '1'."},
    {"create table t (a int,)", 102, 1, "Incorrect syntax near ')'."},
    {"print 1\nsp_who", 102, 2, "Incorrect syntax near 'sp_who'."},
    {"exec", 156, 1, "Incorrect syntax near the keyword 'exec'."},
    {"begin select 1", 102, 1, "Incorrect syntax near '1'."},
    {"else select 1", 156, 1, "Incorrect syntax near the keyword 'else'."},
    {"set foo", 102, 1, "Incorrect syntax near 'foo'."},
    {"select a from t order a", 102, 1, "Incorrect syntax near 'a'."},
    {"update t a = 1", 102, 1, "Incorrect syntax near 'a'."},
    {"drop thing x", 102, 1, "Incorrect syntax near 'thing'."},
    {"create view v as", 156, 1, "Incorrect syntax near the keyword 'as'."},
    {"create proc p as", 156, 1, "Incorrect syntax near the keyword 'as'."},
    {"select count(* from t", 102, 1, "Incorrect syntax near '*'."},
    {"declare x int", 102, 1, "Incorrect syntax near 'x'."},
    {"raiserror(1,2)", 102, 1, "Incorrect syntax near ')'."},
    {"select 'a' 'b' 'c'", 102, 1, "Incorrect syntax near 'c'."},
    {"select * from t where a = 'x\ny' and", 156, 2, "Incorrect syntax near the keyword 'and'."},
    {"drop index t", 102, 1, "Incorrect syntax near 't'."},
    {"select 1 select 2 select", 156, 1, "Incorrect syntax near the keyword 'select'."},
    {"select 'abc", 105, 1, "Unclosed quotation mark after the character string 'abc'."},
    {"select 1\n/* open", 113, 2, "Missing end comment mark '*/'."},
    // objects that keep their source open the batch
    {"drop view v\ncreate view v as select 1", 111, 2,
     "'CREATE VIEW' must be the first statement in a query batch."},
    {"if 1 = 1 create procedure p as select 1", 111, 1,
     "'CREATE PROCEDURE' must be the first statement in a query batch."},
    {"select 1 create trigger tr on t for insert as print 'x'", 111, 1,
     "'CREATE TRIGGER' must be the first statement in a query batch."},
    // FETCH goes with OFFSET, OFFSET with ORDER BY
    {"select a from t order by a fetch first 1 rows only", 153, 1,
     "Invalid usage of the option FIRST in the FETCH statement."},
    {"select a from t order by a offset 1 rows fetch next 1 rows", 102, 1,
     "Incorrect syntax near 'rows'."},
    {"with c as (select 1 a) print 1", 156, 1, "Incorrect syntax near the keyword 'print'."},
    {"select 1\nWITH c as (select 1 a) select a from c", 319, 2,
     "Incorrect syntax near the keyword 'WITH'. If this statement is a common table expression, "
     "an xmlnamespaces clause or a change tracking context clause, the previous statement must "
     "be terminated with a semicolon."},
    {"with c as select 1 a select a from c", 156, 1, "Incorrect syntax near the keyword 'select'."},
};

INSTANTIATE_TEST_SUITE_P(Batches, SyntaxError, ::testing::ValuesIn(kErrors));

// The create and the insert are valid by themselves, yet neither is returned, so a caller cannot
// run the first part of a broken batch. The line is that of the bad third statement.
TEST(SyntaxErrorBatch, AnErrorAnywhereYieldsNoStatements) {
    ParseResult r = parseBatch("create table t (a int)\ninsert t values (1)\nselect * frm t");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.statements.empty());
    EXPECT_EQ(r.error->line, 3);
}

}  // namespace
}  // namespace qsrv::tsql::testing
