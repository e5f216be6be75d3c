#pragma once

#include <string>

#include "dblib/connection.h"
#include "dblib/output_format.h"

// The query options of one query window (and of quillon-cli), named after their settings
// values.
struct QueryOptions {
    static constexpr std::size_t kMaxDelimiter = 19;

    bool AbortArith = false;
    bool IgnoreArith = false;
    bool NoCount = false;
    bool NoExecute = false;
    bool ParseQuery = false;
    bool QueryPlan = false;
    bool StatTime = false;
    bool StatIO = false;
    bool RightAlign = false;
    bool Verbose = false;
    bool Header = true;
    bool OutputQuery = false;
    int RowCount = 0;  // 0: no limit
    std::string Delimiter = "column";

    // Cuts a longer text to kMaxDelimiter bytes (never inside a UTF-8 sequence).
    void SetDelimiter(std::string_view text);
};

// The fourteen settings values, each with its default.
QueryOptions LoadQueryOptions();
void SaveQueryOptions(const QueryOptions& options);

// The output format a window derives from its options.
OutputFormat MakeOutputFormat(const QueryOptions& options);

// Puts every option whose flag is set, and the row count, into force from the next batch;
// then flushes them with the batch "select 'Garbage'", whose result is discarded.
void ApplyQueryOptions(Connection connection, const QueryOptions& options);
// Takes away every option whose flag is not set (the row count stays), then flushes.
void ClearQueryOptions(Connection connection, const QueryOptions& options);
