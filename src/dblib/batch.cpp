#include "dblib/batch.h"

#include "base/message_boxes.h"
#include "dblib/db_result_view.h"
#include "dblib/dblib.h"
#include "dblib/result_format.h"

namespace {

int ExecuteText(Connection connection, const std::string& text) {
    if (dbcancel(connection) != SUCCEED) {
        for (int attempt = 0; attempt < 25; ++attempt) {
            if (dbdead(connection)) {
                ShowInfo(QStringLiteral("Process is dead"));
                return 0;
            }
            if (dbcancel(connection) == SUCCEED) break;
        }
    }
    if (dbdead(connection)) {
        ShowInfo(QStringLiteral("Process is dead"));
        return 0;
    }
    if (dbcmd(connection, text.c_str()) != SUCCEED) return 0;
    // A stop that came while a long batch was prepared: do not start sending it.
    if (StopRequested(connection)) {
        dbfreebuf(connection);
        return 0;
    }
    return dblib::SqlExec(connection) == SUCCEED ? 1 : 0;
}

// Sends lines to the window or the list; remembers whether anything counted as shown.
class Emitter {
public:
    Emitter(QStringList* list, ResultLineTarget* win) : list_(list), win_(win) {}

    void Emit(std::string_view text, bool shown) {
        if (shown) shown_ = true;
        if (win_)
            win_->OnResultLine(text, false);
        else
            list_->append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void Finish() {
        if (win_) {
            if (!shown_) win_->OnResultLine(kNoDataNotice, true);
        } else if (list_->isEmpty()) {
            list_->append(QString::fromUtf8(kNoDataNotice.data(),
                                            static_cast<qsizetype>(kNoDataNotice.size())));
        }
    }

private:
    QStringList* list_;
    ResultLineTarget* win_;
    bool shown_ = false;
};

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

}  // namespace

int ExecuteBatch(Connection connection, const std::vector<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return ExecuteText(connection, text);
}

int ExecuteBatch(Connection connection, const QStringList& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line.toStdString();
        text += '\n';
    }
    return ExecuteText(connection, text);
}

bool FetchResult(Connection connection, QStringList* sList, const OutputFormat& format,
                 ResultLineTarget* win, const std::atomic<bool>* stop) {
    if (!sList && !win) {
        ShowInfo(QStringLiteral("Invalid parameters to FetchResult"));
        return false;
    }
    if (sList && win) ShowInfo(QStringLiteral("Warning. Both sList and win are not NULL"));
    Emitter out(win ? nullptr : sList, win);
    DbResultView view(connection);
    ResultLayout layout;
    bool column = KindOf(format) == DelimiterKind::Column;
    std::string header, dashes, line;

    auto emitHeader = [&](bool always) {
        if (FormatHeader(view, header, dashes, format) <= 0) return;
        if (!always && header.find_first_not_of(" \t\r\n") == std::string::npos) return;
        out.Emit(header, true);
        if (column) out.Emit(dashes, true);
    };

    for (;;) {
        RETCODE rc = dbresults(connection);
        if (rc == NO_MORE_RESULTS) break;
        if (rc == FAIL) return false;
        if (Stopped(stop)) break;

        view.StartResultSet();
        layout.Build(view);
        if (format.Header) emitHeader(true);
        int computeMarker = 1;
        long rows = 0;
        for (;;) {
            STATUS row = dbnextrow(connection);
            if (row == NO_MORE_ROWS) break;
            if (Stopped(stop)) {
                // Unread rows would keep the connection busy; cancel on this thread.
                ClearStop(connection);
                dbcancel(connection);
                break;
            }
            if (row == FAIL) {
                dbcancel(connection);
                break;
            }
            if (row == REG_ROW) {
                if (format.Header && computeMarker == 0) emitHeader(false);
                ++computeMarker;
                layout.FormatRow(view, line, format);
                out.Emit(line, false);
                ++rows;
            } else if (row > 0) {
                FormatComputeRow(view, line, format, row, 0);
                out.Emit(line, true);
                computeMarker = 0;
            }
        }
        if (dbiscount(connection)) {
            DBINT count = dbcount(connection);
            if (format.ShowCounts) {
                if (count == 1)
                    out.Emit("\n(1 row effected)", true);
                else if (count == 0)
                    out.Emit("\n(0 rows effected)", true);
                else
                    out.Emit("\n(" + std::to_string(count) + " rows effected)", true);
            }
            out.Emit("", false);
        }
        if (win) win->OnResultSetEnd(rows);
    }
    out.Finish();
    return true;
}
