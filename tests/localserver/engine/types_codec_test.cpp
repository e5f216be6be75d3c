/*
 * Exercises the path of a value from engine type to SQLite storage and back. Values are bound
 * through bindValue, bindStored or StoredBinder, and the stored form is read with readColumn or
 * RowReader. One case table drives both parameterized tests, giving for a declared type the value
 * written, the value read back and the storage class. Other tests cover conversion errors, the
 * sort order of stored datetimes and wide decimals, and rounding of doubles to decimals.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "types/convert.h"
#include "types/decimal_math.h"
#include "types/type_names.h"
#include "types/value_codec.h"

namespace qsrv::types {
namespace {

// sqlite3_close refuses with SQLITE_BUSY while statements are open, so a Stmt has to be destroyed
// before its Db. Locals die in reverse order, which is why the tests declare the Db first.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// Each call gives a separate empty database. SQLite can hand back a handle even when opening
// fails, so it goes into its owner either way.
Db openMemory() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    return Db(db);
}

// EXPECT is used because ASSERT cannot return from a function that has a result. A failed prepare
// yields a null Stmt, and the test goes on to fail in its later calls.
Stmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    return Stmt(s);
}

ColumnType t(const char* declaration) {
    DeclaredType d;
    Message error;
    EXPECT_TRUE(parseTypeDeclaration(declaration, d, error)) << declaration;
    return d.type;
}

// The 60LL factor makes the arithmetic 64-bit. 03:04:05.007 becomes 11045007 ms, which is then
// turned into ticks.
DateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return DateTime{daysFromCivil(y, mo, d),
                    ticksFromMilliseconds(((h * 60LL + mi) * 60 + s) * 1000 + ms)};
}

struct CodecCase {
    const char* type;
    Value written;
    Value read;           // what comes back (char padding, rounding)
    const char* storage;  // SQLite's typeof()
};

void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.type << ' ';
    if (const auto* i = std::get_if<int64_t>(&c.written))
        *os << *i;
    else if (const auto* d = std::get_if<double>(&c.written))
        *os << *d;
    else if (const auto* m = std::get_if<Decimal>(&c.written))
        *os << formatDecimal(*m);
    else if (const auto* t = std::get_if<DateTime>(&c.written))
        *os << formatDateTime(*t, 121);
    else if (const auto* b = std::get_if<Bytes>(&c.written))
        *os << formatBinary(*b);
    else if (const auto* s = std::get_if<std::string>(&c.written))
        *os << '\'' << *s << '\'';
    else
        *os << "NULL";
}

class CodecTest : public ::testing::TestWithParam<CodecCase> {};

// Stores the value and NULL through bindValue and reads them back with readColumn.
TEST_P(CodecTest, RoundTripsValueAndNull) {
    const CodecCase& c = GetParam();
    const ColumnType type = t(c.type);
    Db db = openMemory();
    // The column has no declared type, so SQLite applies no affinity and keeps the storage class
    // that was bound. Under an integer column a bound text '12' would become a number, and typeof
    // would no longer show the codec's choice.
    ASSERT_EQ(sqlite3_exec(db.get(), "create table t(v)", nullptr, nullptr, nullptr), SQLITE_OK);
    Stmt insert = prepare(db.get(), "insert into t values (?1)");
    for (const Value& v : {c.written, Value{Null{}}}) {
        Message error;
        ASSERT_TRUE(bindValue(insert.get(), 1, v, type, error)) << error.text;
        ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
        // SQLite rejects a bind on a statement that was stepped and not reset, so the NULL pass
        // needs this.
        sqlite3_reset(insert.get());
    }
    Stmt select = prepare(db.get(), "select v, typeof(v) from t order by rowid");
    ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
    EXPECT_EQ(readColumn(select.get(), 0, type), c.read) << c.type;
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1)), c.storage);
    ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
    EXPECT_TRUE(isNull(readColumn(select.get(), 0, type))) << c.type;
}

// A bulk load binds each column through a StoredBinder: SQLite must be handed what
// bindStored hands it, storage class included, for the column's own values, others and NULL.
TEST_P(CodecTest, StoredBinderBindsAsBindStored) {
    const CodecCase& c = GetParam();
    const ColumnType type = t(c.type);
    const StoredBinder binder(type);
    Db db = openMemory();
    // IS yields 1 for two NULLs, where = would yield NULL. It also treats 1 and 1.0 as equal, so
    // the typeof comparison is needed to notice a different storage class.
    Stmt same = prepare(db.get(), "select ?1 is ?2 and typeof(?1) = typeof(?2), typeof(?1)");
    for (const Value& v : {c.read, c.written, Value{Null{}}}) {
        sqlite3_reset(same.get());
        ASSERT_TRUE(binder.bind(same.get(), 1, v, false));
        ASSERT_TRUE(bindStored(same.get(), 2, v, type));
        ASSERT_EQ(sqlite3_step(same.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(same.get(), 0), 1)
            << c.type << " stored as " << sqlite3_column_text(same.get(), 1);
    }
}

// The storage class of a decimal follows its declared precision, not the size of the value:
// decimal(18,4) is an integer, while decimal(19,0) is a blob even for -1. Money counts
// ten-thousandths, so int 3 reads back as 30000 at scale 4. Decimal{1005, 3} is 1.005 and becomes
// 1.0 in decimal(5,1), unscaled 10. Byte strings that contain NULs pass an explicit length, since
// they would otherwise end at the first one.
INSTANTIATE_TEST_SUITE_P(
    EveryType, CodecTest,
    ::testing::Values(
        CodecCase{"tinyint", int64_t{255}, int64_t{255}, "integer"},
        CodecCase{"smallint", int64_t{-32768}, int64_t{-32768}, "integer"},
        CodecCase{"int", int64_t{2147483647}, int64_t{2147483647}, "integer"},
        CodecCase{"bit", int64_t{1}, int64_t{1}, "integer"},
        CodecCase{"bit", int64_t{-5}, int64_t{1}, "integer"},
        CodecCase{"bigint", int64_t{-9223372036854775807}, int64_t{-9223372036854775807},
                  "integer"},
        CodecCase{"real", 1.5, 1.5, "real"},
        CodecCase{"real", 0.1, static_cast<double>(0.1f), "real"},
        CodecCase{"float", 1.0 / 3, 1.0 / 3, "real"},
        CodecCase{"money", Decimal{123456789012, 4}, Decimal{123456789012, 4}, "integer"},
        CodecCase{"money", Decimal{-1, 4}, Decimal{-1, 4}, "integer"},
        CodecCase{"money", Decimal{INT64_MIN, 4}, Decimal{INT64_MIN, 4}, "integer"},
        CodecCase{"money", Decimal{INT64_MAX, 4}, Decimal{INT64_MAX, 4}, "integer"},
        CodecCase{"smallmoney", Decimal{-2147483648, 4}, Decimal{-2147483648, 4}, "integer"},
        CodecCase{"smallmoney", Decimal{2147483647, 4}, Decimal{2147483647, 4}, "integer"},
        CodecCase{"decimal(10,2)", Decimal{1234567891, 2}, Decimal{1234567891, 2}, "integer"},
        CodecCase{"decimal(5,3)", Decimal{1005, 3}, Decimal{1005, 3}, "integer"},
        CodecCase{"decimal(5,1)", Decimal{1005, 3}, Decimal{10, 1}, "integer"},  // rounded
        CodecCase{"numeric(5,0)", Decimal{-99999, 0}, Decimal{-99999, 0}, "integer"},
        CodecCase{"decimal(18,4)", Decimal{999999999999999999, 4}, Decimal{999999999999999999, 4},
                  "integer"},
        CodecCase{"decimal(19,0)", Decimal{-1, 0}, Decimal{-1, 0}, "blob"},
        CodecCase{"decimal(38,0)", Decimal{pow10i(38) - 1, 0}, Decimal{pow10i(38) - 1, 0}, "blob"},
        CodecCase{"numeric(38,38)", Decimal{1 - pow10i(38), 38}, Decimal{1 - pow10i(38), 38},
                  "blob"},
        CodecCase{"numeric(20,4)", Decimal{Int128{1234567890123456789} * 10 + 1, 4},
                  Decimal{Int128{1234567890123456789} * 10 + 1, 4}, "blob"},
        CodecCase{"datetime", at(2024, 1, 2, 3, 4, 5, 7), at(2024, 1, 2, 3, 4, 5, 7), "integer"},
        CodecCase{"datetime", at(1753, 1, 1, 0, 0, 0, 0), at(1753, 1, 1, 0, 0, 0, 0), "integer"},
        CodecCase{"smalldatetime", at(2024, 1, 2, 3, 4, 40, 0), at(2024, 1, 2, 3, 5, 0, 0),
                  "integer"},
        CodecCase{"char(5)", std::string("ab"), std::string("ab   "), "text"},
        CodecCase{"varchar(10)", std::string("h\xC3\xA9llo "), std::string("h\xC3\xA9llo "),
                  "text"},
        CodecCase{"varchar(3)", std::string("abcdef"), std::string("abc"), "text"},
        CodecCase{"text", std::string(10000, 'x'), std::string(10000, 'x'), "text"},
        CodecCase{"binary(4)", Bytes{"ab"}, Bytes{std::string("ab\0\0", 4)}, "blob"},
        CodecCase{"varbinary(4)", Bytes{std::string("\0\xFF", 2)}, Bytes{std::string("\0\xFF", 2)},
                  "blob"},
        CodecCase{"image", Bytes{std::string(5000, '\x7F')}, Bytes{std::string(5000, '\x7F')},
                  "blob"},
        // Values of another family are converted to the column's type first.
        CodecCase{"int", std::string("42"), int64_t{42}, "integer"},
        CodecCase{"datetime", std::string("2024-01-02 03:04:05.007"), at(2024, 1, 2, 3, 4, 5, 7),
                  "integer"},
        CodecCase{"money", int64_t{3}, Decimal{30000, 4}, "integer"},
        CodecCase{"decimal(30,2)", int64_t{-3}, Decimal{-300, 2}, "blob"},
        CodecCase{"varchar(10)", int64_t{-12}, std::string("-12"), "text"}));

// Result rows are read by a RowReader into one Row kept from row to row: each row must come
// out as readColumn reads it, whatever the row before held (longer text, another storage
// class, NULL) and whatever class SQLite stored (an expression's TEXT in an int column).
TEST(CodecTest, RowReaderReadsRowAfterRowAsReadColumn) {
    // The first row fills every column, the second is NULL throughout, the third and fourth mix in
    // classes the column types do not normally store, and the last has negative numbers and empty
    // strings. The columns are untyped, so SQLite keeps the class of each literal.
    Db db = openMemory();
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "create table r(i, f, re, m, d, w, dt, c, v, b, vb);"
                           "insert into r values (7, 1.25, 0.1, 12345, 10, "
                           "  x'0000000000000000000000000000007b', 3801600000, 'abcd', "
                           "  'a longer text', x'0102', x'010203');"
                           "insert into r values (null, null, null, null, null, null, null, "
                           "  null, null, null, null);"
                           "insert into r values ('12', 3, 2, 2.5, '1.5', 4, 3.0, 'é', 'é', "
                           "  'ab', 'xy');"
                           "insert into r values (2.7, 'x', '0.5', 'bad', 1.005, 7, '2024-01-02',"
                           "  12, 3.5, 5, 6);"
                           "insert into r values (-1, -2.5, 1e300, -7, -3, -4, -25920000, '', '',"
                           "  x'', x'');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The types must follow the order of r's columns, because they are matched by position: the
    // third type, real, reads re.
    std::vector<Column> columns;
    for (const char* type : {"int", "float", "real", "money", "decimal(10,2)", "decimal(30,2)",
                             "datetime", "char(4)", "varchar(20)", "binary(3)", "varbinary(5)"}) {
        Column c;
        c.type = t(type);
        columns.push_back(c);
    }
    const RowReader reader(columns);
    Stmt select = prepare(db.get(), "select * from r order by rowid");
    Row row;
    int rows = 0;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        reader.read(select.get(), row);
        ASSERT_EQ(row.size(), columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(row[i], readColumn(select.get(), int(i), columns[i].type))
                << "row " << rows << " column " << i;
        ++rows;
    }
    // The loop also ends on an SQLite error, so the count proves that the five inserted rows were
    // read.
    EXPECT_EQ(rows, 5);
}

// The codes tell the two failures apart: 300 is a number outside tinyint's range (220), while 'x'
// is not a number at all (245). The statement is never stepped, so it can take one bind after the
// other without a reset.
TEST(CodecTest, BindReportsConversionErrors) {
    Db db = openMemory();
    Stmt s = prepare(db.get(), "select ?1");
    Message error;
    EXPECT_FALSE(bindValue(s.get(), 1, int64_t{300}, t("tinyint"), error));
    EXPECT_EQ(error.number, 220);
    EXPECT_FALSE(bindValue(s.get(), 1, std::string("x"), t("int"), error));
    EXPECT_EQ(error.number, 245);
}

// Strict less-than means two different datetimes may not share a stored key. The values must stay
// in time order; they include close neighbours around the start of 1900: 23:59:59.997 the day
// before, midnight, and 3 ms later.
TEST(CodecTest, DatetimeStorageSortsChronologically) {
    const DateTime values[] = {at(1753, 1, 1, 0, 0, 0, 0), at(1899, 12, 31, 23, 59, 59, 997),
                               at(1900, 1, 1, 0, 0, 0, 0), at(1900, 1, 1, 0, 0, 0, 3),
                               at(2024, 1, 2, 3, 4, 5, 7), at(9999, 12, 31, 23, 59, 59, 997)};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(fromStorageTicks(toStorageTicks(values[i])), values[i]);
        if (i > 0) {
            EXPECT_LT(toStorageTicks(values[i - 1]), toStorageTicks(values[i]));
        }
    }
}

// ORDER BY, MIN/MAX and indexes use SQLite's own order on the stored form.
TEST(CodecTest, WideDecimalStorageSortsNumerically) {
    // Must stay in ascending order, as the read loop expects it. SQLite compares blobs byte by
    // byte, so negatives need a form that sorts below zero, and the step from 255 to 256 carries
    // into a second byte.
    const Int128 values[] = {1 - pow10i(38), -pow10i(20),   -2, -1, 0, 1, 255, 256,
                             pow10i(19),     pow10i(38) - 1};
    Db db = openMemory();
    ASSERT_EQ(sqlite3_exec(db.get(), "create table t(v)", nullptr, nullptr, nullptr), SQLITE_OK);
    Stmt insert = prepare(db.get(), "insert into t values (?1)");
    // Inserts from the largest down, so rows left in insertion order would fail the check. Testing
    // i-- > 0 lets the unsigned index run from 9 to 0 and stop.
    for (size_t i = std::size(values); i-- > 0;) {
        Message error;
        ASSERT_TRUE(bindValue(insert.get(), 1, Decimal{values[i], 2}, t("decimal(38,2)"), error));
        ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
        sqlite3_reset(insert.get());
    }
    Stmt select = prepare(db.get(), "select v from t order by v");
    for (const Int128 v : values) {
        ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
        EXPECT_EQ(readColumn(select.get(), 0, t("decimal(38,2)")), Value(Decimal{v, 2}))
            << int128ToString(v);
    }
}

TEST(CodecTest, DecimalFromDoubleRoundsHalfAwayFromZero) {
    struct Case {
        double v;
        uint8_t scale;
        int64_t unscaled;
    } cases[] = {{1.005, 2, 101},
                 {-1.005, 2, -101},
                 {2.5, 0, 3},
                 {-2.5, 0, -3},
                 {0.125, 2, 13},
                 {1e-10, 4, 0},
                 {123.4567, 4, 1234567},
                 {1e14, 4, 1000000000000000000}};
    for (const Case& c : cases) {
        const Decimal d = decimalFromDouble(c.v, c.scale);
        EXPECT_EQ(static_cast<int64_t>(d.unscaled), c.unscaled) << c.v;
        EXPECT_EQ(d.scale, c.scale);
    }
}

}  // namespace
}  // namespace qsrv::types
