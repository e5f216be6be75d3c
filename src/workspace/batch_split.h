#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Removes every character of code 32 or less from both ends.
QString TrimControl(const QString& line);
// True for a line that is "go" in any case, with any blanks or control characters around it.
bool IsGoLine(const QString& line);
// The batches of a script in the order they are sent: each "go" line ends one (an empty
// one too); what follows the last "go" is a batch only when it holds more than blank lines.
// Every line is trimmed.
QList<QStringList> SplitBatches(const QStringList& lines);
