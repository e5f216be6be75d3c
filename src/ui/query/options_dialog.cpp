/*
 * Shows the query flags, row count and output format on two tabs and turns them back into a
 * QueryOptions. Execute is Load, the modal loop and then Taken, so a cancelled dialog leaves the
 * caller's options untouched. While the dialog is open, ApplyRules greys out controls that the
 * current choices rule out. Which combinations are allowed, and how formats map to delimiters, is
 * decided in optionsform; the code here moves values between it and the controls.
 */
#include "ui/query/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "workspace/query_options_form.h"

namespace {

// The parent owns the box, so nothing has to delete it; the layouts below only place it.
QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace

TfrmQOption::TfrmQOption(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmQOption"));
    setWindowTitle(QStringLiteral("Query Options"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pgcMain"));

    auto* flags = new QWidget(pages_);
    flags->setObjectName(QStringLiteral("tbFlags"));
    chkAbortArithmetic_ = Check("chkAbortArithmetic", "Abort on Arithmetic Error", flags);
    chkIgnoreArithmetic_ = Check("chkIgnoreArithmetic", "Ignore Arithmetic Error", flags);
    chkNoCount_ = Check("chkNoCount", "No Count Display", flags);
    chkNoExecute_ = Check("chkNoExecute", "No Execute", flags);
    chkParseOnly_ = Check("chkParseOnly", "Parse Query Only", flags);
    chkQueryPlan_ = Check("chkQueryPlan", "Show Query Plan", flags);
    chkStatsTime_ = Check("chkStatsTime", "Show Stats Time", flags);
    chkStatsIO_ = Check("chkStatsIO", "Show Stats I/O", flags);
    txtRowCount_ = new QLineEdit(flags);
    txtRowCount_->setObjectName(QStringLiteral("txtRowCount"));
    auto* lblRowCount = new QLabel(QStringLiteral("&Row Count"), flags);
    lblRowCount->setObjectName(QStringLiteral("lblRowCount"));
    lblRowCount->setBuddy(txtRowCount_);
    auto* flagsLayout = new QVBoxLayout(flags);
    for (QCheckBox* box : {chkAbortArithmetic_, chkIgnoreArithmetic_, chkNoCount_, chkNoExecute_,
                           chkParseOnly_, chkQueryPlan_, chkStatsTime_, chkStatsIO_})
        flagsLayout->addWidget(box);
    auto* rowCount = new QHBoxLayout;
    rowCount->addWidget(lblRowCount);
    rowCount->addWidget(txtRowCount_);
    flagsLayout->addLayout(rowCount);
    flagsLayout->addStretch();

    auto* format = new QWidget(pages_);
    format->setObjectName(QStringLiteral("tbFormat"));
    chkRightAligned_ = Check("chkRightAligned", "&Right Align Numerics", format);
    chkVerbose_ = Check("chkVerbose", "&Verbose Prints", format);
    chkPrintHeader_ = Check("chkPrintHeader", "&Print Headers", format);
    chkOutputQuery_ = Check("chkOutputQuery", "&Output Query", format);
    cmbFormat_ = new QComboBox(format);
    cmbFormat_->setObjectName(QStringLiteral("cmbFormat"));
    lblDelimiter_ = new QLabel(QStringLiteral("&Delimiter"), format);
    lblDelimiter_->setObjectName(QStringLiteral("lblDelimiter"));
    txtDelimiter_ = new QLineEdit(format);
    txtDelimiter_->setObjectName(QStringLiteral("txtDelimiter"));
    // The record keeps at most this much of it.
    txtDelimiter_->setMaxLength(static_cast<int>(OutputFormat::kMaxDelimiter));
    lblDelimiter_->setBuddy(txtDelimiter_);
    auto* formatLayout = new QVBoxLayout(format);
    for (QCheckBox* box : {chkRightAligned_, chkVerbose_, chkPrintHeader_, chkOutputQuery_})
        formatLayout->addWidget(box);
    formatLayout->addWidget(cmbFormat_);
    auto* delimiter = new QHBoxLayout;
    delimiter->addWidget(lblDelimiter_);
    delimiter->addWidget(txtDelimiter_);
    formatLayout->addLayout(delimiter);
    formatLayout->addStretch();

    pages_->addTab(flags, QStringLiteral("Query Flags"));
    pages_->addTab(format, QStringLiteral("Format Options"));

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // These four flags and the format are the input of the rules, so the other boxes need no
    // handler. The clicked signal comes from a click, not from setChecked, so neither Load nor
    // ApplyRules sets it off.
    for (QCheckBox* box : {chkAbortArithmetic_, chkIgnoreArithmetic_, chkNoExecute_, chkStatsIO_})
        connect(box, &QCheckBox::clicked, this, &TfrmQOption::ApplyRules);
    // Unlike clicked, this signal also fires when code changes the index, which is why Load blocks
    // it while it fills the list.
    connect(cmbFormat_, &QComboBox::currentIndexChanged, this, &TfrmQOption::ApplyRules);
}

void TfrmQOption::Load(const QueryOptions& o) {
    // Clearing, filling and selecting can each change the current index; unblocked, that would run
    // ApplyRules on half-loaded controls.
    cmbFormat_->blockSignals(true);
    // Emptied first, so a second Load on the same dialog does not double the entries.
    cmbFormat_->clear();
    for (const char* item : optionsform::kFormatItems)
        cmbFormat_->addItem(QString::fromLatin1(item));
    chkAbortArithmetic_->setChecked(o.AbortArith);
    chkIgnoreArithmetic_->setChecked(o.IgnoreArith);
    chkNoCount_->setChecked(o.NoCount);
    chkNoExecute_->setChecked(o.NoExecute);
    chkParseOnly_->setChecked(o.ParseQuery);
    chkQueryPlan_->setChecked(o.QueryPlan);
    chkStatsTime_->setChecked(o.StatTime);
    chkStatsIO_->setChecked(o.StatIO);
    chkRightAligned_->setChecked(o.RightAlign);
    chkVerbose_->setChecked(o.Verbose);
    chkPrintHeader_->setChecked(o.Header);
    chkOutputQuery_->setChecked(o.OutputQuery);
    txtRowCount_->setText(QString::number(o.RowCount));
    const QString delimiter = QString::fromStdString(o.Delimiter);
    // The list entry is not stored but derived from the delimiter. Only the entry for other
    // delimiters shows the text in the field; for the rest the field stays empty.
    int index = optionsform::FormatIndex(delimiter);
    cmbFormat_->setCurrentIndex(index);
    txtDelimiter_->setText(index == optionsform::kOtherDelimiter ? delimiter : QString());
    cmbFormat_->blockSignals(false);
    // Nothing above has set off the handlers, so the enabled states are brought in line here, once
    // every value is in place.
    ApplyRules();
    pages_->setCurrentIndex(0);
}

// Starts from a default QueryOptions, not from the one that Load showed. An option added to the
// dialog therefore needs a line in both methods, or Ok puts it back to its default.
QueryOptions TfrmQOption::Taken() const {
    QueryOptions o;
    o.AbortArith = chkAbortArithmetic_->isChecked();
    o.IgnoreArith = chkIgnoreArithmetic_->isChecked();
    o.NoCount = chkNoCount_->isChecked();
    o.NoExecute = chkNoExecute_->isChecked();
    o.ParseQuery = chkParseOnly_->isChecked();
    o.QueryPlan = chkQueryPlan_->isChecked();
    o.StatTime = chkStatsTime_->isChecked();
    o.StatIO = chkStatsIO_->isChecked();
    o.RightAlign = chkRightAligned_->isChecked();
    o.Verbose = chkVerbose_->isChecked();
    o.Header = chkPrintHeader_->isChecked();
    o.OutputQuery = chkOutputQuery_->isChecked();
    o.RowCount = optionsform::RowCountFrom(txtRowCount_->text());
    // The reverse of FormatIndex in Load: the list entry and the typed text together give the
    // delimiter. SetDelimiter is used rather than a plain assignment because the record limits the
    // length.
    o.SetDelimiter(
        optionsform::DelimiterFor(cmbFormat_->currentIndex(), txtDelimiter_->text()).toStdString());
    return o;
}

bool TfrmQOption::Execute(QueryOptions& options) {
    Load(options);
    if (exec() != QDialog::Accepted) return false;
    options = Taken();
    return true;
}

// Collects the choices that matter, lets optionsform::Rules judge them together and applies the
// answer. It runs after each user change to one of them and at the end of Load. The four flags are
// only enabled or disabled here; their checks stay as they are.
void TfrmQOption::ApplyRules() {
    optionsform::Checks checks;
    checks.abortArith = chkAbortArithmetic_->isChecked();
    checks.ignoreArith = chkIgnoreArithmetic_->isChecked();
    checks.noExecute = chkNoExecute_->isChecked();
    checks.statIO = chkStatsIO_->isChecked();
    checks.formatIndex = cmbFormat_->currentIndex();
    optionsform::Enabling e = optionsform::Rules(checks);
    chkAbortArithmetic_->setEnabled(e.abortArith);
    chkIgnoreArithmetic_->setEnabled(e.ignoreArith);
    chkNoExecute_->setEnabled(e.noExecute);
    chkStatsIO_->setEnabled(e.statIO);
    txtDelimiter_->setEnabled(e.delimiter);
    lblDelimiter_->setEnabled(e.delimiter);
    // Unchecked as well as disabled, because Taken reads the check of a disabled box too. Going
    // back to a format that allows it enables the box again but does not restore the check.
    if (!e.rightAlign) chkRightAligned_->setChecked(false);
    chkRightAligned_->setEnabled(e.rightAlign);
}
