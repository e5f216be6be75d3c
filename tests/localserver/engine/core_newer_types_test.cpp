// uniqueidentifier, xml, sql_variant and the (max) types against SQL Server's documented
// results, and the errors it gives for types it does not have.
#include <gtest/gtest.h>

#include "core_recording_sink.h"

using namespace qsrv;

namespace {

// A value as the first row shows it, or the error the batch stopped with.
struct ExprCase {
    // Spliced straight after "select ", so a case may hold several columns or carry on into its
    // own from clause, as "id from x order by doc" does.
    const char* expr;
    const char* row;  // the ROW line without "ROW "; nullptr when an error is expected
    int error = 0;    // its number
    // Left at nullptr, the case checks the number alone; several cases that repeat an error
    // already spelled out in full do this.
    const char* message = nullptr;
};

// Cuts the first result row out of the sink's transcript, values still quoted and parted by "|".
// Without a row it returns the whole transcript behind "(no row) ", which matches no expected row
// and shows in the failure what came back instead.
std::string firstRow(const RecordingSink& sink) {
    const std::string text = sink.text();
    const auto at = text.find("ROW ");
    if (at == std::string::npos) return "(no row) " + text;
    // The 4 is the length of "ROW ". For "COLS :int\nROW 12\nDONE 1\n" the match is at 10 and the
    // line ends at 16, so two characters are taken from 14: "12".
    return text.substr(at + 4, text.find('\n', at) - at - 4);
}

// Runs each case as a batch of its own on the caller's session, so cases can read tables the test
// made earlier. A case with a row must give no error at all; a case without one must give exactly
// one error.
void expectCases(EngineFixture& f, std::initializer_list<ExprCase> cases) {
    for (const ExprCase& c : cases) {
        const auto sink = f.run(std::string("select ") + c.expr);
        if (c.row) {
            EXPECT_TRUE(sink.errors().empty()) << c.expr << "\n" << sink.text();
            EXPECT_EQ(firstRow(sink), c.row) << c.expr;
            continue;
        }
        // Guards the errors()[0] reads below. In a helper ASSERT returns from the helper alone:
        // the remaining cases of this list are skipped, while the calling test goes on with its
        // next statement.
        ASSERT_EQ(sink.errors().size(), 1u) << c.expr << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, c.error) << c.expr;
        if (c.message) {
            EXPECT_EQ(sink.errors()[0].text, c.message) << c.expr;
        }
    }
}

// A macro rather than a constant, so that the compiler joins it with the string literals on either
// side. Keep the spaces around it: a name written directly against a closing quote is read as a
// literal suffix. The digits are lower case here so that the upper case in the results must come
// from the conversion.
#define GUID "convert(uniqueidentifier, '6f9619ff-8b86-d011-b42d-00c04fc964ff')"

