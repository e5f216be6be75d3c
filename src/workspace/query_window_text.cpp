#include "workspace/query_window_text.h"

#include <QLocale>

#include "dblib/metadata.h"

namespace querytext {

QString Caption(const QString& server, const QString& database, const QString& user) {
    return QStringLiteral("Query - ") + server + QChar('\\') + database + QChar('\\') + user;
}

// The line counts from 0 and is shown from 1, while the column is shown as passed.
QString CaretPosition(int line, int column) {
    return QStringLiteral("Line %1, Pos %2").arg(line + 1).arg(column);
}

// 1234 rows in 1500 ms give "1,234 rows, 1.50 s", whatever the user's locale.
QString RunSummary(long rows, std::chrono::milliseconds elapsed) {
    QLocale english(QLocale::English);
    QString count = english.toString(static_cast<qlonglong>(rows));
    return QStringLiteral("%1 %2, %3 s")
        .arg(count, rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
        .arg(static_cast<double>(elapsed.count()) / 1000.0, 0, 'f', 2);
}

QString KeywordHelp(const QString& selection) {
    return QStringLiteral("exec sp_helpsql ") + QuoteLiteral(selection);
}

QString ObjectHelp(const QString& selection) {
    return QStringLiteral("exec sp_help ") + QuoteLiteral(selection);
}

int FontSize(const QString& stored) {
    bool ok = false;
    int size = stored.trimmed().toInt(&ok, 10);
    // Text that is no number, zero or negative falls back to 10.
    return ok && size > 0 ? size : 10;
}

}  // namespace querytext
