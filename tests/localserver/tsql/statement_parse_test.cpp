/*
 * Feeds T-SQL batches to the parser and checks the trees it builds. Most cases are rows holding a
 * batch and its expected dump; an INSTANTIATE line binds each table of rows to one parameterized
 * test, which compares the text from dumpBatch with the row. The plain tests further down call
 * parseBatch themselves and read the ParseResult, for line numbers, source offsets, literal types
 * and the limits on nesting. A dump writes statements as nested parenthesized lists, one after
 * another with a newline between them.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace qsrv::tsql::testing {
namespace {

// The plain TEST cases below use the same suite name without this fixture. That works because
// parameterized cases register under a prefix, as in Queries/StatementParse, so the two kinds
// never meet in one suite.
class StatementParse : public ::testing::TestWithParam<DumpCase> {};

// The dump is compared as one string, so spacing, the order of clauses and the newline between
// statements all count. A change to the dump format therefore breaks rows in every table at once.
TEST_P(StatementParse, BuildsTheExpectedTree) {
    EXPECT_EQ(dumpBatch(GetParam().sql), GetParam().expected);
}

// Joins nest to the left with the ON condition last: a join b join c gives (join (join a b ...) c
// ...), and a cross join has no condition. Table hints before and after an alias end up together
// on the table. An ORDER BY after a UNION hangs on the whole query, not on its last branch. Of the
// OPTION hints used here, maxrecursion shows in the dump while recompile is accepted and leaves no
// trace.
const DumpCase kQueries[] = {
    {"select distinct top 5 a from t", "(select distinct (top 5) (items a) (from t))"},
    {"select @v = count(*), @w = max(x) from t",
     "(select (items (set @v count(*)) (set @w max(x))) (from t))"},
    {"select x into #tmp from t where 1 = 2",
     "(select (items x) (into #tmp) (from t) (where (= 1 2)))"},
    {"select * from pubs.dbo.authors a inner join titleauthor ta on a.au_id = ta.au_id left outer "
     "join titles t on t.title_id = ta.title_id",
     "(select (items *) (from (left-join (join (pubs.dbo.authors a) (titleauthor ta) (= a.au_id "
     "ta.au_id)) (titles t) (= t.title_id ta.title_id))))"},
    {"select * from a right join b on a.x = b.x full join c on c.y = b.y cross join d",
     "(select (items *) (from (cross-join (full-join (right-join a b (= a.x b.x)) c (= c.y b.y)) "
     "d)))"},
    {"select * from (select a from t) as d, u",
     "(select (items *) (from (derived (select (items a) (from t)) d) u))"},
    {"select a from t (index = i1 nolock) x holdlock",
     "(select (items a) (from (t x [index=i1] [nolock] [holdlock])))"},
    {"select a from t with (nolock)", "(select (items a) (from (t [nolock])))"},
    {"select a, count(*) from t group by all a having count(*) > 1",
     "(select (items a count(*)) (from t) (group all a) (having (> count(*) 1)))"},
    {"select a from t union select b from u union all select c from v order by 1",
     "(select (items a) (from t) (union (select (items b) (from u))) (union-all (select (items c) "
     "(from v))) (order 1))"},
    {"select a from t compute sum(a), avg(a) compute count(a) by a for browse",
     "(select (items a) (from t) (compute sum(a) avg(a)) (compute count(a) (by a)) browse)"},
    {"(select a from t) union (select b from u) order by 1",
     "(select (items a) (from t) (union (select (items b) (from u))) (order 1))"},
    {"select a from (t join u on t.x = u.x) join v on v.y = u.y",
     "(select (items a) (from (join (join t u (= t.x u.x)) v (= v.y u.y))))"},
    {"if (select count(*) from t) > 0 print 1",
     "(if (> (subquery (select (items count(*)) (from t))) 0) (print 1))"},
    {"with a as (select 1 x), b (y) as (select x from a) select y from b option (maxrecursion 5)",
     "((with (a (select (items (as 1 x)))) (b (y) (select (items x) (from a)))) select (items y) "
     "(from b) (maxrecursion 5))"},
    {"select a from t order by a offset 2 rows fetch next @n + 1 rows only option (recompile)",
     "(select (items a) (from t) (order a) (offset 2) (fetch (+ @n 1)))"},
    {"select a from t order by a offset 1 row", "(select (items a) (from t) (order a) (offset 1))"},
    // after ';', BEGIN or a procedure's AS the statement may open with WITH
    {"print 1; with c as (select 1 a) select a from c",
     "(print 1)\n((with (c (select (items (as 1 a))))) select (items a) (from c))"},
    {"begin with c as (select 1 a) select a from c end",
     "(block ((with (c (select (items (as 1 a))))) select (items a) (from c)))"},
};

// In an UPDATE, @v = a = a + 1 is one assignment with three parts, variable, column and value. A
// WITH clause goes in front of a DELETE or UPDATE, but for an INSERT it belongs to the SELECT that
// supplies the rows. The column list of INSERT BULK accepts COLLATE and drops it from the dump,
// and type and option names come out in lower case.
const DumpCase kDataChanges[] = {
    {"insert t values (1, 'a', null, default)", "(insert t (values (1 'a' null default)))"},
    {"insert into t (a, b) select a, b from u", "(insert t (a b) (select (items a b) (from u)))"},
    {"insert #t exec sp_who", "(insert #t (exec sp_who))"},
    {"insert t default values", "(insert t default-values)"},
    {"insert bulk t ([a] INT, [b] VARCHAR(10) COLLATE Latin1_General_CI_AS NULL, c numeric(10,2) "
     "not null) with (KEEP_NULLS, TABLOCK, ROWS_PER_BATCH = 100)",
     "(insert-bulk t (a int) (b varchar(10) null) (c numeric(10,2) not-null) (with keep_nulls "
     "tablock rows_per_batch=100))"},
    {"update t set a = 1, b = b + 1 from t, u where t.id = u.id",
     "(update t (set (a 1) (b (+ b 1))) (from t u) (where (= t.id u.id)))"},
    {"update t set @v = a = a + 1, t.b = default", "(update t (set (@v a (+ a 1)) (t.b default)))"},
    {"delete from t where a = 1", "(delete t (where (= a 1)))"},
    {"delete t from t, u where t.id = u.id", "(delete t (from t u) (where (= t.id u.id)))"},
    {"with c as (select 1 k) delete t where id in (select k from c) option (maxrecursion 0)",
     "((with (c (select (items (as 1 k))))) delete t (where (in id (select (items k) (from c)))) "
     "(maxrecursion 0))"},
    {"with c (k) as (select 1) update t set a = 2 from t, c where t.id = c.k",
     "((with (c (k) (select (items 1)))) update t (set (a 2)) (from t c) (where (= t.id c.k)))"},
    {"with c as (select 1 k) insert t select k from c",
     "(insert t ((with (c (select (items (as 1 k))))) select (items k) (from c)))"},
    {"truncate table db..t", "(truncate db..t)"},
};

// A constraint written on a column takes the shape of a table constraint that names its own
// column: "id int primary key clustered" gives (primary-key clustered (id)). Nullability is
// printed before the default whatever order the source has. In DROP INDEX the last part of the
// name is the index and the rest is the table, so dbo.t.ix2 splits into dbo.t and ix2. CREATE
// DATABASE keeps just the name.
const DumpCase kDefinitions[] = {
    {"create database d1 on default = 10 log on logdev = 5", "(create-database d1)"},
    {"drop database d1, d2", "(drop-database d1 d2)"},
    {"create table t (id int identity(100, 5) primary key clustered, name varchar(30) not null "
     "default 'x', p numeric(10,2) null, constraint ck check (p > 0), f int references u(id), "
     "constraint uq unique nonclustered (name, p), foreign key (f) references u)",
     "(create-table t (id int (identity 100 5) (primary-key clustered (id))) (name varchar(30) "
     "not-null (default 'x')) (p numeric(10,2) null) (f int (foreign-key (f) (references u (id)))) "
     "(check ck (> p 0)) (unique uq nonclustered (name p)) (foreign-key (f) (references u)))"},
    {"create table #t (a int constraint df_a default 0 not null, b char(10) null unique)",
     "(create-table #t (a int not-null (default df_a 0)) (b char(10) null (unique (b))))"},
    {"alter table t add c int null, constraint pk primary key (id)",
     "(alter-table t (add (c int null) (primary-key pk (id))))"},
    {"alter table t drop constraint pk", "(alter-table t (drop-constraint pk))"},
    {"drop table a, db..b, o.c", "(drop-table a db..b o.c)"},
    {"create unique clustered index ix on t (a desc, b) with fillfactor = 80, ignore_dup_key",
     "(create-index unique clustered ix t (a desc b) (with fillfactor=80 ignore_dup_key))"},
    {"create index ix2 on t (a)", "(create-index ix2 t (a))"},
    {"drop index t.ix, dbo.t.ix2", "(drop-index (t ix) (dbo.t ix2))"},
    {"create view v (a, b) as select x, y from t",
     "(create-view v (a b) (select (items x y) (from t)))"},
    {"drop view v", "(drop-view v)"},
    {"create procedure p;2 @a int = 5, @b varchar(10) output with recompile as select @a select @b "
     "= 'x' return 1",
     "(create-proc p;2 (@a int = 5) (@b varchar(10) output) recompile (as (select (items @a)) "
     "(select (items (set @b 'x'))) (return 1)))"},
    {"drop proc p", "(drop-proc p)"},
    {"create trigger tr on t for insert, update as if update(a) print 'a changed' rollback "
     "transaction",
     "(create-trigger tr t (for insert update) (as (if update(a) (print 'a changed')) "
     "(rollback)))"},
    {"drop trigger tr", "(drop-trigger tr)"},
    {"create default d as 0", "(create-default d 0)"},
    {"create rule r as @value > 0", "(create-rule r (> @value 0))"},
};

// An ELSE binds to the nearest IF, so in the three-way case the last ELSE sits inside the inner
// one. A procedure named without EXEC at the start of a batch dumps as call instead of exec, and a
// bare word among its arguments becomes a string, as master does for sp_helpdb. A minus sign stays
// an operator: -1 is (- 1). GRANT and REVOKE are recognized but none of their details are dumped,
// and the text statements drop the owner, so dbo.t.c becomes t.c.
const DumpCase kSessionAndFlow[] = {
    {"use [master]", "(use master)"},
    {"set parseonly on", "(set [parseonly] on)"},
    {"set statistics io on", "(set [statistics io] on)"},
    {"set statistics io, time off", "(set [statistics io] [time] off)"},
    {"set showplan on set nocount on",
     R"x((set [showplan] on)
(set [nocount] on))x"},
    {"set rowcount 10", "(set [rowcount] 10)"},
    {"set textsize 4096", "(set [textsize] 4096)"},
    {"set identity_insert dbo.t on", "(set [identity_insert] dbo.t on)"},
    {"set transaction isolation level read committed",
     "(set [transaction isolation level] 'read committed')"},
    {"set language us_english set dateformat mdy set datefirst 7",
     R"x((set [language] 'us_english')
(set [dateformat] 'mdy')
(set [datefirst] 7))x"},
    {"set ansi_nulls on set concat_null_yields_null on set cursor_close_on_commit off set "
     "implicit_transactions off set arithabort off set numeric_roundabort off set ansi_warnings on "
     "set ansi_padding on set quoted_identifier on",
     R"x((set [ansi_nulls] on)
(set [concat_null_yields_null] on)
(set [cursor_close_on_commit] off)
(set [implicit_transactions] off)
(set [arithabort] off)
(set [numeric_roundabort] off)
(set [ansi_warnings] on)
(set [ansi_padding] on)
(set [quoted_identifier] on))x"},
    {"set @v = @v + 1", "(set @v (+ @v 1))"},
    {"declare @a int, @b varchar(10), @c as numeric(5,2)",
     "(declare (@a int) (@b varchar(10)) (@c numeric(5,2)))"},
    {"if @a = 1 select 1 else if @a = 2 select 2 else select 3",
     "(if (= @a 1) (select (items 1)) (else (if (= @a 2) (select (items 2)) (else (select (items "
     "3))))))"},
    {"while @i < 10 begin set @i = @i + 1 if @i = 5 break else continue end",
     "(while (< @i 10) (block (set @i (+ @i 1)) (if (= @i 5) (break) (else (continue)))))"},
    {"return", "(return)"},
    {"return @x + 1", "(return (+ @x 1))"},
    {"print 'hello' + @x", "(print (+ 'hello' @x))"},
    {"raiserror ('msg %s %d', 16, 1, 'a', 5) with log",
     "(raiserror 'msg %s %d' 16 1 'a' 5 (with log))"},
    {"raiserror 50001 'old text'", "(raiserror 50001 'old text')"},
    {"raiserror (50001, 10, 2)", "(raiserror 50001 10 2)"},
    {"begin tran", "(begin-tran)"},
    {"begin transaction t1", "(begin-tran t1)"},
    {"begin distributed tran", "(begin-tran)"},
    {"commit", "(commit)"},
    {"commit tran t1", "(commit t1)"},
    {"commit work", "(commit)"},
    {"rollback transaction", "(rollback)"},
    {"rollback tran sv", "(rollback sv)"},
    {"save tran sv", "(save-tran sv)"},
    {"waitfor delay '00:00:10'", "(waitfor-delay '00:00:10')"},
    {"waitfor time '23:00'", "(waitfor-time '23:00')"},
    {"exec sp_help 'titles'", "(exec sp_help 'titles')"},
    {"execute @r = dbo.myproc 1, @b = 'x', @c = @d output, default",
     "(exec (return @r) dbo.myproc 1 (@b 'x') (output (@c @d)) default)"},
    {"exec p;3 -1, null, $5.5 with recompile", "(exec p;3 (- 1) null money:5.5000 recompile)"},
    {"exec @procname", "(exec @procname)"},
    {"exec ('select * from ' + @t)", "(exec-dynamic (+ 'select * from ' @t))"},
    {"sp_who", "(call sp_who)"},
    {"sp_helpdb master", "(call sp_helpdb 'master')"},
    {"dbcc checkdb (pubs) with no_infomsgs", "(dbcc checkdb pubs (with no_infomsgs))"},
    {"dbcc traceon(3604)", "(dbcc traceon 3604)"},
    {"checkpoint", "(checkpoint)"},
    {"grant select, insert on t to public", "(grant)"},
    {"grant create table, create view to u1, u2", "(grant)"},
    {"revoke all on t from u1", "(revoke)"},
    {"dump database pubs to disk1 with init", "(dump pubs)"},
    {"load tran pubs from 'x'", "(load pubs)"},
    {"readtext t.c @p 0 10 holdlock", "(readtext t.c @p 0 10 null)"},
    {"writetext dbo.t.c @p with log 'data'", "(writetext t.c @p null null 'data')"},
    {"writetext bulk [dbo].[t].[c] 0x0102 timestamp = 0x00 with log",
     "(writetext-bulk t.c 0x0102 null null null)"},
    {"updatetext t.c @p null 0 'x'", "(updatetext t.c @p null 0 'x')"},
    {"updatetext t.c @p 2 null with log t2.c2 @q", "(updatetext t.c @p 2 null null from t2.c2)"},
};

// Several statements in one batch, with and without separators and line breaks.
const DumpCase kBatches[] = {
    {"select 1 select 2", "(select (items 1))\n(select (items 2))"},
    {"select 1;\n;select 2;", "(select (items 1))\n(select (items 2))"},
    {"if exists (select * from sysobjects where name = 'x') drop table x\ncreate table x (a int)",
     "(if (exists (select (items *) (from sysobjects) (where (= name 'x')))) (drop-table x))\n"
     "(create-table x (a int))"},
    {"begin begin select 1 end select 2 end",
     "(block (block (select (items 1))) (select (items 2)))"},
    {"sp_help t\nselect 1", "(call sp_help 't')\n(select (items 1))"},
    {"exec sp_who exec sp_lock", "(exec sp_who)\n(exec sp_lock)"},
    {"-- note\n/* a /* nested */ comment */ select 1 -- tail", "(select (items 1))"},
    {"", ""},
    {"  -- only a comment\n", ""},
    {";create view v as select 1", "(create-view v (select (items 1)))"},
    {"create table t (a int) create index i on t (a)",
     "(create-table t (a int))\n(create-index i t (a))"},
};