// Covers conversion both ways between uniqueidentifier and text or bytes, then comparison and
// NEWID. Text is accepted with or without braces, but 35 characters or a wrong separator gives
// 8169. A target that is too short gives 8170, and a type with no conversion at all gives 529.
TEST(NewerTypes, UniqueidentifierTextAndBytes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Short binary input is filled with zero bytes on the right: 0x01 becomes 01 00 00 00 and so
    // on, and the first group, read little-endian, shows as 00000001. In the "greater than" case a
    // 1 in the last group beats ff in the first, because the last group is compared first.
    expectCases(
        f,
        {
            // Upper case, and SQL Server's byte order: the first three groups little-endian.
            {"convert(varchar(36), " GUID ")", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
            {"convert(nvarchar(40), " GUID ")", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
            {"convert(varbinary(16), " GUID ")", "0xff19966f868b11d0b42d00c04fc964ff"},
            {"convert(varchar(36), convert(uniqueidentifier, 0xff19966f868b11d0b42d00c04fc964ff))",
             "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
            {"convert(varchar(36), convert(uniqueidentifier, 0x01))",
             "'00000001-0000-0000-0000-000000000000'"},
            {"convert(varchar(36), convert(uniqueidentifier, "
             "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'))",
             "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
            // Characters past the 36 are ignored.
            {"convert(varchar(36), convert(uniqueidentifier, "
             "'6F9619FF-8B86-D011-B42D-00C04FC964FFxyz'))",
             "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
            {"convert(uniqueidentifier, 'abc')", nullptr, 8169,
             "Conversion failed when converting from a character string to uniqueidentifier."},
            {"convert(uniqueidentifier, '6F9619FF-8B86-D011-B42D-00C04FC964F')", nullptr, 8169},
            {"convert(uniqueidentifier, '6F9619FF+8B86-D011-B42D-00C04FC964FF')", nullptr, 8169},
            {"convert(char(10), " GUID ")", nullptr, 8170,
             "Insufficient result space to convert uniqueidentifier value to char."},
            {"convert(int, " GUID ")", nullptr, 529,
             "Explicit conversion from data type uniqueidentifier to int is not allowed."},
            {GUID " + 1", nullptr, 8117,
             "Operand data type uniqueidentifier is invalid for add operator."},
            // Comparisons: a string meets it as a uniqueidentifier, in any case.
            {"case when " GUID " = '6F9619FF-8B86-D011-B42D-00C04FC964FF' then 1 else 0 end", "1"},
            {"case when '6f9619ff-8b86-d011-b42d-00c04fc964ff' = " GUID " then 1 else 0 end", "1"},
            {"case when convert(uniqueidentifier, '00000000-0000-0000-0000-000000000001') > "
             "convert(uniqueidentifier, 'ff000000-0000-0000-0000-000000000000') then 1 else 0 end",
             "1"},
            {"case when " GUID " = 1 then 1 else 0 end", nullptr, 206,
             "Operand type clash: uniqueidentifier is incompatible with int"},
            // NEWID: a version 4 GUID of the RFC's variant, a new one each call.
            {"substring(convert(varchar(36), newid()), 15, 1)", "'4'"},
            {"case when newid() = newid() then 1 else 0 end", "0"},
        });
    // The variant digit may be any of four, so it cannot be a fixed row in the list above. It is
    // character 20 of the text: 8+1+4+1+4+1 = 19 characters come before the fourth group. The
    // version digit, checked above, is character 15 by the same count.
    const auto sink = f.run(
        "declare @g varchar(36)\nselect @g = convert(varchar(36), newid())\n"
        "select substring(@g, 20, 1)");
    // The row reads like '9' with its quotes, so index 1 is the digit. If no row came back, index
    // 1 of "(no row) " is "n", which is not in the set, and the check fails as it should.
    EXPECT_NE(std::string("89AB").find(firstRow(sink).substr(1, 1)), std::string::npos)
        << sink.text();
}

// SQL Server orders GUIDs by their last group first, then the fourth, third, second and
// first; an index (the primary key) and ORDER BY agree with the comparisons.
TEST(NewerTypes, UniqueidentifierOrdersByLastGroupFirst) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // n is the rank each key should sort to, and the rows go in from highest to lowest, so
    // insertion order cannot pass for sorted order. Each key but the all-zero one has a single 01
    // byte, and the later its group, the higher its rank.
    ASSERT_TRUE(f.run("create table g (u uniqueidentifier primary key, n int)\n"
                      "insert g values ('00000000-0000-0000-0000-000000000001', 5)\n"
                      "insert g values ('00000000-0000-0000-0100-000000000000', 4)\n"
                      "insert g values ('00000000-0000-0100-0000-000000000000', 3)\n"
                      "insert g values ('00000000-0100-0000-0000-000000000000', 2)\n"
                      "insert g values ('01000000-0000-0000-0000-000000000000', 1)\n"
                      "insert g values ('00000000-0000-0000-0000-000000000000', 0)")
                    .errors()
                    .empty());
    auto sink = f.run("select n from g order by u");
    EXPECT_EQ(sink.text(), "COLS n:int\nROW 0\nROW 1\nROW 2\nROW 3\nROW 4\nROW 5\nDONE 6\n");
    // The bound is the key of rank 3, so ranks 4 and 5 remain, and desc turns them round. A plain
    // text comparison would also let in ranks 2 and 1, whose 1 stands further left.
    sink =
        f.run("select n from g where u > '00000000-0000-0100-0000-000000000000' order by u desc");
    EXPECT_EQ(sink.text(), "COLS n:int\nROW 5\nROW 4\nDONE 2\n");
    // The bound is the key of rank 4 and is itself left out, which leaves ranks 0 to 3.
    sink = f.run("select min(n), max(n) from g where u < '00000000-0000-0000-0100-000000000000'");
    EXPECT_EQ(firstRow(sink), "0|3");
    sink = f.run("select count(*) from g where u = '00000000-0000-0000-0100-000000000000'");
    EXPECT_EQ(firstRow(sink), "1");
    // The catalog knows the type.
    sink = f.run("select type, length, usertype from syscolumns where name = 'u'");
    EXPECT_EQ(firstRow(sink), "36|16|36");
    // The string is converted implicitly on insert and fails with the same 8169 as an explicit
    // CONVERT.
    sink = f.run("insert g values ('not a guid', 9)");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 8169);
}

TEST(NewerTypes, XmlIsKeptAsTextWithoutMethodsOrOrder) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The first document is a plain literal holding a two-byte UTF-8 character, the second a
    // Unicode literal, the third null, so both kinds of text and the null go through the same
    // column.
    ASSERT_TRUE(f.run("create table x (id int, doc xml null)\n"
                      "insert x values (1, '<a>caf\xc3\xa9</a>')\n"
                      "insert x values (2, N'<b/>')\n"
                      "insert x values (3, null)")
                    .errors()
                    .empty());
    auto sink = f.run("select doc from x where id = 1");
    EXPECT_EQ(sink.text(), "COLS doc:xml?\nROW '<a>caf\xc3\xa9</a>'\nDONE 1\n");
    // IS NULL is the one test xml allows; equality, ORDER BY, GROUP BY and DISTINCT below all end
    // in 305.
    sink = f.run("select count(*) from x where doc is null");
    EXPECT_EQ(firstRow(sink), "1");
    // A method call is refused by the type of the column it is called on, which is why id.value
    // names int in its message. dbo.nosuch(1) has the same name.name(...) shape, but dbo is no
    // column, so it must end as an unknown function, 4121, and not as a method call.
    expectCases(
        f, {
               {"convert(nvarchar(max), convert(xml, '<a>1</a>'))", "'<a>1</a>'"},
               {"convert(varchar(10), convert(xml, '<a>1</a>'))", "'<a>1</a>'"},
               {"convert(int, convert(xml, '<a/>'))", nullptr, 529,
                "Explicit conversion from data type xml to int is not allowed."},
               {"doc from x where doc = '<b/>'", nullptr, 305,
                "The XML data type cannot be compared or sorted, except when using the IS NULL "
                "operator."},
               {"id from x order by doc", nullptr, 305},
               {"doc from x group by doc", nullptr, 305},
               {"distinct doc from x", nullptr, 305},
               {"max(doc) from x", nullptr, 8117,
                "Operand data type xml is invalid for max operator."},
               {"doc.value('(/a)[1]', 'int') from x", nullptr, 258, "Cannot call methods on xml."},
               {"x.doc.query('/a') from x", nullptr, 258},
               {"id.value('a', 'int') from x", nullptr, 258, "Cannot call methods on int."},
               {"dbo.nosuch(1)", nullptr, 4121,
                "Cannot find either column \"dbo\" or the user-defined function or aggregate "
                "\"dbo.nosuch\", or the name is ambiguous."},
           });
    // The two selects share a batch so that the first one's row is already out when the method
    // call in the second fails.
    sink = f.run(
        "declare @x xml\nset @x = '<r/>'\nselect @x, datalength(@x)\n"
        "select @x.exist('/r')");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].number, 258);
    // The error must not take back the earlier row. DATALENGTH is 4, one byte for each character
    // of <r/>.
    EXPECT_NE(sink.text().find("ROW '<r/>'|4"), std::string::npos) << sink.text();
}

