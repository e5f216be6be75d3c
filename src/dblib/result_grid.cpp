#include "dblib/result_grid.h"

#include <QStringList>

#include "base/glob.h"
#include "dblib/batch.h"
#include "dblib/db_result_view.h"
#include "dblib/dblib.h"
#include "dblib/metadata.h"
#include "dblib/query_options.h"
#include "dblib/result_format.h"
#include "dblib/server_messages.h"

QString GridDelimiter() {
    return QString(QChar(156));
}

void ClearGrid(GridModel& grid) {
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColumnCount(); ++col) grid.SetCell(col, row, QString());
}

bool FetchToGrid(Connection connection, GridModel& grid, const OutputFormat& format) {
    ClearGrid(grid);
    grid.SetRowCount(10);
    grid.SetColumnCount(10);
    int columns = 10;
    QString delimiter = QString::fromStdString(format.Delimiter);
    DbResultView view(connection);
    ResultLayout layout;
    std::string header, dashes, line;
    for (;;) {
        RETCODE rc = dbresults(connection);
        if (rc == NO_MORE_RESULTS) return true;
        if (rc == FAIL) return false;
        view.StartResultSet();
        layout.Build(view, format);
        int n = format.Header ? FormatHeader(view, header, dashes, format) : 0;
        if (n > 0) {
            grid.SetColumnCount(n);
            columns = n;
            QString titles = QString::fromStdString(header);
            for (int i = 0; i < n; ++i) {
                QString title = ReplaceChar(NthField(titles, delimiter, i + 1), '_', ' ');
                grid.SetCell(i, 0, title);
                if (!title.isEmpty()) grid.SetColumnWidth(i, 10 * static_cast<int>(title.size()));
            }
        }
        int r = 1;
        for (;;) {
            STATUS row = dbnextrow(connection);
            if (row == NO_MORE_ROWS) break;
            if (row == FAIL) {
                dbcancel(connection);
                break;
            }
            if (row != REG_ROW) continue;
            layout.FormatRow(view, line);
            QString text = QString::fromStdString(line);
            for (int i = 0; i < columns; ++i) grid.SetCell(i, r, NthField(text, delimiter, i + 1));
            grid.SetRowCount(grid.RowCount() + 1);
            ++r;
        }
    }
}

void RunQueryToGrid(Connection connection, const QString& text, GridModel& grid, int rowLimit,
                    bool quiet) {
    OutputFormat format;
    format.RowCount = rowLimit;
    format.Header = true;
    format.Delimiter = GridDelimiter().toStdString();
    QueryOptions limit;
    limit.Header = false;
    if (rowLimit != 0) {
        limit.RowCount = rowLimit;
        ApplyQueryOptions(connection, limit);
    }
    QStringList lines = text.split('\n');
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (ExecuteBatch(connection, lines) == 1)
        FetchToGrid(connection, grid, format);
    else
        FormatServerMessage(quiet, 11);
    if (rowLimit != 0) {
        limit.RowCount = 0;
        ApplyQueryOptions(connection, limit);
    }
}