// The prefix becomes part of the test name and must be unique within the suite, and the row's
// index ends the name, as in Queries/StatementParse.BuildsTheExpectedTree/0. Inserting a row in
// the middle of a table renumbers the rows after it. A new table runs only once it has a line of
// its own here.
INSTANTIATE_TEST_SUITE_P(Queries, StatementParse, ::testing::ValuesIn(kQueries));
INSTANTIATE_TEST_SUITE_P(DataChanges, StatementParse, ::testing::ValuesIn(kDataChanges));
INSTANTIATE_TEST_SUITE_P(Definitions, StatementParse, ::testing::ValuesIn(kDefinitions));
INSTANTIATE_TEST_SUITE_P(SessionAndFlow, StatementParse, ::testing::ValuesIn(kSessionAndFlow));
// An empty batch and one with only a comment must parse without error and dump as nothing. The
// rows also pin where a statement ends when no separator is given: the arguments of "sp_help t"
// stop at the select on the next line.
INSTANTIATE_TEST_SUITE_P(Batches, StatementParse, ::testing::ValuesIn(kBatches));

TEST(StatementParse, DoubleQuotedNamesFollowQuotedIdentifier) {
    // In name positions "x" is a name either way; as a value only with the option on.
    EXPECT_EQ(dumpBatch(R"(select "c" from "my t" where "c" = 1)"),
              "(select (items 'c') (from my t) (where (= 'c' 1)))");
    // The second argument turns the option on. The text is the same as above, yet "c" now gives
    // the column c in both places where it gave the string 'c', while "my t" is a table name in
    // both calls.
    EXPECT_EQ(dumpBatch(R"(select "c" from "my t" where "c" = 1)", true),
              "(select (items c) (from my t) (where (= c 1)))");
    // Each part of a dotted name may be quoted on its own, and the parts are joined without their
    // quotes.
    EXPECT_EQ(dumpBatch(R"(select "a"."b" from t)", true), "(select (items a.b) (from t))");
}

