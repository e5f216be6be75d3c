// Common table expressions, OFFSET/FETCH, 'true'/'false' as bit and COLLATE, against the
// transcripts SQL Server gives for them.
#include <gtest/gtest.h>

#include "core_transcript_case.h"

namespace {

using QueryCase = TranscriptCase;

// Fixture without state of its own: whatever a case needs travels in its QueryCase, as a label,
// setup SQL (possibly empty), the SQL under test and the expected transcript. Several cases reuse
// the same setup, and two Collations cases both create a table cs, so each case has to start from
// a database where those tables do not exist yet.
class QueryForms : public ::testing::TestWithParam<QueryCase> {};

// Runs once for each entry of every table that is instantiated for QueryForms below. A new query
// form therefore needs only a new table entry, and a form that takes several statements can be
// checked in one entry because the transcript covers them all in order.
TEST_P(QueryForms, Transcript) {
    expectTranscript(GetParam());
}

// An employee tree: 1 heads 2 and 3, 3 heads 4.
const char* kStaff =
    "create table staff (id int primary key, boss int null, name varchar(10) not null)\n"
    "insert staff values (1, null, 'Ann')\n"
    "insert staff values (2, 1, 'Bob')\n"
    "insert staff values (3, 1, 'Cid')\n"
    "insert staff values (4, 3, 'Dee')\n";

// The setup is split by "go" because CREATE VIEW and CREATE PROCEDURE must each be the first
// statement of a batch. The view walks the tree from the row without a boss, giving Ann depth 0,
// Bob and Cid 1 and Dee 2, so deepest returns 2. The procedure's own WITH reads the view, which
// puts one common table expression inside another object's.
const std::string kStaffDepthsText =
    std::string(kStaff) +
    "go\n"
    "create view depths as\n"
    "with d (id, depth) as (select id, 0 from staff where boss is null\n"
    "  union all select s.id, d.depth + 1 from staff s join d on s.boss = d.id)\n"
    "select id, depth from d\ngo\n"
    "create procedure deepest as\n"
    "with m as (select max(depth) top_depth from depths) select top_depth from m\n";
// Points into kStaffDepthsText, which has static lifetime and is const, so the pointer stays valid
// for the whole run. These objects are initialised in the order they are written: the string has
// to come before this pointer, and the pointer before kCommonTables, which reads it.
const char* kStaffDepths = kStaffDepthsText.c_str();

// In a transcript COLS lists name:type, with '?' for a nullable column, ROW holds the values, and
// DONE the row count or '-' for none. MSG is number/severity and DONE! ends a failed statement.
// Rows sent before an error still count: maxrecursion 2 yields 0, 1 and 2, then "DONE! 3";
// maxrecursion 0 lifts the limit, so 0 to 500 gives 501 rows. In severalAnchorsAndMembers the
// UNION folds the anchors into a single 1, the next level adds 2 and 11, and the last adds 3 from
// the 2, which makes four rows.
const QueryCase kCommonTables[] = {
    {"chainedWithColumnLists", "",
     "with a as (select 1 x), b (y, z) as (select x, x * 2 from a) select z, y from b",
     "COLS z:int y:int\nROW 2|1\nDONE 1\n"},
    {"recursiveCount", "",
     "with c (n) as (select 1 union all select n + 1 from c where n < 5) select n from c "
     "order by n desc",
     "COLS n:int\nROW 5\nROW 4\nROW 3\nROW 2\nROW 1\nDONE 5\n"},
    {"recursiveTree", kStaff,
     "with chain (id, name, depth) as (\n"
     "  select id, name, 0 from staff where boss is null\n"
     "  union all\n"
     "  select s.id, s.name, c.depth + 1 from staff s join chain c on s.boss = c.id)\n"
     "select name, depth from chain order by depth, name",
     "COLS name:varchar(10) depth:int\nROW 'Ann'|0\nROW 'Bob'|1\nROW 'Cid'|1\nROW 'Dee'|2\n"
     "DONE 4\n"},
    // 100 levels below the anchor are allowed by default, the 101st ends the statement.
    {"defaultMaxRecursion", "",
     "with c (n) as (select 0 union all select n + 1 from c where n < 100) select max(n) from c;\n"
     "with c (n) as (select 0 union all select n + 1 from c where n < 101) select max(n) from c\n"
     "select 'next'",
     "COLS :int?\nROW 100\nDONE 1\nCOLS :int?\nMSG 530/16: The statement terminated. The "
     "maximum recursion 100 has been exhausted before statement completion.\nDONE! -\n"
     "COLS :varchar(4)\nROW 'next'\nDONE 1\n"},
    {"maxRecursionOption", "",
     "with c (n) as (select 0 union all select n + 1 from c where n < 3) select n from c "
     "option (maxrecursion 2);\n"
     "with c (n) as (select 0 union all select n + 1 from c where n < 500) select count(*) "
     "from c option (maxrecursion 0);\n"
     "with c (n) as (select 0) select n from c option (maxrecursion 32768)",
     "COLS n:int\nROW 0\nROW 1\nROW 2\nMSG 530/16: The statement terminated. The maximum "
     "recursion 2 has been exhausted before statement completion.\nDONE! 3\n"
     "COLS :int\nROW 501\nDONE 1\n"
     "MSG 310/15: The value 32768 specified for the MAXRECURSION option exceeds the allowed "
     "maximum of 32767.\nDONE! -\n"},
    // Anchors may be several and joined by UNION; each recursive member reads the rows of
    // the level before.
    {"severalAnchorsAndMembers", "",
     "with c (n) as (select 1 union select 1 union all select n + 1 from c where n < 3 "
     "union all select n + 10 from c where n < 2) select n from c order by n",
     "COLS n:int\nROW 1\nROW 2\nROW 3\nROW 11\nDONE 4\n"},
    {"afterBeginTryAndSemicolon", "",
     "begin try\nwith c as (select 1 a) select a from c\nend try\nbegin catch\nend catch\n"
     "declare @x int = 2;\nwith c as (select @x a) select a from c",
     "COLS a:int\nROW 1\nDONE 1\nCOLS a:int?\nROW 2\nDONE 1\n"},
    {"shadowsTableAndJoinsItself", kStaff,
     "with staff (id, name) as (select id, name from dbo.staff where id > 2)\n"
     "select a.name, b.name from staff a join staff b on a.id < b.id",
     "COLS name:varchar(10) name:varchar(10)\nROW 'Cid'|'Dee'\nDONE 1\n"},
    {"inSubqueryOfTheStatement", kStaff,
     "with bosses as (select distinct boss from staff where boss is not null)\n"
     "select name from staff where id in (select boss from bosses) order by name",
     "COLS name:varchar(10)\nROW 'Ann'\nROW 'Cid'\nDONE 2\n"},
    {"insertUpdateDelete", kStaff,
     "create table names (n varchar(10));\n"
     "with s as (select name from staff where boss = 1) insert names select name from s;\n"
     "with s as (select id from staff where boss = 3) "
     "update staff set name = 'Eve' where id in (select id from s);\n"
     "with s (k) as (select 2) delete staff where id in (select k from s)\n"
     "select n from names order by n\nselect name from staff order by id",
     "DONE -\nDONE 2\nDONE 1\nDONE 1\nCOLS n:varchar(10)\nROW 'Bob'\nROW 'Cid'\nDONE 2\n"
     "COLS name:varchar(10)\nROW 'Ann'\nROW 'Cid'\nROW 'Eve'\nDONE 3\n"},
    // The target of UPDATE/DELETE ... FROM may be one side of a JOIN, by name or by alias.
    {"updateAndDeleteThroughJoins", kStaff,
     "with s (k, n) as (select 2, 'Bo') "
     "update staff set name = s.n from staff join s on staff.id = s.k;\n"
     "update st set name = st.name + '!' from staff st join staff b on st.boss = b.id "
     "where b.name = 'Ann' and st.id = 3;\n"
     "with s (k) as (select 4) delete d from staff d join s on d.id = s.k\n"
     "select id, name from staff order by id",
     "DONE 1\nDONE 1\nDONE 1\nCOLS id:int name:varchar(10)\nROW 1|'Ann'\nROW 2|'Bo'\n"
     "ROW 3|'Cid!'\nDONE 3\n"},
    {"inViewAndProcedure", kStaffDepths, "select depth from depths where id = 4\nexec deepest",
     "COLS depth:int\nROW 2\nDONE 1\nCOLS top_depth:int?\nROW 2\nDONEINPROC 1\nRETURN 0\n"
     "DONEPROC -\n"},
};
// ValuesIn deduces the array length, so an added entry runs without a count to update. GoogleTest
// needs the names returned by transcriptCaseName to be unique within one instantiation and made of
// letters, digits and underscores, and the prefix, here CommonTables, to be unique among the
// instantiations of QueryForms.
INSTANTIATE_TEST_SUITE_P(CommonTables, QueryForms, ::testing::ValuesIn(kCommonTables),
                         transcriptCaseName);

// These statements are refused before they produce a result, so MSG comes with no COLS line ahead
// of it, unlike error 530 above, which strikes while rows are being read. The batch goes on after
// such an error: distinctAndTopInRecursivePart reports 460 and then 461, and in
// orderByWithoutTopOrOffset the valid TOP 2 query between two refused ones still returns its
// count. In typesOfAnchorAndRecursion both sides are varchar, but 'a' has length 1 and s + 'a' has
// length 2, and that is enough for a mismatch.
const QueryCase kCommonTableErrors[] = {
    {"unionNotAll", "",
     "with c (n) as (select 1 union select n + 1 from c where n < 3) select n from c",
     "MSG 252/16: Recursive common table expression 'c' does not contain a top-level UNION ALL "
     "operator.\nDONE! -\n"},
    {"outerJoinInRecursivePart", kStaff,
     "with c (id) as (select id from staff where boss is null union all "
     "select s.id from c left join staff s on s.boss = c.id) select id from c",
     "MSG 462/16: Outer join is not allowed in the recursive part of a recursive common table "
     "expression 'c'.\nDONE! -\n"},
    {"columnTwice", "", "with c (a, a) as (select 1, 2) select * from c",
     "MSG 8156/16: The column 'a' was specified multiple times for 'c'.\nDONE! -\n"},
    {"columnTwiceFromTheQuery", "", "with c as (select 1 a, 2 a) select * from c",
     "MSG 8156/16: The column 'a' was specified multiple times for 'c'.\nDONE! -\n"},
    {"columnWithoutName", "", "with c as (select 1) select * from c",
     "MSG 8155/16: No column name was specified for column 1 of 'c'.\nDONE! -\n"},
    {"tooFewNames", "", "with c (a) as (select 1, 2) select * from c",
     "MSG 8158/16: 'c' has more columns than were specified in the column list.\nDONE! -\n"},
    {"tooManyNames", "", "with c (a, b) as (select 1) select * from c",
     "MSG 8159/16: 'c' has fewer columns than were specified in the column list.\nDONE! -\n"},
    {"sameNameTwice", "", "with c as (select 1 a), c as (select 2 a) select * from c",
     "MSG 239/16: Duplicate common table expression name 'c' was specified.\nDONE! -\n"},
    {"typesOfAnchorAndRecursion", "",
     "with c (s) as (select 'a' union all select s + 'a' from c where len(s) < 3) "
     "select s from c",
     "MSG 240/16: Types don't match between the anchor and the recursive part in column \"s\" "
     "of recursive query \"c\".\nDONE! -\n"},
    {"twoRecursiveReferences", "",
     "with c (n) as (select 1 union all select c.n + 1 from c, c d where c.n < 3) select n "
     "from c",
     "MSG 253/16: Recursive member of a common table expression 'c' has multiple recursive "
     "references.\nDONE! -\n"},
    {"recursionInSubquery", "",
     "with c (n) as (select 1 union all select n + 1 from c where n < (select max(n) from c)) "
     "select n from c",
     "MSG 465/16: Recursive references are not allowed in subqueries.\nDONE! -\n"},
    {"recursionInDerivedTable", "",
     "with c (n) as (select 1 union all select n + 1 from (select n from c) d where n < 3) "
     "select n from c",
     "MSG 465/16: Recursive references are not allowed in subqueries.\nDONE! -\n"},
    {"distinctAndTopInRecursivePart", "",
     "with c (n) as (select 1 union all select distinct n + 1 from c) select n from c;\n"
     "with c (n) as (select 1 union all select top 1 n + 1 from c) select n from c",
     "MSG 460/16: DISTINCT operator is not allowed in the recursive part of a recursive common "
     "table expression 'c'.\nDONE! -\nMSG 461/16: TOP operator is not allowed in the recursive "
     "part of a recursive common table expression 'c'.\nDONE! -\n"},
    {"orderByWithoutTopOrOffset", "",
     "with c (n) as (select 1 union all select 2 order by 1) select n from c;\n"
     "with c (n) as (select top 2 id from sysobjects order by id) select count(*) from c;\n"
     "with c (n) as (select 1 union all select n + 1 from c where n < 3 order by 1) "
     "select n from c",
     "MSG 1033/15: The ORDER BY clause is invalid in views, inline functions, derived tables, "
     "subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is also "
     "specified.\nDONE! -\nCOLS :int\nROW 2\nDONE 1\n"
     "MSG 1033/15: The ORDER BY clause is invalid in views, inline functions, derived tables, "
     "subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is also "
     "specified.\nDONE! -\n"},
    {"noAnchor", "", "with c (n) as (select n from c) select n from c",
     "MSG 246/16: No anchor member was specified for recursive query \"c\".\nDONE! -\n"},
    {"notAfterItsStatement", "", "with c as (select 1 a)",
     "MSG 102/15: Incorrect syntax near ')'.\nDONE! -\n"},
};
INSTANTIATE_TEST_SUITE_P(CommonTableErrors, QueryForms, ::testing::ValuesIn(kCommonTableErrors),
                         transcriptCaseName);

// Each expression reads the one before twice: its SQL would double with every level.
TEST(CommonTableLimits, DoublingChainStopsAtTheTableLimit) {
    // This test drives the engine directly instead of using a QueryCase, because its SQL is built
    // in a loop and only the error number matters, not a full transcript.
    EngineFixture f;
    // ASSERT leaves the test body on failure, so nothing is run without a session.
    ASSERT_TRUE(f.session);
    // The chain starts from a single row. Joining one row with one row gives one row again, so the
    // data stays tiny at every level and only the number of table references grows.
    std::string sql = "with a0 as (select 1 x)";
    // The first pass appends ", a1 as (select p.x from a0 p, a0 q)". Fully expanded, a1 reads a0
    // twice, a2 four times and a40 2^40 times, over a million million, while the text itself stays
    // below 2 KB. The column is written p.x because both sides of the join have an x, and a bare x
    // would be ambiguous.
    for (int i = 1; i <= 40; ++i)
        sql += ", a" + std::to_string(i) + " as (select p.x from a" + std::to_string(i - 1) +
               " p, a" + std::to_string(i - 1) + " q)";
    // Reading the last link pulls in the whole chain. The engine has to notice the growth while
    // expanding it: if it first built the complete expansion and counted afterwards, the test
    // would run out of memory or time instead of getting an error.
    sql += " select count(*) from a40";
    auto sink = f.run(sql);
    // Exactly one error is expected, so a message repeated for each level would fail here too. It
    // is an ASSERT because the next line reads element 0, which does not exist when the list is
    // empty; the transcript is printed to show what came back instead.
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    // Only the number is compared, so the wording of the message is not pinned by this test.
    EXPECT_EQ(sink.errors()[0].number, 4414);
}

// The ids run from 1 to 4 in step with the letters, so with ORDER BY id an offset of n starts at
// id n + 1, and offset 2 gives 'c' and 'd'. Columns declared without NULL are expected as not
// nullable, which is why the transcripts show ch:char(1) without a '?'.
const char* kLetters =
    "create table letters (id int, ch char(1))\n"
    "insert letters values (1, 'a')\ninsert letters values (2, 'b')\n"
    "insert letters values (3, 'c')\ninsert letters values (4, 'd')\n";

// A bad literal count is refused before the query starts, with severity 15 and no COLS line; the
// same value in a variable is known only at run time, so COLS comes first and the severity is 16.
// An offset past the last row is no error and gives DONE 0. In the union case OFFSET applies to
// the combined, sorted rows 40, 30, 20, 10, 4, 3, 2, 1: skipping three and fetching two leaves 10
// and 4. In expressionsAndSubqueries the offset is 1 + 1 and the fetch count is 1, which leaves
// 'c'.
const QueryCase kOffsetFetch[] = {
    {"offsetOnly", kLetters, "select ch from letters order by id offset 2 rows",
     "COLS ch:char(1)\nROW 'c'\nROW 'd'\nDONE 2\n"},
    {"offsetAndFetch", kLetters,
     "select ch from letters order by id desc offset 1 row fetch next 2 rows only\n"
     "select ch from letters order by id offset 0 rows fetch first 1 row only",
     "COLS ch:char(1)\nROW 'c'\nROW 'b'\nDONE 2\nCOLS ch:char(1)\nROW 'a'\nDONE 1\n"},
    {"expressionsAndSubqueries", kLetters,
     "declare @skip int\nselect @skip = 1\n"
     "select ch from letters order by id offset @skip + 1 rows "
     "fetch next (select count(*) from letters where id < 2) rows only",
     "DONE 1\nCOLS ch:char(1)\nROW 'c'\nDONE 1\n"},
    {"pastTheEnd", kLetters, "select ch from letters order by id offset 10 rows",
     "COLS ch:char(1)\nDONE 0\n"},
    {"ofAUnionAndInADerivedTable", kLetters,
     "select id from letters union all select id * 10 from letters order by 1 desc "
     "offset 3 rows fetch next 2 rows only\n"
     "select count(*) from (select id from letters order by id offset 1 rows) d",
     "COLS id:int\nROW 10\nROW 4\nDONE 2\nCOLS :int\nROW 3\nDONE 1\n"},
    {"negativeOffset", kLetters, "select ch from letters order by id offset -1 rows",
     "MSG 10742/15: The offset specified in a OFFSET clause may not be negative.\nDONE! -\n"},
    {"zeroFetch", kLetters,
     "select ch from letters order by id offset 0 rows fetch next 0 rows only",
     "MSG 10744/15: The number of rows provided for a FETCH clause must be greater then "
     "zero.\nDONE! -\n"},
    {"negativeVariables", kLetters,
     "declare @n int\nselect @n = -1\n"
     "select ch from letters order by id offset @n rows\n"
     "select ch from letters order by id offset 0 rows fetch next @n rows only",
     "DONE 1\nCOLS ch:char(1)\nMSG 10742/16: The offset specified in a OFFSET clause may not be "
     "negative.\nDONE! -\nCOLS ch:char(1)\nMSG 10744/16: The number of rows provided for a "
     "FETCH clause must be greater then zero.\nDONE! -\n"},
    {"notIntegers", kLetters,
     "select ch from letters order by id offset 1.5 rows\n"
     "select ch from letters order by id offset 1 rows fetch next 'a' rows only",
     "MSG 10743/15: The number of rows provided for a OFFSET clause must be an integer.\n"
     "DONE! -\nMSG 10745/15: The number of rows provided for a TOP or FETCH clauses row count "
     "parameter must be an integer.\nDONE! -\n"},
    {"withTop", kLetters, "select top 2 ch from letters order by id offset 1 rows",
     "MSG 10741/15: A TOP can not be used in the same query or sub-query as a OFFSET.\n"
     "DONE! -\n"},
    {"fetchWithoutOffset", kLetters, "select ch from letters order by id fetch next 1 rows only",
     "MSG 153/15: Invalid usage of the option NEXT in the FETCH statement.\nDONE! -\n"},
    // OFFSET is no reserved word: without ORDER BY it is taken for an alias.
    {"offsetWithoutOrderBy", kLetters, "select ch from letters offset 1 rows",
     "MSG 102/15: Incorrect syntax near '1'.\nDONE! -\n"},
};
INSTANTIATE_TEST_SUITE_P(OffsetFetch, QueryForms, ::testing::ValuesIn(kOffsetFetch),
                         transcriptCaseName);

// Created empty, because storing the words through INSERT and UPDATE is itself part of what the
// cases check.
const char* kFlags = "create table flags (id int, f bit)\n";

// The words match in any letter case, with spaces around them, as N'' literals and from variables.
// In insertUpdateAndCompare row 3 goes in as 'TRUE' and is then set to 'false', so f = 'true'
// finds only id 1 and 'FALSE' = f finds 2 and 3, with the literal on either side of the
// comparison. A failed conversion ends the whole batch: after 'yes' the following SELECT leaves no
// trace in the transcript. In a SELECT list the failure comes after COLS has been sent.
const QueryCase kTruthWords[] = {
    {"convertAndCast", "",
     "select convert(bit, 'true'), convert(bit, 'FALSE'), cast(N'True' as bit), "
     "cast(' false ' as bit), convert(bit, '1'), convert(bit, '')",
     "COLS :bit? :bit? :bit? :bit? :bit? :bit?\nROW 1|0|1|0|1|0\nDONE 1\n"},
    {"insertUpdateAndCompare", kFlags,
     "insert flags values (1, 'true')\ninsert flags values (2, 'False')\n"
     "insert flags (id, f) select 3, 'TRUE'\nupdate flags set f = 'false' where id = 3\n"
     "select id from flags where f = 'true'\nselect id from flags where 'FALSE' = f order by id",
     "DONE 1\nDONE 1\nDONE 1\nDONE 1\nCOLS id:int\nROW 1\nDONE 1\nCOLS id:int\nROW 2\nROW 3\n"
     "DONE 2\n"},
    {"fromAVariable", "", "declare @s varchar(10)\nselect @s = 'tRuE'\nselect convert(bit, @s)",
     "DONE 1\nCOLS :bit?\nROW 1\nDONE 1\n"},
    {"otherWords", kFlags, "insert flags values (1, 'yes')\nselect 'not reached'",
     "MSG 245/16: Syntax error converting the varchar value 'yes' to a column of data type "
     "bit.\nDONE! -\n"},
    {"otherWordsInACast", "", "select cast('truth' as bit)",
     "COLS :bit?\nMSG 245/16: Syntax error converting the varchar value 'truth' to a column of "
     "data type bit.\nDONE! -\n"},
};
INSTANTIATE_TEST_SUITE_P(TruthWords, QueryForms, ::testing::ValuesIn(kTruthWords),
                         transcriptCaseName);

// Rows 1 to 3 differ only in case, row 4 differs from row 1 only in its accent, and row 5 is a
// different word. Each kind of collation therefore picks its own set for 'abc': CI_AS gives 1 to
// 3, CS_AS gives 1, CI_AI gives 1 to 4 and CS_AI gives 1 and 4. Changing a row here changes the
// expected ids in several cases.
const char* kWords =
    "create table words (id int, s varchar(10))\n"
    "insert words values (1, 'abc')\ninsert words values (2, 'ABC')\n"
    "insert words values (3, 'Abc')\ninsert words values (4, 'ábc')\n"
    "insert words values (5, 'b')\n";

// A COLLATE on one operand governs the whole comparison and overrides the column's own collation,
// but two different ones of equal standing raise 468, which names the operation. Binary comparison
// still ignores trailing spaces, so 'Abc  ' finds row 3. In columnDefinitions the unique index
// follows the column's collation: 'Abc' is accepted beside 'abc' and 'ABC', and a second 'abc' is
// refused. Under the binary column b only 'abc' sorts after 'B', since upper-case A comes before B
// and lower-case a after it.
const QueryCase kCollations[] = {
    {"comparisons", kWords,
     "select id from words where s = 'abc' order by id\n"
     "select id from words where s = 'abc' collate Latin1_General_CS_AS\n"
     "select id from words where s collate Latin1_General_CI_AI = 'ABC' order by id\n"
     "select id from words where s collate Latin1_General_CS_AI = 'abc' order by id\n"
     "select id from words where s collate Latin1_General_BIN2 = 'Abc  '\n"
     "select id from words where s collate SQL_Latin1_General_CP1_CI_AS = 'ABC' order by id",
     "COLS id:int\nROW 1\nROW 2\nROW 3\nDONE 3\n"
     "COLS id:int\nROW 1\nDONE 1\n"
     "COLS id:int\nROW 1\nROW 2\nROW 3\nROW 4\nDONE 4\n"
     "COLS id:int\nROW 1\nROW 4\nDONE 2\n"
     "COLS id:int\nROW 3\nDONE 1\n"
     "COLS id:int\nROW 1\nROW 2\nROW 3\nDONE 3\n"},
    // Case-sensitive dictionary order puts lower case first; binary order is code points.
    {"orderBy", kWords,
     "select s from words where id < 5 order by s collate Latin1_General_CS_AS\n"
     "select s from words order by s collate Latin1_General_BIN",
     "COLS s:varchar(10)\nROW 'abc'\nROW 'Abc'\nROW 'ABC'\nROW 'ábc'\nDONE 4\n"
     "COLS s:varchar(10)\nROW 'ABC'\nROW 'Abc'\nROW 'abc'\nROW 'b'\nROW 'ábc'\nDONE 5\n"},
    {"groupByAndIn", kWords,
     "select count(*) from words group by s collate Latin1_General_CI_AI order by 1\n"
     "select id from words where s in ('ABC' collate Latin1_General_CS_AS, 'b')",
     "COLS :int\nROW 1\nROW 4\nDONE 2\nCOLS id:int\nROW 2\nROW 5\nDONE 2\n"},
    {"columnDefinitions",
     "create table cs (id int, s varchar(10) collate Latin1_General_CS_AS null)\n"
     "insert cs values (1, 'abc')\ninsert cs values (2, 'ABC')\n"
     "create table ai (k varchar(10) collate Latin1_General_CI_AI)\ninsert ai values ('ABC')",
     "select id from cs where s = 'abc'\n"
     "select id from cs where s = 'abc' collate Latin1_General_CI_AS order by id\n"
     "select s from cs order by s\n"
     "create unique index cs_s on cs (s)\ninsert cs values (3, 'Abc')\n"
     "insert cs values (4, 'abc')\n"
     "alter table cs add b varchar(5) collate Latin1_General_BIN null\n"
     "update cs set b = s\nselect id from cs where b > 'B' order by id\n"
     "select k from ai where k = 'ábc'\n"
     "select id from cs, ai where s = k",
     "COLS id:int\nROW 1\nDONE 1\n"
     "COLS id:int\nROW 1\nROW 2\nDONE 2\n"
     "COLS s:varchar(10)?\nROW 'abc'\nROW 'ABC'\nDONE 2\n"
     "DONE -\nDONE 1\n"
     "MSG 2601/14: Attempt to insert duplicate key row in object 'cs' with unique index 'cs_s'\n"
     "DONE! -\n"
     "DONE -\nDONE 3\nCOLS id:int\nROW 1\nDONE 1\n"
     "COLS k:varchar(10)\nROW 'ABC'\nDONE 1\n"
     "MSG 468/16: Cannot resolve the collation conflict between \"Latin1_General_CS_AS\" and "
     "\"Latin1_General_CI_AI\" in the equal to operation.\nDONE! -\n"},
    // A column's collation goes with it through views, derived tables, common table
    // expressions and SELECT INTO.
    {"columnCollationCarriedOn",
     "create table cs (id int, s varchar(10) collate Latin1_General_CS_AS null)\n"
     "insert cs values (1, 'abc')\ninsert cs values (2, 'ABC')\ngo\n"
     "create view vcs as select id, s from cs\n",
     "select id from vcs where s = 'abc'\n"
     "select id from (select s, id from cs) d where s = 'abc';\n"
     "with c as (select s, id from cs) select id from c where s = 'abc'\n"
     "select s, id into cs2 from cs\nselect id from cs2 where s = 'abc'",
     "COLS id:int\nROW 1\nDONE 1\nCOLS id:int\nROW 1\nDONE 1\nCOLS id:int\nROW 1\nDONE 1\n"
     "DONE 2\nCOLS id:int\nROW 1\nDONE 1\n"},
    {"columnDefinitionErrors", "",
     "create table bad (a int collate Latin1_General_CS_AS)\n"
     "create table bad (a varchar(3) collate Klingon_CI_AS)",
     "MSG 447/16: Expression type int is invalid for COLLATE clause.\nDONE! -\n"
     "MSG 448/16: Invalid collation 'Klingon_CI_AS'.\nDONE! -\n"},
    {"like", kWords,
     "select id from words where s like 'a%' order by id\n"
     "select id from words where s like 'a%' collate Latin1_General_CS_AS\n"
     "select id from words where s collate Latin1_General_CI_AI like 'A_C' order by id\n"
     "select id from words where s collate Latin1_General_BIN like 'A!%' escape '!'\n"
     "select id from words where s collate Latin1_General_CS_AS like "
     "'a%' collate Latin1_General_CI_AS",
     "COLS id:int\nROW 1\nROW 2\nROW 3\nDONE 3\n"
     "COLS id:int\nROW 1\nDONE 1\n"
     "COLS id:int\nROW 1\nROW 2\nROW 3\nROW 4\nDONE 4\n"
     "COLS id:int\nDONE 0\n"
     "MSG 468/16: Cannot resolve the collation conflict between \"Latin1_General_CS_AS\" and "
     "\"Latin1_General_CI_AS\" in the like operation.\nDONE! -\n"},
    {"unknownCollation", "", "select 'a' collate Latin1_General_XX_AS",
     "MSG 448/16: Invalid collation 'Latin1_General_XX_AS'.\nDONE! -\n"},
    {"notCharacters", "", "select 1 collate Latin1_General_CI_AS",
     "MSG 447/16: Expression type int is invalid for COLLATE clause.\nDONE! -\n"},
    {"conflict", kWords,
     "select id from words where s collate Latin1_General_CS_AS < "
     "s collate SQL_Latin1_General_CP1_CS_AS",
     "MSG 468/16: Cannot resolve the collation conflict between \"Latin1_General_CS_AS\" and "
     "\"SQL_Latin1_General_CP1_CS_AS\" in the less than operation.\nDONE! -\n"},
};
// Cases in this table may create tables or views of the same name, such as cs, or create them in
// the SQL under test, so they must not be run against one shared database.
INSTANTIATE_TEST_SUITE_P(Collations, QueryForms, ::testing::ValuesIn(kCollations),
                         transcriptCaseName);

// Without a supplementary-character collation NCHAR takes 0 to 65535 and UNICODE reads
// the first UTF-16 unit.
const QueryCase kUnicodeCodes[] = {
    {"roundTrips", "",
     "select unicode(nchar(65)), unicode(nchar(233)), unicode(nchar(8364)), "
     "unicode(nchar(65535)), nchar(unicode(N'\xe4\xb8\xad'))",
     "COLS :int? :int? :int? :int? :nchar(1)?\nROW 65|233|8364|65535|'\xe4\xb8\xad'\nDONE 1\n"},
    {"edges", "",
     "select nchar(-1), nchar(65536), unicode(N''), unicode(null), "
     "unicode(N'\xf0\x9f\x98\x80'), len(N'\xf0\x9f\x98\x80')",
     "COLS :nchar(1)? :nchar(1)? :int? :int? :int? :int?\nROW NULL|NULL|NULL|NULL|55357|2\n"
     "DONE 1\n"},
    {"storedAndRead", "create table u (n nvarchar(10))",
     "insert u values (nchar(20013) + nchar(233))\n"
     "select unicode(n), unicode(substring(n, 2, 1)), len(n) from u",
     "DONE 1\nCOLS :int? :int? :int?\nROW 20013|233|2\nDONE 1\n"},
};
// The non-ASCII text in these cases is written as UTF-8 bytes in hex escapes, so it does not
// depend on the encoding of the source file. A hex escape takes in every hex digit that follows
// it; here each run ends at a quote, and text starting with 0 to 9 or a to f would need a separate
// literal. In the edges case one four-byte character counts as two UTF-16 units, hence len 2.
// Codes outside the range of NCHAR give NULL, not an error.
INSTANTIATE_TEST_SUITE_P(UnicodeCodes, QueryForms, ::testing::ValuesIn(kUnicodeCodes),
                         transcriptCaseName);

}  // namespace
