/*
 * Implements the typed operators and checks that generated SQL calls as SQLite scalar functions.
 * SQLite values do not carry T-SQL types, so many of these functions take type arguments beside
 * the values, decode both into a Value and a ColumnType, call the type library and encode the
 * result under the result type. Failures become SQL errors through report() or fail().
 * registerCoreFunctions binds the functions to their names and argument counts, with the
 * FunctionContext that contextOf() later returns.
 */
#include "arithmetic.h"
#include "convert.h"
#include "function_support.h"
#include "type_names.h"
#include "utf8_text.h"
#include "value_codec.h"

// tsql_add and the other operators, tsql_convert, tsql_like, tsql_compare, tsql_isnull,
// and the row counts of OFFSET, FETCH and recursive queries.
namespace qsrv::types::detail {

namespace {

// Arguments are (a, ta, b, tb, tr), where tr is the type the result is computed and returned in.
// The operator is a template argument, so each one has its own function to register. A NULL
// operand gives NULL before any type is read.
template <ArithOp Op>
void arithmeticFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const ColumnType ta = typeArg(argv[1]);
    const ColumnType tb = typeArg(argv[3]);
    const ColumnType tr = typeArg(argv[4]);
    Value out;
    Message error;
    if (!arithmetic(Op, fromSqliteValue(argv[0], ta), ta, fromSqliteValue(argv[2], tb), tb, tr, out,
                    error)) {
        report(ctx, error);
        return;
    }
    setSqliteResult(ctx, out, tr);
}

// tsql_arith(a, ta, op, b, tb, tr, op, c, tc, tr, ...): a left fold of one operator chain,
// the same steps as nested tsql_add and its kin. SQLite's parser overflows on a few dozen
// nested calls, and scripts do add up long lists of terms.
void chainFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // One value with its type, then groups of four: 2 arguments return `a` itself, 6 apply one
    // operator, 10 apply two. The function is registered for any number of arguments, so the count
    // has to be checked here.
    if (argc < 2 || (argc - 2) % 4 != 0) {
        sqlite3_result_error(ctx, "tsql_arith: bad argument count", -1);
        return;
    }
    if (isNullArg(argv[0])) return sqlite3_result_null(ctx);
    ColumnType ta = typeArg(argv[1]);
    Value acc = fromSqliteValue(argv[0], ta);
    for (int i = 2; i < argc; i += 4) {
        // A NULL operand settles the whole chain, as it would in nested calls, so later steps are
        // not run and cannot raise errors. An error in an earlier step has already ended the call.
        if (isNullArg(argv[i + 1])) return sqlite3_result_null(ctx);
        // The operator arrives as a number, so whoever builds the call must use the values of
        // ArithOp; renumbering the enum changes what existing calls mean.
        const auto op = static_cast<ArithOp>(intArg(argv[i]));
        const ColumnType tb = typeArg(argv[i + 2]);
        const ColumnType tr = typeArg(argv[i + 3]);
        Value out;
        Message error;
        if (!arithmetic(op, acc, ta, fromSqliteValue(argv[i + 1], tb), tb, tr, out, error)) {
            report(ctx, error);
            return;
        }
        // Each step's result is what a nested call would have stored and read back.
        acc = normalizeForStorage(out, tr);
        // The running value now has this step's result type. The next step must read it under that
        // type and not under the type of the first operand.
        ta = tr;
    }
    setSqliteResult(ctx, acc, ta);
}

void negFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const ColumnType ta = typeArg(argv[1]);
    Value out;
    Message error;
    if (!negate(fromSqliteValue(argv[0], ta), ta, out, error)) {
        report(ctx, error);
        return;
    }
    ColumnType rt = ta;
    // bit and tinyint have no negative values, so the result is returned as int: a tinyint 5
    // becomes -5.
    if (rt.type == SqlType::Bit || rt.type == SqlType::TinyInt) rt = intType();
    setSqliteResult(ctx, out, rt);
}

// Op 0 is AND, 1 is OR and any other value XOR. For 6 and 3 they give 2, 7 and 5.
template <int Op>
void bitFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t a = intArg(argv[0]);
    const int64_t b = intArg(argv[1]);
    sqlite3_result_int64(ctx, Op == 0 ? (a & b) : Op == 1 ? (a | b) : (a ^ b));
}