TEST(StatementParse, StatementsCarryLinesAndSourceSpans) {
    const std::string sql = "select 1\n\n  insert t\n  values (1)\nprint 'x'";
    ParseResult r = parseBatch(sql);
    ASSERT_TRUE(r.ok());
    // Has to be an ASSERT, since the loop below indexes three statements and would run past the
    // end of a shorter list.
    ASSERT_EQ(r.statements.size(), 3u);
    const int lines[] = {1, 3, 5};
    const char* texts[] = {"select 1", "insert t\n  values (1)", "print 'x'"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Statement& s = *r.statements[i];
        EXPECT_EQ(s.line, lines[i]);
        // The span is half-open: sourceEnd is one past the last character, so the difference is
        // the length. It leaves out the indentation before a statement and the line break after
        // it, but keeps line breaks inside, as in the two-line insert.
        EXPECT_EQ(sql.substr(s.sourceBegin, s.sourceEnd - s.sourceBegin), texts[i]);
    }
    const auto& ins = r.statements[1]->as<InsertStmt>();
    EXPECT_EQ(ins.rows.at(0).at(0)->line, 4);
}

// The saved source runs from CREATE to the last token of the statement. Comments and line breaks
// inside that range stay as written, and those before or after it are left out.
TEST(StatementParse, CreateStatementsKeepTheirExactSource) {
    const std::string view = "/* header */\nCREATE VIEW v\nAS\n  SELECT a  -- keep\n  FROM t\n";
    ParseResult r = parseBatch(view);
    ASSERT_TRUE(r.ok());
    // The header comment and the final line break are gone, but "-- keep" survives because FROM t
    // follows it.
    EXPECT_EQ(r.statements.at(0)->as<CreateViewStmt>().source,
              "CREATE VIEW v\nAS\n  SELECT a  -- keep\n  FROM t");

    const std::string proc =
        "create proc p @a int as\n  select @a\n  if @a > 1 return 2\n  return 0\n-- end\n";
    r = parseBatch(proc);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.statements.size(), 1u);  // the body runs to the end of the batch
    const auto& p = r.statements[0]->as<CreateProcedureStmt>();
    // The closing "-- end" comment comes after the last token, the 0 of "return 0", so it is not
    // part of the source.
    EXPECT_EQ(p.source, "create proc p @a int as\n  select @a\n  if @a > 1 return 2\n  return 0");
    // The "return 2" belongs to the IF, so the body has three statements: the select, the IF and
    // the last return.
    ASSERT_EQ(p.body.size(), 3u);
    EXPECT_EQ(p.body[1]->line, 3);
    // bodyBegin is a character offset to the first statement after AS, with the white space
    // skipped. CREATE stands at offset 0 here, so this check cannot tell an offset into the batch
    // from one into the saved source.
    EXPECT_EQ(proc.substr(p.bodyBegin, 6), "select");

    const std::string trigger = "create trigger tr on t for delete as\nselect * from deleted";
    r = parseBatch(trigger);
    ASSERT_TRUE(r.ok());
    // Nothing surrounds this statement, so its source equals the whole batch.
    EXPECT_EQ(r.statements.at(0)->as<CreateTriggerStmt>().source, trigger);
}