TEST(NewerTypes, SqlVariantPropertiesOfTheBaseType) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Builds four result columns from one expression, which is therefore written, and evaluated,
    // four times. Each property is converted to a plain type because SQL_VARIANT_PROPERTY itself
    // returns a sql_variant.
    auto props = [](const std::string& v) {
        return "convert(varchar(20), sql_variant_property(" + v +
               ", 'BaseType')), convert(int, sql_variant_property(" + v +
               ", 'Precision')), convert(int, sql_variant_property(" + v +
               ", 'Scale')), convert(int, sql_variant_property(" + v + ", 'MaxLength'))";
    };
    // value is a std::string because some entries may be built text, and the struct must own it.
    // MaxLength counts storage bytes: decimal(8,2) takes 5, N'ab' takes 2 x 2 = 4, and char(10)
    // stays 10 although 'abc' fills three. The bare 12.5 shows that a value not yet a sql_variant
    // is accepted too.
    const struct {
        std::string value;
        const char* row;
    } kCases[] = {
        {"convert(sql_variant, 1)", "'int'|10|0|4"},
        {"convert(sql_variant, convert(bigint, 1))", "'bigint'|19|0|8"},
        {"convert(sql_variant, convert(decimal(8,2), 46279.1))", "'decimal'|8|2|5"},
        {"12.5", "'numeric'|3|1|5"},
        {"convert(sql_variant, 1.5e0)", "'float'|53|0|8"},
        {"convert(sql_variant, convert(money, 1))", "'money'|19|4|8"},
        {"convert(sql_variant, getdate())", "'datetime'|23|3|8"},
        {"convert(sql_variant, 'abc')", "'varchar'|0|0|3"},
        {"convert(sql_variant, convert(char(10), 'abc'))", "'char'|0|0|10"},
        {"convert(sql_variant, N'ab')", "'nvarchar'|0|0|4"},
        {"convert(sql_variant, 0x0102)", "'varbinary'|0|0|2"},
        {"convert(sql_variant, " GUID ")", "'uniqueidentifier'|0|0|16"},
    };
    for (const auto& c : kCases) {
        const auto sink = f.run("select " + props(c.value));
        EXPECT_TRUE(sink.errors().empty()) << c.value << "\n" << sink.text();
        EXPECT_EQ(firstRow(sink), c.row) << c.value;
    }
    // TotalBytes is 6 for an int, two more than its MaxLength of 4, since it counts the type
    // information as well. A property that does not apply, an unknown property name and a null
    // value all give NULL, not an error.
    expectCases(
        f,
        {
            {"convert(int, sql_variant_property(convert(sql_variant, 1), 'TotalBytes'))", "6"},
            {"convert(varchar(40), sql_variant_property(convert(sql_variant, 'a'), 'Collation'))",
             "'SQL_Latin1_General_CP1_CI_AS'"},
            {"sql_variant_property(convert(sql_variant, 1), 'Collation')", "NULL"},
            {"sql_variant_property(convert(sql_variant, 1), 'NoSuchProperty')", "NULL"},
            {"sql_variant_property(null, 'BaseType')", "NULL"},
        });
}

