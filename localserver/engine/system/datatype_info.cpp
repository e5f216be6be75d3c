/*
 * Keeps a compile-time table of server data types and finds rows in it. datatypeInfo hands out the
 * whole table, from which the installer fills a catalog table and the ODBC procedures list types,
 * while findDatatypeInfo picks the one row that fits a column's storage type, length and identity
 * flag. Both give out views of the same static array, so nothing is allocated and a result stays
 * valid as long as the program runs. Row order matters: the search returns the first match, and
 * spDatatypeInfo keeps only the first row of each type name.
 */
#include "datatype_info.h"

#include <array>

namespace qsrv::system {

namespace {
// N marks a value that does not apply and reaches the catalog as NULL, which is not the same as
// zero: the unsigned column is N for char but S{0} for int. In the fixlen column N also makes a
// row fit columns of any length.
constexpr auto N = std::nullopt;
using I = std::optional<int32_t>;
using S = std::optional<int16_t>;

// TYPE_NAME, ss_dtype, DATA_TYPE, precision, scale, radix, length, prefix, suffix,
// create params, nullable, case sensitive, searchable, unsigned, money, auto increment,
// fixlen, usertype
constexpr std::array kRows{
    DatatypeInfo{"char", 47, 1, I{255}, N, N, N, "'", "'", "length", 1, 0, 3, N, 0, N, N, 1},
    DatatypeInfo{"varchar", 39, 12, I{255}, N, N, N, "'", "'", "max length", 1, 0, 3, N, 0, N, N,
                 2},
    DatatypeInfo{"binary", 45, -2, I{255}, N, N, N, "0x", "", "length", 1, 0, 2, N, 0, N, N, 3},
    DatatypeInfo{"varbinary", 37, -3, I{255}, N, N, N, "0x", "", "max length", 1, 0, 2, N, 0, N, N,
                 4},
    DatatypeInfo{"text", 35, -1, I{2147483647}, N, N, I{2147483647}, "'", "'", "", 1, 0, 1, N, 0, N,
                 N, 19},
    DatatypeInfo{"nchar", 239, -8, I{4000}, N, N, N, "N'", "'", "length", 1, 0, 3, N, 0, N, N, 27},
    DatatypeInfo{"nvarchar", 231, -9, I{4000}, N, N, N, "N'", "'", "max length", 1, 0, 3, N, 0, N,
                 N, 28},
    DatatypeInfo{"ntext", 99, -10, I{1073741823}, N, N, I{2147483646}, "N'", "'", "", 1, 0, 1, N, 0,
                 N, N, 29},
    DatatypeInfo{"image", 34, -4, I{2147483647}, N, N, I{2147483647}, "0x", "", "", 1, 0, 0, N, 0,
                 N, N, 20},
    DatatypeInfo{"bit", 50, -7, I{1}, S{0}, N, I{1}, "", "", "", 0, 0, 2, N, 0, N, I{1}, 16},
    DatatypeInfo{"tinyint", 48, -6, I{3}, S{0}, S{10}, I{1}, "", "", "", 1, 0, 2, S{1}, 0, S{0},
                 I{1}, 5},
    DatatypeInfo{"tinyint identity", 48, -6, I{3}, S{0}, S{10}, I{1}, "", "", "", 0, 0, 2, S{1}, 0,
                 S{1}, I{1}, 5},
    DatatypeInfo{"smallint", 52, 5, I{5}, S{0}, S{10}, I{2}, "", "", "", 1, 0, 2, S{0}, 0, S{0},
                 I{2}, 6},
    DatatypeInfo{"smallint identity", 52, 5, I{5}, S{0}, S{10}, I{2}, "", "", "", 0, 0, 2, S{0}, 0,
                 S{1}, I{2}, 6},
    DatatypeInfo{"int", 56, 4, I{10}, S{0}, S{10}, I{4}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{4},
                 7},
    DatatypeInfo{"int identity", 56, 4, I{10}, S{0}, S{10}, I{4}, "", "", "", 0, 0, 2, S{0}, 0,
                 S{1}, I{4}, 7},
    DatatypeInfo{"real", 59, 7, I{7}, N, S{10}, I{4}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{4}, 23},
    DatatypeInfo{"float", 62, 6, I{15}, N, S{10}, I{8}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{8},
                 8},
    DatatypeInfo{"money", 60, 3, I{19}, S{4}, S{10}, I{21}, "$", "", "", 1, 0, 2, S{0}, 1, S{0},
                 I{8}, 11},
    DatatypeInfo{"smallmoney", 122, 3, I{10}, S{4}, S{10}, I{12}, "$", "", "", 1, 0, 2, S{0}, 1,
                 S{0}, I{4}, 21},
    DatatypeInfo{"datetime", 61, 11, I{23}, S{3}, N, I{16}, "'", "'", "", 1, 0, 3, N, 0, N, I{8},
                 12},
    DatatypeInfo{"smalldatetime", 58, 11, I{16}, S{0}, N, I{16}, "'", "'", "", 1, 0, 3, N, 0, N,
                 I{4}, 22},
    DatatypeInfo{"decimal", 55, 3, I{38}, S{0}, S{10}, N, "", "", "precision,scale", 1, 0, 2, S{0},
                 0, S{0}, N, 24},
    DatatypeInfo{"decimal() identity", 55, 3, I{38}, S{0}, S{10}, N, "", "", "precision", 0, 0, 2,
                 S{0}, 0, S{1}, N, 24},
    DatatypeInfo{"numeric", 63, 2, I{38}, S{0}, S{10}, N, "", "", "precision,scale", 1, 0, 2, S{0},
                 0, S{0}, N, 10},
    DatatypeInfo{"numeric() identity", 63, 2, I{38}, S{0}, S{10}, N, "", "", "precision", 0, 0, 2,
                 S{0}, 0, S{1}, N, 10},
    DatatypeInfo{"uniqueidentifier", 36, -11, I{36}, N, N, I{16}, "'", "'", "", 1, 0, 2, N, 0, N,
                 I{16}, 36},
    DatatypeInfo{"xml", 241, -152, I{0}, N, N, I{0}, "N'", "'", "", 1, 1, 0, N, 0, N, N, 44},
    DatatypeInfo{"sql_variant", 98, -150, I{8000}, S{0}, S{10}, I{8000}, "", "", "", 1, 0, 2, N, 0,
                 N, N, 98},
    // The nullable storage types, told apart by their length.
    DatatypeInfo{"tinyint", 38, -6, I{3}, S{0}, S{10}, I{1}, "", "", "", 1, 0, 2, S{1}, 0, S{0},
                 I{1}, 13},
    DatatypeInfo{"smallint", 38, 5, I{5}, S{0}, S{10}, I{2}, "", "", "", 1, 0, 2, S{0}, 0, S{0},
                 I{2}, 13},
    DatatypeInfo{"int", 38, 4, I{10}, S{0}, S{10}, I{4}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{4},
                 13},
    DatatypeInfo{"real", 109, 7, I{7}, N, S{10}, I{4}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{4},
                 14},
    DatatypeInfo{"float", 109, 6, I{15}, N, S{10}, I{8}, "", "", "", 1, 0, 2, S{0}, 0, S{0}, I{8},
                 14},
    DatatypeInfo{"smallmoney", 110, 3, I{10}, S{4}, S{10}, I{12}, "$", "", "", 1, 0, 2, S{0}, 1,
                 S{0}, I{4}, 17},
    DatatypeInfo{"money", 110, 3, I{19}, S{4}, S{10}, I{21}, "$", "", "", 1, 0, 2, S{0}, 1, S{0},
                 I{8}, 17},
    DatatypeInfo{"smalldatetime", 111, 11, I{16}, S{0}, N, I{16}, "'", "'", "", 1, 0, 3, N, 0, N,
                 I{4}, 15},
    DatatypeInfo{"datetime", 111, 11, I{23}, S{3}, N, I{16}, "'", "'", "", 1, 0, 3, N, 0, N, I{8},
                 15},
    DatatypeInfo{"decimal", 106, 3, I{38}, S{0}, S{10}, N, "", "", "precision,scale", 1, 0, 2, S{0},
                 0, S{0}, N, 26},
    DatatypeInfo{"decimal() identity", 106, 3, I{38}, S{0}, S{10}, N, "", "", "precision", 0, 0, 2,
                 S{0}, 0, S{1}, N, 26},
    DatatypeInfo{"numeric", 108, 2, I{38}, S{0}, S{10}, N, "", "", "precision,scale", 1, 0, 2, S{0},
                 0, S{0}, N, 25},
    DatatypeInfo{"numeric() identity", 108, 2, I{38}, S{0}, S{10}, N, "", "", "precision", 0, 0, 2,
                 S{0}, 0, S{1}, N, 25},
    // The newer date and time types, which ODBC 2 clients see as wide strings.
    DatatypeInfo{"date", 40, -9, I{10}, N, N, I{20}, "'", "'", "", 1, 0, 3, N, 0, N, N, 40},
    DatatypeInfo{"time", 41, -9, I{16}, S{7}, N, I{32}, "'", "'", "scale", 1, 0, 3, N, 0, N, N, 41},
    DatatypeInfo{"datetime2", 42, -9, I{27}, S{7}, N, I{54}, "'", "'", "scale", 1, 0, 3, N, 0, N, N,
                 42},
    DatatypeInfo{"datetimeoffset", 43, -9, I{34}, S{7}, N, I{68}, "'", "'", "scale", 1, 0, 3, N, 0,
                 N, N, 43},
};
}  // namespace

// The span refers to static storage, so a caller may keep it, or pointers to its elements, without
// copying rows; spDatatypeInfo sorts such pointers.
std::span<const DatatypeInfo> datatypeInfo() {
    return kRows;
}

// Linear search in table order. For type 38, length 4 and no identity it passes the tinyint row
// (fixlen 1) and the smallint row (fixlen 2) and returns the int row.
const DatatypeInfo* findDatatypeInfo(int type, int length, bool identity) {
    // The loop variable has to stay a reference, since the address returned below must be that of
    // the array element and not of a local copy.
    for (const auto& r : kRows) {
        if (r.ssType != type) continue;
        // Only rows with a fixlen compare lengths. Type 111 is smalldatetime at length 4 and
        // datetime at length 8, while the varchar row takes 10 as well as 255.
        if (r.fixlen && *r.fixlen != length) continue;
        // A missing auto increment counts as 0, so a char row matches only when identity is false.
        // Type 56 with length 4 has two rows, and this test alone chooses between int and int
        // identity.
        if (r.autoIncrement.value_or(0) != (identity ? 1 : 0)) continue;
        return &r;
    }
    // Reached, for example, for type 38 with identity set, because the rows of that storage type
    // all have auto increment 0. Callers have to test for null; odbcType then asks again with
    // identity off.
    return nullptr;
}

}  // namespace qsrv::system
