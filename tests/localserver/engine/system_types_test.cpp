/*
 * Checks the type tables, parsers and system tables that the catalog procedures build on.
 * Parameterised suites feed parseColumnType, likeMatch and parseObjectName one case at a time.
 * Other tests hold two sources against each other: parsed types are joined to spt_datatype_info
 * through systypes, and systypes is compared with the engine's type facts. Tests that need SQL
 * create their own FakeProcContext and query its connection, and the last two change the
 * underlying data and query again to see that the tables follow.
 */
#include <gtest/gtest.h>

#include "datatype_info.h"
#include "proc_support.h"
#include "system_fake_context.h"
#include "system_types.h"
#include "type_facts.h"

using namespace qsrv::system;

namespace {

// When type is 0 the test ends once the text has been refused, so length, prec and scale are then
// not read.
struct TypeCase {
    const char* text;
    bool nullable;
    int type;  // 0: rejected
    int length;
    int prec;
    int scale;
};

// gtest prints a failing parameter through this operator, which it finds because it shares the
// type's namespace; otherwise the message would show raw bytes. Nullability is included because
// "int" occurs in both forms.
std::ostream& operator<<(std::ostream& os, const TypeCase& c) {
    return os << c.text << (c.nullable ? " null" : " not null");
}

class ColumnTypeParse : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ColumnTypeParse, GivesCatalogValues) {
    const auto& c = GetParam();
    auto stored = parseColumnType(c.text, c.nullable);
    if (c.type == 0) {
        EXPECT_FALSE(stored) << c.text;
        return;
    }
    // Has to be fatal, as the lines below dereference the result.
    ASSERT_TRUE(stored) << c.text;
    EXPECT_EQ(stored->type, c.type);
    EXPECT_EQ(stored->length, c.length);
    EXPECT_EQ(stored->prec, c.prec);
    EXPECT_EQ(stored->scale, c.scale);
}

// Nullability selects the stored type: int is 56 when NOT NULL and 38 when nullable. Missing sizes
// get defaults, so char is char(1) and decimal is decimal(18,0). Storage follows precision:
// decimal(9,2) takes 5 bytes, precision 18 takes 9, and float(5) shrinks to 4 bytes. Refused are a
// length of 0 or above 255, a scale above the precision, a length on int, the internal name intn,
// and broken parentheses.
INSTANTIATE_TEST_SUITE_P(
    Types, ColumnTypeParse,
    ::testing::Values(
        TypeCase{"int", false, 56, 4, 10, 0}, TypeCase{"int", true, 38, 4, 10, 0},
        TypeCase{"INT", false, 56, 4, 10, 0}, TypeCase{"varchar(30)", false, 39, 30, 30, 0},
        TypeCase{"char(10)", false, 47, 10, 10, 0}, TypeCase{"char", false, 47, 1, 1, 0},
        TypeCase{"binary(6)", true, 37, 6, 6, 0}, TypeCase{"decimal(9,2)", false, 106, 5, 9, 2},
        TypeCase{"numeric( 18 , 0 )", true, 108, 9, 18, 0},
        TypeCase{"decimal", false, 106, 9, 18, 0}, TypeCase{"float(5)", false, 59, 4, 7, 0},
        TypeCase{"float", true, 109, 8, 15, 0}, TypeCase{"money", true, 110, 8, 19, 4},
        TypeCase{"smalldatetime", true, 111, 4, 16, 0}, TypeCase{"sysname", false, 39, 30, 30, 0},
        TypeCase{"text", true, 35, 16, 0, 0}, TypeCase{"char(0)", false, 0, 0, 0, 0},
        TypeCase{"varchar(256)", false, 0, 0, 0, 0}, TypeCase{"decimal(5,6)", false, 0, 0, 0, 0},
        TypeCase{"intn", false, 0, 0, 0, 0}, TypeCase{"int(4)", false, 0, 0, 0, 0},
        TypeCase{"varchar(x)", false, 0, 0, 0, 0}, TypeCase{"varchar(10", false, 0, 0, 0, 0},
        TypeCase{"nosuchtype", false, 0, 0, 0, 0}));

