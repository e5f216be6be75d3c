#pragma once

#include <cstddef>
#include <string>

// DB-Library type tokens the text conversion and the layout look at.
namespace token {
inline constexpr int Image = 34, Text = 35, UniqueId = 36, VarBinary = 37, VarChar = 39, Date = 40,
                     Time = 41, DateTime2 = 42, DateTimeOffset = 43, Binary = 45, Char = 47,
                     TinyInt = 48, SybDate = 49, Bit = 50, SybTime = 51, SmallInt = 52, Int = 56,
                     SmallDateTime = 58, Real = 59, Money = 60, DateTime = 61, Float = 62,
                     SignedTinyInt = 64, UnsignedSmallInt = 65, UnsignedInt = 66,
                     UnsignedBigInt = 67, Variant = 98, NText = 99, NVarChar = 103, Decimal = 106,
                     Numeric = 108, SmallMoney = 122, BigInt = 127, BigDateTime = 187,
                     BigTime = 188, Xml = 241;
}

// Characters (not bytes) of UTF-8 text.
int CountChars(const char* text, std::size_t bytes);

// The marker a value shows in place of its text when the library cannot convert it.
inline constexpr const char* kConversionErrorMarker = "(ERROR)";

// How values of the types whose library text is fixed by a locale (datetime, smalldatetime)
// are written: by the own formatter, or by dbconvert when the library's text differs.
enum class DateText { Own, Library };

// A sql_variant value as the binding hands it over (dbdata of a variant column gives the base
// value without its type): one byte with the base type's token, then the base value's bytes
// in the form dbdata gives for a column of that type. A base type of 0 means the binding
// could not learn it.
inline constexpr int kUnknownVariantBase = 0;
// The base types a sql_variant comes in, by the tokens above (text as Char, in UTF-8).
bool IsVariantBaseType(int type);

// Appends the whole text of a value as dbconvert to char gives it (the newer date and time
// types as ISO text, as SQL Server's tools show them; a sql_variant as a value of its base
// type); returns the characters appended, or -1 (nothing appended) when the value cannot be
// converted: the library has then told its error handler why, except for a sql_variant of
// unknown base type, which the library never sees.
int AppendValueText(int type, const unsigned char* data, int length, std::string& out,
                    DateText dates = DateText::Library);

// The text dbconvert gives for the types it writes the same way everywhere (integers, float,
// real, money, decimal), without the library; -1 for other types. out holds 64 bytes.
int FastNumberText(int type, const unsigned char* data, int length, char* out);

// The bytes of a decimal or numeric value (DBNUMERIC) that its text is made from: precision,
// scale, sign and the magnitude its precision needs; the value's length when it is not one
// that the own conversion reads.
int NumericTextBytes(const unsigned char* data, int length);

// The own text of a datetime or smalldatetime, in the library's default form
// ("Jan  2 2026  3:04:05:000AM"); -1 for other types. out holds 32 bytes.
int OwnDateTimeText(int type, const unsigned char* data, int length, char* out);

// Whether OwnDateTimeText gives what this process's library gives (its date form follows its
// locale); asked once per result set that holds such a column.
bool OwnDateTimeMatchesLibrary();
