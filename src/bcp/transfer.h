#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "bcp/format_model.h"
#include "dblib/connection.h"

// The inputs of one transfer as the wizard's fields (or quillon-cli's options) hold them.
struct TransferInputs {
    QString table;  // database..table or database.owner.table
    QString dataFile;
    QString errorFile = QStringLiteral("errmsg.log");  // "" : none
    QString firstRow = QStringLiteral("1");
    QString lastRow;
    QString maxErrors = QStringLiteral("10");
    QString batchSize = QStringLiteral("1000");
    bool preserveIdentity = false;
    int direction = 1;  // DB_IN 1, DB_OUT 2
    // Options typed on quillon-cli's command line: each one that is not empty is sent, also
    // when it equals the wizard's shown default (-b 1000 means batches of 1000 rows).
    bool sendEveryOption = false;
};

// Where a transfer reports; every call comes on the thread that runs RunTransfer.
class TransferView {
public:
    virtual ~TransferView() = default;
    virtual void ClearStatus() = 0;
    virtual void AddStatusLine(const QString& line) = 0;
    // Rows copied so far, at least once a second while the worker runs.
    virtual void ShowProgress(std::int64_t rows, std::int64_t elapsedMilliseconds) {
        (void)rows;
        (void)elapsedMilliseconds;
    }
    // "Data transfer completed": an information box in the wizard.
    virtual void ShowCompleted(const QString& text);
};

// Runs bcp_exec on a thread of its own; the connection is the worker's alone meanwhile.
class TBCPExec : public QThread {
public:
    TBCPExec(Connection dbProc, std::int32_t& rowsCopied);
    ~TBCPExec() override;
    bool Done() const { return done_.load(); }
    bool Succeeded() const { return succeeded_.load(); }
    std::int64_t RowsSoFar() const { return progress_.load(); }

protected:
    void run() override;

private:
    Connection DbProc;
    std::int32_t& RowsCopied;
    std::atomic<bool> done_{false};
    std::atomic<bool> succeeded_{false};
    std::atomic<std::int64_t> progress_{0};
};

// The transfer side of the wizard: RunTransfer and the Finish sequence on its connection.
class BcpTransfer {
public:
    BcpTransfer(Connection dbProc, TransferView& view) : DbProc(dbProc), view_(view) {}
    // Milliseconds of a steady clock; tests put their own.
    std::function<std::int64_t()> clock;

    bool RunTransfer(const TransferInputs& inputs, FormatModel& format);
    // SET IDENTITY_INSERT around RunTransfer when chosen, then "Data transfer completed"
    // when the copy succeeded. True when the rows were copied.
    bool Finish(const TransferInputs& inputs, FormatModel& format);
    bool Running() const { return running_; }
    bool CopySucceeded() const { return copySucceeded_; }
    std::int32_t RowsCopied() const { return rows_; }

private:
    std::int64_t Now() const;
    Connection DbProc;
    TransferView& view_;
    std::unique_ptr<TBCPExec> Worker;
    std::int32_t rows_ = 0;
    bool running_ = false;
    bool copySucceeded_ = false;
};