TEST(StatementParse, LiteralValuesAreTyped) {
    ParseResult r = parseBatch("select 42, 3000000000, 12.50, 2e3, $1.5, 'x''y', 0xff, null");
    ASSERT_TRUE(r.ok());
    const auto& items = r.statements.at(0)->as<SelectStmt>().query.items;
    ASSERT_EQ(items.size(), 8u);
    // The return type is spelled out because a lambda would otherwise deduce a plain value and
    // copy the literal. The reference points into r, which must not be reassigned while it is in
    // use.
    auto lit = [&](std::size_t i) -> const LiteralExpr& {
        return items[i].expr->as<LiteralExpr>();
    };
    EXPECT_EQ(lit(0).literalKind, LiteralKind::Integer);
    // std::get throws if the variant holds another type, so each such line checks the stored type
    // along with the value.
    EXPECT_EQ(std::get<int64_t>(lit(0).value), 42);
    EXPECT_EQ(lit(1).literalKind, LiteralKind::Numeric);
    // 3000000000 is above 2147483647, the largest 32-bit integer, so it becomes a Numeric of scale
    // 0 with its ten digits as precision. The extra parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(std::get<Decimal>(lit(1).value), (Decimal{3000000000, 0}));
    EXPECT_EQ(lit(1).precision, 10);
    EXPECT_EQ(lit(2).literalKind, LiteralKind::Numeric);
    // A Decimal holds the digits as an integer plus a scale: 12.50 is 1250 with scale 2. The
    // trailing zero counts, which gives precision 4 instead of 3.
    EXPECT_EQ(std::get<Decimal>(lit(2).value), (Decimal{1250, 2}));
    EXPECT_EQ(lit(2).precision, 4);
    EXPECT_EQ(lit(2).scale, 2);
    EXPECT_EQ(lit(3).literalKind, LiteralKind::Float);
    EXPECT_DOUBLE_EQ(std::get<double>(lit(3).value), 2000.0);
    EXPECT_EQ(lit(4).literalKind, LiteralKind::Money);
    // Money is held with four decimals however many are written, so $1.5 is 15000 with scale 4.
    EXPECT_EQ(std::get<Decimal>(lit(4).value), (Decimal{15000, 4}));
    // The doubled quote of the source is stored as a single one.
    EXPECT_EQ(std::get<std::string>(lit(5).value), "x'y");
    // Binary literals are stored as raw bytes, so 0xff is one byte, not two hex digits.
    EXPECT_EQ(std::get<Bytes>(lit(6).value).data, "\xff");
    EXPECT_EQ(lit(7).literalKind, LiteralKind::Null);
}