TEST(NewerTypes, SqlVariantComparesByFamilyThenValue) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // T-SQL cannot select a condition directly, so each one is wrapped to show as 1 or 0. The
    // result is a new string, which is why expr below is a std::string: a pointer into it would
    // dangle.
    auto is = [](const char* cond) {
        return std::string("case when ") + cond + " then 1 else 0 end";
    };
    const struct {
        std::string expr;
        const char* row;
    } kCases[] = {
        // Different families: the higher family is the greater, whatever the values.
        {is("convert(sql_variant, 2.5e0) > convert(sql_variant, 100)"), "1"},
        {is("convert(sql_variant, 'zzz') < convert(sql_variant, 1)"), "1"},
        {is("convert(sql_variant, N'a') > convert(sql_variant, 'z')"), "1"},
        {is("convert(sql_variant, getdate()) > convert(sql_variant, 1e300)"), "1"},
        {is("convert(sql_variant, 0x00) > convert(sql_variant, " GUID ")"), "1"},
        // The same family: by value after converting to the higher type.
        {is("convert(sql_variant, 5) = convert(sql_variant, 5.0)"), "1"},
        {is("convert(sql_variant, 5) = 5"), "1"},
        {is("convert(sql_variant, convert(tinyint, 7)) < convert(sql_variant, 8)"), "1"},
        {is("convert(sql_variant, 'abc') = convert(sql_variant, 'ABC')"), "1"},
    };
    for (const auto& c : kCases) {
        const auto sink = f.run("select " + c.expr);
        EXPECT_TRUE(sink.errors().empty()) << c.expr << "\n" << sink.text();
        EXPECT_EQ(firstRow(sink), c.row) << c.expr;
    }
    // DATALENGTH counts the base value alone, so an int gives 4 here against a TotalBytes of 6.
    // Converting out of a sql_variant follows the value inside: '12' becomes 12, while 'x' fails
    // with 245 like any bad number. Arithmetic is refused even when the value inside is an int, so
    // it needs a CONVERT first.
    expectCases(
        f, {
               {"datalength(convert(sql_variant, 'abc')), datalength(convert(sql_variant, N'ab')), "
                "datalength(convert(sql_variant, 1)), datalength(convert(sql_variant, 0x0102))",
                "3|4|4|2"},
               {"convert(int, convert(sql_variant, '12'))", "12"},
               {"convert(varchar(10), convert(sql_variant, 3.25))", "'3.25'"},
               {"convert(int, convert(sql_variant, 'x'))", nullptr, 245},
               {"convert(sql_variant, convert(text, 'a'))", nullptr, 529},
               {"convert(sql_variant, convert(varchar(max), 'a'))", nullptr, 206,
                "Operand type clash: varchar(max) is incompatible with sql_variant"},
               {"convert(sql_variant, 1) + 1", nullptr, 8117,
                "Operand data type sql_variant is invalid for add operator."},
           });
}

