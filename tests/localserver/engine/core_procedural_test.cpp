// DECLARE with values, compound assignments, table variables, TRY...CATCH and THROW,
// DROP ... IF EXISTS and AFTER triggers, compared with SQL Server's transcripts.
#include <gtest/gtest.h>

#include "core_transcript_case.h"

namespace {

using ProceduralCase = TranscriptCase;

// One suite runs all the tables of cases below. A case gives its name, a setup script, the batch
// under test and the transcript expected from that batch. Setup may hold several batches separated
// by "go", and it is a batch apart from the one tested: goneAtBatchEnd declares @t in the setup
// and no longer finds it afterwards. Both run in the same session, though, or the #work table that
// tempTableIdiom makes in its setup would not be there to drop.
class ProceduralCases : public ::testing::TestWithParam<ProceduralCase> {};

// The body is shared, so a new case needs just an entry in a table. A new table also needs its own
// INSTANTIATE_TEST_SUITE_P with a prefix not used yet, or its cases never run.
TEST_P(ProceduralCases, Transcript) {
    // How to read a transcript: COLS gives name:type for each column, with ? where it may be NULL,
    // and ROW gives the values separated by |. MSG gives number/severity and text, with 0/0 for
    // PRINT. DONE carries the row count, or - where there is none, and DONE! marks an error.
    // Statements inside a procedure end in DONEINPROC and the call itself in DONEPROC. The ENV
    // lines appear where a transaction begins or ends.
    expectTranscript(GetParam());
}

// Setup shared by many cases, whose expected numbers are worked out from these rows: the
// quantities add up to 60, the largest is 30, and just 'gear' has more than 25. The primary key
// matters as well, because committableAfterAStatementError inserts id 1 again to get error 2627. A
// change to a row here means going through the transcripts of all cases that use kStock.
const char* kStock =
    "create table stock (id int primary key, name varchar(10) not null, qty int not null)\n"
    "insert stock values (1, 'bolt', 10)\n"
    "insert stock values (2, 'nut', 20)\n"
    "insert stock values (3, 'gear', 30)\n";

// The compoundSet case carries one value through all the operators, so a wrong step spoils the
// ones after it: 12 + 3 = 15, - 5 = 10, * 4 = 40, / 3 = 13 in integer division, % 7 = 6, & 3 = 2,
// | 12 = 14, ^ 5 = 11. In compoundTakesTheWholeRightSide 10 - (2 + 3) gives 5, where reading it
// from left to right would give 11. A DECLARE with values sends no DONE of its own, while each SET
// sends DONE 1.
const ProceduralCase kAssignments[] = {
    // An initial value may use the variables declared before it in the same DECLARE.
    {"declareWithValues", "",
     "declare @x int = 1, @y varchar(10) = 'a' + 'b', @z int = @x + 5, @n int\n"
     "select @x, @y, @z, @n",
     "COLS :int? :varchar(10)? :int? :int?\nROW 1|'ab'|6|NULL\nDONE 1\n"},
    // Each operator once; on strings += appends.
    {"compoundSet", "",
     "declare @i int = 12, @s varchar(10) = 'ab'\n"
     "set @i += 3 select @i\nset @i -= 5 select @i\nset @i *= 4 select @i\n"
     "set @i /= 3 select @i\nset @i %= 7 select @i\nset @i &= 3 select @i\n"
     "set @i |= 12 select @i\nset @i ^= 5 select @i\nset @s += 'cd' select @s",
     "DONE 1\nCOLS :int?\nROW 15\nDONE 1\nDONE 1\nCOLS :int?\nROW 10\nDONE 1\nDONE 1\n"
     "COLS :int?\nROW 40\nDONE 1\nDONE 1\nCOLS :int?\nROW 13\nDONE 1\nDONE 1\nCOLS :int?\n"
     "ROW 6\nDONE 1\nDONE 1\nCOLS :int?\nROW 2\nDONE 1\nDONE 1\nCOLS :int?\nROW 14\nDONE 1\n"
     "DONE 1\nCOLS :int?\nROW 11\nDONE 1\nDONE 1\nCOLS :varchar(10)?\nROW 'abcd'\nDONE 1\n"},
    // x op= e is x = x op (e), not x = x op e with e's operators binding to x.
    {"compoundTakesTheWholeRightSide", "", "declare @i int = 10\nset @i -= 2 + 3\nselect @i",
     "DONE 1\nCOLS :int?\nROW 5\nDONE 1\n"},
    {"selectCompound", kStock,
     "declare @names varchar(30) = 'list:', @total int = 5\n"
     "select @names += name + ',', @total *= qty from stock where id = 2\n"
     "select @names, @total",
     "DONE 1\nCOLS :varchar(30)? :int?\nROW 'list:nut,'|100\nDONE 1\n"},
    // Each row's assignment reads what the rows before it assigned.
    {"selectAccumulatesOverRows", kStock,
     "declare @names varchar(30) = '', @total int = 0, @old int = 0\n"
     "select @names += name + ',', @total += qty from stock\n"
     "select @old = @old + id from stock where id > 1\n"
     "select @names, @total, @old",
     "DONE 3\nDONE 2\nCOLS :varchar(30)? :int? :int?\nROW 'bolt,nut,gear,'|60|5\nDONE 1\n"},
    {"updateCompound", kStock,
     "update stock set qty += 5, name += '!' where id > 1\nselect id, name, qty from stock",
     "DONE 2\nCOLS id:int name:varchar(10) qty:int\nROW 1|'bolt'|10\nROW 2|'nut!'|25\n"
     "ROW 3|'gear!'|35\nDONE 3\n"},
    // UPDATE's variables run over the rows updated, ending with the last; @v = expr reads
    // the row before the update, @v = col = expr after it.
    {"updateVariableAccumulates", kStock,
     "declare @sum int = 0, @last int, @new int\n"
     "update stock set @sum += qty, @last = id, @new = qty = qty + 1\n"
     "select @sum, @last, @new",
     "DONE 3\nCOLS :int? :int? :int?\nROW 60|3|31\nDONE 1\n"},
    // Initial values are any expression, subqueries too.
    {"declareWithSubquery", kStock,
     "declare @n int = (select count(*) from stock), @m int = (select max(qty) from stock) * 2\n"
     "select @n, @m",
     "COLS :int? :int?\nROW 3|60\nDONE 1\n"},
    // Run again in a loop a DECLARE declares nothing new: its value is set again, or kept.
    {"declareInLoop", "",
     "declare @i int = 0\n"
     "while @i < 3 begin declare @j int = 10, @k int; set @j += @i; set @k = isnull(@k, 0) + 1;"
     " set @i += 1; print convert(varchar, @j) + ' ' + convert(varchar, @k) end",
     "DONE 1\nDONE 1\nDONE 1\nMSG 0/0: 10 1\nDONE -\nDONE 1\nDONE 1\nDONE 1\nMSG 0/0: 11 2\n"
     "DONE -\nDONE 1\nDONE 1\nDONE 1\nMSG 0/0: 12 3\nDONE -\n"},
    {"declareTwice", "", "declare @a int = 1\ndeclare @a int = 2",
     "MSG 134/15: The variable name '@a' has already been declared. Variable names must be "
     "unique within a query batch or stored procedure.\nDONE! -\n"},
    {"initialValueThatDoesNotConvert", "", "declare @a int = 'x'\nselect @a",
     "MSG 245/16: Syntax error converting the varchar value 'x' to a column of data type "
     "int.\nDONE! -\n"},
};
// In updateVariableAccumulates @sum adds the old quantities, 10 + 20 + 30 = 60, while @new takes
// the last row's new one, 30 + 1 = 31. In declareInLoop @j is set to 10 again on each pass and
// prints 10, 11, 12, while @k has no initial value, keeps what it had and prints 1, 2, 3. The
// names from transcriptCaseName become test names, so GoogleTest needs them to be unique within a
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Assignments, ProceduralCases, ::testing::ValuesIn(kAssignments),
                         transcriptCaseName);