TEST(StatementParse, LargeBatchOfInserts) {
    // A 1 MB script of single-row inserts, the shape a generated load script has.
    std::string sql;
    std::size_t n = 0;
    // Stops at the first row that reaches 1048576 bytes, so the number of rows depends on the text
    // and has to be counted in n.
    while (sql.size() < (1u << 20)) {
        // Each row is one line ending in a line break, so the row with id n is on line n + 1.
        sql += "insert into t (id, name, amount) values (" + std::to_string(n) + ", 'name " +
               std::to_string(n) + "', " + std::to_string(n) + ".25)\n";
        ++n;
    }
    ParseResult r = parseBatch(sql);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.statements.size(), n);
    // After the loop n is one more than the last id, which makes it both the number of rows and
    // the line of the last one.
    EXPECT_EQ(r.statements.back()->line, static_cast<int>(n));
}

// Nesting that could exhaust the stack of a recursive parser has to come back as an ordinary
// error. Two kinds are tried, parentheses within an expression and statements within statements.
TEST(StatementParse, DeepNestingIsAnErrorNotACrash) {
    std::string sql = "select " + std::string(5000, '(') + "1" + std::string(5000, ')');
    ParseResult r = parseBatch(sql);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->number, 191);
    sql = std::string(3000, ' ');
    // Each IF is the body of the one before it, so this is 3000 levels deep without a single
    // parenthesis.
    for (int i = 0; i < 3000; ++i) sql += "if 1 = 1 ";
    // Gives the innermost IF its body, so that depth is the only thing wrong with the batch.
    sql += "select 1";
    r = parseBatch(sql);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->number, 191);
}

