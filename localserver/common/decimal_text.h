#pragma once

#include <algorithm>
#include <string>

#include "sql_value.h"

namespace qsrv {

// The exact text of a decimal with all its scale digits, as both the engine and the wire
// write it: "12.50", "-0.05", "7".
inline std::string formatDecimal(const Decimal& d) {
    const bool negative = d.unscaled < 0;
    Int128 m = negative ? -d.unscaled : d.unscaled;
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    while (digits.size() <= d.scale) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (d.scale > 0) digits.insert(digits.end() - d.scale, '.');
    return negative ? "-" + digits : digits;
}

}  // namespace qsrv