// In constraintsHold three INSERTs fail, each on another constraint, and the batch goes on after
// each, so the final SELECT finds the two good rows; 'a' gets its 5 from the DEFAULT. The
// constraints are declared without names, so the messages contain names made by the server, and a
// change in how it makes them changes this transcript. In queriedLikeATable id 1 starts with 10 *
// 2 = 20 and the UPDATE makes it 21. A column can be qualified with the variable's name just in
// brackets there, as [@t].extra.
const ProceduralCase kTableVariables[] = {
    {"constraintsHold", "",
     "declare @t table (id int identity(1, 1) primary key, name varchar(10) not null unique,"
     " qty int default 5 check (qty >= 0))\n"
     "insert @t (name) values ('a')\n"
     "insert into @t (name, qty) values ('b', 7)\n"
     "insert @t (name, qty) values ('c', -1)\n"
     "insert @t (name) values ('a')\n"
     "insert @t (name) values (null)\n"
     "select * from @t",
     // Messages name the table variable, not the table that holds it.
     "DONE 1\nDONE 1\nMSG 547/16: INSERT statement conflicted with COLUMN CHECK constraint "
     "'CK__@t__00F43014'. The conflict occurred in database 'tempdb', table '@t', column "
     "'qty'.\nDONE! -\nMSG 2627/14: Violation of UNIQUE KEY constraint 'UQ__@t__00F43013': "
     "Attempt to insert duplicate key in object '@t'.\nDONE! -\nMSG 515/16: Attempt to "
     "insert the value NULL into column 'name', table '@t'; column does not allow "
     "nulls. INSERT fails.\nDONE! -\nCOLS id:int name:varchar(10) qty:int\nROW 1|'a'|5\n"
     "ROW 2|'b'|7\nDONE 2\n"},
    {"queriedLikeATable", kStock,
     "declare @t table (id int, extra int)\n"
     "insert @t select id, qty * 2 from stock where id < 3\n"
     "update @t set extra += 1 where id = 1\n"
     "delete from @t where id = 2\n"
     "insert @t values (3, 0)\n"
     "select s.name, t.extra from stock s join @t t on t.id = s.id order by s.id\n"
     "select count(*) from @t where exists (select * from stock where stock.id = id)\n"
     "select [@t].extra from @t where [@t].id = 3",
     "DONE 2\nDONE 1\nDONE 1\nDONE 1\nCOLS name:varchar(10) extra:int\nROW 'bolt'|21\n"
     "ROW 'gear'|0\nDONE 2\nCOLS :int\nROW 2\nDONE 1\nCOLS extra:int\nROW 0\nDONE 1\n"},
    // ROLLBACK undoes the tables, not the table variables, also one declared inside it.
    {"keptThroughRollback", kStock,
     "declare @t table (a int)\n"
     "begin tran\ninsert @t values (1)\ndelete stock\n"
     "declare @u table (b int primary key)\ninsert @u values (2)\n"
     "save tran sp\ninsert @u values (3)\nrollback tran sp\n"
     "rollback\n"
     "select a from @t\nselect b from @u\nselect count(*) from stock",
     "ENV 0x0100000000000000\nDONE -\nDONE 1\nDONE 3\nDONE 1\nDONE -\nDONE 1\nDONE -\nENV \n"
     "DONE -\nCOLS a:int\nROW 1\nDONE 1\nCOLS b:int\nROW 2\nROW 3\nDONE 2\nCOLS :int\nROW 3\nDONE "
     "1\n"},
    // Gone with its batch (and with its procedure), leaving no table behind.
    {"goneAtBatchEnd", "declare @t table (a int)\ninsert @t values (1)", "select * from @t",
     "MSG 1087/15: Must declare the table variable \"@t\".\nDONE! -\n"},
    {"noTableLeft",
     "declare @t table (a int)\ngo\nbegin tran\ngo\ndeclare @u table (b int)\ngo\nrollback",
     "select count(*) from tempdb..sysobjects where name like '#@%'", "COLS :int\nROW 0\nDONE 1\n"},
    {"ownToItsProcedure",
     "create proc fill as\ndeclare @t table (a int)\ninsert @t values (1)\nselect a from @t",
     "declare @t table (z int)\nexec fill\nselect * from @t",
     "DONEINPROC 1\nCOLS a:int\nROW 1\nDONEINPROC 1\nRETURN 0\nDONEPROC -\nCOLS z:int\n"
     "DONE 0\n"},
    // A temporary table of the name the server would choose first is left alone.
    {"tableOfItsOwn", "create table [#@t_1] (x int)",
     "declare @t table (a int)\ninsert @t values (1)\nselect a from @t\nselect x from [#@t_1]",
     "DONE 1\nCOLS a:int\nROW 1\nDONE 1\nCOLS x:int\nDONE 0\n"},
    {"undeclared", "", "insert @nope values (1)\ndelete @nope\nupdate @nope set a = 1",
     "MSG 1087/15: Must declare the table variable \"@nope\".\nDONE! -\n"
     "MSG 1087/15: Must declare the table variable \"@nope\".\nDONE! -\n"
     "MSG 1087/15: Must declare the table variable \"@nope\".\nDONE! -\n"},
};
// In keptThroughRollback the row 3 in @u outlives both the rollback to the savepoint and the full
// one, while the three deleted rows of stock come back. In noTableLeft the batch that declares @u
// ends inside an open transaction which is rolled back later; even so tempdb must hold no table
// whose name starts with #@. In ownToItsProcedure the caller's @t has a column z and the
// procedure's a column a, so mixing them up would show in COLS.
INSTANTIATE_TEST_SUITE_P(TableVariables, ProceduralCases, ::testing::ValuesIn(kTableVariables),
                         transcriptCaseName);

