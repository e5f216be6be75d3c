/*
 * Checks how the T-SQL parser reads expressions, select lists, object names and type names, by
 * dumping the parsed tree as prefix text and comparing it with an expected string. Single
 * expressions are wrapped in a small SELECT, as a value or as a WHERE condition, and come from
 * tables that feed two parameterized suites. The later tests parse whole batches, and some read
 * fields of the tree directly where a dump would hide a difference. A refused parse also becomes a
 * string, so bad input can stand in the same tables as good input.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace qsrv::tsql::testing {
namespace {

// The single item of "select <expr>", dumped.
std::string dumpValue(const std::string& expr) {
    // Just the first item is dumped, so anything parsed after the expression goes unnoticed: "a b"
    // would be read as column a with alias b and dump as plain a.
    ParseResult r = parseBatch("select " + expr);
    if (!r.ok()) return "error: " + r.error->text;
    return dumpExpr(*r.statements.at(0)->as<SelectStmt>().query.items.at(0).expr);
}

// The condition of "select 1 from t where <expr>", dumped.
std::string dumpCondition(const std::string& expr) {
    // WHERE makes the parser demand a condition. The same text can therefore pass in one helper
    // and fail in the other: "a = 1" is refused by dumpValue, and a lone "a" is refused here.
    ParseResult r = parseBatch("select 1 from t where " + expr);
    if (!r.ok()) return "error: " + r.error->text;
    return dumpExpr(*r.statements.at(0)->as<SelectStmt>().query.where);
}

class ValueParse : public ::testing::TestWithParam<DumpCase> {};
class ConditionParse : public ::testing::TestWithParam<DumpCase> {};

// GoogleTest numbers the rows from 0 in table order, so "-a * b" runs as
// Operators/ValueParse.BuildsTheExpectedTree/1. Inserting a row in the middle renumbers those
// after it.
TEST_P(ValueParse, BuildsTheExpectedTree) {
    EXPECT_EQ(dumpValue(GetParam().sql), GetParam().expected);
}

// An opening parenthesis may start a value or a condition, and the rows cover both: "(a + 1) = 2"
// compares a grouped value, while "((a = 1) or (b = 2)) and c = 3" groups conditions. Once the
// parentheses hold a condition, it can't be an operand, so "(a = 1) + 1" fails at '+'.
TEST_P(ConditionParse, BuildsTheExpectedTree) {
    EXPECT_EQ(dumpCondition(GetParam().sql), GetParam().expected);
}

// Precedence, from tightest: unary ~ - +; * / %; + -; & | ^; comparisons; NOT; AND; OR.
// A value may not hold a comparison, as in SQL Server.
const DumpCase kValueOperators[] = {
    {R"(1 + 2 * 3 - 4 / 2 % 3)", R"((- (+ 1 (* 2 3)) (% (/ 4 2) 3)))"},
    {R"(-a * b)", R"((* (- a) b))"},
    {R"(- - 2)", R"((- (- 2)))"},
    {R"(~a & b | c ^ d)", R"((^ (| (& (~ a) b) c) d))"},
    {R"(a + b & c)", R"((& (+ a b) c))"},
    {R"(a | b + c * d)", R"((| a (+ b (* c d))))"},
    {R"((a + b) * c)", R"((* (+ a b) c))"},
    {R"(((1)))", R"(1)"},
    // COLLATE binds to the operand before it
    {R"(a + b collate Latin1_General_CS_AS)", R"((+ a (collate b Latin1_General_CS_AS)))"},
    {R"(-(a + b) collate x)", R"((- (collate (+ a b) x)))"},
    {R"(1 = 1)", R"(error: Incorrect syntax near '='.)"},
    {R"((1 = 1))", R"(error: Incorrect syntax near '='.)"},
    {R"(a > 1)", R"(error: Incorrect syntax near '>'.)"},
    {R"(-(a = 1))", R"(error: Incorrect syntax near '='.)"},
};

// Conditions, and what is not one (SQL Server's message 4145).
const DumpCase kConditions[] = {
    {R"(a & 1 = 1)", R"((= (& a 1) 1))"},
    {R"(not a = 1 and b = 2 or c = 3)", R"((or (and (not (= a 1)) (= b 2)) (= c 3)))"},
    {R"(a = 1 or b = 2 and c = 3)", R"((or (= a 1) (and (= b 2) (= c 3))))"},
    {R"(not not a = 1)", R"((not (not (= a 1))))"},
    {R"(a not like 'x%' escape '\')", R"((not-like a 'x%' '\'))"},
    {R"(a like b + '%')", R"((like a (+ b '%')))"},
    {R"(b not between 1 and 2 and c = 3)", R"((and (not-between b 1 2) (= c 3)))"},
    {R"(b between 1 + 1 and 2 * 2)", R"((between b (+ 1 1) (* 2 2)))"},
    {R"(c not in (1, 2 + 3, @v))", R"((not-in c (1 (+ 2 3) @v)))"},
    {R"(c in (select x from u))", R"((in c (select (items x) (from u))))"},
    {R"(d is not null or e is null)", R"((or (is-not-null d) (is-null e)))"},
    {R"(a > all (select x from u))", R"((>all a (select (items x) (from u))))"},
    {R"(b = any (select y from u))", R"((=any b (select (items y) (from u))))"},
    {R"(c <> some (select z from u))", R"((<>any c (select (items z) (from u))))"},
    {R"(a *= b)", R"((*= a b))"},
    {R"(c =* d)", R"((=* c d))"},
    {R"(e != f)", R"((<> e f))"},
    {R"(g !< h)", R"((!< g h))"},
    {R"(i !> j)", R"((!> i j))"},
    {R"(k <= l and m >= n and o < p and q > r and s <> t)",
     R"((and (and (and (and (<= k l) (>= m n)) (< o p)) (> q r)) (<> s t)))"},
    {R"((a + 1) = 2)", R"((= (+ a 1) 2))"},
    {R"(((a = 1) or (b = 2)) and c = 3)", R"((and (or (= a 1) (= b 2)) (= c 3)))"},
    {R"(exists (select 1) and not exists (select 2))",
     R"((and (exists (select (items 1))) (not (exists (select (items 2))))))"},
    {R"((select count(*) from u) > 0)", R"((> (subquery (select (items count(*)) (from u))) 0))"},
    {R"(a)",
     R"(error: An expression of non-boolean type specified in a context where a condition is expected, near 'a'.)"},
    {R"(a + 1)",
     R"(error: An expression of non-boolean type specified in a context where a condition is expected, near '1'.)"},
    {R"((a = 1) + 1)", R"(error: Incorrect syntax near '+'.)"},
    {R"((a = 1) = 2)", R"(error: Incorrect syntax near '='.)"},
    {R"(a = 1 and b)",
     R"(error: An expression of non-boolean type specified in a context where a condition is expected, near 'b'.)"},
    {R"(not a)",
     R"(error: An expression of non-boolean type specified in a context where a condition is expected, near 'a'.)"},
    {R"(a = (b = 1))", R"(error: Incorrect syntax near '='.)"},
};

// The dump shows the normalized tree, not the source: CAST comes out as convert with the type
// first, "sum(all a)" loses its ALL, and a bare "user" becomes the call user(). Calls keep call
// form while operators inside them turn to prefix form, so the second argument of substring,
// "(c.status&8)+ 1", dumps as (+ (& c.status 8) 1).
const DumpCase kTermsAndCalls[] = {
    {R"(case a when 1 then 'one' when 2 then 'two' else 'many' end)",
     R"((case a (when 1 'one') (when 2 'two') (else 'many')))"},
    {R"(case when a > 1 then 'x' end)", R"((case (when (> a 1) 'x')))"},
    {R"(convert(varchar(24), getdate(), 101))", R"(convert(varchar(24), getdate(), 101))"},
    {R"(convert(numeric(10,2), a))", R"(convert(numeric(10,2), a))"},
    {R"(cast(a as numeric(10,2)))", R"(convert(numeric(10,2), a))"},
    {R"(count(*))", R"(count(*))"},
    {R"(count(distinct a))", R"(count(distinct a))"},
    {R"(sum(all a))", R"(sum(a))"},
    {R"(isnull(a, 0))", R"(isnull(a, 0))"},
    {R"(substring('NO      YES',(c.status&8)+ 1,3))",
     R"(substring('NO      YES', (+ (& c.status 8) 1), 3))"},
    {R"(datediff(dd, a, getdate()))", R"(datediff(dd, a, getdate()))"},
    {R"(left('abc', 1) + right('abc', 1))", R"((+ left('abc', 1) right('abc', 1)))"},
    {R"(user)", R"(user())"},
    {R"(user_name())", R"(user_name())"},
    {R"((select max(a) from t))", R"((subquery (select (items max(a)) (from t))))"},
    {R"(@v)", R"(@v)"},
    {R"(db.o.t.c)", R"(db.o.t.c)"},
    {R"(db..t.c)", R"(db..t.c)"},
    {R"(o.t.c)", R"(o.t.c)"},
    {R"(t.c)", R"(t.c)"},
};

// Constants: integers that overflow int become numeric, numeric keeps the written
// precision and scale, money rounds to four places, hex pads to whole bytes.
const DumpCase kLiterals[] = {
    {R"([a b].[c]]d])", R"(a b.c]d)"},
    {R"(2147483647)", R"(2147483647)"},
    {R"(2147483648)", R"(num(10,0):2147483648)"},
    {R"(-2147483648)", R"((- num(10,0):2147483648))"},
    {R"(12.345)", R"(num(5,3):12.345)"},
    {R"(0.5)", R"(num(1,1):0.5)"},
    {R"(007.50)", R"(num(3,2):7.50)"},
    {R"(.5)", R"(num(1,1):0.5)"},
    {R"(1e10)", R"(float:1e10)"},
    {R"(1.5E-3)", R"(float:1.5E-3)"},
    {R"(12345678901234567890123456789012345678)",
     R"(num(38,0):12345678901234567890123456789012345678)"},
    {R"(123456789012345678901234567890123456789)",
     R"(float:123456789012345678901234567890123456789)"},
    {R"($12.34)", R"(money:12.3400)"},
    {R"($-1.23456)", R"(money:-1.2346)"},
    {R"($0.00005)", R"(money:0.0001)"},
    {R"(0x0aFF)", R"(0x0aff)"},
    {R"(0x123)", R"(0x0123)"},
    {R"(0x)", R"(0x)"},
    {R"('it''s')", R"('it''s')"},
    {R"('')", R"('')"},
    {R"(null)", R"(null)"},
};

// Several tables run through the one ValueParse test, and the prefix keeps their test names apart,
// so it must be unique for this fixture. A new table needs its own line here; without it the rows
// compile but don't run.
INSTANTIATE_TEST_SUITE_P(Operators, ValueParse, ::testing::ValuesIn(kValueOperators));
INSTANTIATE_TEST_SUITE_P(TermsAndCalls, ValueParse, ::testing::ValuesIn(kTermsAndCalls));
// Worked cases: 007.50 is num(3,2), since leading zeros don't count towards precision but the
// trailing zero does. An integer of 38 digits is still numeric, one of 39 becomes float. In
// -2147483648 the minus is a separate operator, so the digits alone exceed int and become
// num(10,0). Money $0.00005 rounds up to 0.0001.
INSTANTIATE_TEST_SUITE_P(Literals, ValueParse, ::testing::ValuesIn(kLiterals));
// In "b not between 1 and 2 and c = 3" the first AND belongs to BETWEEN and just the second joins
// conditions, so the bounds are parsed as values that stop at AND. The spelling != is folded into
// <>, while *= and =* stay operators of their own.
INSTANTIATE_TEST_SUITE_P(Predicates, ConditionParse, ::testing::ValuesIn(kConditions));

// IF, WHILE, a searched CASE and a join's ON need a condition; SET and THEN take a value and
// refuse a comparison. WHEN depends on its CASE: after "case a" it takes a value, without an
// operand a condition. As a plain TEST this runs under the name ConditionParse, apart from
// Predicates/ConditionParse, so a filter for one misses the other.
TEST(ConditionParse, ConditionContextsOutsideWhere) {
    // The message names the token after the value, 'select' in the first row, or the last token if
    // the batch ends there, as 'x' does in the join row.
    const DumpCase cases[] = {
        {"if @x select 1",
         "error 4145 line 1: An expression of non-boolean type specified in a context where a "
         "condition is expected, near 'select'."},
        {"while (@i < 3) set @i = @i + 1", "(while (< @i 3) (set @i (+ @i 1)))"},
        {"if update(a) or update(b) print 'x'", "(if (or update(a) update(b)) (print 'x'))"},
        {"set @v = a > 1", "error 102 line 1: Incorrect syntax near '>'."},
        {"select case when a = 1 then b = 2 end", "error 102 line 1: Incorrect syntax near '='."},
        {"select case a when b then 1 end from t", "(select (items (case a (when b 1))) (from t))"},
        {"select * from a join b on a.x",
         "error 4145 line 1: An expression of non-boolean type "
         "specified in a context where a condition is expected, "
         "near 'x'."},
    };
    // These rows have no test index of their own, so the SQL is added to the failure message to
    // tell which one broke. EXPECT lets the loop go on to the others.
    for (const DumpCase& c : cases) EXPECT_EQ(dumpBatch(c.sql), c.expected) << c.sql;
}

// The select list's own forms: aliases before or after, quoted aliases, assignments.
const DumpCase kSelectItems[] = {
    {"select 'Column_Name  ' = c.name from t",
     "(select (items (as c.name Column_Name  )) (from t))"},
    {"select a = b + 1 from t", "(select (items (as (+ b 1) a)) (from t))"},
    {"select b alias2, c 'alias 3', d as [x y], e as \"q\", f as 'g' from t",
     "(select (items (as b alias2) (as c alias 3) (as d x y) (as e q) (as f g)) (from t))"},
    {"select c.name identity_field, convert(varchar(24), o.crdate, 101) create_date from o",
     "(select (items (as c.name identity_field) (as convert(varchar(24), o.crdate, 101) "
     "create_date)) (from o))"},
    {"select @a = 1, @b = @a + 1", "(select (items (set @a 1) (set @b (+ @a 1))))"},
    {"select t.*, db..u.*, * from t, db..u", "(select (items t.* db..u.* *) (from t db..u))"},
    {"select 1 = 1", "error 102 line 1: Incorrect syntax near '='."},
};

// What stands left of '=' decides the meaning: a name or string is an alias and gives the same (as
// ...) node as "expr as alias", a variable is an assignment and gives (set ...). Any other value
// there, as in "select 1 = 1", is an error. Quoted aliases lose their quotes but keep inner and
// trailing blanks.
TEST(SelectItems, AliasAndAssignmentForms) {
    for (const DumpCase& c : kSelectItems) EXPECT_EQ(dumpBatch(c.sql), c.expected) << c.sql;
}

// Names of objects: 1 to 4 parts, empty owner, brackets with ]] and temp tables.
const DumpCase kObjectNames[] = {
    {"select * from t", "(select (items *) (from t))"},
    {"select * from dbo.t", "(select (items *) (from dbo.t))"},
    {"select * from db..t", "(select (items *) (from db..t))"},
    {"select * from db.dbo.t", "(select (items *) (from db.dbo.t))"},
    {"select * from srv.db.dbo.t", "(select (items *) (from srv.db.dbo.t))"},
    {"select * from [my db]..[it's ]]x]]]", "(select (items *) (from my db..it's ]x]))"},
    {"select * from #tmp, ##global", "(select (items *) (from #tmp ##global))"},
    {"select * from [select]", "(select (items *) (from select))"},
    {"select * from select", "error 156 line 1: Incorrect syntax near the keyword 'select'."},
    {"select * from a.b.c.d.e", "error 102 line 1: Incorrect syntax near '.'."},
    // reserved words are names after a dot; aggregate names are not reserved
    {"select d.precision, t.key, count, max(min) from master..spt_datatype_info d, t",
     "(select (items d.precision t.key count max(min)) (from (master..spt_datatype_info d) t))"},
    {"select key from t", "error 156 line 1: Incorrect syntax near the keyword 'key'."},
};

// With fewer than four parts the leftmost ones are missing: "dbo.t" has an owner and a name,
// "db..t" a database and a name with the owner's place left blank.
TEST(ObjectNames, PartsAreAssignedFromTheRight) {
    for (const DumpCase& c : kObjectNames) EXPECT_EQ(dumpBatch(c.sql), c.expected) << c.sql;
    // The dump joins the parts with dots again and can't show which field holds which part, so the
    // fields are read here.
    ParseResult r = parseBatch("select * from db..t");
    ASSERT_TRUE(r.ok());
    // The reference points into the tree held by r, so r must stay alive until the last check.
    const auto& n = r.statements[0]->as<SelectStmt>().query.from.at(0)->as<NamedTable>().name;
    EXPECT_EQ(n.database, "db");
    EXPECT_EQ(n.owner, "");
    EXPECT_EQ(n.name, "t");
}

// Synonyms fold to one spelling (dec to decimal, "double precision" to float, "char varying" to
// varchar), but decimal and numeric stay distinct. An unknown name is taken as a type and
// lower-cased. A missing length or precision isn't filled in.
TEST(TypeNames, LengthPrecisionAndScale) {
    const DumpCase cases[] = {
        {"INT", "int"},
        {"VarChar(30)", "varchar(30)"},
        {"char varying(5)", "varchar(5)"},
        {"decimal(10,2)", "decimal(10,2)"},
        {"dec(5)", "decimal(5)"},
        {"numeric", "numeric"},
        {"float(24)", "float(24)"},
        {"double precision", "float"},
        {"integer", "int"},
        {"MyUserType", "myusertype"},
    };
    for (const DumpCase& c : cases) {
        ParseResult r = parseBatch(std::string("declare @v ") + c.sql);
        // ASSERT leaves the whole test, so one refused type also skips the later rows and the
        // field checks below. It must come before statements[0], which has no bounds check.
        ASSERT_TRUE(r.ok()) << c.sql;
        EXPECT_EQ(dumpType(r.statements[0]->as<DeclareStmt>().variables.at(0).type), c.expected);
    }
    // The number in parentheses goes to different fields by type: numeric(12,3) sets precision 12
    // and scale 3, char(4) sets length 4. The dump prints both alike, so the unused field is
    // checked to be unset as well.
    ParseResult r = parseBatch("declare @v numeric(12,3), @w char(4)");
    ASSERT_TRUE(r.ok());
    const auto& vars = r.statements[0]->as<DeclareStmt>().variables;
    EXPECT_EQ(vars[0].type.precision, 12);
    EXPECT_EQ(vars[0].type.scale, 3);
    EXPECT_FALSE(vars[0].type.length);
    EXPECT_EQ(vars[1].type.length, 4);
    EXPECT_FALSE(vars[1].type.precision);
}

}  // namespace
}  // namespace qsrv::tsql::testing
