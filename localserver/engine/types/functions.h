#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "result_sink.h"
#include "result_types.h"
#include "sql_value.h"
#include "utf8_text.h"

// The SQLite functions, aggregates and collation the translated T-SQL calls.
//
// Every value crosses in its storage form (value_codec.h). Where the storage form
// alone does not say the type (money and float are both REAL, datetime and int both
// INTEGER), the type follows as a type code (types::typeCode). The functions:
//
//   arithmetic, result in the storage form of type tr:
//     tsql_add(a, ta, b, tb, tr)   also string + string and datetime + days
//     tsql_sub(a, ta, b, tb, tr)   tsql_mul(...)  tsql_div(...)  tsql_mod(...)
//     tsql_arith(a, ta, op, b, tb, tr, ...)   a chain of those five as one left fold
//     tsql_neg(a, ta)   tsql_bitand/tsql_bitor/tsql_bitxor(a, b)   tsql_bitnot(a [, ta])
//   tsql_convert(x, tfrom, tto, style)     style -1 when absent
//   tsql_like(s, pattern [, escape [, collation]])  1/0, NULL when s or pattern is NULL
//   tsql_compare(a, ta, b, tb)             -1/0/1 after converting to the common type
//   tsql_isnull(a, b)                      a ?? b (the engine converts b to a's type)
//   tsql_row_count(n, fetch)               n, or 10742/10744 for an OFFSET/FETCH count
//   tsql_recursion_level(level, max)       level + 1, or 530 past max (0: no limit)
//   strings: tsql_substring(s, start, len)  tsql_len(s)  tsql_datalength(x, tx)
//     tsql_rtrim tsql_ltrim tsql_upper tsql_lower tsql_reverse (s)
//     tsql_charindex(pattern, s [, start])  tsql_patindex(pattern, s)
//     tsql_replicate(s, n)  tsql_space(n)  tsql_right(s, n)  tsql_left(s, n)
//     tsql_stuff(s, start, len, t)  tsql_char(n)  tsql_ascii(s)
//     tsql_nchar(n)  tsql_unicode(s)
//     tsql_str(x [, len [, decimals]])  tsql_soundex(s)  tsql_difference(a, b)
//   math, result in the storage form of the argument's type ta where it keeps it:
//     tsql_abs(x, ta)  tsql_round(x, ta, n [, truncate])  tsql_floor(x, ta)
//     tsql_ceiling(x, ta)  tsql_sign(x, ta)  tsql_power(x, ta, y)
//     tsql_sqrt tsql_exp tsql_log tsql_log10 tsql_sin tsql_cos tsql_tan tsql_cot tsql_asin
//     tsql_acos tsql_atan tsql_degrees tsql_radians (x)  tsql_atn2(y, x)  tsql_pi()
//     tsql_rand([seed])
//   dates (datetime ticks; part names as T-SQL writes them: yy/year, mm/month, ...):
//     tsql_getdate()  tsql_datepart(part, d)  tsql_datename(part, d)
//     tsql_datediff(part, a, b)  tsql_dateadd(part, n, d)
//   session: tsql_db_name([dbid])  tsql_db_id([name])  tsql_user_name([uid])
//     tsql_user_id([name])  tsql_suser_name([suid])  tsql_suser_id([name])
//     tsql_object_id(name)  tsql_object_name(id)  tsql_host_name()  tsql_app_name()
//   aggregates: tsql_sum(x, tx)  tsql_avg(x, tx)   exact for money/decimal (scaled
//     integers), 8115 on int overflow; result in the storage form of the result type
//     aggregateResultType gives. SQLite allows DISTINCT only with one argument, so
//     each also comes with the type in its name: tsql_sum_int (tinyint, smallint,
//     int), tsql_sum_bigint, tsql_sum_float (real, float), tsql_sum_money
//     (money, smallmoney), tsql_sum_decimal_S (decimal/numeric of scale S, 0..38),
//     and tsql_avg_... alike.
//   collation TSQL: case-insensitive, trailing blanks ignored.
//
// A function that fails reports a SQL Server message: it stores it in the
// FunctionContext and fails the statement with kFunctionErrorCode; the engine takes
// the message with takeError(). Under ARITHIGNORE arithmetic errors give NULL; under
// "warn" they give NULL and queue the message (takeWarnings()).
namespace qsrv::types {

inline constexpr int kFunctionErrorCode = SQLITE_ERROR;

enum class ArithErrorMode : uint8_t {
    Abort,   // the error ends the statement (ARITHABORT, and the default)
    Ignore,  // NULL, no message (ARITHIGNORE)
    Warn,    // NULL and the message as a warning
};

// What the functions need from the session; the engine's session implements it.
class FunctionContext {
public:
    virtual ~FunctionContext() = default;

