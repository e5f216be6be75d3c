/*
 * Carries out one bulk copy and reports it to a TransferView. RunTransfer initialises the copy,
 * sends the options and the column formats, and then leaves the rows to a TBCPExec thread, while
 * the calling thread handles messages and polls the worker's atomic fields for progress. Finish
 * wraps this in the identity insert setting. The worker writes directly into rows_, so that field
 * is read only after the thread has ended.
 */
#include "bcp/transfer.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <chrono>
#include <exception>

#include "base/message_boxes.h"
#include "bcp/statistics.h"
#include "dblib/bulk_copy.h"
#include "dblib/metadata.h"
#include "dblib/server_messages.h"

void TransferView::ShowCompleted(const QString& text) {
    ShowInfo(text);
}

TBCPExec::TBCPExec(Connection dbProc, std::int32_t& rowsCopied)
    : DbProc(dbProc), RowsCopied(rowsCopied) {
    // The thread may run at once, so everything run() uses has to be initialised before this line.
    start();
}

TBCPExec::~TBCPExec() {
    // The thread uses this object's members and the caller's row counter, so neither may go away
    // while it runs.
    wait();
}

void TBCPExec::run() {
    RowsCopied = -1;
    try {
        const bool ok = BcpExec(DbProc, &RowsCopied, [this](std::int64_t rows) {
            progress_.store(rows, std::memory_order_relaxed);
        });
        succeeded_ = ok;
        if (!ok) ShowError(QStringLiteral("Data Transfer failed"));
    } catch (const std::exception& e) {
        // An exception that left run() would end the program. Caught here, it leaves succeeded_ at
        // false.
        ShowInfo(QString::fromUtf8(e.what()));
    }
    // This comes last and on every path: the polling loop ends after a failure too, and succeeded_
    // is final once Done() is true.
    done_ = true;
}

std::int64_t BcpTransfer::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// The destructor restores the cursor on each early return of RunTransfer and also when an
// exception passes through.
struct BusyCursor {
    BusyCursor() { SetBusyCursor(true); }
    ~BusyCursor() { SetBusyCursor(false); }
};

}  // namespace

bool BcpTransfer::RunTransfer(const TransferInputs& inputs, FormatModel& format) {
    // Reset first, so that an early return does not leave the result of a previous run standing.
    copySucceeded_ = false;
    const int direction = inputs.direction == DB_OUT ? DB_OUT : DB_IN;
    view_.ClearStatus();
    view_.AddStatusLine(QStringLiteral("Bulk/Copy program started"));
    view_.AddStatusLine(QStringLiteral("Copying data. Please wait..."));
    ProcessPendingMessages();
    const std::int64_t start = Now();
    BusyCursor busy;
    if (!BcpInit(DbProc, inputs.table, inputs.dataFile, inputs.errorFile, direction)) {
        LastErrorText(false, 11);
        return false;
    }
    struct Option {
        const QString& text;
        const char* skipped;  // besides empty
        int option;
        std::int64_t fallback;
    };
    const Option options[] = {{inputs.firstRow, "1", BCPFIRST, 1},
                              {inputs.lastRow, nullptr, BCPLAST, 9999999},
                              {inputs.maxErrors, "10", BCPMAXERRS, 10},
                              {inputs.batchSize, "1000", BCPBATCH, 1000}};
    for (const Option& o : options) {
        const QString t = o.text.trimmed();
        // A wizard field still at its shown default is not sent: batch size "1000" is skipped,
        // "500" is sent. The last row has no such default, so text in it is always sent, and
        // unreadable text is replaced by the fallback.
        if (t.isEmpty() || (!inputs.sendEveryOption && o.skipped && t == QLatin1String(o.skipped)))
            continue;
        if (!BcpControl(DbProc, o.option, WholeNumber(t, o.fallback))) return false;
    }
    // Also for servers that ignore SET IDENTITY_INSERT during a bulk load.
    if (inputs.preserveIdentity && direction == DB_IN && !BcpControl(DbProc, BCPKEEPIDENTITY, 1))
        return false;
    if (!SetupFormat(format, DbProc, direction)) return false;

    rows_ = 0;
    running_ = true;
    Worker = std::make_unique<TBCPExec>(DbProc, rows_);
    std::int64_t lastShown = Now();
    while (!Worker->Done()) {
        ProcessPendingMessages();
        const std::int64_t now = Now();
        if (now - lastShown >= 500) {
            view_.ShowProgress(Worker->RowsSoFar(), now - start);
            lastShown = now;
        }
        // Pauses up to 20 ms between polls instead of spinning, but returns at once when the
        // thread ends.
        Worker->wait(QDeadlineTimer(20));
    }
    // Done() turns true shortly before the thread is really over; waiting here makes rows_ ready
    // to read.
    Worker->wait();
    ProcessPendingMessages();
    running_ = false;
    copySucceeded_ = Worker->Succeeded();
    view_.ShowProgress(Worker->RowsSoFar(), Now() - start);
    for (const QString& line : StatisticsLines(rows_, Now() - start)) view_.AddStatusLine(line);
    // True means that the copy was carried out, not that it succeeded; that is why Finish also
    // checks copySucceeded_.
    return true;
}

bool BcpTransfer::Finish(const TransferInputs& inputs, FormatModel& format) {
    const QString table = QuoteQualifiedName(inputs.table.trimmed());
    QStringList ignored;
    if (inputs.preserveIdentity)
        RunQueryToList(DbProc, "SET IDENTITY_INSERT " + table + " ON", ignored, true);
    bool copied = false;
    try {
        if (RunTransfer(inputs, format) && copySucceeded_) {
            copied = true;
            view_.ShowCompleted(QStringLiteral("Data transfer completed"));
        }
    } catch (const std::exception& e) {
        ShowInfo(QString::fromUtf8(e.what()));
    }
    if (inputs.preserveIdentity)
        RunQueryToList(DbProc, "SET IDENTITY_INSERT " + table + " OFF", ignored, true);
    return copied;
}
