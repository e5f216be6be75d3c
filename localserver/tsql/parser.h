#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ast.h"
#include "result_sink.h"

namespace qsrv::tsql {

struct ParseOptions {
    // SET QUOTED_IDENTIFIER: "x" is a name when on; a string literal in value positions
    // when off (in name positions such as FROM it is a name either way).
    bool quotedIdentifier = false;
};

struct ParseResult {
    std::vector<StmtPtr> statements;  // empty when error is set
    std::optional<Message> error;     // 102 / 156 / 105 ... severity 15, with its line

    bool ok() const { return !error.has_value(); }
};

// Parses a whole batch; a syntax error anywhere yields no statements.
ParseResult parseBatch(std::string_view sql, const ParseOptions& options = {});

}  // namespace qsrv::tsql
