#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ast.h"
#include "result_sink.h"
#include "sql_value.h"
#include "type_facts.h"

// T-SQL type names and their SQL Server 6.5 catalog numbers.
namespace qsrv::types {

// A type as declared: the value type plus the systypes.usertype it was written as
// (sysname and timestamp share their storage with varchar and varbinary).
struct DeclaredType {
    ColumnType type;
    int16_t usertype = 0;
};

// "int", "varchar" + length, "decimal" + precision/scale, "float" + precision, ...
// Unknown names give 2715; sizes out of range give 131 (length) or 2750 (precision).
// The character and binary types without (n) are 1 long in declarations and 30 in
// CONVERT (`inConvert`).
// `position` is the column's, parameter's or variable's number that 2715 names.
bool resolveTypeName(const tsql::TypeName& name, DeclaredType& out, Message& error,
                     bool inConvert = false, int position = 1);
// The same from parts; absent parts are std::nullopt. `line` is the statement line that the
// text of message 1001 names.
bool resolveTypeName(std::string_view name, std::optional<int> length, std::optional<int> precision,
                     std::optional<int> scale, DeclaredType& out, Message& error,
                     bool inConvert = false, int line = 1, int position = 1);
// 2715: a declaration names a type the server does not have.
Message unknownTypeError(int position, std::string_view name);
// 243: CAST or CONVERT names one.
Message undefinedCastTypeError(std::string_view name);
// Parses a whole declaration such as "varchar(10)", "numeric(9, 2)", "double precision".
bool parseTypeDeclaration(std::string_view text, DeclaredType& out, Message& error);

// The base name of a type ("int", "varchar", "decimal").
std::string_view baseTypeName(SqlType t);
// The type as T-SQL writes it: "int", "varchar(10)", "decimal(9,2)", "float".
std::string typeName(const ColumnType& t);

// The largest n of char/varchar/binary/varbinary.
inline constexpr int32_t kMaxCharLength = typeFacts(SqlType::VarChar).maxLength;
using qsrv::kLobLength;
using qsrv::kMaxPrecision;

// syscolumns.type / systypes.type: the storage type number; the nullable variant
// (38 intn, 109 floatn, 110 moneyn, 111 datetimn, 106 decimaln, 108 numericn) when
// `nullable` and the type has one.
uint8_t systemTypeNumber(const ColumnType& t, bool nullable);
// systypes.usertype of the base type (char 1, varchar 2, ..., int 7, decimal 24).
int16_t userTypeNumber(const ColumnType& t);
// The value type of a storage type number (either variant) and its length;
// std::nullopt for numbers that are not types.
std::optional<SqlType> typeFromSystemNumber(uint8_t type, int32_t length);

// The data length the catalog reports: int 4, smallint 2, datetime 8, decimal 5/9/13/17
// by precision, char(n) n, text 16 (the text pointer).
int32_t dataLength(const ColumnType& t);
// The default display precision (syscolumns.prec): int 10, float 15, money 19, char n.
uint8_t displayPrecision(const ColumnType& t);

// Convenient constructors.
ColumnType intType();
ColumnType floatType();
ColumnType moneyType();
ColumnType bitType();
ColumnType dateTimeType();
ColumnType varcharType(int32_t n);
ColumnType charType(int32_t n);
ColumnType varbinaryType(int32_t n);
ColumnType decimalType(uint8_t precision, uint8_t scale);
// Fills in the length of a type that has a fixed one (int 4, money 8, decimal by
// precision, ...); sized types keep theirs.
ColumnType normalized(ColumnType t);

// Family tests.
bool isIntegerType(SqlType t);  // tinyint smallint int bigint bit
bool isExactType(SqlType t);    // money smallmoney decimal numeric
bool isApproxType(SqlType t);   // real float
bool isNumericType(SqlType t);  // all three above
bool isCharType(SqlType t);     // char varchar text nchar nvarchar ntext
bool isBinaryType(SqlType t);   // binary varbinary image
bool isDateType(SqlType t);     // datetime smalldatetime
bool isTemporalType(SqlType t);  // date time datetime2 datetimeoffset
bool isLobType(SqlType t);      // text ntext image
bool isGuidType(SqlType t);     // uniqueidentifier
bool isXmlType(SqlType t);      // xml
bool isVariantType(SqlType t);  // sql_variant
// text/ntext/image, xml or a (max) type: values of no declared bound.
inline bool isUnbounded(const ColumnType& t) {
    return isLobType(t.type) || isXmlType(t.type) ||
           ((isCharType(t.type) || isBinaryType(t.type)) && t.length > kMaxCharLength);
}
bool isUnicodeType(SqlType t);  // nchar nvarchar ntext

// A type as one integer, for passing to the SQL functions: the tsql_* functions take
// the types of their operands and results in this form.
int64_t typeCode(const ColumnType& t);
ColumnType typeFromCode(int64_t code);

}  // namespace qsrv::types