TEST(NewerTypes, SqlVariantColumnKeepsEachValuesType) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // One row for each base type of interest, and a null. The inserts name no sql_variant, so the
    // column has to record the type each value arrived with.
    ASSERT_TRUE(f.run("create table v (id int, a sql_variant null)\n"
                      "insert v values (1, 1)\n"
                      "insert v values (2, 'abc')\n"
                      "insert v values (3, convert(decimal(9,2), 3.5))\n"
                      "insert v values (4, 2.5e0)\n"
                      "insert v values (5, N'wide')\n"
                      "insert v values (6, null)")
                    .errors()
                    .empty());
    // Row 3 prints as 3.50, not 3.5, because the scale of decimal(9,2) is stored with the value.
    auto sink = f.run(
        "select id, convert(varchar(20), sql_variant_property(a, 'BaseType')), "
        "convert(varchar(20), a) from v order by id");
    EXPECT_EQ(sink.text(),
              "COLS id:int :varchar(20)? :varchar(20)?\nROW 1|'int'|'1'\nROW 2|'varchar'|'abc'\n"
              "ROW 3|'decimal'|'3.50'\nROW 4|'float'|'2.5'\nROW 5|'nvarchar'|'wide'\n"
              "ROW 6|NULL|NULL\nDONE 6\n");
    // 'abc' and N'wide' are of lower families than 2, 3.5 of the same, 2.5e0 of a higher.
    sink = f.run("select id from v where a > 2 order by id");
    EXPECT_EQ(sink.text(), "COLS id:int\nROW 3\nROW 4\nDONE 2\n");
    // ORDER BY, MIN and MAX: family first (text, then Unicode text, then numbers, then
    // floats), then the value.
    sink = f.run("select id from v where a is not null order by a");
    // Rows 1 and 3 are int and decimal, one family, and sort by value as 1 then 3.5. Row 4 is a
    // float and comes after them even though 2.5 is less than 3.5.
    EXPECT_EQ(sink.text(), "COLS id:int\nROW 2\nROW 5\nROW 1\nROW 3\nROW 4\nDONE 5\n");
    // The null row counts for neither end. The maximum is the float 2.5 and not the decimal 3.5,
    // by the same family rule as ORDER BY.
    sink = f.run("select convert(varchar(10), min(a)), convert(varchar(10), max(a)) from v");
    EXPECT_EQ(firstRow(sink), "'abc'|'2.5'");
    // Negative numbers, fractions and very different scales within one family. Ordering by the
    // digits as text would reverse -3, -2.5 and -2.49, and the 30 decimals of the last must not
    // disturb its place between -2.5 and 0.
    ASSERT_TRUE(f.run("create table vo (a sql_variant)\ninsert vo values (-2.5)\n"
                      "insert vo values (10)\ninsert vo values (-3)\ninsert vo values (0.001)\n"
                      "insert vo values (0)\ninsert vo values (convert(decimal(38,30), -2.49))\n"
                      "insert vo values ('b ')\ninsert vo values ('A')\ninsert vo values ('a c')")
                    .errors()
                    .empty());
    sink = f.run("select convert(varchar(40), a) from vo order by a");
    // The text values come first, without regard to case, and 'b ' keeps its trailing blank.
    EXPECT_EQ(sink.text(),
              "COLS :varchar(40)?\nROW 'A'\nROW 'a c'\nROW 'b '\nROW '-3'\nROW '-2.5'\n"
              "ROW '-2.490000000000000000000000000000'\nROW '0'\nROW '0.001'\nROW '10'\n"
              "DONE 9\n");
    // A variable takes the base value; assignment to another type converts it.
    sink = f.run(
        "declare @v sql_variant, @i int\nselect @v = a from v where id = 1\n"
        "set @i = @v\nselect @i + 1, convert(varchar(10), "
        "sql_variant_property(@v, 'BaseType'))");
    // @i + 1 is 1 + 1 = 2. The sum goes through the int variable because adding to @v itself would
    // be error 8117.
    EXPECT_EQ(firstRow(sink), "2|'int'") << sink.text();
    sink = f.run("select type, length from syscolumns where name = 'a'");
    EXPECT_EQ(firstRow(sink), "98|8016");
}

