// Batches run on a fresh server, compared with the transcript SQL Server would produce.
#include <gtest/gtest.h>

#include "core_transcript_case.h"

namespace {

using BatchCase = TranscriptCase;

// Setup for the cases that need related tables. The identity starts at 100 in steps of 5, so Ann,
// Bob and Cid get the ids 100, 105 and 110. Ann's insert leaves salary out and takes the default
// 10; Cid has no department, which is what the outer join, the grouping and the comparison with
// NULL rely on. Expected rows follow from these values: qualifiedNames counts 3 employees by 2
// departments by 3 employees, 18 in all. Adding a row here changes several transcripts below.
const char* kShop =
    "create table dept (id int primary key, name varchar(20) not null unique)\n"
    "create table emp (id int identity(100, 5) primary key, name varchar(30) not null,"
    " dept int null references dept(id), salary money null default 10)\n"
    "insert dept values (1, 'Sales')\n"
    "insert dept values (2, 'IT')\n"
    "insert emp (name, dept) values ('Ann', 1)\n"
    "insert emp (name, dept, salary) values ('Bob', 2, 200)\n"
    "insert emp (name, dept, salary) values ('Cid', null, 300)\n";

// Turns the tables below into tests: a case is a name, a setup script, the batch to run and the
// transcript it must give. In a setup, a line with go separates batches, which CREATE VIEW,
// PROCEDURE and TRIGGER need because they must come first in theirs. In a transcript, COLS gives
// name:type with ? for a nullable column, ROW parts its values with a bar, and MSG gives
// number/severity. DONE carries the row count or - for none, and ! after an error. DONEINPROC,
// RETURN and DONEPROC come from procedures.
class BatchCases : public ::testing::TestWithParam<BatchCase> {};

// This one body serves every instantiation in the file, so a failing case is found by its prefix
// and name, as in Errors/BatchCases.Transcript/divideByZeroGoesOn, and can be run alone with that
// name as the gtest filter. Cases may reuse table names such as t and u with different columns,
// because no case sees what another one created. A new case is a new row in a table; it needs no
// code here.
TEST_P(BatchCases, Transcript) {
    // The transcript covers more than the rows: column types, nullability, messages and the DONE
    // after each statement are part of the expected text, in the order in which they arrive. For
    // select 1/0 that order is the column header, then message 8134, then DONE! without a count,
    // since the columns are already described when the division fails. A change in the server that
    // adds or drops a single DONE therefore shows up in many cases at once, even where the values
    // returned are still right.
    expectTranscript(GetParam());
}

// Queries and the types they give. The result type is derived, not copied: 2 * 3.5 is an int,
// taken as numeric(10,0), times a numeric(2,1), so the precision is 10 + 2 + 1 = 13 and the scale
// 0 + 1 = 1, giving numeric(13,1) and 7.0, while 7 / 2 stays an int and gives 3. In
// unionOfExactTypes the widest part sets numeric(30,4), so 1 comes back as 1.0000. Its second
// query merges 1.00 of two precisions into one row, as UNION compares values and not their
// storage.
const BatchCase kSelects[] = {
    {"literals", "", "select 1 as a, 'x' b, 2.5, $3.25, null",
     "COLS a:int b:varchar(1) :numeric(2,1) :money :int?\nROW 1|'x'|2.5|3.2500|NULL\nDONE 1\n"},
    {"bigintColumnKeepsItsType", "create table big (a bigint null)\ninsert big values (9000000000)",
     "select a from big", "COLS a:bigint?\nROW 9000000000\nDONE 1\n"},
    // A UNION's parts deliver the common type: exact values of another scale or width
    // keep their value and compare as equal.
    {"unionOfExactTypes", "",
     "select 1 union all select 2.5 union all select $3 union all "
     "select convert(decimal(30,4), 4.25)\n"
     "select convert(decimal(10,2), 1) union select convert(decimal(30,2), 1.00)",
     "COLS :numeric(30,4)?\nROW 1.0000\nROW 2.5000\nROW 3.0000\nROW 4.2500\nDONE 4\n"
     "COLS :decimal(30,2)?\nROW 1.00\nDONE 1\n"},
    {"aliasForms", "", "select x = 1, 'quoted alias' = 2, 3 as [y z]",
     "COLS x:int quoted alias:int y z:int\nROW 1|2|3\nDONE 1\n"},
    {"stringConcatAndArithmetic", "", "select 'ab' + 'cd', 7 / 2, 7 % 3, 2 * 3.5",
     "COLS :varchar(4) :int :int :numeric(13,1)\nROW 'abcd'|3|1|7.0\nDONE 1\n"},
    {"join", kShop, "select e.name, d.name from emp e join dept d on e.dept = d.id order by e.name",
     "COLS name:varchar(30) name:varchar(20)\nROW 'Ann'|'Sales'\nROW 'Bob'|'IT'\nDONE 2\n"},
    {"oldOuterJoin", kShop,
     "select e.name, d.name from emp e, dept d where e.dept *= d.id order by 1",
     "COLS name:varchar(30) name:varchar(20)?\nROW 'Ann'|'Sales'\nROW 'Bob'|'IT'\nROW "
     "'Cid'|NULL\nDONE 3\n"},
    {"groupByHaving", kShop,
     "select dept, count(*), sum(salary) from emp group by dept having count(*) >= 1 order by dept",
     "COLS dept:int? :int :money?\nROW NULL|1|300.0000\nROW 1|1|10.0000\nROW "
     "2|1|200.0000\nDONE 3\n"},
    {"caseInsensitiveCompare", kShop, "select name from emp where name = 'ANN  '",
     "COLS name:varchar(30)\nROW 'Ann'\nDONE 1\n"},
    {"likeAndIn", kShop,
     "select name from emp where dept in (select id from dept where name like 's%')",
     "COLS name:varchar(30)\nROW 'Ann'\nDONE 1\n"},
    {"existsCorrelated", kShop,
     "select name from emp where exists (select * from dept where dept.id = emp.dept and "
     "dept.name = 'IT')",
     "COLS name:varchar(30)\nROW 'Bob'\nDONE 1\n"},
    {"unionOrdered", kShop, "select name from emp union select name from dept order by 1",
     "COLS name:varchar(30)\nROW 'Ann'\nROW 'Bob'\nROW 'Cid'\nROW 'IT'\nROW 'Sales'\nDONE 5\n"},
    {"betweenAndCase", kShop,
     "select name, case when salary between 100 and 250 then 'mid' else 'other' end from emp "
     "order by id",
     "COLS name:varchar(30) :varchar(5)?\nROW 'Ann'|'other'\nROW 'Bob'|'mid'\nROW "
     "'Cid'|'other'\nDONE 3\n"},
    {"nullEqualsTestsNull", kShop, "select name from emp where dept = null",
     "COLS name:varchar(30)\nROW 'Cid'\nDONE 1\n"},
    {"orderByAliasAndPosition", kShop, "select name, salary * 2 as dbl from emp order by dbl desc",
     "COLS name:varchar(30) dbl:money?\nROW 'Cid'|600.0000\nROW 'Bob'|400.0000\nROW "
     "'Ann'|20.0000\nDONE 3\n"},
    {"qualifiedNames", kShop, "select count(*) from master..emp, master.dbo.dept, [emp] x",
     "COLS :int\nROW 18\nDONE 1\n"},
    {"derivedTable", kShop, "select n from (select name n from emp where dept = 1) q",
     "COLS n:varchar(30)\nROW 'Ann'\nDONE 1\n"},
    // Without (n) the character and binary types are 30 long in CAST and CONVERT, 1 long in
    // a declaration.
    {"castWithoutLength", "",
     "select cast(N'test' as nvarchar) a, convert(nchar, N'ab') b, cast('x' as varchar) c,"
     " convert(char, 'x') d, cast(0x01 as binary) e, convert(varbinary, 0x0102) f",
     "COLS a:nvarchar(30)? b:nchar(30)? c:varchar(30)? d:char(30)? e:binary(30)? f:varbinary(30)?\n"
     "ROW 'test'|'ab                            '|'x'|'x                             '|0x01"
     "0000000000000000000000000000000000000000000000000000000000|0x0102\nDONE 1\n"},
    {"declareWithoutLength", "",
     "declare @a nvarchar = N'test', @b nchar = N'ab', @c varchar = 'xy', @d char = 'xy',"
     " @e binary = 0x0102, @f varbinary = 0x0102\n"
     "select @a a, @b b, @c c, @d d, @e e, @f f",
     "COLS a:nvarchar(1)? b:nchar(1)? c:varchar(1)? d:char(1)? e:binary(1)? f:varbinary(1)?\n"
     "ROW 't'|'a'|'x'|'x'|0x01|0x01\nDONE 1\n"},
};
// The last argument names each test after its case, so a name must be unique within its table and
// made of letters, digits or underscores; gtest rejects others when it registers the tests.
// Several transcripts here depend on the server's comparison rules. 'ANN  ' finds Ann because case
// and trailing blanks do not count, and like 's%' finds Sales. The condition dept = null finds Cid
// because ANSI_NULLS is off by default here. In betweenAndCase the salaries 10, 200 and 300 give
// other, mid and other.
INSTANTIATE_TEST_SUITE_P(Selects, BatchCases, ::testing::ValuesIn(kSelects),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors differ in how much of the batch they stop, and the cases pin that down. A syntax error is
// found before anything runs, so the print ahead of it leaves no trace. The zero length in
// zeroLengthNamesItsLine is found only when its statement is reached, so there the print does
// appear first. A division by zero ends its statement alone and select 2 still answers. A failed
// conversion, a USE of a missing database and a RAISERROR of severity 20 end the batch, so the
// transcript stops at their DONE!.
const BatchCase kErrors[] = {
    {"invalidColumn", "", "select nosuch from sysobjects",
     "MSG 207/16: Invalid column name 'nosuch'.\nDONE! -\n"},
    {"zeroLengthNamesItsLine", "", "print 'a'\ncreate table z (a int, b varchar(0))",
     "MSG 0/0: a\nDONE -\nMSG 1001/16: Line 2: Length or precision specification 0 is not "
     "valid.\nDONE! -\n"},
    {"invalidObject", "", "select * from nosuch",
     "MSG 208/16: Invalid object name 'nosuch'.\nDONE! -\n"},
    {"ambiguousColumn", kShop, "select id from emp, dept",
     "MSG 209/16: Ambiguous column name 'id'.\nDONE! -\n"},
    {"divideByZeroGoesOn", "", "select 1/0\nselect 2",
     "COLS :int\nMSG 8134/16: Divide by zero error encountered.\nDONE! -\nCOLS :int\nROW 2\nDONE "
     "1\n"},
    {"syntaxErrorRunsNothing", "", "print 'a'\nselect from",
     "MSG 156/15: Incorrect syntax near the keyword 'from'.\nDONE! -\n"},
    {"undeclaredVariable", "", "select @x",
     "MSG 137/15: Must declare the variable '@x'.\nDONE! -\n"},
    {"missingDatabaseEndsBatch", "", "use nodb\nprint 'not reached'",
     "MSG 911/16: Attempt to locate entry in Sysdatabases for database 'nodb' by name. No entry "
     "found with that name. Make sure that the name is entered correctly.\nDONE! -\n"},
    {"duplicateObject", kShop, "create table emp (a int)",
     "MSG 2714/16: There is already an object named 'emp' in the database.\nDONE! -\n"},
    {"dropMissing", "", "drop table nosuch",
     "MSG 3701/11: Cannot drop the table 'nosuch', because it does not exist in the system "
     "catalog.\nDONE! -\n"},
    {"nullIntoNotNull", kShop, "insert dept (id) values (9)",
     "MSG 515/16: Attempt to insert the value NULL into column 'name', table 'master.dbo.dept'; "
     "column does not allow nulls. INSERT fails.\nDONE! -\n"},
    {"primaryKeyViolation", kShop, "insert dept values (1, 'Again')",
     "MSG 2627/14: Violation of PRIMARY KEY constraint 'PK__dept__00F43011': Attempt to insert "
     "duplicate key in object 'dept'.\nDONE! -\n"},
    {"uniqueIndexViolation",
     "create table u (a int)\ncreate unique index ua on u (a)\ninsert u values (1)",
     "insert u values (1)",
     "MSG 2601/14: Attempt to insert duplicate key row in object 'u' with unique index 'ua'\nDONE! "
     "-\n"},
    {"explicitIdentity", kShop, "insert emp (id, name) values (1, 'x')",
     "MSG 544/16: Attempt to insert explicit value for identity column in table 'emp' when "
     "IDENTITY_INSERT is set to OFF.\nDONE! -\n"},
    {"conversionEndsBatch", "", "select convert(int, 'abc')\nselect 2",
     "COLS :int?\nMSG 245/16: Syntax error converting the varchar value 'abc' to a column of data "
     "type int.\nDONE! -\n"},
    {"unknownProcedure", "", "exec nosuchproc",
     "MSG 2812/16: Could not find stored procedure 'nosuchproc'.\nDONE! -\n"},
    {"raiserrorFormats", "", "raiserror ('Custom %s %d', 16, 3, 'text', 42)\nselect @@error",
     "MSG 50000/16: Custom text 42\nDONE! -\nCOLS :int\nROW 50000\nDONE 1\n"},
    {"raiserrorWidthsAndStars", "", "raiserror ('[%5d] [%-3s] %*d', 16, 1, 42, 'ab', 7)",
     "MSG 50000/16: [   42] [ab ] %*d\nDONE! -\n"},
    {"severity20EndsBatch", "", "raiserror ('fatal', 20, 1)\nselect 1",
     "MSG 50000/20: fatal\nDONE! -\n"},
};
// Message texts are part of the comparison, including names the server makes up: the constraint in
// primaryKeyViolation is created without a name, so its generated one must come out the same on
// every run. RAISERROR with a text of its own reports number 50000, which @@error then returns in
// the next statement. In raiserrorWidthsAndStars, %5d pads 42 on the left to five places and %-3s
// pads ab on the right to three, while %*d is expected back unchanged in the message.
INSTANTIATE_TEST_SUITE_P(Errors, BatchCases, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Setup for the statements that change data. The only row gets identity value 1, so the next
// insert gets 2 unless the case interferes with the counter. The inserts name their columns
// because id is an identity column and takes no explicit value by default. The money value 1.5 is
// printed with four decimals, as 1.5000. Column a refuses NULL while b and c accept it, so a case
// may insert a alone and expect NULL in the other two.
const char* kItems =
    "create table t (id int identity, a int not null, b varchar(10) null, c money null)\n"
    "insert t (a, b, c) values (1, 'x', 1.5)\n";

// Data changes, definitions and control flow, with the count each statement reports. In
// updateAssignsVariables, n starts at 7; @n = n = n + 1 stores 8 in both the column and the
// variable, and the second update reads the stored 8 and sets @m to 80. In identityInsert, the
// explicit 50 moves the counter, so the next generated id is 51 and not 2. TRUNCATE goes the other
// way: it sets the counter back, and the row inserted after it gets id 1 again, with no count
// reported for the TRUNCATE itself.
const BatchCase kStatements[] = {
    {"insertSelectIdentityAndCounts", kItems,
     "insert t (a, b, c) select a + 1, b + 'y', c * 2 from t\nselect @@identity, @@rowcount",
     "DONE 1\nCOLS :numeric(38,0) :int\nROW 2|1\nDONE 1\n"},
    {"updateDeleteCounts", kItems,
     "insert t (a) values (2)\nupdate t set b = 'upd' where a = 2\ndelete t where a = 1\n"
     "select * from t",
     "DONE 1\nDONE 1\nDONE 1\nCOLS id:int a:int b:varchar(10)? c:money?\nROW 2|2|'upd'|NULL\nDONE "
     "1\n"},
    {"updateAssignsVariables", "create table k (name varchar(5), n int)\ninsert k values ('a', 7)",
     "declare @n int, @m int\nupdate k set @n = n = n + 1 where name = 'a'\n"
     "update k set @m = n * 10\nselect @n, @m, n from k",
     "DONE 1\nDONE 1\nCOLS :int? :int? n:int\nROW 8|80|8\nDONE 1\n"},
    {"truncateRestartsIdentity", kItems,
     "truncate table t\ninsert t (a) values (7)\nselect id, a from t",
     "DONE -\n"
     "DONE 1\n"
     "COLS id:int a:int\n"
     "ROW 1|7\n"
     "DONE 1\n"},
    // A numeric identity wider than 18 digits is stored like other values of its type.
    {"wideNumericIdentity", "create table wi (id numeric(20,0) identity, v int)",
     "insert wi (v) values (1)\ninsert wi (v) values (2)\nselect v from wi where id = 2",
     "DONE 1\nDONE 1\nCOLS v:int\nROW 2\nDONE 1\n"},
    {"identityInsert", kItems,
     "set identity_insert t on\ninsert t (id, a) values (50, 5)\nset identity_insert t off\n"
     "insert t (a) values (6)\nselect id from t order by id",
     "DONE -\nDONE 1\nDONE -\nDONE 1\nCOLS id:int\nROW 1\nROW 50\nROW 51\nDONE 3\n"},
    {"selectIntoCopiesTypes", kItems, "select a, b into t2 from t\nselect * from t2",
     "DONE 1\nCOLS a:int b:varchar(10)?\nROW 1|'x'\nDONE 1\n"},
    {"alterTableAdd", kItems, "alter table t add d int null\nselect * from t",
     "DONE -\n"
     "COLS id:int a:int b:varchar(10)? c:money? d:int?\n"
     "ROW 1|1|'x'|1.5000|NULL\n"
     "DONE 1\n"},
    {"nullLiteralsIntoAnyType",
     "create table n (a int, t text null, i image null, d datetime null)",
     "insert n values (1, null, null, null)\ninsert n select 2, null, null, null\nselect * from n",
     "DONE 1\nDONE 1\nCOLS a:int t:text? i:image? d:datetime?\nROW 1|NULL|NULL|NULL\nROW "
     "2|NULL|NULL|NULL\nDONE 2\n"},
    {"maxSizedVariablesAreNotCut", "",
     "declare @v varchar(max)\nselect @v = replicate('x', 255) + replicate('y', 255) + "
     "replicate('z', 90)\n"
     "set textsize 10\nselect datalength(@v)",
     "DONE 1\nDONE -\nCOLS :int?\nROW 600\nDONE 1\n"},
    {"defaultsFill", "create table d (a int not null, b varchar(5) default 'n/a', c int default 3)",
     "insert d (a) values (1)\ninsert d values (2, default, default)\nselect * from d",
     "DONE 1\nDONE 1\nCOLS a:int b:varchar(5) c:int\nROW 1|'n/a'|3\nROW 2|'n/a'|3\nDONE 2\n"},
    {"indexCatalog", "create table u (a int, b int)",
     "create unique clustered index cx on u (a)\ncreate index nx on u (b, a)\n"
     "select name, indid, status, keycnt from sysindexes where id = object_id('u') order by indid",
     "DONE -\n"
     "DONE -\n"
     "COLS name:varchar(30) indid:smallint status:smallint keycnt:smallint\n"
     "ROW 'cx'|1|18|1\n"
     "ROW 'nx'|2|0|2\n"
     "DONE 2\n"},
    {"dropIndexRestoresHeap", "create table u (a int)\ncreate clustered index cx on u (a)",
     "drop index u.cx\nselect name, indid from sysindexes where id = object_id('u')",
     "DONE -\n"
     "COLS name:varchar(30) indid:smallint\n"
     "ROW 'u'|0\n"
     "DONE 1\n"},
    {"createUseDropDatabase", "",
     "create database sales2\nuse sales2\ncreate table x (a int)\nuse master\n"
     "select count(*) from sales2..x\ndrop database sales2\nselect db_id('sales2')",
     "DONE -\n"
     "ENV sales2\n"
     "MSG 5701/0: Changed database context to 'sales2'.\n"
     "DONE -\n"
     "DONE -\n"
     "ENV master\n"
     "MSG 5701/0: Changed database context to 'master'.\n"
     "DONE -\n"
     "COLS :int\n"
     "ROW 0\n"
     "DONE 1\n"
     "DONE -\n"
     "COLS :int?\n"
     "ROW NULL\n"
     "DONE 1\n"},
    {"variablesTruncateToType", "", "declare @v varchar(5)\nset @v = 'abcdefgh'\nselect @v",
     "DONE 1\nCOLS :varchar(5)?\nROW 'abcde'\nDONE 1\n"},
    {"whileContinueBreak", "",
     "declare @i int\nselect @i = 0\nwhile @i < 10\nbegin\n select @i = @i + 1\n"
     " if @i = 2 continue\n if @i = 3 break\n print 'loop'\nend\nselect @i",
     "DONE 1\nDONE 1\nMSG 0/0: loop\nDONE -\nDONE 1\nDONE 1\nCOLS :int?\nROW 3\nDONE 1\n"},
    {"ifElse", "", "if 1 = 2 print 'then' else print 'else'", "MSG 0/0: else\nDONE -\n"},
    {"rollbackUndoes", kItems,
     "begin tran\ninsert t (a) values (9)\nselect @@trancount\nrollback tran\nselect count(*), "
     "@@trancount from t",
     "ENV 0x0100000000000000\n"
     "DONE -\n"
     "DONE 1\n"
     "COLS :int\n"
     "ROW 1\n"
     "DONE 1\n"
     "ENV \n"
     "DONE -\n"
     "COLS :int :int\n"
     "ROW 1|0\n"
     "DONE 1\n"},
    {"commitWithoutBegin", "", "commit",
     "MSG 3902/16: The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.\nDONE! "
     "-\n"},
};
// Some numbers in this table are worked out. In indexCatalog, status 18 is 2 for unique plus 16
// for clustered; the clustered index has indid 1, the plain one starts at 2, and indid 0 in
// dropIndexRestoresHeap is the table without a clustered index. In whileContinueBreak, only @i = 1
// reaches the print: 2 continues and 3 breaks, so three assignments inside the loop give three
// DONE 1 but one message. The string of maxSizedVariablesAreNotCut is 255 + 255 + 90 = 600 long,
// and TEXTSIZE 10 does not shorten the variable.
INSTANTIATE_TEST_SUITE_P(Statements, BatchCases, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Setup for COMPUTE, the statistics and the SET options that limit or suppress work. It reuses the
// name t but not the columns of kItems: there is no identity here, so inserts may leave out the
// column list. Two of the three rows share a = 2, which gives COMPUTE BY a group of more than one
// row: the sums of c are 1.5 and then 2.5 + 3 = 5.5, the largest values 1.5 and 3, and the count
// over the whole result is 3.
const char* kObjects =
    "create table t (a int not null, b varchar(10) null, c money null)\n"
    "insert t values (1, 'x', 1.5)\n"
    "insert t values (2, 'y', 2.5)\n"
    "insert t values (2, 'z', 3)\n";

// Views, procedures, triggers and session options. In procedureOutputAndReturn, @y takes its
// default 10, so @out is 2 + 10 = 12, and the caller's last select shows 7|12 only if both the
// return value and the output parameter came back. A missing parameter keeps the body from running
// and gives RETURN -6 with DONEPROC!. A trigger's rows come before the DONE of the statement that
// fired it: insert sees 1|0, update 1|1 because it fills both tables, and delete 0|1.
const BatchCase kObjectCases[] = {
    {"viewSelectable",
     "create table t (a int, b varchar(10))\ngo\n"
     "create view v as select a, b from t where a > 1\ngo\ninsert t values (2, 'y')",
     "select b from v where a = 2\nselect text from syscomments where id = object_id('v')",
     "COLS b:varchar(10)\nROW 'y'\nDONE 1\nCOLS text:varchar(255)\nROW 'create view v as select "
     "a, b from t where a > 1'\nDONE 1\n"},
    {"procedureOutputAndReturn",
     "create table t (a int)\ninsert t values (2)\ngo\n"
     "create procedure p @x int, @y int = 10, @out int output as\n"
     "select @out = @x + @y\nselect a from t where a = @x\nreturn 7",
     "declare @r int, @o int\nexec @r = p 2, @out = @o output\nselect @r, @o",
     "DONEINPROC 1\nCOLS a:int\nROW 2\nDONEINPROC 1\nRETURN 7\nDONEPROC -\nCOLS :int? :int?\nROW "
     "7|12\nDONE 1\n"},
    {"procedureNamedAndMissingArgs", "create procedure p @x int, @y int = 10 as select @x + @y",
     "exec p @y = 1, @x = 2\nexec p",
     "COLS :int?\nROW 3\nDONEINPROC 1\nRETURN 0\nDONEPROC -\nMSG 201/16: Procedure 'p' expects "
     "parameter '@x', which was not supplied.\nRETURN -6\nDONEPROC! -\n"},
    // The failing statement's DONEINPROC carries the error; the DONEPROC does not repeat it.
    {"procedureErrorReportedOnce", "create procedure p as select 1/0 select 42", "exec p",
     "COLS :int\nMSG 8134/16: Divide by zero error encountered.\nDONEINPROC! -\nCOLS :int\n"
     "ROW 42\nDONEINPROC 1\nRETURN 0\nDONEPROC -\n"},
    // RAISERROR in a procedure sends its message and no DONEINPROC of its own; the
    // DONEPROC carries the error.
    // DBCC's consistency checks run SQLite's integrity check; other commands are refused.
    {"dbccChecks", "create table t (a int)",
     "dbcc checkdb\ndbcc checktable(t)\ndbcc checktable(nosuch)\ndbcc traceon(3604)",
     "MSG 8989/10: CHECKDB found 0 allocation errors and 0 consistency errors in database "
     "'master'.\nMSG 2528/10: DBCC execution completed. If DBCC printed error messages, contact "
     "your system administrator.\nDONE -\nMSG 2528/10: DBCC execution completed. If DBCC "
     "printed error messages, contact your system administrator.\nDONE -\nMSG 2501/16: Could "
     "not find a table or object named 'nosuch'. Check sysobjects.\nDONE! -\nMSG 40001/16: DBCC "
     "TRACEON is not supported by this server.\nDONE! -\n"},
    // A rule is kept as an object of its own.
    {"createRule", "create rule positive as @v > 0",
     "create rule positive as @v > 1\nselect type from sysobjects where name = 'positive'\n"
     "drop rule positive\nselect count(*) from sysobjects where name = 'positive'",
     "MSG 2714/16: There is already an object named 'positive' in the database.\nDONE! -\n"
     "COLS type:char(2)\nROW 'R '\nDONE 1\nDONE -\nCOLS :int\nROW 0\nDONE 1\n"},
    // RAISERROR in a procedure sends its message and exactly one DONEINPROC after it (none
    // for a message under NOCOUNT ON); the error it carries is not reported again.
    {"raiserrorInProcedure",
     "create procedure p as select 1 raiserror ('bad', 16, 1) select 2\ngo\n"
     "create procedure q as raiserror ('last', 16, 1) return 1\ngo\n"
     "create procedure r as raiserror ('note', 10, 1)",
     "exec p\nexec q\nexec r\nset nocount on\nexec r\nexec q",
     "COLS :int\nROW 1\nDONEINPROC 1\nMSG 50000/16: bad\nDONEINPROC! -\nCOLS :int\nROW 2\n"
     "DONEINPROC 1\nRETURN 0\nDONEPROC -\nMSG 50000/16: last\nDONEINPROC! -\nRETURN 1\n"
     "DONEPROC -\nMSG 50000/10: note\nDONEINPROC -\nRETURN 0\nDONEPROC -\nDONE -\n"
     "MSG 50000/10: note\nRETURN 0\nDONEPROC -\nMSG 50000/16: last\nDONEINPROC! -\n"
     "RETURN 1\nDONEPROC -\n"},
    // A batch finds the session's temporary procedure as an RPC does.
    {"temporaryProcedureByExec", "create procedure #p @n int as select @n * 2",
     "exec #p 21\nexecute #p @n = 4",
     "COLS :int?\nROW 42\nDONEINPROC 1\nRETURN 0\nDONEPROC -\nCOLS :int?\nROW 8\nDONEINPROC 1\n"
     "RETURN 0\nDONEPROC -\n"},
    {"nestedProcedures",
     "create procedure inner1 @v int output as select @v = @v * 2\ngo\n"
     "create procedure outer1 as declare @n int select @n = 21 exec inner1 @n output select @n",
     "exec outer1",
     "DONEINPROC 1\nDONEINPROC 1\nCOLS :int?\nROW 42\nDONEINPROC 1\nRETURN 0\nDONEPROC -\n"},
    {"triggerSeesInsertedAndDeleted",
     "create table t (a int, b int null)\ngo\n"
     "create trigger tr on t for insert, update, delete as\n"
     "select (select count(*) from inserted), (select count(*) from deleted)",
     "insert t (a) values (1)\nupdate t set b = 2\ndelete t",
     "COLS :int? :int?\nROW 1|0\nDONE 1\nDONE 1\nCOLS :int? :int?\nROW 1|1\nDONE 1\nDONE 1\n"
     "COLS :int? :int?\nROW 0|1\nDONE 1\nDONE 1\n"},
    {"triggerColumnsInSysobjects",
     "create table t (a int)\ngo\n"
     "create trigger tr on t for insert, delete as print 'x'",
     "select instrig = object_name(instrig), updtrig, deltrig = object_name(deltrig) from "
     "sysobjects where name = 't'",
     "COLS instrig:varchar(30)? updtrig:int deltrig:varchar(30)?\nROW 'tr'|0|'tr'\nDONE 1\n"},
    {"computeBy", kObjects, "select a, c from t order by a compute sum(c) by a compute count(a)",
     "COLS a:int c:money?\nROW 1|1.5000\nCOMPUTE 1 1.5000\nROW 2|2.5000\nROW 2|3.0000\nCOMPUTE 1 "
     "5.5000\nCOMPUTE 2 3\nDONE 3\n"},
    // COMPUTE names the table's column though the select list renames it.
    {"computeByARenamedColumn", kObjects,
     "select a as x, c as m from t order by a compute sum(c) by a\n"
     "select t.a as x, c from t order by t.a compute max(t.c) by t.a",
     "COLS x:int m:money?\nROW 1|1.5000\nCOMPUTE 1 1.5000\nROW 2|2.5000\nROW 2|3.0000\n"
     "COMPUTE 1 5.5000\nDONE 3\nCOLS x:int c:money?\nROW 1|1.5000\nCOMPUTE 1 1.5000\n"
     "ROW 2|2.5000\nROW 2|3.0000\nCOMPUTE 1 3.0000\nDONE 3\n"},
    {"insertExec",
     "create table t (a int, b varchar(10))\ngo\n"
     "create proc p as select 1, 'one' union all select 2, 'two'",
     "insert t exec p\nselect * from t",
     "DONE 2\nCOLS a:int b:varchar(10)\nROW 1|'one'\nROW 2|'two'\nDONE 2\n"},
    {"execDynamic", "", "declare @t varchar(20)\nselect @t = 'select 1 + 1'\nexec (@t)",
     "DONE 1\nCOLS :int\nROW 2\nDONE 1\n"},
    // replicate, space and stuff give as much as varchar (nvarchar) holds, (max) without bound.
    {"longStringFunctions", "",
     "declare @v varchar(8000) select @v = replicate(char(123), 8000)\n"
     "select datalength(@v), datalength(replicate('ab', 5000)), datalength(space(300)),\n"
     "datalength(stuff(replicate('a', 300), 1, 0, 'b')), datalength(replicate(N'x', 5000)),\n"
     "datalength(replicate(convert(varchar(max), 'x'), 9000))",
     "DONE 1\nCOLS :int? :int? :int? :int? :int? :int?\nROW 8000|8000|300|301|8000|9000\nDONE 1\n"},
    {"raiserrorNumberForms", "", "raiserror 50001 'old style'\nraiserror (50005, 16, 1)",
     "MSG 50001/16: old style\nDONE! -\nMSG 2758/16: RAISERROR could not locate entry for error "
     "50005 in Sysmessages.\nDONE! -\n"},
    {"showplan", "create table t (a int)", "set showplan on\nselect a from t",
     "DONE -\nMSG 6201/0: STEP 1\nMSG 6202/0: The type of query is SELECT\nMSG 6203/0: FROM "
     "TABLE\nMSG 6204/0: t\nMSG 6205/0: Nested iteration\nMSG 6206/0: Table Scan\nCOLS a:int\nDONE "
     "0\n"},
    {"showplanUsesClusteredIndex", "create table t (a int)\ncreate clustered index ca on t (a)",
     "set showplan on\nselect a from t where a = 1",
     "DONE -\nMSG 6201/0: STEP 1\nMSG 6202/0: The type of query is SELECT\nMSG 6203/0: FROM "
     "TABLE\nMSG 6204/0: t\nMSG 6205/0: Nested iteration\nMSG 6206/0: Using Clustered Index\nCOLS "
     "a:int\nDONE 0\n"},
    {"statisticsIo", kObjects,
     "set statistics io on\nselect a from t where a = 2\nset statistics io off",
     "DONE -\nCOLS a:int\nROW 2\nROW 2\nMSG 3615/0: Table: t  scan count 1,  logical reads: 1,  "
     "physical reads: 0,  read ahead reads: 0\nDONE 2\nDONE -\n"},
    {"rowcountLimits", kObjects,
     "set rowcount 2\nselect a from t\nset rowcount 0\nselect count(*) from t",
     "DONE -\nCOLS a:int\nROW 1\nROW 2\nDONE 2\nDONE -\nCOLS :int\nROW 3\nDONE 1\n"},
    {"nocountDropsCounts", kObjects,
     "set nocount on\nselect a from t where a = 1\nupdate t set c = 0",
     "DONE -\nCOLS a:int\nROW 1\nDONE -\nDONE -\n"},
    {"fmtonlyMetadataOnly", kObjects, "set fmtonly on\nselect * from t\nset fmtonly off",
     "COLS a:int b:varchar(10)? c:money?\nDONE -\n"},
    {"parseonlyRunsNothing", kObjects, "set parseonly on\nselect * from t\nset parseonly off",
     "DONE -\n"},
    {"noexecRunsNothing", kObjects,
     "set noexec on\ninsert t values (9, 'n', 0)\nset noexec off\nselect count(*) from t",
     "COLS :int\nROW 3\nDONE 1\n"},
    {"arithignoreGivesNull", "", "set arithignore on\nselect 1/0\nset arithignore off",
     "DONE -\nCOLS :int\nROW NULL\nDONE 1\nDONE -\n"},
    {"arithabortEndsBatch", "", "set arithabort on\nselect 1/0\nselect 2",
     "DONE -\nCOLS :int\nMSG 8134/16: Divide by zero error encountered.\nDONE! -\n"},
    {"textsizeCuts", "create table tx (t text null)\ninsert tx values ('abcdefgh')",
     "set textsize 3\nselect t from tx", "DONE -\nCOLS t:text?\nROW 'abc'\nDONE 1\n"},
    // The option applies from the next batch on, as the server parses a batch whole.
    {"quotedIdentifier", "create table t (a int)\ninsert t values (1)\nset quoted_identifier on",
     "select \"a\" from t\nset quoted_identifier off\nselect \"a\" from t",
     "COLS a:int\nROW 1\nDONE 1\nCOLS a:int\nROW 1\nDONE 1\n"},
};
// More values that follow from limits. In longStringFunctions, 'ab' repeated 5000 times would be
// 10000 bytes and is held to 8000; 5000 nvarchar characters are held to 4000, again 8000 bytes;
// stuff adds one byte to 300; only the varchar(max) input passes the limit, with 9000. PARSEONLY
// and NOEXEC both skip the work: in noexecRunsNothing the count is still 3 after the skipped
// insert. In quotedIdentifier, the option turned off in mid-batch leaves the second "a" a column
// name, as that batch was already parsed with it on.
INSTANTIATE_TEST_SUITE_P(Objects, BatchCases, ::testing::ValuesIn(kObjectCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// SET options: the ones the server implements take effect and show in @@options; the
// others are refused, never accepted and ignored.
const BatchCase kOptionCases[] = {
    {"lockTimeoutShowsInAtAtLockTimeout", "",
     "select @@lock_timeout\nset lock_timeout 250\nselect @@lock_timeout\n"
     "set lock_timeout -1\nselect @@lock_timeout",
     "COLS :int\nROW -1\nDONE 1\nDONE -\nCOLS :int\nROW 250\nDONE 1\nDONE -\nCOLS :int\nROW "
     "-1\nDONE 1\n"},
    {"unsupportedStatesAreRefused", "",
     "set numeric_roundabort on\n"
     "set language french\nset datefirst 8\n"
     "set ansi_warnings off set concat_null_yields_null on set xact_abort off\nselect 1",
     "MSG 40001/16: SET NUMERIC_ROUNDABORT ON is not supported by this server.\nDONE! -\nMSG "
     "40003/16: The language 'french' is not installed: this server has us_english only.\nDONE! "
     "-\nMSG 40002/16: "
     "The DATEFIRST value 8 is out of range. Valid values are 1 through 7.\nDONE! -\nDONE -\nDONE "
     "-\nDONE -\nCOLS :int\nROW 1\nDONE 1\n"},
    {"optionsShowInAtAtOptions", "",
     "select @@options\nset ansi_nulls on set ansi_padding on set ansi_null_dflt_on on "
     "set quoted_identifier on set nocount on\nselect @@options",
     "COLS :int\nROW 4096\nDONE 1\nDONE -\nDONE -\nDONE -\nDONE -\nCOLS :int\nROW 5936\nDONE -\n"},
    {"datefirstMovesTheWeek", "",
     "select @@datefirst, datepart(dw, '20240101'), datepart(wk, '20240107')\n"
     "set datefirst 1\nselect @@datefirst, datepart(dw, '20240101'), datepart(wk, '20240107'), "
     "datename(dw, '20240101')",
     "COLS :tinyint :int? :int?\nROW 7|2|2\nDONE 1\nDONE -\nCOLS :tinyint :int? :int? "
     ":varchar(30)?\nROW 1|1|1|'Monday'\nDONE 1\n"},
    // With ANSI_WARNINGS on, INSERT and UPDATE refuse to cut values (trailing blanks aside).
    {"ansiWarningsRefusesToCut", "create table w (c varchar(3), n nvarchar(2), b varbinary(2))",
     "insert w values ('abcd', N'ab', 0x01)\nset ansi_warnings on\n"
     "insert w values ('abc   ', N'ab', 0x01)\ninsert w values ('abcd', N'ab', 0x01)\n"
     "insert w values ('ab', N'abc', 0x01)\ninsert w values ('ab', N'ab', 0x010203)\n"
     "update w set c = 'wxyz'\nselect c, n, b, @@options & 8 from w",
     "DONE 1\nDONE -\nDONE 1\nMSG 8152/16: String or binary data would be truncated.\nDONE! -\nMSG "
     "8152/16: String or binary data would be truncated.\nDONE! -\nMSG 8152/16: String or binary "
     "data would be truncated.\nDONE! -\nMSG 8152/16: String or binary data would be "
     "truncated.\nDONE! -\nCOLS c:varchar(3) n:nvarchar(2) b:varbinary(2) :int\nROW "
     "'abc'|'ab'|0x01|8\nROW 'abc'|'ab'|0x01|8\nDONE 2\n"},
    // TEXTSIZE counts the bytes a client receives: two per ntext character.
    {"textsizeCutsNtextByCharacters",
     "create table ts (n ntext null, t text null)\n"
     "insert ts values (N'\xd0\x9f\xd1\x80\xd0\xb8', 'abcdef')",
     "set textsize 3\nselect n, t from ts",
     "DONE -\nCOLS n:ntext? t:text?\nROW '\xD0\x9F'|'abc'\nDONE 1\n"},
    // ... and note once per statement that an aggregate left NULLs out.
    {"ansiWarningsNotesNullsLeftOut",
     "create table an (a int null, b int not null)\ninsert an values (null, 1)\n"
     "insert an values (2, 2)",
     "select count(a) from an\nset ansi_warnings on\nselect count(a), min(a), sum(b) from an\n"
     "select max(b) from an",
     "COLS :int\nROW 1\nDONE 1\nDONE -\nCOLS :int :int? :int?\nROW 1|2|3\nMSG 8153/10: Warning: "
     "Null value is eliminated by an aggregate or other SET operation.\nDONE 1\nCOLS :int?\nROW "
     "2\nDONE 1\n"},
    {"languageUsEnglish", "", "set language us_english\nselect @@language",
     "MSG 5703/0: Changed language setting to us_english.\nDONE -\nCOLS :varchar(30)\nROW "
     "'us_english'\nDONE 1\n"},
    {"unknownGlobalVariableIsAnError", "", "select @@nosuchthing",
     "MSG 137/15: Must declare the variable '@@nosuchthing'.\n"
     "DONE! -\n"},
    {"ansiNullsDecidesEqualsNull", "create table n (a int null)\ninsert n values (null)",
     "select count(*) from n where a = null\nset ansi_nulls on\n"
     "select count(*) from n where a = null\nselect count(*) from n where a is null",
     "COLS :int\nROW 1\nDONE 1\nDONE -\nCOLS :int\nROW 0\nDONE 1\nCOLS :int\nROW 1\nDONE 1\n"},
    {"ansiNullDefaultMakesColumnsNullable", "",
     "create table d1 (a int)\nset ansi_null_dflt_on on\ncreate table d2 (a int)\n"
     "insert d2 values (null)\ninsert d1 values (null)",
     "DONE -\nDONE -\nDONE -\nDONE 1\nMSG 515/16: Attempt to insert the value NULL into column "
     "'a', table 'master.dbo.d1'; column does not allow nulls. INSERT fails.\nDONE! -\n"},
    {"ansiPaddingForNullableChar", "",
     "create table p1 (c char(4) null, d char(4) not null, b binary(2) null)\n"
     "set ansi_padding on\ncreate table p2 (c char(4) null, b binary(2) null)\n"
     "insert p1 values ('ab', 'ab', 0x01)\ninsert p2 values ('ab', 0x01)\n"
     "select c + '|', d + '|', b from p1\nselect c + '|', b from p2",
     "DONE -\nDONE -\nDONE -\nDONE 1\nDONE 1\nCOLS :varchar(5)? :varchar(5) b:varbinary(2)?\nROW "
     "'ab|'|'ab  |'|0x01\nDONE 1\nCOLS :varchar(5)? b:binary(2)?\nROW 'ab  |'|0x0100\nDONE 1\n"},
};

// @@options is a sum of bits: from 4096, ANSI_NULLS adds 32, ANSI_PADDING 16, ANSI_NULL_DFLT_ON
// 1024, QUOTED_IDENTIFIER 256 and NOCOUNT 512, which makes 5936. The five SETs give four DONEs,
// since QUOTED_IDENTIFIER is taken at compile time. 1 January 2024 is a Monday, hence weekday 2
// when weeks start on Sunday and 1 after SET DATEFIRST 1; the Sunday after it moves from week 2 to
// week 1. A table keeps the padding rule it was created under: p1 stores ab unpadded although its
// insert runs with ANSI_PADDING on.
INSTANTIATE_TEST_SUITE_P(Options, BatchCases, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which statements answer a DONE of their own, and with which count: a DECLARE none, a
// SET of a variable the one row it assigns, a SET option an empty one, and the options
// taken while the batch is compiled (FMTONLY among them) none.
const BatchCase kDoneCases[] = {
    {"declareAnswersNothing", "", "declare @a int\nselect 1", "COLS :int\nROW 1\nDONE 1\n"},
    {"setVariableCountsOneRow", "", "declare @a int\nset @a = 5\nselect @a",
     "DONE 1\nCOLS :int?\nROW 5\nDONE 1\n"},
    {"setVariableInAProcedure", "create proc so @i int, @o int output as set @o = @i",
     "declare @x int\nexec so 3, @x output\nselect @x",
     "DONEINPROC 1\nRETURN 0\nDONEPROC -\nCOLS :int?\nROW 3\nDONE 1\n"},
    {"setVariableUnderNocount", "", "set nocount on\ndeclare @a int\nset @a = 5",
     "DONE -\nDONE -\n"},
    {"setOptionAnswersAnEmptyDone", "", "set textsize 100\nset nocount off\nselect 1",
     "DONE -\nDONE -\nCOLS :int\nROW 1\nDONE 1\n"},
    {"fmtonlyAnswersNoDone", "create table fo (a int)",
     "set fmtonly on select * from fo set fmtonly off", "COLS a:int\nDONE -\n"},
};
// Client libraries walk a reply one DONE at a time, so a surplus or missing one shifts the results
// that follow. Under NOCOUNT the DONE of SET @a = 5 stays and only its count goes, which turns
// DONE 1 into DONE -. Inside a procedure the same assignment answers DONEINPROC 1, and the
// procedure then closes with RETURN 0 and a DONEPROC without a count. In fmtonlyAnswersNoDone
// three statements give a single DONE: it belongs to the select, which describes its columns and
// returns no rows.
INSTANTIATE_TEST_SUITE_P(Dones, BatchCases, ::testing::ValuesIn(kDoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The SET options a procedure, trigger or EXEC() changes come back to the caller's when
// it returns; the caller's own SET stays.
const BatchCase kRestoredOptionCases[] = {
    {"nocountInAProcedure", "create proc nc as set nocount on select 1 as a",
     "exec nc\nselect 2 as b",
     "DONEINPROC -\nCOLS a:int\nROW 1\nDONEINPROC -\nRETURN 0\nDONEPROC -\nCOLS b:int\nROW 2\nDONE "
     "1\n"},
    {"rowcountAndDatefirstInAProcedure",
     "create table rr (a int)\ninsert rr values (1)\ninsert rr values (2)\ngo\n"
     "create proc rc as set rowcount 1 set datefirst 1 select count(*) from rr",
     "exec rc\nselect a from rr order by a\nselect @@datefirst",
     "DONEINPROC -\nDONEINPROC -\nCOLS :int\nROW 2\nDONEINPROC 1\nRETURN 0\nDONEPROC -\nCOLS "
     "a:int\nROW 1\nROW 2\nDONE 2\nCOLS :tinyint\nROW 7\nDONE 1\n"},
    {"nocountInExec", "", "exec ('set nocount on')\nselect 1 as a",
     "DONE -\nCOLS a:int\nROW 1\nDONE 1\n"},
    {"callersOwnSetStays", "create proc nn as select 1 as a",
     "set nocount on\nexec nn\nselect 2 as b",
     "DONE -\nCOLS a:int\nROW 1\nDONEINPROC -\nRETURN 0\nDONEPROC -\nCOLS b:int\nROW 2\nDONE -\n"},
};
// The count after the call shows whether an option was put back. In nocountInAProcedure the select
// inside ends in DONEINPROC - and the one after the call in DONE 1, so NOCOUNT was on only within.
// In rowcountAndDatefirstInAProcedure the count(*) inside is 2 in spite of ROWCOUNT 1, because the
// limit applies to the rows returned and not to those an aggregate reads; afterwards both rows
// come back and @@datefirst is 7 again. callersOwnSetStays is the reverse: the setting made before
// the call holds inside the procedure and after it.
INSTANTIATE_TEST_SUITE_P(RestoredOptions, BatchCases, ::testing::ValuesIn(kRestoredOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With IMPLICIT_TRANSACTIONS on, the first statement of SQL Server's list opens a
// transaction that stays open until COMMIT or ROLLBACK; SELECT without a table does not.
const BatchCase kImplicitTransactionCases[] = {
    {"selectFromATableOpensOne", "create table it (a int)",
     "set implicit_transactions on\nselect @@trancount, @@options & 2\nselect a from it\n"
     "select @@trancount\ncommit\nselect @@trancount",
     "DONE -\nCOLS :int :int\nROW 0|2\nDONE 1\nENV 0x0100000000000000\nCOLS a:int\nDONE 0\n"
     "COLS :int\nROW 1\nDONE 1\nENV \nDONE -\nCOLS :int\nROW 0\nDONE 1\n"},
    {"beginTranNestsInTheImplicitOne", "",
     "set implicit_transactions on\nbegin tran\nselect @@trancount\ncommit\n"
     "select @@trancount\ncommit\nselect @@trancount",
     "DONE -\nENV 0x0100000000000000\nDONE -\nCOLS :int\nROW 2\nDONE 1\nDONE -\nCOLS :int\n"
     "ROW 1\nDONE 1\nENV \nDONE -\nCOLS :int\nROW 0\nDONE 1\n"},
    // The create makes the next read stay in the transaction (its schema is locked).
    {"rollbackUndoesTheWrites", "create table iw (a int)",
     "set implicit_transactions on\ninsert iw values (1)\ncreate table iw2 (b int)\n"
     "select @@trancount\nrollback\nset implicit_transactions off\n"
     "select count(*), object_id('iw2') from iw\nselect @@trancount",
     "DONE -\nENV 0x0100000000000000\nDONE 1\nDONE -\nCOLS :int\nROW 1\nDONE 1\nENV \nDONE -\n"
     "DONE -\nCOLS :int :int?\nROW 0|NULL\nDONE 1\nCOLS :int\nROW 0\nDONE 1\n"},
    {"offCommitsEachStatement", "create table io (a int)",
     "set implicit_transactions on\nset implicit_transactions off\ninsert io values (1)\n"
     "select @@trancount, @@options & 2",
     "DONE -\nDONE -\nDONE 1\nCOLS :int :int\nROW 0|0\nDONE 1\n"},
};
// An ENV line with a value marks the point where a transaction opens, and an empty one where it
// ends. In selectFromATableOpensOne it comes before the columns, so the transaction is open before
// the select answers. In beginTranNestsInTheImplicitOne, BEGIN TRAN opens the implicit transaction
// and then nests in it, which makes @@trancount 2; the first COMMIT only lowers it to 1 and sends
// no ENV, and the second ends it. In rollbackUndoesTheWrites the new table goes along with the
// row, so object_id gives NULL and the count is 0.
INSTANTIATE_TEST_SUITE_P(ImplicitTransactions, BatchCases,
                         ::testing::ValuesIn(kImplicitTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