    virtual std::string currentDatabase() const = 0;
    virtual std::optional<std::string> databaseName(int32_t dbid) const = 0;
    virtual std::optional<int32_t> databaseId(std::string_view name) const = 0;
    virtual std::string userName() const = 0;  // database user (dbo, guest, ...)
    virtual std::optional<std::string> userNameById(int32_t uid) const = 0;
    virtual std::optional<int32_t> userId(std::string_view name) const = 0;
    virtual std::string loginName() const = 0;
    virtual std::optional<std::string> loginNameById(int32_t suid) const = 0;
    virtual std::optional<int32_t> loginId(std::string_view name) const = 0;
    virtual std::string hostName() const = 0;
    virtual std::string appName() const = 0;
    // "name", "owner.name", "db..name", "db.owner.name", "#temp"; std::nullopt if missing.
    virtual std::optional<int32_t> objectId(std::string_view name) const = 0;
    virtual std::optional<std::string> objectName(int32_t id) const = 0;
    virtual ArithErrorMode arithErrorMode() const = 0;
    // SET DATEFIRST: 1 Monday ... 7 Sunday.
    virtual int64_t dateFirst() const { return 7; }
    // Local time now, as getdate() gives it.
    virtual DateTime now() const = 0;
    // True once the running request was cancelled: a long function ends early then.
    virtual bool cancelled() const { return false; }

    // Used by the functions; the engine reads and clears.
    void raise(const Message& m) { error_ = m; }
    std::optional<Message> takeError() {
        auto e = std::move(error_);
        error_.reset();
        return e;
    }
    void warn(const Message& m) { warnings_.push_back(m); }
    // The same, unless a warning of that number is already waiting.
    void warnOnce(const Message& m) {
        for (const Message& w : warnings_)
            if (w.number == m.number) return;
        warnings_.push_back(m);
    }
    std::vector<Message> takeWarnings() { return std::exchange(warnings_, {}); }

private:
    std::optional<Message> error_;
    std::vector<Message> warnings_;
};

// Registers the TSQL collation and every tsql_* function on `db`. `ctx` must outlive
// the connection (or the next registration). False if SQLite refuses one of them.
bool registerFunctions(sqlite3* db, FunctionContext* ctx);
// Only the collation (for connections that run no T-SQL expressions).
bool registerCollation(sqlite3* db);

// The one-argument sum/avg aggregate for values of type `arg`, for DISTINCT:
// "tsql_sum_money", "tsql_avg_decimal_2", ...; empty for types sum and avg refuse.
std::string distinctAggregateName(Aggregate agg, const ColumnType& arg);

// The collation's comparison: <0, 0, >0; case-insensitive, trailing blanks ignored.
int compareText(std::string_view a, std::string_view b);
// The collations besides TSQL: TSQL_CS (case-sensitive), TSQL_AI (accent-insensitive),
// TSQL_CS_AI and TSQL_BIN (code point order).
bool registerCollationRules(sqlite3* db);
// The SQLite collation of a SQL Server collation name (Latin1_General_CS_AS,
// SQL_Latin1_General_CP1_CI_AS, Latin1_General_BIN2, DATABASE_DEFAULT, ...);
// nullopt for a name the server does not have.
std::optional<std::string> sqliteCollation(std::string_view name);
// How messages name a SQLite collation of a column.
std::string collationDisplayName(std::string_view collation);
// A comparison under one of those collations, by its SQLite name.
int compareCollated(std::string_view collation, std::string_view a, std::string_view b);
// What a collation makes of a character before comparing it.
using CharFold = char32_t (*)(char32_t);
// T-SQL LIKE: % _ [abc] [a-z] [^a], case-insensitive unless `fold` keeps case; `escape` 0
// for none.
bool likeMatch(std::string_view s, std::string_view pattern, char32_t escape = 0,
               CharFold fold = foldCase);
// The fold of a collation by its SQLite name (TSQL folds case, TSQL_CS keeps it, ...).
CharFold collationFold(std::string_view collation);
// PATINDEX: the 1-based character position where `pattern` first matches in `s` (a leading
// '%' lets it start anywhere), 0 for none; in time about linear in the length of `s`.
// `cancelled` is asked now and then; nullopt when it said yes.
std::optional<int64_t> patternIndex(std::string_view s, std::string_view pattern,
                                    const std::function<bool()>& cancelled);

}  // namespace qsrv::types
