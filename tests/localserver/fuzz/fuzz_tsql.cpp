// T-SQL batches: the lexer and parser, the tree dump that walks every node, and the masking of
// passwords for the batch log.
#include <cstdint>
#include <string>

#include "ast_dump.h"
#include "parser.h"
#include "redact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    qsrv::tsql::ParseResult r = qsrv::tsql::parseBatch(sql);
    if (r.ok())
        for (const auto& s : r.statements) (void)qsrv::tsql::dumpStatement(*s);
    (void)qsrv::redactPasswords(sql);
    return 0;
}