// The client's column query joins every column to exactly one spt_datatype_info row
// (by systypes.type, identity and fixed length); none would drop the column from its
// grid, two would show it twice.
TEST(DatatypeInfo, EveryDeclarableColumnJoinsExactlyOneRow) {
    FakeProcContext ctx;
    ASSERT_TRUE(ctx.ok) << ctx.setupError;
    const char* declared[] = {"tinyint",      "smallint",      "int",           "bit",
                              "real",         "float",         "money",         "smallmoney",
                              "datetime",     "smalldatetime", "decimal(10,2)", "numeric(5,0)",
                              "char(4)",      "varchar(40)",   "text",          "binary(3)",
                              "varbinary(9)", "image",         "sysname"};
    for (const char* text : declared) {
        for (bool nullable : {false, true}) {
            for (bool identity : {false, true}) {
                auto stored = parseColumnType(text, nullable);
                ASSERT_TRUE(stored) << text;
                // Looks at the base type from systypes and not the stored one, which for decimal
                // is 106 even when NOT NULL. The five numbers are tinyint, smallint, int, decimal
                // and numeric.
                bool canBeIdentity = stored->base->type == 48 || stored->base->type == 52 ||
                                     stored->base->type == 56 || stored->base->type == 55 ||
                                     stored->base->type == 63;
                // Skips combinations that cannot be declared, as an identity column must be NOT
                // NULL. Only the type is considered, not the scale, so decimal(10,2) is tried as
                // identity too.
                if (identity && (!canBeIdentity || nullable)) continue;
                // A NULL in fixlen matches any length, because coalesce then compares ?3 with
                // itself, and a NULL in AUTO_INCREMENT counts as 0. The ODBCVer condition keeps
                // rows meant for another version from being counted as well. min() only serves to
                // fetch the name beside the count.
                Query q(ctx.connection(),
                        "select count(*), min(d.TYPE_NAME) from master.spt_datatype_info d, "
                        "main.systypes t where t.usertype = ?1 and t.type = d.ss_dtype and "
                        "coalesce(d.AUTO_INCREMENT, 0) = ?2 and ?3 = coalesce(d.fixlen, ?3) and "
                        "(d.ODBCVer is null or d.ODBCVer = 2)");
                q.bind(1, int64_t{stored->base->usertype})
                    .bind(2, int64_t{identity})
                    .bind(3, int64_t{stored->length});
                // An aggregate without GROUP BY yields a row even when nothing matches, so a
                // failure here means the statement itself failed.
                ASSERT_TRUE(q.step()) << q.error();
                EXPECT_EQ(q.integer(0), 1)
                    << text << " nullable=" << nullable << " identity=" << identity;
                if (identity) {
                    EXPECT_NE(q.text(1).find("identity"), std::string::npos) << text;
                }
            }
        }
    }
}

// systypes is SQL Server's own list; the engine and the wire read the type facts. The two
// must name the same numbers, or a column's catalog entry and its wire form part ways.
TEST(SystemTypes, AgreeWithTheTypeFacts) {
    for (const qsrv::TypeFacts& f : qsrv::allTypeFacts()) {
        const SystemType* t = findSystemType(f.name);
        // The one type that must be absent from systypes; it has to be skipped before the null
        // check below.
        if (f.type == qsrv::SqlType::BigInt) {
            EXPECT_EQ(t, nullptr) << "6.5's systypes has no bigint";
            continue;
        }
        ASSERT_NE(t, nullptr) << f.name;
        EXPECT_EQ(t->type, f.systemNumber) << f.name;
        EXPECT_EQ(t->usertype, f.usertype) << f.name;
        // Length, precision and scale are compared only for types of fixed size; the others get
        // theirs from the declaration.
        if (f.fixedSize) {
            EXPECT_EQ(t->length, f.fixedSize) << f.name;
            EXPECT_EQ(t->prec, f.precision) << f.name;
            EXPECT_EQ(t->scale, f.scale) << f.name;
        }
        // The nullable number need not belong to the same entry; it is enough that some row of
        // systypes has it as its type.
        bool nullableListed = false;
        for (const SystemType& s : systemTypes()) nullableListed |= s.type == f.nullableNumber;
        EXPECT_TRUE(nullableListed) << f.name << " as nullable";
    }
}