const ProceduralCase kTryCatch[] = {
    // The error goes to CATCH, not to the client; the failed statement's DONE hides it.
    {"catchDescribesTheError", "",
     "begin try\n  select 1/0\n  print 'skipped'\nend try\nbegin catch\n"
     "  select error_number(), error_message(), error_severity(), error_state(),"
     " error_line(), error_procedure(), @@error\nend catch\n"
     "select error_number(), error_message()",
     "COLS :int\nDONE -\nCOLS :int? :nvarchar(4000)? :int? :int? :int? :nvarchar(128)? :int\n"
     "ROW 8134|'Divide by zero error encountered.'|16|1|2|NULL|8134\nDONE 1\n"
     "COLS :int? :nvarchar(4000)?\nROW NULL|NULL\nDONE 1\n"},
    {"errorInAProcedure", "create proc boom as\nprint 'in'\nselect convert(int, 'x')\nprint 'no'",
     "begin try exec boom end try\n"
     "begin catch select error_number(), error_procedure(), error_line() end catch",
     "MSG 0/0: in\nDONEINPROC -\nCOLS :int?\nDONEINPROC -\nCOLS :int? :nvarchar(128)? :int?\n"
     "ROW 245|'boom'|3\nDONE 1\n"},
    // Severity 10 and below is a message, not an error: the TRY block goes on.
    {"raiserrorSeverities", "",
     "begin try\n raiserror('note', 10, 1)\n raiserror('bad %d', 16, 7, 5)\n print 'no'\n"
     "end try\nbegin catch\n select error_message(), error_severity(), error_state()\nend catch",
     "MSG 50000/10: note\nDONE -\nDONE -\nCOLS :nvarchar(4000)? :int? :int?\n"
     "ROW 'bad 5'|16|7\nDONE 1\n"},
    // The inner CATCH block's error goes to the outer one; each sees its own.
    {"nested", "",
     "begin try\n begin try\n  raiserror('inner', 16, 1)\n end try\n begin catch\n"
     "  select error_message()\n  raiserror('outer', 15, 2)\n end catch\nend try\n"
     "begin catch\n select error_message(), error_severity(), error_state()\nend catch",
     "DONE -\nCOLS :nvarchar(4000)?\nROW 'inner'\nDONE 1\nDONE -\n"
     "COLS :nvarchar(4000)? :int? :int?\nROW 'outer'|15|2\nDONE 1\n"},
    // THROW without arguments sends the error being handled as it was; the batch ends.
    {"rethrow", "",
     "begin try select 1/0 end try\nbegin catch\n print 'handling';\n throw\nend catch\n"
     "print 'not reached'",
     "COLS :int\nDONE -\nMSG 0/0: handling\nDONE -\nMSG 8134/16: Divide by zero error "
     "encountered.\nDONE! -\n"},
    {"throwEndsTheBatch", "", "throw 50001, 'Stock is low.', 3\nprint 'not reached'",
     "MSG 50001/16: Stock is low.\nDONE! -\n"},
    {"throwIntoCatch", "",
     "declare @n int = 60000, @m nvarchar(20) = N'100% wrong', @s int = 9\n"
     "begin try throw @n, @m, @s end try\n"
     "begin catch select error_number(), error_message(), error_severity(), error_state() "
     "end catch",
     "DONE -\nCOLS :int? :nvarchar(4000)? :int? :int?\nROW 60000|'100% wrong'|16|9\nDONE 1\n"},
    {"throwOutOfRange", "", "throw 49999, 'x', 1",
     "MSG 35100/16: Error number 49999 in the THROW statement is outside the valid range. "
     "Specify an error number in the valid range of 50000 to 2147483647.\nDONE! -\n"},
    {"throwStateOutOfRange", "", "throw 50000, 'x', 256",
     "MSG 35101/16: State 256 in the THROW statement is outside the valid range. Specify a "
     "state in the valid range of 0 to 255.\nDONE! -\n"},
    // A batch-ending error in a transaction leaves it only to roll back.
    {"uncommittable", kStock,
     "begin tran\nbegin try\n select convert(int, 'x')\nend try\nbegin catch\n"
     " select xact_state(), @@trancount\n commit\nend catch\nselect 'goes on'",
     "ENV 0x0100000000000000\nDONE -\nCOLS :int?\nDONE -\nCOLS :smallint? :int\nROW -1|1\n"
     "DONE 1\n"
     "MSG 3930/16: The current transaction cannot be committed and cannot support operations "
     "that write to the log file. Roll back the transaction.\nDONE! -\nCOLS :varchar(7)\n"
     "ROW 'goes on'\nDONE 1\nENV \nMSG 3998/16: Uncommittable transaction is detected at "
     "the end of the batch. The transaction is rolled back.\nDONE! -\n"},
    // ... and writes nothing more but to table variables.
    {"uncommittableRefusesWrites", kStock,
     "declare @t table (a int)\nbegin tran\nsave tran sp\nbegin try\n"
     " select convert(int, 'x')\nend try\nbegin catch\n"
     " insert stock values (9, 'x', 0)\n insert @t values (1)\n rollback tran sp\n"
     " rollback\nend catch\nselect count(*) from stock\nselect a from @t",
     "ENV 0x0100000000000000\nDONE -\nDONE -\nCOLS :int?\nDONE -\nMSG 3930/16: The current "
     "transaction cannot be committed and cannot support operations that write to the log "
     "file. Roll back the transaction.\nDONE! -\nDONE 1\nMSG 3931/16: The current transaction "
     "cannot be committed and cannot be rolled back to a savepoint. Roll back the entire "
     "transaction.\nDONE! -\nENV \nDONE -\nCOLS :int\nROW 3\nDONE 1\nCOLS a:int\nROW 1\n"
     "DONE 1\n"},
    {"committableAfterAStatementError", kStock,
     "begin tran\nbegin try\n insert stock values (1, 'dup', 0)\nend try\nbegin catch\n"
     " select xact_state(), error_number()\n commit\nend catch\nselect xact_state()",
     "ENV 0x0100000000000000\nDONE -\nDONE -\nCOLS :smallint? :int?\nROW 1|2627\nDONE 1\n"
     "ENV \n"
     "DONE -\nCOLS :smallint?\nROW 0\nDONE 1\n"},
    // Handled inside the procedure: its caller hears of no error.
    {"handledInsideAProcedure",
     "create proc quiet as\nbegin try\n raiserror('x', 16, 1)\nend try\n"
     "begin catch\n print 'handled'\nend catch",
     "exec quiet", "MSG 0/0: handled\nDONEINPROC -\nRETURN 0\nDONEPROC -\n"},
    // ... nor does INSERT ... EXECUTE, which takes its rows.
    {"handledInsideInsertExec",
     "create table dest (a int)\ngo\n"
     "create proc gives as\nbegin try select 1/0 end try begin catch end catch\nselect 5",
     "insert dest exec gives\nselect a from dest", "DONE 1\nCOLS a:int\nROW 5\nDONE 1\n"},
    // The error ends the loop too, not only the statement in it.
    {"errorEndsTheLoop", "",
     "declare @i int = 0\nbegin try\n while @i < 5 set @i = @i + 1 + 0 / (2 - @i)\nend try\n"
     "begin catch\n select @i, error_number()\nend catch",
     "DONE 1\nDONE 1\nDONE -\nCOLS :int? :int?\nROW 2|8134\nDONE 1\n"},
    {"errorInATrigger",
     "create table t (a int)\ngo\ncreate trigger t_check on t for insert as\n"
     "if exists (select * from inserted where a < 0) raiserror('negative', 16, 1)",
     "begin try\n insert t values (-1)\n print 'no'\nend try\n"
     "begin catch\n select error_message(), error_procedure()\nend catch",
     "DONE -\nDONE -\nCOLS :nvarchar(4000)? :nvarchar(128)?\nROW 'negative'|'t_check'\n"
     "DONE 1\n"},
    // A trigger's ROLLBACK ends the batch: inside TRY, with an error for CATCH.
    {"triggerRollbackInTry",
     "create table t (a int)\ngo\ncreate trigger t_no on t for insert as rollback",
     "begin try\n insert t values (1)\n print 'no'\nend try\n"
     "begin catch\n select error_number(), error_line(), @@trancount\nend catch\n"
     "select count(*) from t",
     "DONE -\nDONE 1\nCOLS :int? :int? :int\nROW 3609|2|0\nDONE 1\nCOLS :int\nROW 0\nDONE 1\n"},
    // A missing object named at the TRY block's own level ends the batch, past CATCH (SQL
    // Server finds it when it compiles the statement); one level down it is caught.
    {"missingObjectAtTheSameLevel", "",
     "begin try\n select * from nosuch\nend try\nbegin catch\n select 'caught'\nend catch\n"
     "select 'not reached'",
     "MSG 208/16: Invalid object name 'nosuch'.\nDONE! -\n"},
    {"missingObjectOneLevelDown", "create proc reads as select * from nosuch",
     "begin try\n exec reads\nend try\nbegin catch\n select error_number(), error_procedure()\n"
     "end catch\n"
     "begin try\n exec ('select * from nosuch')\nend try\nbegin catch\n select error_number()\n"
     "end catch",
     "DONEINPROC -\nCOLS :int? :nvarchar(128)?\nROW 208|'reads'\nDONE 1\nDONE -\nCOLS :int?\n"
     "ROW 208\nDONE 1\n"},
    {"emptyCatch", "", "begin try select 1/0 end try begin catch end catch\nselect 'on'",
     "COLS :int\nDONE -\nCOLS :varchar(2)\nROW 'on'\nDONE 1\n"},
    {"functionWithArguments", "", "select error_number(1)",
     "MSG 174/15: The error_number function requires 0 argument(s).\nDONE! -\n"},
};
// Two kinds of error leave a transaction in different states. A failed conversion makes
// xact_state() -1 while @@trancount is still 1: COMMIT gives 3930, the batch goes on, and the
// server rolls back at its end with 3998. A duplicate key leaves it at 1, so COMMIT works and the
// state is 0 afterwards. A trigger's ROLLBACK has already ended the transaction when CATCH runs,
// which is why @@trancount is 0 next to error 3609. The range cases for THROW use the nearest
// values outside: 49999 for the number and 256 for the state.
INSTANTIATE_TEST_SUITE_P(TryCatch, ProceduralCases, ::testing::ValuesIn(kTryCatch),
                         transcriptCaseName);