// Chains are built in loops, but the tree they make is walked recursively later on.
TEST(StatementParse, LongOperatorChainsAreAnErrorNotACrash) {
    // A batch is built as head, then the terms with op between them: "select ", "1" and "+" with
    // three terms would give select 1+1+1.
    const struct {
        const char* head;
        const char* term;
        const char* op;
    } kChains[] = {
        {"select 1 where ", "1=0", " or "},
        {"select 1 where ", "1=1", " and "},
        {"select ", "1", "+"},
        {"select ", "2", "*"},
        {"select ", "1", "|"},
        {"select ", "'a'", "+"},
        {"select @x = ", "1", "+"},
        {"select 1 where 1 = ", "1", "-"},
    };
    for (const auto& c : kChains) {
        // 10000 terms must be refused and 150 accepted, which brackets the limit without fixing
        // its exact value. A limit moved below 150 would fail the second half.
        for (int terms : {10000, 150}) {
            std::string sql = c.head;
            // The operator goes before each term but the first.
            for (int i = 0; i < terms; ++i) sql += std::string(i ? c.op : "") + c.term;
            ParseResult r = parseBatch(sql);
            if (terms > 1000) {
                // Must stop the test here, as the next line reads r.error. The streamed head and
                // operator tell which chain failed.
                ASSERT_FALSE(r.ok()) << c.head << c.op;
                EXPECT_EQ(r.error->number, 191) << c.head << c.op;
            } else {
                EXPECT_TRUE(r.ok()) << c.head << c.op << terms;
            }
        }
    }
    // Chains inside parentheses inside chains add up.
    std::string nested = "1";
    // Each level wraps the text so far in parentheses and adds 40 more operators: (1)+1+1..., then
    // that whole text in parentheses again. No chain has more than 41 terms, fewer than the 150
    // accepted above, but together they hold 40 * 40 = 1600 operators, so a limit applied to each
    // chain alone would miss this.
    for (int level = 0; level < 40; ++level) {
        std::string chain = "(" + nested + ")";
        for (int i = 0; i < 40; ++i) chain += "+1";
        nested = chain;
    }
    ParseResult r = parseBatch("select " + nested);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->number, 191);
    // ... and so do chains in subqueries.
    std::string sub = "1";
    // The same sum with a subquery at each level, so the depth must not start again from zero when
    // a nested SELECT is entered.
    for (int level = 0; level < 40; ++level) {
        std::string chain = "(select " + sub + ")";
        for (int i = 0; i < 40; ++i) chain += "+1";
        sub = chain;
    }
    r = parseBatch("select " + sub);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->number, 191);
}

}  // namespace
}  // namespace qsrv::tsql::testing
