#include <cctype>

#include "function_support.h"
#include "guid_value.h"
#include "type_facts.h"
#include "type_names.h"
#include "type_sizes.h"
#include "utf8_text.h"
#include "value_codec.h"
#include "variant_value.h"

// tsql_newid, tsql_sql_variant_property.
namespace qsrv::types::detail {

namespace {

void newidFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    setSqliteResult(ctx, Bytes{newGuid()}, ColumnType{SqlType::UniqueIdentifier, 16, 0, 0});
}

}  // namespace

int64_t dataBytes(const Value& v, const ColumnType& t) {
    if (const auto* s = std::get_if<std::string>(&v))
        return isUnicodeType(t.type) ? 2 * static_cast<int64_t>(utf16Length(*s))
                                     : static_cast<int64_t>(utf8Length(*s));
    if (const auto* b = std::get_if<Bytes>(&v)) return static_cast<int64_t>(b->data.size());
    return dataLength(t);
}

namespace {

// Bytes of the type's properties in a sql_variant: precision and scale, collation and
// length, length.
int64_t propertyBytes(const ColumnType& t) {
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) return 2;
    if (isCharType(t.type)) return 7;
    if (isBinaryType(t.type)) return 2;
    if (isTemporalType(t.type) && t.type != SqlType::Date) return 1;  // the scale
    return 0;
}

int64_t precisionOf(const ColumnType& t) {
    switch (t.type) {
        case SqlType::Decimal:
        case SqlType::Numeric:
            return t.precision;
        case SqlType::Float:
            return 53;
        case SqlType::Real:
            return 24;
        case SqlType::Date:
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            return temporalPrecision(t.type, t.scale);
        default:
            return typeFacts(t.type).precision;
    }
}

int64_t scaleOf(const ColumnType& t) {
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric) return t.scale;
    if (isTemporalType(t.type)) return t.type == SqlType::Date ? 0 : t.scale;
    return typeFacts(t.type).scale;
}

// SQL_VARIANT_PROPERTY(v, property): a sql_variant of sysname or int; NULL for a NULL
// value or a property it does not know.
void propertyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullArg(argv[0]) || isNullArg(argv[1])) return sqlite3_result_null(ctx);
    const ColumnType variant{SqlType::SqlVariant, kVariantLength, 0, 0};
    Value base;
    ColumnType t;
    if (!readVariant(fromSqliteValue(argv[0], variant), base, t)) return sqlite3_result_null(ctx);
    std::string property(textArg(argv[1]));
    for (char& c : property) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!property.empty() && property.back() == ' ') property.pop_back();
    const ColumnType sysname{SqlType::NVarChar, 128, 0, 0};
    Value out;
    if (property == "basetype") {
        out = makeVariant(std::string(baseTypeName(t.type)), sysname);
    } else if (property == "precision") {
        out = makeVariant(precisionOf(t), intType());
    } else if (property == "scale") {
        out = makeVariant(scaleOf(t), intType());
    } else if (property == "totalbytes") {
        out = makeVariant(2 + propertyBytes(t) + dataBytes(base, t), intType());
    } else if (property == "collation") {
        if (!isCharType(t.type)) return sqlite3_result_null(ctx);
        out = makeVariant(std::string("SQL_Latin1_General_CP1_CI_AS"), sysname);
    } else if (property == "maxlength") {
        const int64_t n = isUnicodeType(t.type) ? 2 * int64_t{t.length} : dataLength(t);
        out = makeVariant(n, intType());
    } else {
        return sqlite3_result_null(ctx);
    }
    setSqliteResult(ctx, out, variant);
}

}  // namespace

bool registerVariantFunctions(sqlite3* db, FunctionContext* fc) {
    bool ok = addScalar(db, "tsql_newid", 0, newidFunction, fc, false);
    ok &= addScalar(db, "tsql_sql_variant_property", 2, propertyFunction, fc);
    return ok;
}

}  // namespace qsrv::types::detail
