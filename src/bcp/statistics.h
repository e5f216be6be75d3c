#pragma once

#include <QStringList>
#include <cstdint>

// The lines written after a copy: a rule, the row count, the clock time and the rate.
// Whole days count into the minutes; the rate is computed in 64 bits and a copy that took
// no measurable time reports its row count as the rate.
QStringList StatisticsLines(std::int32_t rows, std::int64_t elapsedMilliseconds);

// "Copied so far: N row(s), R row(s) per second" for the progress line.
QString ProgressLine(std::int64_t rows, std::int64_t elapsedMilliseconds);
