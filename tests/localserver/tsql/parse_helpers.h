/*
 * Turns a SQL batch into text a test can compare, the dumped statements or a single error line,
 * and makes GoogleTest print a DumpCase by its SQL.
 */
#pragma once

#include <string>
#include <string_view>

#include "ast_dump.h"
#include "parser.h"

namespace qsrv::tsql::testing {

// The batch as one dumped statement per line, or "error N line L: text".
inline std::string dumpBatch(std::string_view sql, bool quotedIdentifier = false) {
    ParseOptions options;
    options.quotedIdentifier = quotedIdentifier;
    ParseResult r = parseBatch(sql, options);
    if (!r.ok()) {
        return "error " + std::to_string(r.error->number) + " line " +
               std::to_string(r.error->line) + ": " + r.error->text;
    }
    std::string out;
    for (const auto& s : r.statements) {
        // The separator goes between statements only, so a batch without statements dumps as an
        // empty string.
        if (!out.empty()) out += "\n";
        out += dumpStatement(*s);
    }
    return out;
}

struct DumpCase {
    const char* sql;
    const char* expected;
};

inline void PrintTo(const DumpCase& c, std::ostream* os) {
    *os << c.sql;
}

}  // namespace qsrv::tsql::testing
