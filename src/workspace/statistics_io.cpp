/*
 * Takes one of two routes, chosen by whether the message starts with "Table '". The classic route
 * slices by position with 1-based helpers, where 0 means not found and an impossible slice comes
 * back empty; ToInt then reports what it cannot read. The label route searches for the words
 * themselves, so their distance from the start does not matter.
 */
#include "workspace/statistics_io.h"

#include <QRegularExpression>

#include "base/glob.h"

namespace {

// Positions count from 1; a position below 1 reads as 1; n <= 0 gives nothing.
QString Copy(const QString& s, qsizetype position, qsizetype n) {
    if (position < 1) position = 1;
    if (n <= 0 || position > s.size()) return {};
    return s.mid(position - 1, n);
}

qsizetype Pos(const QString& needle, const QString& s) {
    return s.indexOf(needle) + 1;
}

// A decimal integer with optional sign and leading blanks, nothing after the digits.
int ToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    QString number = text.mid(i);
    // toInt skips blanks at both ends, so "3 " would pass; this test refuses it, and an empty
    // number too.
    bool ok = !number.isEmpty() && !number.back().isSpace();
    int value = ok ? number.toInt(&ok, 10) : 0;
    if (!ok) {
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return 0;
    }
    return value;
}

StatisticsRow ParseClassic(const QString& m) {
    StatisticsRow row;
    qsizetype p = Pos(QStringLiteral("scan count"), m);
    // The name starts at 8, after "Table: ", and two blanks precede "scan count": in "Table: t
    // scan count 1," p is 11, so one character is taken.
    row.TableName = Copy(m, 8, p - 10).left(StatisticsRow::kMaxTableName);
    qsizetype c = Pos(QStringLiteral(","), m);
    row.ScanCount = ToInt(Copy(m, p + 11, c - p - 11));
    QString logical = Copy(m, Pos(QStringLiteral("logical reads:"), m), 30);
    row.LogicalReads = ToInt(Copy(logical, 16, Pos(QStringLiteral(","), logical) - 16));
    QString physical = Copy(m, Pos(QStringLiteral("physical reads:"), m), 30);
    qsizetype comma = Pos(QStringLiteral(","), physical);
    row.PhysicalReads = ToInt(comma > 0 ? Copy(physical, 17, comma - 17) : Copy(physical, 17, 10));
    return row;
}

int LabelledNumber(const QString& m, const QString& label) {
    // The first match wins; an absent label and a number too big for int both end as 0.
    QRegularExpression re(QStringLiteral("\\b%1\\s+(-?\\d+)").arg(label),
                          QRegularExpression::CaseInsensitiveOption);
    auto match = re.match(m);
    if (!match.hasMatch()) return 0;
    bool ok = false;
    int value = match.captured(1).toInt(&ok);
    return ok ? value : 0;
}

StatisticsRow ParseCurrent(const QString& m) {
    StatisticsRow row;
    // Looking for quote, period and blank together keeps a quote inside the name; "Table 't'.
    // Scan" gives end 8 and length 1.
    qsizetype end = m.indexOf(QStringLiteral("'. "), 7);
    if (end < 0) end = m.lastIndexOf('\'');
    row.TableName = m.mid(7, end > 7 ? end - 7 : 0).left(StatisticsRow::kMaxTableName);
    row.ScanCount = LabelledNumber(m, QStringLiteral("scan count"));
    row.LogicalReads = LabelledNumber(m, QStringLiteral("logical reads"));
    row.PhysicalReads = LabelledNumber(m, QStringLiteral("physical reads"));
    return row;
}

}  // namespace

StatisticsRow ParseStatisticsIO(const QString& message) {
    if (message.startsWith(QStringLiteral("Table '"))) return ParseCurrent(message);
    return ParseClassic(message);
}