// One object of each kind, tied together: ix1 and tr1 belong to t1, and v1 reads from it. The "go"
// lines are needed because CREATE VIEW, CREATE PROC and CREATE TRIGGER must each be the first
// statement of a batch. A case that uses this setup starts with all five objects present, so any
// that are missing later were dropped by the batch under test.
const char* kObjects =
    "create table t1 (a int)\n"
    "create index ix1 on t1 (a)\n"
    "go\n"
    "create view v1 as select a from t1\n"
    "go\n"
    "create proc p1 as select 1\n"
    "go\n"
    "create trigger tr1 on t1 for insert as print 'tr1'\n";

// The missingIsNoError case has ten DROPs and expects ten plain DONEs, so a statement that
// reported something or was skipped would change the count. DROP INDEX is there in both spellings,
// "ni on nt" and "nt.ni", with the table missing too. In existingIsDropped the table goes last:
// DROP TABLE takes the indexes and triggers of a table with it, and IF EXISTS would then pass
// silently over ix1 and tr1 without testing their own DROPs.
const ProceduralCase kDrops[] = {
    {"missingIsNoError", "",
     "drop table if exists nt\ndrop view if exists nv\ndrop procedure if exists np\n"
     "drop trigger if exists ntr\ndrop function if exists nf\ndrop index if exists ni on nt\n"
     "drop index if exists nt.ni\ndrop default if exists nd\ndrop rule if exists nr\n"
     "drop database if exists ndb",
     "DONE -\nDONE -\nDONE -\nDONE -\nDONE -\nDONE -\nDONE -\nDONE -\nDONE -\nDONE -\n"},
    {"existingIsDropped", kObjects,
     "drop index if exists ix1 on t1\ndrop trigger if exists tr1\ndrop procedure if exists p1\n"
     "drop view if exists v1\ndrop table if exists nt, t1\n"
     "select count(*) from sysobjects where name in ('t1', 'v1', 'p1', 'tr1')",
     "DONE -\nDONE -\nDONE -\nDONE -\nDONE -\nCOLS :int\nROW 0\nDONE 1\n"},
    // IF EXISTS passes over a missing object, not one of another kind.
    {"otherKindStillFails", kObjects, "drop view if exists t1",
     "MSG 3701/11: Cannot drop the view 't1', because it does not exist in the system "
     "catalog.\nDONE! -\n"},
    {"functionWithoutIfExists", "", "drop function nf",
     "MSG 3701/11: Cannot drop the function 'nf', because it does not exist in the system "
     "catalog.\nDONE! -\n"},
    {"indexOnTable", kObjects, "drop index ix1 on t1\ndrop index ix1 on t1",
     "DONE -\nMSG 3703/11: Cannot drop the index 't1.ix1', because it does not exist in the "
     "system catalog.\nDONE! -\n"},
};
// The list "nt, t1" mixes a missing table with an existing one: the first is passed over, the
// second is still dropped, and there is one DONE for the whole statement. In indexOnTable the
// second DROP fails because the first one worked, and the message says 't1.ix1' even though the
// statement says "ix1 on t1". An index has its own error number, 3703, where the other kinds here
// give 3701.
INSTANTIATE_TEST_SUITE_P(Drops, ProceduralCases, ::testing::ValuesIn(kDrops), transcriptCaseName);

