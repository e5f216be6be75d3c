#include "variant_compare.h"

#include "arithmetic.h"
#include "convert.h"
#include "guid_value.h"
#include "type_error.h"
#include "type_names.h"
#include "variant_storage.h"
#include "variant_value.h"

namespace qsrv::types {

namespace {

bool compareVariants(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                     int& result, Message& error) {
    // A value of another type is a sql_variant of its own type here.
    auto baseOf = [](const Value& v, const ColumnType& t, Value& base, ColumnType& bt) {
        if (!isVariantType(t.type)) {
            base = v;
            bt = t;
            return true;
        }
        return readVariant(v, base, bt);
    };
    Value x, y;
    ColumnType tx, ty;
    if (!baseOf(a, ta, x, tx) || !baseOf(b, tb, y, ty)) {
        result = 0;
        return true;
    }
    const int rx = variantFamilyRank(tx.type), ry = variantFamilyRank(ty.type);
    if (rx != ry) {
        result = rx < ry ? -1 : 1;
        return true;
    }
    return compareValues(x, tx, y, ty, result, error);
}

bool compareGuids(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                  int& result, Message& error) {
    const ColumnType guid{SqlType::UniqueIdentifier, 16, 0, 0};
    Value x, y;
    if (!convert(a, ta, guid, -1, x, error) || !convert(b, tb, guid, -1, y, error)) return false;
    result = 0;
    const auto* bx = std::get_if<Bytes>(&x);
    const auto* by = std::get_if<Bytes>(&y);
    if (!bx || !by) return true;
    const int c = guidSortKey(bx->data).compare(guidSortKey(by->data));
    result = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
}

}  // namespace

Message xmlComparisonError() {
    return typeError(305,
                     "The XML data type cannot be compared or sorted, except when using the "
                     "IS NULL operator.");
}

bool comparesSpecially(SqlType a, SqlType b) {
    return isVariantType(a) || isVariantType(b) || isGuidType(a) || isGuidType(b) || isXmlType(a) ||
           isXmlType(b);
}

bool compareSpecial(const Value& a, const ColumnType& ta, const Value& b, const ColumnType& tb,
                    int& result, Message& error) {
    if (isXmlType(ta.type) || isXmlType(tb.type)) {
        error = xmlComparisonError();
        return false;
    }
    if (isVariantType(ta.type) || isVariantType(tb.type)) {
        if (isLobType(ta.type) || isLobType(tb.type)) {
            error = implicitConversionError(isLobType(ta.type) ? ta.type : tb.type,
                                            SqlType::SqlVariant);
            return false;
        }
        return compareVariants(a, ta, b, tb, result, error);
    }
    const SqlType other = isGuidType(ta.type) ? tb.type : ta.type;
    if (!isImplicitlyConvertible(other, SqlType::UniqueIdentifier)) {
        error = implicitConversionError(other, SqlType::UniqueIdentifier);
        return false;
    }
    return compareGuids(a, ta, b, tb, result, error);
}

}  // namespace qsrv::types
