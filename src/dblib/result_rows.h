#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "dblib/connection.h"

// One result set of a batch with its values as exact texts (no padding, nothing trimmed);
// a NULL value is a null QString. A result set without columns is not kept.
struct ResultRows {
    QStringList columns;
    QList<QStringList> rows;
};

// Runs text (split at its line breaks, sent as one batch) and reads every result set that
// has columns into sets (emptied first). False when the batch could not be sent or reading
// failed; a rejected batch is reported as RunQueryToList does (FormatServerMessage(quiet,
// 11)). Row counts and the no-data notice play no part: an empty answer is an empty list.
bool RunQueryToRows(Connection connection, const QString& text, QList<ResultRows>& sets,
                    bool quiet);
