#pragma once

#include <string>

namespace bench {

// A batch that makes table `digits` of 0 to 9: crossed with itself it builds any power of
// ten rows inside the server.
inline std::string digitsTable() {
    std::string sql = "create table digits (n int)\n";
    for (int d = 0; d < 10; ++d) sql += "insert digits values (" + std::to_string(d) + ")\n";
    return sql;
}

}  // namespace bench
