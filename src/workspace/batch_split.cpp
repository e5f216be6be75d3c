/*
 * Cuts a script into trimmed batches at its "go" lines, with TrimControl deciding both what counts
 * as such a line and what counts as blank.
 */
#include "workspace/batch_split.h"

QString TrimControl(const QString& line) {
    qsizetype begin = 0, end = line.size();
    while (begin < end && line[begin].unicode() <= 32) ++begin;
    while (end > begin && line[end - 1].unicode() <= 32) --end;
    return line.mid(begin, end - begin);
}

bool IsGoLine(const QString& line) {
    return TrimControl(line.toLower()) == QLatin1String("go");
}

QList<QStringList> SplitBatches(const QStringList& lines) {
    QList<QStringList> batches;
    QStringList current;
    for (const auto& line : lines) {
        if (IsGoLine(line)) {
            batches.append(current);
            current.clear();
        } else {
            current.append(TrimControl(line));
        }
    }
    // For "a", "GO", "" the result is just ["a"], since the blank tail is dropped.
    if (!TrimControl(current.join('\n')).isEmpty()) batches.append(current);
    return batches;
}
