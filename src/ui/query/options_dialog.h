#pragma once

#include <QDialog>

#include "dblib/query_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// "Query Options": the query flags, the row count and the output format of a window.
class TfrmQOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQOption(QWidget* parent = nullptr);

    // Shows the dialog modally on a copy of options; Ok copies it back and returns true.
    bool Execute(QueryOptions& options);

    // The steps of Execute without the modal loop, for callers that drive the controls.
    void Load(const QueryOptions& options);
    QueryOptions Taken() const;

private:
    void ApplyRules();

    QTabWidget* pages_;
    QCheckBox* chkAbortArithmetic_;
    QCheckBox* chkIgnoreArithmetic_;
    QCheckBox* chkNoCount_;
    QCheckBox* chkNoExecute_;
    QCheckBox* chkParseOnly_;
    QCheckBox* chkQueryPlan_;
    QCheckBox* chkStatsTime_;
    QCheckBox* chkStatsIO_;
    QLineEdit* txtRowCount_;
    QCheckBox* chkRightAligned_;
    QCheckBox* chkVerbose_;
    QCheckBox* chkPrintHeader_;
    QCheckBox* chkOutputQuery_;
    QComboBox* cmbFormat_;
    QLabel* lblDelimiter_;
    QLineEdit* txtDelimiter_;
};