// sp_columns reads the row by the stored type, where NULL columns have the n-types.
TEST(DatatypeInfo, NullableStorageTypesFindTheirBaseName) {
    struct Case {
        int type, length;
        const char* name;
    };
    // One n-type serves several base types, and the length tells them apart: 38 is tinyint at 1
    // byte, smallint at 2 and int at 4.
    for (auto c : {Case{38, 1, "tinyint"}, Case{38, 2, "smallint"}, Case{38, 4, "int"},
                   Case{109, 4, "real"}, Case{109, 8, "float"}, Case{110, 4, "smallmoney"},
                   Case{110, 8, "money"}, Case{111, 4, "smalldatetime"}, Case{111, 8, "datetime"},
                   Case{106, 5, "decimal"}, Case{108, 9, "numeric"}}) {
        const DatatypeInfo* d = findDatatypeInfo(c.type, c.length, false);
        ASSERT_NE(d, nullptr) << c.type << "/" << c.length;
        EXPECT_EQ(d->typeName, c.name);
    }
}

struct LikeCase {
    const char* text;
    const char* pattern;
    bool match;
};

std::ostream& operator<<(std::ostream& os, const LikeCase& c) {
    return os << "'" << c.text << "' like '" << c.pattern << "'";
}

class LikePattern : public ::testing::TestWithParam<LikeCase> {};

TEST_P(LikePattern, Matches) {
    EXPECT_EQ(likeMatch(GetParam().text, GetParam().pattern), GetParam().match)
        << GetParam().text << " LIKE " << GetParam().pattern;
}

// The pattern must cover the whole text, so "order" does not match "orders" and "a%b" does not
// match "abc". Case is ignored. % also matches nothing at all, as both do in "ab" like "a%b%",
// while _ takes exactly one character. "%r%r%" needs the matcher to find both r's of "orders".
INSTANTIATE_TEST_SUITE_P(
    Patterns, LikePattern,
    ::testing::Values(LikeCase{"orders", "%", true}, LikeCase{"", "%", true},
                      LikeCase{"orders", "ORD%", true}, LikeCase{"orders", "o_ders", true},
                      LikeCase{"orders", "%ers", true}, LikeCase{"orders", "%r%r%", true},
                      LikeCase{"orders", "order", false}, LikeCase{"orders", "_", false},
                      LikeCase{"ab", "a%b%", true}, LikeCase{"abc", "a%b", false}));

struct NameCase {
    const char* text;
    bool valid;
    const char* database;
    const char* owner;
    const char* name;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) {
    return os << c.text;
}

class ObjectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ObjectNames, Parse) {
    const auto& c = GetParam();
    auto n = parseObjectName(c.text);
    ASSERT_EQ(n.has_value(), c.valid) << c.text;
    // Refused names end here, since there are no parts to compare; their remaining fields in the
    // table are not read.
    if (!n) return;
    EXPECT_EQ(n->database, c.database);
    EXPECT_EQ(n->owner, c.owner);
    EXPECT_EQ(n->name, c.name);
}

// Parts left out come back as empty strings, as the owner does in "sales..orders". Inside brackets
// a dot does not separate and ]] stands for one ], so "[a]]b]" is a]b. More than three parts, an
// unclosed bracket and an empty object name are refused.
INSTANTIATE_TEST_SUITE_P(
    Names, ObjectNames,
    ::testing::Values(NameCase{"orders", true, "", "", "orders"},
                      NameCase{"sales..orders", true, "sales", "", "orders"},
                      NameCase{"sales.dbo.orders", true, "sales", "dbo", "orders"},
                      NameCase{"dbo.orders", true, "", "dbo", "orders"},
                      NameCase{"[rep's notes]", true, "", "", "rep's notes"},
                      NameCase{"sales..[a]]b]", true, "sales", "", "a]b"},
                      NameCase{"[a.b]", true, "", "", "a.b"},
                      NameCase{"\"quoted\"", true, "", "", "quoted"},
                      NameCase{"a.b.c.d", false, "", "", ""}, NameCase{"[open", false, "", "", ""},
                      NameCase{"sales..", false, "", "", ""}));

