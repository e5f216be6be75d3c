/*
 * Turns a row count and a duration in milliseconds into the closing report of a copy and its
 * running progress line.
 */
#include "bcp/statistics.h"

QStringList StatisticsLines(std::int32_t rows, std::int64_t elapsedMilliseconds) {
    const std::int64_t total = elapsedMilliseconds < 0 ? 0 : elapsedMilliseconds;
    // Hours are not split off: 3,725,042 ms gives 62 minutes, 5 seconds and 42 milliseconds.
    const std::int64_t minutes = total / 60'000;
    const std::int64_t seconds = total / 1000 % 60;
    const std::int64_t ms = total % 1000;
    QStringList lines;
    lines << QString(36, '-');
    lines << QString::number(rows) + QStringLiteral(" row(s) were successfully transferred .");
    lines << QStringLiteral("Clock Time: %1 minute(s), %2 second(s) and %3 milliseconds.")
                 .arg(minutes)
                 .arg(seconds)
                 .arg(ms);
    // A total of 0, which also stands for a negative duration, must not reach the division.
    // Otherwise 500 rows in 2000 ms give 500 * 1000 / 2000 = 250.
    if (total == 0)
        lines << QStringLiteral("Avg Transfer rate: ") + QString::number(rows) +
                     QStringLiteral(" record(s) per second ");
    else
        lines << QStringLiteral("Avg Transfer rate: ") +
                     QString::number(static_cast<std::int64_t>(rows) * 1000 / total) +
                     QStringLiteral(" record(s) per second");
    return lines;
}

QString ProgressLine(std::int64_t rows, std::int64_t elapsedMilliseconds) {
    const std::int64_t rate = elapsedMilliseconds > 0 ? rows * 1000 / elapsedMilliseconds : rows;
    return QStringLiteral("Copied so far: %1 row(s), %2 row(s) per second").arg(rows).arg(rate);
}
