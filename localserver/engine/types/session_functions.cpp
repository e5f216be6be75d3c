/*
 * Registers the T-SQL functions that ask the session or the catalog as SQLite scalars under tsql_
 * names. Each call fetches its FunctionContext, returns NULL when there is none or when its
 * argument is NULL, and otherwise forwards to the context's member functions. Templates over
 * member pointers let one body serve several functions, so which lookup answers which name is
 * decided in registerSessionFunctions.
 */
#include "function_support.h"

// db_name, user_name, object_id and the others that ask the session.
namespace qsrv::types::detail {

namespace {

// An empty optional, meaning the lookup found nothing, becomes SQL NULL and not an empty string.
void resultName(sqlite3_context* ctx, const std::optional<std::string>& name) {
    if (name) {
        resultText(ctx, *name);
    } else {
        sqlite3_result_null(ctx);
    }
}

void resultId(sqlite3_context* ctx, const std::optional<int32_t>& id) {
    if (id) {
        sqlite3_result_int(ctx, *id);
    } else {
        sqlite3_result_null(ctx);
    }
}

// f(): the session's own; f(x): looked up; NULL without a context.
template <auto Current, auto ById>
void nameFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    FunctionContext* fc = contextOf(ctx);
    if (!fc || (argc > 0 && isNullArg(argv[0]))) return sqlite3_result_null(ctx);
    if (argc == 0) return resultText(ctx, (fc->*Current)());
    resultName(ctx, (fc->*ById)(static_cast<int32_t>(intArg(argv[0]))));
}

// f() feeds the session's current name through the same lookup as f(x), so a name without an id
// gives NULL in both forms. The template arguments come in the opposite order to nameFunction's:
// lookup first, current value second.
template <auto ByName, auto Current>
void idFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    FunctionContext* fc = contextOf(ctx);
    if (!fc || (argc > 0 && isNullArg(argv[0]))) return sqlite3_result_null(ctx);
    if (argc == 0) return resultId(ctx, (fc->*ByName)((fc->*Current)()));
    resultId(ctx, (fc->*ByName)(textArg(argv[0])));
}

void objectIdFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    FunctionContext* fc = contextOf(ctx);
    // Registered with exactly one argument, so argv[0] is read without checking argc.
    if (!fc || isNullArg(argv[0])) return sqlite3_result_null(ctx);
    resultId(ctx, fc->objectId(textArg(argv[0])));
}

void objectNameFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    FunctionContext* fc = contextOf(ctx);
    if (!fc || isNullArg(argv[0])) return sqlite3_result_null(ctx);
    resultName(ctx, fc->objectName(static_cast<int32_t>(intArg(argv[0]))));
}

template <auto Getter>
void plainFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    FunctionContext* fc = contextOf(ctx);
    if (!fc) return sqlite3_result_null(ctx);
    resultText(ctx, (fc->*Getter)());
}

}  // namespace

bool registerSessionFunctions(sqlite3* db, FunctionContext* fc) {
    using F = FunctionContext;
    constexpr bool kVolatile = false;  // the answers change with USE and the catalog
    // &= does not short-circuit: after one failure the remaining functions are still registered,
    // and the result stays false.
    bool ok = true;
    // SQLite chooses a function by name and argument count, so f() and f(x) need a registration
    // each.
    for (int n : {0, 1}) {
        ok &= addScalar(db, "tsql_db_name", n, nameFunction<&F::currentDatabase, &F::databaseName>,
                        fc, kVolatile);
        ok &= addScalar(db, "tsql_user_name", n, nameFunction<&F::userName, &F::userNameById>, fc,
                        kVolatile);
        ok &= addScalar(db, "tsql_suser_name", n, nameFunction<&F::loginName, &F::loginNameById>,
                        fc, kVolatile);
        ok &= addScalar(db, "tsql_db_id", n, idFunction<&F::databaseId, &F::currentDatabase>, fc,
                        kVolatile);
        ok &= addScalar(db, "tsql_user_id", n, idFunction<&F::userId, &F::userName>, fc, kVolatile);
        ok &= addScalar(db, "tsql_suser_id", n, idFunction<&F::loginId, &F::loginName>, fc,
                        kVolatile);
    }
    ok &= addScalar(db, "tsql_object_id", 1, objectIdFunction, fc, kVolatile);
    ok &= addScalar(db, "tsql_object_name", 1, objectNameFunction, fc, kVolatile);
    ok &= addScalar(db, "tsql_host_name", 0, plainFunction<&F::hostName>, fc, kVolatile);
    ok &= addScalar(db, "tsql_app_name", 0, plainFunction<&F::appName>, fc, kVolatile);
    return ok;
}

}  // namespace qsrv::types::detail