TEST(SystemProcedureLookup, AcceptsQualifiedFormsOnly) {
    struct Case {
        const char* name;
        bool found;
    };
    // Case and brackets do not matter. A qualifier is accepted only if it leads to master or dbo;
    // another database or owner finds nothing. The name must match in full, so sp_helpx is not
    // taken for sp_help.
    for (auto c :
         {Case{"sp_help", true}, Case{"SP_HELP", true}, Case{"dbo.sp_help", true},
          Case{"master..sp_help", true}, Case{"master.dbo.sp_helpdb", true}, Case{"[sp_who]", true},
          Case{"sales..sp_help", false}, Case{"guest.sp_help", false}, Case{"sp_helpx", false},
          Case{"sp_sproc_columns", true}, Case{"sp_nosuch", false}})
        EXPECT_EQ(findSystemProcedure(c.name) != nullptr, c.found) << c.name;
}

TEST(Sysprocesses, ReadsTheLiveSessionList) {
    FakeProcContext ctx;
    ASSERT_TRUE(ctx.ok) << ctx.setupError;
    qsrv::system::ProcessInfo a;
    a.info.spid = 7;
    a.info.login = "sa";
    a.info.appName = "isql";
    a.dbid = 1;
    qsrv::system::ProcessInfo b = a;
    b.info.spid = 9;
    b.info.login = "clerk";
    b.info.appName = "a program with a long name";
    b.dbid = 5;
    b.command = "SELECT";
    ctx.processList = {a, b};
    // cmd is trimmed because it is padded like program_name, which is left as it is to show the
    // padding.
    Query q(ctx.connection(),
            "select spid, program_name, rtrim(cmd), dbid, loginame from master.sysprocesses "
            "order by spid");
    ASSERT_TRUE(q.step()) << q.error();
    EXPECT_EQ(q.integer(0), 7);
    EXPECT_EQ(q.text(1), "isql            ");  // char(16)
    EXPECT_EQ(q.text(2), "AWAITING COMMAND");
    ASSERT_TRUE(q.step());
    // Cut to the first 16 characters of "a program with a long name".
    EXPECT_EQ(q.text(1), "a program with a");
    EXPECT_EQ(q.text(2), "SELECT");
    EXPECT_EQ(q.integer(3), 5);
    EXPECT_EQ(q.text(4), "clerk");
    EXPECT_FALSE(q.step());
    // The list is read at each query, not kept from the first.
    ctx.processList.pop_back();
    Query again(ctx.connection(), "select count(*) from master.sysprocesses");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.integer(0), 1);
}

TEST(SystemTables, AreEnteredInTheCatalogWithTheirColumns) {
    FakeProcContext ctx;
    ASSERT_TRUE(ctx.ok) << ctx.setupError;
    struct Case {
        const char* schema;
        const char* table;
        const char* type;
        int columns;
    };
    for (auto c : {Case{"main", "systypes", "S", 12}, Case{"main", "sysusers", "S", 5},
                   Case{"master", "sysdatabases", "S", 10}, Case{"master", "sysprocesses", "S", 17},
                   Case{"master", "spt_datatype_info", "U", 26},
                   Case{"master", "spt_server_info", "U", 3}}) {
        // Schema names cannot be bound as parameters and are therefore put into the text; the
        // table name is bound. A table missing from the catalog would give a count of 0 and so
        // fail the check on the number of columns.
        Query q(ctx.connection(), std::string("select rtrim(o.type), count(c.colid) from ") +
                                      c.schema + ".sysobjects o join " + c.schema +
                                      ".syscolumns c on c.id = o.id where o.name = ?1");
        q.bind(1, c.table);
        ASSERT_TRUE(q.step()) << q.error();
        EXPECT_EQ(q.text(0), c.type) << c.table;
        EXPECT_EQ(q.integer(1), c.columns) << c.table;
    }
    // sysdatabases got the rows the engine records, and loses them on drop.
    Query dbs(ctx.connection(), "select count(*) from master.sysdatabases");
    ASSERT_TRUE(dbs.step());
    EXPECT_EQ(dbs.integer(0), 2);
    std::string error;
    // The name is given in capitals although the row says sales, so the removal has to ignore
    // case; only master may be left afterwards.
    ASSERT_TRUE(forgetDatabase(ctx.connection(), "master", "SALES", error)) << error;
    Query after(ctx.connection(), "select name from master.sysdatabases");
    ASSERT_TRUE(after.step());
    EXPECT_EQ(after.text(0), "master");
    EXPECT_FALSE(after.step());
}

}  // namespace
