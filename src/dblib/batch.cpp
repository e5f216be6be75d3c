#include "dblib/batch.h"

#include "base/message_boxes.h"
#include "dblib/connection_state.h"
#include "dblib/conversion_errors.h"
#include "dblib/db_result_view.h"
#include "dblib/dblib.h"
#include "dblib/result_format.h"
#include "dblib/row_pipeline.h"
#include "dblib/server_messages.h"

#include <optional>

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

unsigned ServerErrors(Connection connection) {
    auto state = StateOf(connection);
    return state ? state->serverErrors.load() : 0;
}

// While rows are formatted on a second thread, a server message waits until every row
// before it is out, so the pane keeps the server's order. Installed for one fetch.
class DrainingTarget final : public ServerMessageTarget {
public:
    DrainingTarget(Connection connection, RowPipeline& rows)
        : connection_(connection), rows_(rows), inner_(FindQueryWindow(connection)) {
        if (inner_) RegisterMessageTarget(connection_, this);
    }
    ~DrainingTarget() override {
        if (inner_) RegisterMessageTarget(connection_, inner_);
    }
    DrainingTarget(const DrainingTarget&) = delete;
    DrainingTarget& operator=(const DrainingTarget&) = delete;

    void OnServerMessage(int severity, int number, const ServerMessage& message) override {
        rows_.Drain();
        inner_->OnServerMessage(severity, number, message);
    }

private:
    Connection connection_;
    RowPipeline& rows_;
    ServerMessageTarget* inner_;
};

// dbresults, and whether a FAIL was a failed statement (the server said why; the batch goes
// on) rather than a failure of the library or the connection.
RETCODE NextResults(Connection connection, bool& statementFailed) {
    unsigned before = ServerErrors(connection);
    RETCODE rc = dbresults(connection);
    statementFailed = rc == FAIL && ServerErrors(connection) != before && !dbdead(connection);
    return rc;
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
                 ResultLineTarget* win, const std::atomic<bool>* stop, FetchStart start) {
    if (!sList && !win) {
        ShowInfo(QStringLiteral("Invalid parameters to FetchResult"));
        return false;
    }
    if (sList && win) ShowInfo(QStringLiteral("Warning. Both sList and win are not NULL"));
    bool statementFailed = false;
    RETCODE first = -1;
    if (start == FetchStart::AfterFailedExecute) {
        if (Stopped(stop) || dbdead(connection)) return false;
        first = NextResults(connection, statementFailed);
        if (first == NO_MORE_RESULTS || (first == FAIL && !statementFailed)) return false;
    }
    Emitter out(win ? nullptr : sList, win);
    DbResultView view(connection);
    ResultLayout layout;
    bool column = KindOf(format) == DelimiterKind::Column;
    std::string header, dashes, line;
    // A value that cannot be converted shows a marker; the library's reason reaches the pane
    // once per result set, after the line that first shows it.
    ConversionErrors conversionErrors;
    auto conversionFailed = [&] {
        std::string why = conversionErrors.TakeReason();
        if (!why.empty()) out.Emit(why, true);
    };

    // A window's rows are formatted on a second thread while this one fetches; everything
    // else waits until the rows before it are out.
    std::string rowLine;
    RowPipeline pipeline(stop);
    std::optional<DrainingTarget> draining;
    if (win) draining.emplace(connection, pipeline);
    auto formatRow = [&](const FieldValue* values) {
        int failed = layout.FormatRow(values, rowLine);
        out.Emit(rowLine, false);
        if (failed > 0) conversionFailed();
    };

    auto emitHeader = [&](bool always) {
        if (FormatHeader(view, header, dashes, format) <= 0) return;
        if (!always && header.find_first_not_of(" \t\r\n") == std::string::npos) return;
        out.Emit(header, true);
        if (column) out.Emit(dashes, true);
    };

    for (;;) {
        RETCODE rc = first != -1 ? first : NextResults(connection, statementFailed);
        first = -1;
        if (rc == NO_MORE_RESULTS) break;
        if (rc == FAIL) {
            // After a failed first statement the batch has gone on: that much was read.
            if (!statementFailed) return start == FetchStart::AfterFailedExecute;
            if (Stopped(stop)) break;
            continue;
        }
        if (Stopped(stop)) break;

        view.StartResultSet();
        layout.Build(view, format);
        conversionErrors.StartResultSet();
        if (win) {
            std::vector<int> types;
            for (int col = 1; col <= layout.NumCols(); ++col) types.push_back(layout.Type(col));
            pipeline.Start(std::move(types), formatRow);
        }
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
                if (win) {
                    pipeline.Add(view);
                } else {
                    int failed = layout.FormatRow(view, line);
                    out.Emit(line, false);
                    if (failed > 0) conversionFailed();
                }
                ++rows;
            } else if (row > 0) {
                pipeline.Drain();
                int failed = FormatComputeRow(view, line, format, row, 0);
                out.Emit(line, true);
                if (failed > 0) conversionFailed();
                computeMarker = 0;
            }
        }
        pipeline.Drain();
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
