#pragma once

#include "dblib/output_format.h"

// An output format with the given delimiter, header, row counts and alignment.
inline OutputFormat Format(const char* delimiter, bool header = true, bool counts = true,
                           bool rightAlign = false) {
    OutputFormat f;
    f.Delimiter = delimiter;
    f.Header = header;
    f.ShowCounts = counts;
    f.RightAlign = rightAlign;
    return f;
}