// The type argument is optional and counts as int when absent. The type matters because the
// complement is taken in 64 bits and has to be brought back into the range of the narrow types.
void bitNotFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int64_t a = intArg(argv[0]);
    const SqlType t = argc > 1 ? typeArg(argv[1]).type : SqlType::Int;
    int64_t r = ~a;
    // A bit flips between 0 and 1, where ~1 would be -2.
    if (t == SqlType::Bit) r = a ? 0 : 1;
    // Keeps the low eight bits: ~5 is -6, which becomes 250.
    if (t == SqlType::TinyInt) r = (~a) & 0xFF;
    sqlite3_result_int64(ctx, r);
}

// tsql_fits(x, from, to): x unchanged when its characters or bytes fit the column type
// `to`; else error 8152 (ANSI_WARNINGS: an INSERT or UPDATE does not cut values).
void fitsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) return sqlite3_result_null(ctx);
    const ColumnType from = typeArg(argv[1]);
    const ColumnType to = typeArg(argv[2]);
    const Value v = fromSqliteValue(argv[0], from);
    // Stays 0 for values that are neither text nor bytes, so numbers and dates pass the check.
    size_t length = 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string_view text = *s;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);  // blanks may go
        // A binary target is measured in bytes: N'ab' counts as 4, two for each UTF-16 unit, while
        // 'ab' counts as 2. For other targets typedLength counts the text in the terms of the
        // target type.
        length = isBinaryType(to.type)
                     ? (isUnicodeType(from.type) ? 2 * utf16Length(text) : utf8Length(text))
                     : typedLength(text, isUnicodeType(to.type));
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
        length = b->data.size();
    }
    // A target length of 0 or less means no limit.
    if (to.length > 0 && length > static_cast<size_t>(to.length)) {
        report(ctx, makeMessage(8152, "String or binary data would be truncated.", 16));
        return;
    }
    // The argument itself is returned, so trailing blanks left out of the count are still in the
    // value: 'abc' with two blanks passes for char(3) at its full length.
    sqlite3_result_value(ctx, argv[0]);
}

// tsql_nullnote(x): x; a NULL is noted once per statement as the warning ANSI_WARNINGS
// gives for an aggregate that leaves NULLs out.
void nullNoteFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0])) {
        // Without a context there is nowhere to note the warning, and the NULL is returned all the
        // same.
        if (FunctionContext* fc = contextOf(ctx))
            fc->warnOnce(makeMessage(
                8153, "Warning: Null value is eliminated by an aggregate or other SET operation.",
                10));
        return sqlite3_result_null(ctx);
    }
    sqlite3_result_value(ctx, argv[0]);
}

void convertFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const ColumnType from = typeArg(argv[1]);
    const ColumnType to = typeArg(argv[2]);
    // A missing style and a NULL style both become -1, which convert() reads as no style given.
    const int style = argc > 3 && !isNullArg(argv[3]) ? static_cast<int>(intArg(argv[3])) : -1;
    if (isNullArg(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    Value out;
    Message error;
    if (!convert(fromSqliteValue(argv[0], from), from, to, style, out, error)) {
        report(ctx, error);
        return;
    }
    setSqliteResult(ctx, out, to);
}

// NULL text or a NULL pattern gives NULL, not 0, so NOT LIKE does not match such rows either.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // 0 stands for no escape character. A NULL third argument also leaves it 0, which lets a call
    // name a collation in fourth place without giving an escape.
    char32_t escape = 0;
    if (argc > 2 && !isNullArg(argv[2])) {
        const std::string_view e = textArg(argv[2]);
        // The length is counted in characters, so one escape character of several UTF-8 bytes is
        // accepted, while empty text or two characters give 506.
        if (utf8Length(e) != 1) {
            fail(ctx, makeMessage(506, "Invalid escape character '" + std::string(e) +
                                           "' was specified in a LIKE predicate."));
            return;
        }
        size_t pos = 0;
        escape = utf8Next(e, pos);
    }
    // tsql_like(s, pattern, escape, collation): under a COLLATE clause's collation
    const CharFold fold = argc > 3 ? collationFold(textArg(argv[3])) : foldCase;
    sqlite3_result_int(ctx, likeMatch(textArg(argv[0]), textArg(argv[1]), escape, fold) ? 1 : 0);
}

// Arguments are (a, ta, b, tb). A NULL on either side gives NULL, so a condition built on the
// result is unknown, neither true nor false.
void compareFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const ColumnType ta = typeArg(argv[1]);
    const ColumnType tb = typeArg(argv[3]);
    int result = 0;
    Message error;
    if (!compareValues(fromSqliteValue(argv[0], ta), ta, fromSqliteValue(argv[2], tb), tb, result,
                       error)) {
        report(ctx, error);
        return;
    }
    sqlite3_result_int(ctx, result);
}