// IF EXISTS in the forms scripts write it.
const ProceduralCase kIfExists[] = {
    {"forms", kStock,
     "declare @t table (a int)\n"
     "if exists (select * from stock where qty > 25) print 'some' else print 'none'\n"
     "if not exists (select * from stock where qty > 99) print 'not any'\n"
     "if exists (select 1 from stock) and not exists (select * from @t) print 'and'\n"
     "if (exists (select * from @t) or exists (select * from stock where id = 2)) print 'or'\n"
     "if exists (select * from sysobjects where name = 'stock' and type = 'U') "
     "drop table stock\n"
     "if object_id('stock') is null print 'dropped'\n"
     "while exists (select * from @t) delete @t\n"
     "if exists (select * from @t) print 'wrong' else print 'empty'",
     "MSG 0/0: some\nDONE -\nMSG 0/0: not any\nDONE -\nMSG 0/0: and\nDONE -\nMSG 0/0: or\n"
     "DONE -\nDONE -\nMSG 0/0: dropped\nDONE -\nMSG 0/0: empty\nDONE -\n"},
    {"tempTableIdiom", "create table #work (a int)",
     "if object_id('tempdb..#work') is not null drop table #work\n"
     "if object_id('tempdb..#work') is null print 'gone'",
     "DONE -\nMSG 0/0: gone\nDONE -\n"},
};
// In the forms case @t stays empty all through, so its conditions depend on stock: "or" is printed
// because id 2 exists, and "and" because the NOT EXISTS on @t holds. The WHILE finds no row, never
// runs its DELETE and leaves nothing in the transcript. The order counts: stock is dropped after
// the conditions that read it, and the DROP gives the one DONE that has no message before it. From
// there on stock is named just as a string for object_id.
INSTANTIATE_TEST_SUITE_P(IfExists, ProceduralCases, ::testing::ValuesIn(kIfExists),
                         transcriptCaseName);

