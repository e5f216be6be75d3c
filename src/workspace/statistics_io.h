#pragma once

#include <QString>

// One Statistics I/O message cut into numbers.
struct StatisticsRow {
    static constexpr int kMaxTableName = 63;

    QString TableName;  // at most kMaxTableName characters
    int ScanCount = 0;
    int LogicalReads = 0;
    int PhysicalReads = 0;
};

// Parses message 3615. The classic wording ("Table: t  scan count 1,  logical reads: 3, ...")
// is read by fixed positions, and a number that does not convert is reported with ShowError
// and counts 0. The wording of current servers ("Table 't'. Scan count 1, logical reads 3,
// physical reads 0, ...") is read by its labels, silently.
StatisticsRow ParseStatisticsIO(const QString& message);
