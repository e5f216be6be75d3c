#pragma once

#include <string>
#include <string_view>

#include "decimal_math.h"
#include "sql_value.h"

// Text forms of numbers as CONVERT writes and reads them.
namespace qsrv::types {

// Style 0: 6 significant digits ("1234.57", "1.23457e+006"); 1: 8 digits, 2: 16 digits,
// both always in exponent form.
std::string formatFloatStyle(double v, int style);
// Strict decimal text; with `money` also '$' and thousands commas.
bool parseExactText(std::string_view text, bool money, Decimal& out, uint8_t& precision);
// Whole number text "[+-]digits" with blanks around; false for anything else.
bool parseIntegerText(std::string_view text, Int128& out);
// strtod with blanks around; false for anything else.
bool parseFloatText(std::string_view text, double& out);

}  // namespace qsrv::types
