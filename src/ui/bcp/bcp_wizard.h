#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "bcp/format_model.h"
#include "bcp/transfer.h"
#include "dblib/connection.h"
#include "dblib/server_messages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The Zevozi ROD wizard: one bulk copy between a table and a data file, in five pages (login
// and direction, table and data file, options and files, column formats, summary). It opens
// its own bulk-copy connection and closes it when it closes; while the transfer worker runs,
// the wizard cannot be closed.
class TfrmBCP final : public QDialog,
                      public DbErrorTarget,
                      public ServerMessageTarget,
                      public TransferView {
    Q_OBJECT
public:
    explicit TfrmBCP(QWidget* parent = nullptr);
    ~TfrmBCP() override;

    // Prepares the pages for the login of the active query window (or none) and shows the
    // wizard modally; returns when it closes.
    void ShowWizard(const LoginInfo* login);
    // The same preparation without showing (for tests, which show it themselves).
    void PrepareWizard(const LoginInfo* login);

    // DbErrorTarget / ServerMessageTarget: error lines for the status memo, from any thread.
    void OnDbError(int severity, int number, const DbError& error) override;
    void OnServerMessage(int severity, int number, const ServerMessage& message) override;
    // TransferView
    void ClearStatus() override;
    void AddStatusLine(const QString& line) override;
    void ShowProgress(std::int64_t rows, std::int64_t elapsedMilliseconds) override;

    // Event handlers, as the buttons and controls call them.
    void btnNextClick();
    void btnBackClick();
    void btnCloseClick();
    void btnFinishClick();
    void chkTrustedClick();
    void rdbExistingParamClick();
    void cmbFormatClick();
    void lblTableNameDblClick();
    void OwnerNameEntered(const QString& owner);  // the input box's answer
    void grdFormatSelectCell(int row, int column);
    void cmbDataTypesChange(int index);

    // From Finish until the transfer has ended: the wizard is not closed meanwhile.
    bool TransferRunning() const { return finishing_ || (transfer_ && transfer_->Running()); }
    Connection DbProc() const { return dbProc_.get(); }
    FormatModel& Format() { return format_; }
    BcpTransfer* Transfer() { return transfer_.get(); }
    bool WriteFormatFile() const { return format_.WriteFormatFile; }
    bool FormatPageShown() const { return formatPageShown_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The format grid's columns follow its width once it is laid out.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void BuildMain(QWidget* page);
    void BuildSelTable(QWidget* page);
    void BuildProp(QWidget* page);
    void BuildFormat(QWidget* page);
    void BuildSummary(QWidget* page);
    void LoadServerList();
    void UpdateLoginControls();
    void FillDatabaseTree();
    void LoadObjects(QTreeWidgetItem* database, bool views);
    static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const QString& text);
    void trvMainExpanding(QTreeWidgetItem* item);
    void trvMainChanging(QTreeWidgetItem* item);
    void ShowPage(QWidget* page);
    void ToSummary();
    void ShowFormatGrid();
    void SizeFormatColumns();
    void GridCellEdited(int row, int column);
    TransferInputs Inputs() const;
    bool DirectionOut() const;
    void AppendLine(const QString& line);

    OwnedConnection dbProc_;
    LoginInfo login_;
    bool useExistingLogin_ = false;
    bool formatPageShown_ = false;
    bool fillingGrid_ = false;
    bool finishing_ = false;
    FormatModel format_;
    std::unique_ptr<BcpTransfer> transfer_;

    QStackedWidget* pgcMain = nullptr;
    QWidget *tbMain = nullptr, *tbSelTable = nullptr, *tbProp = nullptr, *tbFormat = nullptr,
            *tbSummary = nullptr;
    QPushButton *btnClose = nullptr, *btnBack = nullptr, *btnNext = nullptr, *btnFinish = nullptr;
    // tbMain
    QCheckBox* chkTrusted = nullptr;
    QGroupBox* grpUser = nullptr;
    QRadioButton *rdbExistingParam = nullptr, *rdbNewParam = nullptr;
    QLabel *lblUID = nullptr, *lblPWD = nullptr, *lblServer = nullptr;
    QLineEdit *txtUID = nullptr, *txtPWD = nullptr;
    QComboBox* cmbServers = nullptr;
    QPushButton *btnIn = nullptr, *btnOut = nullptr;
    QButtonGroup* direction_ = nullptr;
    // tbSelTable
    QTreeWidget* trvMain = nullptr;
    QLabel* lblTableName = nullptr;
    QLineEdit* txtDataFile = nullptr;
    QPushButton* btnBrowseFile = nullptr;
    // tbProp
    QLineEdit *txtMaxErrors = nullptr, *txtFirstRow = nullptr, *txtLastRow = nullptr,
              *txtBatchSize = nullptr;
    QCheckBox* chkIdentity = nullptr;
    QComboBox* cmbFormat = nullptr;
    QLabel* lblFormatFile = nullptr;
    QLineEdit *txtFormatFile = nullptr, *txtErrorFile = nullptr;
    QPushButton *btnBrowseFormat = nullptr, *btnBrowseError = nullptr;
    // tbFormat
    QTableWidget* grdFormat = nullptr;
    QLabel* lblHint = nullptr;
    QComboBox* cmbDataTypes = nullptr;
    // tbSummary
    QPlainTextEdit* txtStatus = nullptr;
    QLabel* lblProgress = nullptr;
    QFileDialog* dlgOpenFile = nullptr;
};

// Tools > Zevozi ROD: creates the wizard, makes it BcpWizardWindow while it is open, shows it
// with the active query window's login (or none) and destroys it when it closes.
void ShowBcpWizard(QWidget* parent, const LoginInfo* activeLogin);