// In afterIsFor each statement on t gives DONE 1 twice: first for the INSERT into log inside the
// trigger, then for the statement that fired it. The log ends with 'saw 1' from the INSERT and
// 'saw 2' from the UPDATE, since the trigger is made for both and reads the new values from
// inserted. The tables come before the "go" because CREATE TRIGGER has to open its own batch.
const ProceduralCase kTriggers[] = {
    {"afterIsFor",
     "create table t (a int)\ncreate table log (m varchar(20))\ngo\n"
     "create trigger t_after on t after insert, update as\n"
     "insert log select 'saw ' + convert(varchar, a) from inserted",
     "insert t values (1)\nupdate t set a = 2\nselect m from log",
     "DONE 1\nDONE 1\nDONE 1\nDONE 1\nCOLS m:varchar(20)\nROW 'saw 1'\nROW 'saw 2'\n"
     "DONE 2\n"},
    {"insteadOfIsRefused", "create table t (a int)",
     "create trigger t_instead on t instead of insert as print 'x'",
     "MSG 40004/16: INSTEAD OF triggers are not supported by this server.\nDONE! -\n"},
};
// The trigger of insteadOfIsRefused is created in the batch under test and not in the setup,
// because its refusal is the very thing the transcript has to show. The setup makes the table t
// first, so that the error is about INSTEAD OF and not about a missing table.
INSTANTIATE_TEST_SUITE_P(Triggers, ProceduralCases, ::testing::ValuesIn(kTriggers),
                         transcriptCaseName);

}  // namespace