// (max) values are kept whole everywhere; the catalog says -1 as SQL Server's does.
TEST(NewerTypes, MaxTypesKeepEveryByte) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The inner CONVERT to a (max) type matters: REPLICATE over an ordinary string stops at 8000
    // bytes, and the column would then hold less than the test expects.
    ASSERT_TRUE(f.run("create table m (b varbinary(max), c varchar(max), n nvarchar(max))\n"
                      "insert m values (convert(varbinary(max), replicate(convert(varchar(max), "
                      "'a'), 100000)), replicate(convert(varchar(max), 'b'), 70000), "
                      "replicate(convert(nvarchar(max), N'\xd0\xb6'), 50000))")
                    .errors()
                    .empty());
    auto sink = f.run("select datalength(b), datalength(c), datalength(n), len(n) from m");
    // The third and fourth figures are the same column: 50000 characters of two bytes each make
    // 100000 bytes.
    EXPECT_EQ(firstRow(sink), "100000|70000|100000|50000");
    sink = f.run("select length from syscolumns where id = object_id('m') order by colid");
    EXPECT_EQ(sink.text(), "COLS length:smallint\nROW -1\nROW -1\nROW -1\nDONE 3\n");
    sink = f.run("exec sp_columns m");
    EXPECT_NE(sink.text().find("'b'|-3|'varbinary'|2147483647|2147483647"), std::string::npos)
        << sink.text();
    // Precision is in characters and length in bytes, so the second number is twice the first:
    // 1073741823 x 2 = 2147483646. For the varbinary column above both are 2147483647.
    EXPECT_NE(sink.text().find("'n'|-9|'nvarchar'|1073741823|2147483646"), std::string::npos)
        << sink.text();
    // Variables and parameters of (max) types, and CONVERT to them.
    sink = f.run(
        "declare @v varbinary(max)\nselect @v = b from m\n"
        "set @v = @v + 0x01\nselect datalength(@v)");
    // 100000 bytes from the column plus the one appended, so neither the assignment nor the
    // concatenation cut the value.
    EXPECT_EQ(firstRow(sink), "100001") << sink.text();
    // Created in a run of its own, because the rest of a batch after CREATE PROCEDURE becomes part
    // of the procedure's body.
    ASSERT_TRUE(
        f.run("create procedure pm @p varchar(max) as select datalength(@p)").errors().empty());
    sink = f.run("declare @s varchar(max)\nselect @s = c from m\nexec pm @s");
    EXPECT_EQ(firstRow(sink), "70000") << sink.text();
    sink = f.run("select datalength(convert(varchar(max), b)) from m");
    EXPECT_EQ(firstRow(sink), "100000") << sink.text();
    // EXEC of a (max) string runs all of it, Unicode and all; PRINT keeps Unicode too.
    sink = f.run(
        "declare @s varchar(max)\n"
        "set @s = 'select len(''' + replicate(convert(varchar(max), 'a'), 9000) + ''')'\n"
        "exec(@s)");
    // The statement built is 12 + 9000 + 2 = 9014 characters long, past the 8000 an ordinary
    // varchar can hold; a cut would lose the closing quote and bracket. The failure text is
    // limited to 300 characters because the full transcript could be very long.
    EXPECT_EQ(firstRow(sink), "9000") << sink.text().substr(0, 300);
    // The doubled quotes make the executed text a select of an N literal, so the character has to
    // survive both the variable and the second parse.
    sink = f.run("declare @s nvarchar(max)\nset @s = N'select N''\xd0\xb6'''\nexec(@s)");
    EXPECT_EQ(firstRow(sink), "'\xd0\xb6'") << sink.text();
    sink = f.run("print N'\xd0\xb6'");
    // Stops the test here if PRINT sent nothing, since reading events[0] of an empty list would be
    // undefined.
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events[0].message.text, "\xd0\xb6");
}

