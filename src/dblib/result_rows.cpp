#include "dblib/result_rows.h"

#include <climits>
#include <string>

#include "dblib/batch.h"
#include "dblib/db_result_view.h"
#include "dblib/result_format.h"
#include "dblib/server_messages.h"

namespace {

QString ValueText(DbResultView& view, int col) {
    const unsigned char* data = view.ColData(col);
    if (!data) return {};
    std::string text;
    if (AppendValueText(view.ColType(col), data, view.ColDataLen(col), text) < 0)
        return QString::fromLatin1(kConversionErrorMarker);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool RunQueryToRows(Connection connection, const QString& text, QList<ResultRows>& sets,
                    bool quiet) {
    sets.clear();
    QStringList lines = text.split('\n');
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (ExecuteBatch(connection, lines) != 1) {
        FormatServerMessage(quiet, 11);
        return false;
    }
    DbResultView view(connection);
    for (;;) {
        RETCODE rc = dbresults(connection);
        if (rc == NO_MORE_RESULTS) return true;
        if (rc == FAIL) return false;
        view.StartResultSet();
        int n = dbnumcols(connection);
        ResultRows* set = nullptr;
        if (n > 0) {
            set = &sets.emplaceBack();
            for (int col = 1; col <= n; ++col) {
                const char* name = dbcolname(connection, col);
                set->columns << QString::fromUtf8(name ? name : "");
            }
        }
        for (;;) {
            STATUS row = dbnextrow(connection);
            if (row == NO_MORE_ROWS) break;
            if (row == FAIL) {
                dbcancel(connection);
                return false;
            }
            if (row != REG_ROW || !set) continue;
            QStringList values;
            values.reserve(n);
            for (int col = 1; col <= n; ++col) values << ValueText(view, col);
            set->rows << values;
        }
    }
}