// Passes on one argument as it came. No types are given, so nothing is converted, and two NULLs
// give NULL.
void isnullFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, isNullArg(argv[0]) ? argv[1] : argv[0]);
}

// tsql_row_count(n, fetch): an OFFSET (fetch 0) or FETCH (fetch 1) row count, checked.
void rowCountFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const bool fetch = intArg(argv[1]) != 0;
    // NULL is kept as a flag of its own because n becomes 0 for it, and 0 is a valid OFFSET; a
    // NULL count is refused for both clauses.
    const bool null = isNullArg(argv[0]);
    const int64_t n = null ? 0 : intArg(argv[0]);
    if (fetch && (null || n < 1))
        return fail(ctx, makeMessage(10744,
                                     "The number of rows provided for a FETCH clause must be "
                                     "greater then zero."));
    if (!fetch && (null || n < 0))
        return fail(ctx, makeMessage(10742,
                                     "The offset specified in a OFFSET clause may not be "
                                     "negative."));
    sqlite3_result_int64(ctx, n);
}

// tsql_recursion_level(level, max): the level of a row a recursive member makes from a row
// of `level`; past `max` (0: no limit) the statement ends.
void recursionLevelFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // `level` belongs to the parent row, so the new row is one deeper. With a max of 100, a parent
    // at 99 gives 100, and a parent at 100 would give 101 and ends with error 530.
    const int64_t level = intArg(argv[0]) + 1;
    const int64_t max = intArg(argv[1]);
    if (max > 0 && level > max)
        return fail(ctx, makeMessage(530, "The statement terminated. The maximum recursion " +
                                              std::to_string(max) +
                                              " has been exhausted before statement completion."));
    sqlite3_result_int64(ctx, level);
}

}  // namespace

// `ok &=` does not short-circuit, so every registration is attempted even after one fails, and the
// result is false if any did. SQLite looks functions up by name and argument count, so a name with
// optional arguments is registered once for each count, and its function reads argc to see which
// form was called.
bool registerCoreFunctions(sqlite3* db, FunctionContext* fc) {
    bool ok = true;
    ok &= addScalar(db, "tsql_row_count", 2, rowCountFunction, fc);
    ok &= addScalar(db, "tsql_recursion_level", 2, recursionLevelFunction, fc);
    ok &= addScalar(db, "tsql_add", 5, arithmeticFunction<ArithOp::Add>, fc);
    ok &= addScalar(db, "tsql_sub", 5, arithmeticFunction<ArithOp::Subtract>, fc);
    ok &= addScalar(db, "tsql_mul", 5, arithmeticFunction<ArithOp::Multiply>, fc);
    ok &= addScalar(db, "tsql_div", 5, arithmeticFunction<ArithOp::Divide>, fc);
    ok &= addScalar(db, "tsql_mod", 5, arithmeticFunction<ArithOp::Modulo>, fc);
    // -1 tells SQLite to accept any number of arguments.
    ok &= addScalar(db, "tsql_arith", -1, chainFunction, fc);
    ok &= addScalar(db, "tsql_neg", 2, negFunction, fc);
    ok &= addScalar(db, "tsql_bitand", 2, bitFunction<0>, fc);
    ok &= addScalar(db, "tsql_bitor", 2, bitFunction<1>, fc);
    ok &= addScalar(db, "tsql_bitxor", 2, bitFunction<2>, fc);
    ok &= addScalar(db, "tsql_bitnot", 1, bitNotFunction, fc);
    ok &= addScalar(db, "tsql_bitnot", 2, bitNotFunction, fc);
    ok &= addScalar(db, "tsql_fits", 3, fitsFunction, fc);
    ok &= addScalar(db, "tsql_nullnote", 1, nullNoteFunction, fc);
    ok &= addScalar(db, "tsql_convert", 3, convertFunction, fc);
    ok &= addScalar(db, "tsql_convert", 4, convertFunction, fc);
    ok &= addScalar(db, "tsql_like", 2, likeFunction, fc);
    ok &= addScalar(db, "tsql_like", 3, likeFunction, fc);
    ok &= addScalar(db, "tsql_like", 4, likeFunction, fc);
    ok &= addScalar(db, "tsql_compare", 4, compareFunction, fc);
    ok &= addScalar(db, "tsql_isnull", 2, isnullFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