// sp_addtype takes uniqueidentifier and sql_variant as base types.
TEST(NewerTypes, UserTypesOverTheNewerTypes) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // The values pass through the user types to their base types: the string is converted to a
    // uniqueidentifier, and the 5 keeps int as its type inside the sql_variant.
    ASSERT_TRUE(f.run("exec sp_addtype myguid, uniqueidentifier\n"
                      "exec sp_addtype myvar, sql_variant\n"
                      "create table ut (a myguid null, b myvar null)\n"
                      "insert ut values ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 5)")
                    .errors()
                    .empty());
    const auto sink = f.run(
        "select convert(varchar(36), a), convert(varchar(10), sql_variant_property(b, "
        "'BaseType')) from ut");
    EXPECT_EQ(firstRow(sink), "'6F9619FF-8B86-D011-B42D-00C04FC964FF'|'int'") << sink.text();
}

// A type the server does not have is an error, never another type.
TEST(NewerTypes, UnknownTypeNamesAreErrors) {
    EngineFixture f;
    ASSERT_TRUE(f.session);
    // Declarations give 2715 with the position of the bad name, counted from 1 within its own
    // list: @c is the third variable, so #3. For sp_executesql the list is the parameter string,
    // not the arguments of the call. CAST and CONVERT have no such position and give 243.
    const struct {
        const char* sql;
        int number;
        const char* text;
    } kCases[] = {
        {"create table t1 (a int, b nosuchtype)", 2715,
         "Column, parameter, or variable #2: Cannot find data type nosuchtype."},
        {"create table t2 (a nosuchtype)", 2715,
         "Column, parameter, or variable #1: Cannot find data type nosuchtype."},
        {"declare @a int, @b int, @c nosuchtype", 2715,
         "Column, parameter, or variable #3: Cannot find data type nosuchtype."},
        {"create procedure p1 @a int, @b nosuchtype as select 1", 2715,
         "Column, parameter, or variable #2: Cannot find data type nosuchtype."},
        {"exec sp_executesql N'select @b', N'@a int, @b nosuchtype', 1, 2", 2715,
         "Column, parameter, or variable #2: Cannot find data type nosuchtype."},
        {"select cast(1 as nosuchtype)", 243, "Type nosuchtype is not a defined system type."},
        {"select convert(nosuchtype, 1)", 243, "Type nosuchtype is not a defined system type."},
    };
    for (const auto& c : kCases) {
        const auto sink = f.run(c.sql);
        ASSERT_EQ(sink.errors().size(), 1u) << c.sql << "\n" << sink.text();
        EXPECT_EQ(sink.errors()[0].number, c.number) << c.sql;
        EXPECT_EQ(sink.errors()[0].severity, 16) << c.sql;
        EXPECT_EQ(sink.errors()[0].text, c.text) << c.sql;
    }
    ASSERT_TRUE(f.run("create table t3 (a int, b int)").errors().empty());
    // The new column is the only one named in the statement, yet it is reported as #3, since the
    // count goes on from the two columns t3 already has.
    const auto sink = f.run("alter table t3 add c nosuchtype null");
    ASSERT_EQ(sink.errors().size(), 1u) << sink.text();
    EXPECT_EQ(sink.errors()[0].text,
              "Column, parameter, or variable #3: Cannot find data type nosuchtype.");
    // Neither failed CREATE may leave an object behind. The row has to start right after the
    // header line, at offset 17, so nothing else may come between the two.
    EXPECT_EQ(f.run("select object_id('t1'), object_id('p1')").text().find("ROW NULL|NULL"),
              std::string("COLS :int? :int?\n").size());
}

}  // namespace
