/*
 * Runs one query window: an editor with several query sets, a result pane, a statistics chart and
 * one server connection. Create builds the controls and logs in; RunQueryText then gives the
 * script to the runner, whose output comes back through the hand-over into AppendBlock,
 * AppendNotice, ServerMessage and RunStateChanged, each moved to the UI thread by OnUiThread.
 * busy_ spans a run from before its start until the runner has left its thread, and what would use
 * the connection or switch sets waits for it. Closing during a run hides the window, aborts the
 * runner and closes again at the end. The runner must be gone before the connection is released.
 */
#include "ui/query/query_window.h"

#include <Qsci/qsciscintilla.h>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QSaveFile>
#include <QShortcut>
#include <QStringDecoder>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/message_boxes.h"
#include "base/settings.h"
#include "dblib/metadata.h"
#include "dblib/server_messages.h"
#include "startup/start_up.h"
#include "ui/editor/editor_setup.h"
#include "ui/login/connect_dialog.h"
#include "ui/query/flow_layout.h"
#include "ui/query/options_dialog.h"
#include "ui/query/result_pane.h"
#include "ui/query/stat_chart.h"
#include "workspace/message_pane.h"
#include "workspace/query_runner.h"
#include "workspace/query_window_text.h"
#include "workspace/statistics_io.h"

namespace {

QToolButton* ToolButton(const char* name, const char* hint, QStyle::StandardPixmap icon,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromLatin1(hint));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    // Speed buttons: the keyboard stays where the user types.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* Label(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFont PaneFont() {
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// Lines joined by "\n", each list entry one line.
QStringList SplitLines(const QString& text) {
    // Only "\r\n" pairs are turned into "\n". A final line break gives an empty last entry:
    // "a\r\nb\n" becomes "a", "b" and "".
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QChar('\n'));
}

}  // namespace

TfrmWork::Connector TfrmWork::ConnectDialog() {
    // The dialog lives only for this call; a cancelled one returns a null connection, on which
    // Connect gives up.
    return [](LoginInfo& login, QWidget* parent) {
        TfrmConnect dialog(parent);
        return dialog.Execute(login);
    };
}

TfrmWork::TfrmWork(QWidget* parent) : QMdiSubWindow(parent) {
    setObjectName(QStringLiteral("frmWork"));
    // An accepted close event also deletes the window, so nothing may keep a plain pointer to it
    // beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Query Window"));
    BuildControls();
    handOver_ = std::make_unique<ResultHandOver>(static_cast<PaneSink&>(*this));
}

TfrmWork* TfrmWork::Create(QWidget* parent, const Connector& connect) {
    // Owned by this function until it is sure to live; Qt takes over once it is shown.
    std::unique_ptr<TfrmWork> window(new TfrmWork(parent));
    // A cancelled or failed login deletes the half-built window on return.
    if (!window->Connect(connect)) return nullptr;
    return window.release();
}

bool TfrmWork::Connect(const Connector& connect) {
    dbProc_ = connect(login_, parentWidget());
    if (dbProc_ == nullptr) return false;
    // Registered before the first statements run on the connection, so their messages already come
    // to this window, where OnServerMessage drops them until the first show.
    RegisterMessageTarget(dbProc_, handOver_.get());
    // The format is not final yet, as the options are loaded below; RunQueryText hands the current
    // one over before each run.
    runner_ = std::make_unique<TQueryThread>(dbProc_, format_, *handOver_);
    options_ = LoadQueryOptions();
    format_ = MakeOutputFormat(options_);
    ApplyQueryOptions(dbProc_, options_);
    // The list has to be filled before the current database can be selected in it.
    FillDatabaseList();
    SelectCurrentDatabase();
    ShowPage(Page::Query);
    AddQuerySet(QString());
    UpdateCaption();
    LoadEditorFont();
    // Still hidden: this makes the editor the widget that gets the keyboard when the window
    // is first activated.
    txtQuery_->setFocus();
    return true;
}

TfrmWork::~TfrmWork() {
    if (runner_ && runner_->Running()) {
        // Only when the window is destroyed without closing: let the runner's hand-over
        // calls through until it has ended, so neither side waits for the other.
        runner_->Abort();
        while (runner_->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The runner works on the connection, so it goes first.
    runner_.reset();
    ReleaseConnection();
    WipePassword(login_);
}

void TfrmWork::BuildControls() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmWorkBody"));

    panel1_ = new QWidget(body);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    btnNewQuery_ = ToolButton("btnNewQuery", "New Query", QStyle::SP_FileIcon, panel1_);
    btnOpen_ = ToolButton("btnOpen", "Load SQL Script", QStyle::SP_DialogOpenButton, panel1_);
    btnSave_ = ToolButton("btnSave", "Save Query/Result", QStyle::SP_DialogSaveButton, panel1_);
    btnOption_ =
        ToolButton("btnOption", "Query Options", QStyle::SP_FileDialogDetailedView, panel1_);
    auto* label1 = Label("Label1", QStringLiteral("&DB:"), panel1_);
    cmbDB_ = new QComboBox(panel1_);
    cmbDB_->setObjectName(QStringLiteral("cmbDB"));
    cmbDB_->setToolTip(QStringLiteral("Select Database"));
    cmbDB_->setMinimumContentsLength(14);
    label1->setBuddy(cmbDB_);
    auto* label2 = Label("Label2", QStringLiteral("&Queries"), panel1_);
    cmbQueries_ = new QComboBox(panel1_);
    cmbQueries_->setObjectName(QStringLiteral("cmbQueries"));
    cmbQueries_->setToolTip(QStringLiteral("Select Query Set"));
    cmbQueries_->setMinimumContentsLength(22);
    label2->setBuddy(cmbQueries_);
    btnClear_ = ToolButton("btnClear", "Remove Current Query Set", QStyle::SP_TrashIcon, panel1_);
    btnRunQuery_ = ToolButton("btnRunQuery", "Execute Query", QStyle::SP_MediaPlay, panel1_);
    btnStopQuery_ =
        ToolButton("btnStopQuery", "Cancel Executing Query", QStyle::SP_MediaStop, panel1_);
    // ShowRunning and ShowIdle switch this button and Execute in opposite directions; at the start
    // nothing runs.
    btnStopQuery_->setEnabled(false);
    btnCatalog_ =
        ToolButton("btnCatalog", "Show Database Catalog", QStyle::SP_DirHomeIcon, panel1_);
    // The tool panel wraps into more rows when the window is narrow (Window > Tile), so the
    // window's minimum width is that of its widest control, not of the whole row.
    auto* tools = new FlowLayout(panel1_);
    tools->setContentsMargins(2, 2, 2, 2);
    // Puts a label and its list into one widget, so the flow layout moves them to the next row
    // together and does not part them.
    auto labelled = [this](QLabel* label, QComboBox* list) {
        auto* pair = new QWidget(panel1_);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(4);
        label->setParent(pair);
        list->setParent(pair);
        row->addWidget(label);
        row->addWidget(list);
        return pair;
    };
    for (QWidget* w : {static_cast<QWidget*>(btnNewQuery_), static_cast<QWidget*>(btnOpen_),
                       static_cast<QWidget*>(btnSave_), static_cast<QWidget*>(btnOption_)})
        tools->addWidget(w);
    tools->addWidget(labelled(label1, cmbDB_));
    tools->addWidget(labelled(label2, cmbQueries_));
    for (QWidget* w : {static_cast<QWidget*>(btnClear_), static_cast<QWidget*>(btnRunQuery_),
                       static_cast<QWidget*>(btnStopQuery_), static_cast<QWidget*>(btnCatalog_)})
        tools->addWidget(w);

    pgcMain_ = new QTabWidget(body);
    pgcMain_->setObjectName(QStringLiteral("pgcMain"));
    QFont bold = pgcMain_->tabBar()->font();
    bold.setBold(true);
    pgcMain_->tabBar()->setFont(bold);
    pgcMain_->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; min-height: 25px; }"));
    auto* tbQuery = new QWidget(pgcMain_);
    tbQuery->setObjectName(QStringLiteral("tbQuery"));
    txtQuery_ = new QsciScintilla(tbQuery);
    txtQuery_->setObjectName(QStringLiteral("txtQuery"));
    SetUpTsqlEditor(txtQuery_);
    (new QVBoxLayout(tbQuery))->addWidget(txtQuery_);
    tbQuery->layout()->setContentsMargins(0, 0, 0, 0);
    auto* tbResult = new QWidget(pgcMain_);
    tbResult->setObjectName(QStringLiteral("tbResult"));
    txtAnswer_ = new ResultTextPane(tbResult);
    txtAnswer_->setObjectName(QStringLiteral("txtAnswer"));
    txtAnswer_->setFont(PaneFont());
    (new QVBoxLayout(tbResult))->addWidget(txtAnswer_);
    tbResult->layout()->setContentsMargins(0, 0, 0, 0);
    auto* tbStat = new QWidget(pgcMain_);
    tbStat->setObjectName(QStringLiteral("tbStat"));
    crtMain_ = new StatChart(tbStat);
    (new QVBoxLayout(tbStat))->addWidget(crtMain_);
    tbStat->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of the tabs is part of the code: ActivePage and ShowPage cast between the tab
    // index and Page, so a tab moved here needs the same move in the enum.
    pgcMain_->addTab(tbQuery, QStringLiteral("Quer&y"));
    pgcMain_->addTab(tbResult, QStringLiteral("&Result"));
    pgcMain_->addTab(tbStat, QStringLiteral("&Statistics I/O"));

    auto* panel2 = new QWidget(body);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel3 = new QWidget(panel2);
    panel3->setObjectName(QStringLiteral("Panel3"));
    btnNoExecute_ = ToolButton("btnNoExecute", "No Execute", QStyle::SP_BrowserStop, panel3);
    btnNoExecute_->setCheckable(true);
    btnShowStat_ =
        ToolButton("btnShowStat", "Display Statistics I/O", QStyle::SP_FileDialogInfoView, panel3);
    btnShowStat_->setCheckable(true);
    // One group in which at most one is down, and both may be up.
    auto* toggles = new QButtonGroup(panel3);
    // An exclusive group would not let the user release the button that is down. The rule that at
    // most one is down is kept by SetNoExecuteDown and SetShowStatDown.
    toggles->setExclusive(false);
    toggles->addButton(btnNoExecute_);
    toggles->addButton(btnShowStat_);
    auto* panel3Layout = new QHBoxLayout(panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->addWidget(btnNoExecute_);
    panel3Layout->addWidget(btnShowStat_);
    pnlFileName_ = Label("pnlFileName", QString(), panel2);
    pnlFileName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlFileName_->setFrameShape(QFrame::StyledPanel);
    // A long path or run summary must not hold the window wide: they give way, whole in a hint.
    pnlFileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* panel6 = Label("Panel6", QStringLiteral("Connections : 1"), panel2);
    panel6->setFrameShape(QFrame::StyledPanel);
    pnlRunInfo_ = Label("pnlRunInfo", QString(), panel2);
    pnlRunInfo_->setFrameShape(QFrame::StyledPanel);
    pnlRunInfo_->setMinimumWidth(1);
    pnlLineNum_ = Label("pnlLineNum", QString(), panel2);
    pnlLineNum_->setFrameShape(QFrame::StyledPanel);
    // Room for five-digit lines and three-digit positions, so the panel keeps its width while the
    // caret moves within those.
    pnlLineNum_->setMinimumWidth(
        pnlLineNum_->fontMetrics().horizontalAdvance(QStringLiteral("Line 00000, Pos 000")));
    auto* status = new QHBoxLayout(panel2);
    status->setContentsMargins(2, 0, 2, 0);
    status->addWidget(panel3);
    status->addWidget(pnlFileName_, 1);
    status->addWidget(panel6);
    status->addWidget(pnlRunInfo_);
    status->addWidget(pnlLineNum_);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel1_);
    layout->addWidget(pgcMain_, 1);
    layout->addWidget(panel2);
    setWidget(body);
    resize(760, 520);

    connect(btnNewQuery_, &QToolButton::clicked, this, &TfrmWork::btnNewQueryClick);
    connect(btnOpen_, &QToolButton::clicked, this, &TfrmWork::btnOpenClick);
    // The frame's File > Open starts a new window; Ctrl+O loads into this one.
    auto* open = new QShortcut(QKeySequence::Open, this, this, &TfrmWork::btnOpenClick,
                               Qt::WidgetWithChildrenShortcut);
    open->setObjectName(QStringLiteral("scOpen"));
    connect(btnSave_, &QToolButton::clicked, this, &TfrmWork::SaveQueryOrResult);
    connect(btnOption_, &QToolButton::clicked, this, &TfrmWork::btnOptionClick);
    // activated comes only from the user's choice. With currentIndexChanged, SelectCurrentDatabase
    // would send the server the very change it is reporting. The query set list below relies on
    // the same difference.
    connect(cmbDB_, &QComboBox::activated, this, &TfrmWork::cmbDBClick);
    connect(cmbQueries_, &QComboBox::activated, this, &TfrmWork::cmbQueriesClick);
    connect(btnClear_, &QToolButton::clicked, this, &TfrmWork::btnClearClick);
    connect(btnRunQuery_, &QToolButton::clicked, this, &TfrmWork::btnRunQueryClick);
    connect(btnStopQuery_, &QToolButton::clicked, this, &TfrmWork::btnStopQueryClick);
    connect(btnCatalog_, &QToolButton::clicked, this, &TfrmWork::ShowCatalog);
    // clicked is not emitted by setChecked, so code that calls SetNoExecuteDown itself must also
    // call ApplyToggleOptions for the connection to follow.
    connect(btnNoExecute_, &QToolButton::clicked, this, [this](bool down) {
        SetNoExecuteDown(down);
        ApplyToggleOptions();
    });
    connect(btnShowStat_, &QToolButton::clicked, this, [this](bool down) {
        SetShowStatDown(down);
        ApplyToggleOptions();
    });
    connect(txtQuery_, &QsciScintilla::cursorPositionChanged, this, &TfrmWork::UpdateCaretPosition);
    connect(txtQuery_, &QsciScintilla::selectionChanged, this, &TfrmWork::UpdateCaretPosition);
    connect(txtQuery_, &QsciScintilla::textChanged, this, &TfrmWork::UpdateCaretPosition);
    connect(txtAnswer_, &ResultTextPane::cursorPositionChanged, this,
            &TfrmWork::UpdateCaretPosition);
    connect(pgcMain_, &QTabWidget::currentChanged, this, &TfrmWork::UpdateCaretPosition);
    // This makes ShowPage move the focus as well when it really changes the page.
    connect(pgcMain_, &QTabWidget::currentChanged, this, &TfrmWork::FocusShownPage);
}

// Runs f in the window's thread and returns when it is done, so callers may capture their
// arguments by reference. On that thread f is called directly, as a blocking queued call to one's
// own thread would wait for itself. The UI thread must not wait for the runner while the runner
// can still be in here.
template <typename F>
void TfrmWork::OnUiThread(F&& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

void TfrmWork::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // Only the first show does the work below; a window shown again has accepting_ set, and one
    // that is closing takes no more input.
    if (accepting_ || closing_) return;
    accepting_ = true;
    txtQuery_->setFocus();
    UpdateCaretPosition();
    // A reference to the shared name, so clearing it below takes it away from later windows too.
    QString& pending = PendingScriptFile();
    if (!pending.isEmpty()) {
        // The name goes whether or not it loads: a file that failed is not tried again.
        QString file = pending;
        pending.clear();
        LoadScript(file, true);
    }
}

// ---- Database list and caption ----

void TfrmWork::FillDatabaseList() {
    QStringList names;
    GetDatabaseList(dbProc_, names);
    cmbDB_->clear();
    // Names are trimmed so that they compare equal to the current database in
    // SelectCurrentDatabase.
    for (const QString& name : names) cmbDB_->addItem(name.trimmed());
}

void TfrmWork::SelectCurrentDatabase() {
    const QString current = GetCurrentDatabase(dbProc_);
    // Stays -1 when the current database is not in the list, and the box then shows no selection
    // rather than a wrong one.
    int found = -1;
    for (int i = 0; i < cmbDB_->count(); ++i)
        if (cmbDB_->itemText(i).compare(current, Qt::CaseInsensitive) == 0) found = i;
    cmbDB_->setCurrentIndex(found);
}

void TfrmWork::UpdateCaption() {
    setWindowTitle(querytext::Caption(LoginText(login_.ServerName), GetCurrentDatabase(dbProc_),
                                      LoginText(login_.UserName)));
}

void TfrmWork::cmbDBClick(int index) {
    if (dbProc_ == nullptr || Running() || index < 0) return;
    // The server answers a change with message 5701, which updates the list and caption.
    UseDatabase(dbProc_, cmbDB_->itemText(index));
}

// ---- Query sets ----

void TfrmWork::AddQuerySet(const QString& fileName) {
    // Set numbers and positions in the combo box must stay the same, as one index serves both.
    // Sets are only appended here, and btnClearClick empties a set without taking it out of the
    // list.
    int index = sets_.Add(fileName);
    cmbQueries_->addItem(sets_.Label(index));
    cmbQueries_->setCurrentIndex(index);
    SetFileName(fileName);
    currentSet_ = index;
    // Throws away what the editor and the pane show, so a caller with a set on screen stores it
    // first, as btnNewQueryClick does.
    txtQuery_->clear();
    ClearPane();
    ShowRunInfo(QString());
}

void TfrmWork::StoreQuerySet(int index) {
    // Blocks still waiting in pending_ belong to this set and would be missing from the stored
    // lines.
    DrainPending();
    sets_.Store(index, txtQuery_->text(), txtAnswer_->Lines(), fileName_);
}

void TfrmWork::LoadQuerySet(int index) {
    const TQuerySet* set = sets_.Load(index);
    if (!set) return;
    txtQuery_->setText(set->QueryText);
    // Also drops queued blocks, which would otherwise turn up below the lines of the set being
    // loaded.
    ClearPane();
    txtAnswer_->SetLines(set->Result);
    // Restored with the lines, because AppendNotice decides by this flag whether the pane is
    // empty.
    paneHasLines_ = !set->Result.IsEmpty();
    SetFileName(set->FileName);
    // A set that has not run has no entry, and value() then gives an empty text.
    ShowRunInfo(runInfo_.value(index));
}

void TfrmWork::btnNewQueryClick() {
    // Output of a run goes to the pane on screen, so the set must not change until it ends.
    if (Running()) return;
    StoreQuerySet(cmbQueries_->currentIndex());
    AddQuerySet(QString());
    FocusShownPage();
}

bool TfrmWork::AddQuerySetWithText(const QString& text) {
    if (Running()) return false;
    btnNewQueryClick();
    txtQuery_->setText(text);
    ShowPage(Page::Query);
    return true;
}

void TfrmWork::cmbQueriesClick(int index) {
    if (Running()) {
        // The box has already moved to the chosen entry by now, so it is put back to the set that
        // is really shown.
        cmbQueries_->setCurrentIndex(currentSet_);
        return;
    }
    // Stores under currentSet_ and not under the box's index, which already names the new set;
    // using that would overwrite the set about to be loaded.
    StoreQuerySet(currentSet_);
    LoadQuerySet(index);
    currentSet_ = index;
    cmbQueries_->setCurrentIndex(index);
    FocusShownPage();
}

void TfrmWork::btnClearClick() {
    if (!Confirm(QStringLiteral("This will clear the query/result set. Are you sure?"))) return;
    // Empties the current set but keeps its list entry, label and file name.
    txtQuery_->clear();
    ClearPane();
    runInfo_.remove(currentSet_);
    ShowRunInfo(QString());
}

// ---- Result pane ----

void TfrmWork::ClearPane() {
    // Dropped before the pane is cleared, or a drain already scheduled would append old output to
    // the empty pane.
    pending_.clear();
    txtAnswer_->clear();
    paneHasLines_ = false;
}

void TfrmWork::AppendToPane(const QString& text) {
    // One append for the whole block; the caret and the view stay where they are.
    txtAnswer_->AppendBlock(text);
    paneHasLines_ = true;
}

void TfrmWork::DrainPending() const {
    if (pending_.isEmpty()) return;
    // The blocks become one append: "a" and "b" go in as "a\nb".
    QString text = pending_.size() == 1 ? pending_.first() : pending_.join(QChar('\n'));
    // Emptied before the append. If that makes the pane report a caret change, UpdateCaretPosition
    // comes back here and must not find the same blocks again.
    pending_.clear();
    const_cast<TfrmWork*>(this)->AppendToPane(text);
}

QString TfrmWork::ResultText() const {
    // Without this the text would lack blocks that have arrived but not been shown.
    DrainPending();
    return txtAnswer_->Text();
}

// ---- Running ----

bool TfrmWork::Running() const {
    // busy_ is wider than the runner's own state: it is set before Start and reset only after
    // RunStateChanged has waited for the thread, so the connection is free as soon as this is
    // false.
    return busy_;
}

// Runs the text given, or with an empty text the editor's selection, or its whole script without
// one. The call returns once the runner has started; the output arrives later through the
// hand-over.
void TfrmWork::RunQueryText(const QString& text) {
    if (dbProc_ == nullptr || closing_ || Running()) return;
    crtMain_->ClearStatistics();
    ClearPane();
    ShowPage(Page::Result);
    QString script = text;
    const bool fromEditor = text.isEmpty();
    if (fromEditor) script = SelectionOrText(txtQuery_);
    // Options may have changed since the last run, so the runner gets the format anew.
    runner_->SetFormat(format_);
    handOver_->ResetCounts();
    // ShowIdle files the run's summary under this set, whichever set is current by then.
    runSet_ = currentSet_;
    runClock_.start();
    // Set before Start, so there is no moment in which the runner works and Running() still says
    // no.
    busy_ = true;
    ShowRunning();
    // No Idle state is awaited from a run that did not start, so the controls are put back here.
    if (!runner_->Start(SplitLines(script))) {
        busy_ = false;
        ShowIdle();
        return;
    }
    // Only a run from the editor names the set after its script; a text passed in, such as a help
    // query, leaves the label alone.
    if (fromEditor) {
        cmbQueries_->setItemText(currentSet_, sets_.Relabel(currentSet_, script));
        cmbQueries_->setCurrentIndex(currentSet_);
    }
}

void TfrmWork::btnStopQueryClick() {
    if (!runner_ || !Running()) return;
    // Makes ShowIdle mark the summary as stopped. The flag is reset in ShowRunning, so it holds
    // for one run.
    stopped_ = true;
    runner_->Stop();
}

void TfrmWork::ShowRunInfo(const QString& text) {
    pnlRunInfo_->setText(text);
    pnlRunInfo_->setToolTip(text);
}

void TfrmWork::ShowRunning() {
    btnRunQuery_->setEnabled(false);
    btnStopQuery_->setEnabled(true);
    // A connection serves one caller at a time: what would talk to it waits for the end.
    cmbDB_->setEnabled(false);
    cmbQueries_->setEnabled(false);
    btnNewQuery_->setEnabled(false);
    // Reset here so that a stop in the previous run does not mark this one.
    stopped_ = false;
    ShowRunInfo(QString());
    emit runStateChanged(true);
}

void TfrmWork::ShowIdle() {
    btnRunQuery_->setEnabled(true);
    btnStopQuery_->setEnabled(false);
    cmbDB_->setEnabled(true);
    cmbQueries_->setEnabled(true);
    btnNewQuery_->setEnabled(true);
    // The time runs from RunQueryText's start of the clock to this point, so it includes the wait
    // for the runner to end.
    const QString summary = querytext::RunSummary(
        handOver_->RowsRead(),
        std::chrono::milliseconds(runClock_.isValid() ? runClock_.elapsed() : 0));
    // The figures belong to the set that ran; another set shows its own.
    runInfo_[runSet_] = stopped_ ? QStringLiteral("Stopped after ") + summary : summary;
    ShowRunInfo(runInfo_.value(currentSet_));
    emit runStateChanged(false);
}

// ---- Hand-over from the runner ----

void TfrmWork::AppendBlock(const QString& text) {
    OnUiThread([&] {
        // Blocks are queued and not appended at once: those that arrive before the timer fires
        // share one append. drainScheduled_ keeps it to a single timer at a time.
        pending_.append(text);
        if (drainScheduled_) return;
        drainScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            drainScheduled_ = false;
            DrainPending();
        });
    });
}

void TfrmWork::AppendNotice(const QString& text) {
    OnUiThread([&] {
        // A notice is written only while the run has shown nothing; queued blocks count as output
        // too, though they are not in the pane yet.
        if (!paneHasLines_ && pending_.isEmpty()) AppendToPane(text);
    });
}

void TfrmWork::ServerMessage(int severity, int number, const ::ServerMessage& message) {
    // The message may be captured by reference because the call blocks until OnServerMessage has
    // returned.
    OnUiThread([&] { OnServerMessage(severity, number, message); });
}

void TfrmWork::RunStateChanged(RunState state) {
    if (state != RunState::Idle) return;
    OnUiThread([this] {
        // The runner still has to leave its thread; the rest happens once it has.
        QTimer::singleShot(0, this, [this] {
            // Waiting inside the call above would lock up: the runner stays blocked in it until it
            // returns. From the timer the call is over and the runner can finish.
            if (runner_) runner_->Wait();
            DrainPending();
            // Must precede the steps below: ApplyOptionsToConnection and closeEvent both ask
            // Running() and would put their work off again.
            busy_ = false;
            ShowIdle();
            if (optionsPending_) ApplyOptionsToConnection();
            // Last, because it lets go of the runner and the connection.
            if (closing_) FinishClose();
        });
    });
}

void TfrmWork::OnServerMessage(int severity, int number, const ::ServerMessage& message) {
    // Messages of the window's creation, of a closing window and of the catalog's own
    // statements on this connection are not the user's.
    if (!accepting_ || catalogSpeaking_) return;
    // Result lines that came before the message are shown first, which keeps the pane in the order
    // the server sent things.
    DrainPending();
    std::optional<QString> text = PaneTextForMessage(severity, number, message);
    // With the statistics button down, the text of message 3615 also goes to the chart as bars;
    // whether it appears in the pane is up to PaneTextForMessage.
    if (severity == 0 && number == 3615 && btnShowStat_->isChecked())
        crtMain_->AddStatisticsBars(ParseStatisticsIO(QString::fromUtf8(message.text)));
    // Reached by a choice in the database list and by a USE in a script alike, so both keep the
    // list and the caption right.
    if (severity == 0 && number == 5701) {
        SelectCurrentDatabase();
        UpdateCaption();
    }
    if (text) AppendToPane(*text);
}

// ---- Options ----

void TfrmWork::btnOptionClick() {
    TfrmQOption dialog(this);
    // The dialog edits a copy, so Cancel leaves the window's options untouched.
    QueryOptions options = options_;
    if (dialog.Execute(options)) ApplyOptions(options);
}

void TfrmWork::ApplyOptions(const QueryOptions& options) {
    options_ = options;
    // Options from the dialog are stored for later windows, which load them in Connect.
    SaveQueryOptions(options_);
    ApplyOptionsToConnection();
}

void TfrmWork::ApplyOptionsToConnection() {
    if (dbProc_ == nullptr) return;
    if (Running()) {
        // options_ is already the new one, but the connection and format_ stay on the old options
        // until RunStateChanged sees the run end and calls this again.
        optionsPending_ = true;
        return;
    }
    optionsPending_ = false;
    // Clearing has to come before applying; in the other order the new options would be the ones
    // cleared.
    ClearQueryOptions(dbProc_, options_);
    ApplyQueryOptions(dbProc_, options_);
    format_ = MakeOutputFormat(options_);
}

void TfrmWork::SetNoExecuteDown(bool down) {
    btnNoExecute_->setChecked(down);
    // Pressing one button releases the other, while releasing it leaves the other alone, so both
    // can be up but not both down. setChecked does not emit clicked, so this does not call itself.
    if (down) btnShowStat_->setChecked(false);
    emit togglesChanged();
}

void TfrmWork::SetShowStatDown(bool down) {
    btnShowStat_->setChecked(down);
    if (down) btnNoExecute_->setChecked(false);
    emit togglesChanged();
}

bool TfrmWork::NoExecuteDown() const {
    return btnNoExecute_->isChecked();
}

bool TfrmWork::ShowStatDown() const {
    return btnShowStat_->isChecked();
}

// Copies both buttons into options_ for this window without saving them; they reach the settings
// only if the options dialog is confirmed later, as it starts from options_.
void TfrmWork::ApplyToggleOptions() {
    options_.StatIO = btnShowStat_->isChecked();
    options_.NoExecute = btnNoExecute_->isChecked();
    ApplyOptionsToConnection();
}

// ---- Files ----

void TfrmWork::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    pnlFileName_->setText(fileName);
}

// Loads a file into the current set and returns false, with a message, when it cannot. The editor
// and the file name change only after the whole file has been read and accepted, so a failure
// leaves the script on screen as it was.
bool TfrmWork::LoadScript(const QString& fileName, bool infoBox) {
    auto fail = [&](const QString& why) {
        QString text = QStringLiteral("Cannot load %1: %2").arg(fileName, why);
        if (infoBox)
            ShowInfo(text);
        else
            ShowError(text);
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    // Also refuses UTF-16 files, in which plain Latin letters have a zero byte each.
    if (bytes.contains('\0')) return fail(QStringLiteral("it is not a text file"));
    // Bytes that are not valid UTF-8 are read again as Latin-1, in which each byte is one
    // character. A lone byte E9 is an error here and becomes "é" there.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Older scripts are often in a single-byte code page.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    txtQuery_->setText(text);
    SetFileName(fileName);
    return true;
}

void TfrmWork::btnOpenClick() {
    QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                QStringLiteral("SQL Script (*.sql)"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty()) LoadScript(file);
}

namespace {

bool WriteText(const QString& fileName, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing file with its old content.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        if (file.commit()) return true;
    }
    ShowError(QStringLiteral("Cannot save %1: %2").arg(fileName, file.errorString()));
    return false;
}

// Line by line, so a big result is never held twice more in memory.
bool WriteLines(const QString& fileName, const ResultLines& lines) {
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray buffer;
        bool ok = true;
        for (qsizetype i = 0; i < lines.Count() && ok; ++i) {
            buffer += lines.Line(i).toUtf8();
            buffer += '\n';
            // Writes whenever 1 << 20 bytes (1,048,576) have gathered, and once more at the last
            // line for the rest. With no lines at all the loop does not run and an empty file is
            // committed.
            if (buffer.size() >= (1 << 20) || i + 1 == lines.Count()) {
                // A short write ends the loop through ok and skips commit(), so a partial result
                // does not replace the old file.
                ok = file.write(buffer) == buffer.size();
                buffer.clear();
            }
        }
        if (ok && file.commit()) return true;
    }
    ShowError(QStringLiteral("Cannot save %1: %2").arg(fileName, file.errorString()));
    return false;
}

QString WithSuffix(QString file, const char* suffix) {
    // "report" becomes "report.sql", "report.txt" stays. An empty name is kept empty, as the
    // callers read it as Cancel.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QChar('.') + QString::fromLatin1(suffix);
    return file;
}

}  // namespace

bool TfrmWork::SaveScriptTo(const QString& fileName) {
    SetFileName(fileName);
    return WriteText(fileName, txtQuery_->text());
}

// Leaves fileName_ alone, as that names the script and not the result.
bool TfrmWork::SaveResultTo(const QString& fileName) {
    DrainPending();
    return WriteLines(fileName, txtAnswer_->Lines());
}

void TfrmWork::SaveQueryOrResult() {
    // Saves what the page in front shows. A script with a file name is written there without
    // asking, a result asks for a file each time, and the statistics page has nothing to save.
    switch (ActivePage()) {
        case Page::Query: {
            QString file = fileName_;
            if (file.isEmpty())
                file =
                    WithSuffix(QFileDialog::getSaveFileName(this, QString(), QString(),
                                                            QStringLiteral("SQL Script (*.sql)")),
                               "sql");
            if (!file.isEmpty()) SaveScriptTo(file);
            break;
        }
        case Page::Result: {
            QString file =
                WithSuffix(QFileDialog::getSaveFileName(this, QString(), QString(),
                                                        QStringLiteral("Text File (*.txt)")),
                           "txt");
            if (!file.isEmpty()) SaveResultTo(file);
            break;
        }
        case Page::Statistics:
            break;
    }
}

// ---- Pages, caret, font ----

TfrmWork::Page TfrmWork::ActivePage() const {
    return static_cast<Page>(pgcMain_->currentIndex());
}

void TfrmWork::ShowPage(Page page) {
    pgcMain_->setCurrentIndex(static_cast<int>(page));
}

void TfrmWork::FocusShownPage() {
    // Never a control of a hidden page: what the user typed would change a script out of sight.
    switch (ActivePage()) {
        case Page::Query:
            txtQuery_->setFocus();
            break;
        case Page::Result:
            txtAnswer_->setFocus();
            break;
        case Page::Statistics:
            pgcMain_->setFocus();
            break;
    }
}

void TfrmWork::UpdateCaretPosition() {
    int line = 0, column = 0;
    if (ActivePage() == Page::Query) {
        int lineTo = 0, indexTo = 0;
        // With a selection its start is shown, not the end at which the caret may stand. The
        // result pane below follows the same rule.
        if (HasSelection(txtQuery_))
            txtQuery_->getSelection(&line, &column, &lineTo, &indexTo);
        else
            txtQuery_->getCursorPosition(&line, &column);
    } else {
        // The position should refer to all output that has arrived.
        DrainPending();
        ResultTextPane::Pos start = txtAnswer_->SelectionStart();
        line = static_cast<int>(start.line);
        column = static_cast<int>(start.column);
    }
    pnlLineNum_->setText(querytext::CaretPosition(line, column));
}

void TfrmWork::LoadEditorFont() {
    QFont font(
        ReadSetting(QStringLiteral("FontName"), QString::fromLatin1(settings::kDefaultFontName)),
        querytext::FontSize(ReadSetting(QStringLiteral("FontSize"),
                                        QString::fromLatin1(settings::kDefaultFontSize))));
    // If the font from the settings is not installed, Qt picks a substitute of the typewriter
    // kind.
    font.setStyleHint(QFont::TypeWriter);
    SetEditorFont(txtQuery_, font);
}

// ---- Find, replace, go to, undo, help ----

void TfrmWork::FindOrReplace(bool again, bool replace) {
    // Repeating uses the text and options of the last search and opens no dialog.
    if (again) {
        FindNext();
        return;
    }
    // Each of the two dialogs is made once and used again; the QPointer turns null if its dialog
    // is deleted, and the next call then builds a new one.
    QPointer<FindReplaceDialog>& dialog = replace ? replaceDialog_ : findDialog_;
    if (!dialog) {
        dialog = new FindReplaceDialog(replace, this);
        // The lambdas may hold the plain pointer: the dialog itself sends their signals, so they
        // run only while it exists.
        FindReplaceDialog* d = dialog;
        connect(d, &FindReplaceDialog::findNext, this, [this, d] {
            SetFind(d->FindText(), d->Options());
            FindNext();
        });
        connect(d, &FindReplaceDialog::replace, this, [this, d](bool all) {
            SetFind(d->FindText(), d->Options());
            Replace(d->ReplaceText(), all);
        });
    }
    if (!findText_.isEmpty()) dialog->SetFindText(findText_);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TfrmWork::SetFind(const QString& text, const FindOptions& options) {
    // Both dialogs and the repeat command share this one search, so a text entered in Find shows
    // up in Replace.
    findText_ = text;
    findOptions_ = options;
}

bool TfrmWork::FindInEditor() {
    // Scintilla counts positions in bytes, so the UTF-8 length is what counts: "é" is 2 long, and
    // the selection below ends at found + 2.
    const QByteArray needle = findText_.toUtf8();
    // The search starts at the edge of the selection that lies in its direction, so the match just
    // found is not found again. With 10 to 13 selected in a text of 50, down covers 13 to 50 and
    // up covers 10 to 0; neither wraps around.
    long selStart = txtQuery_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    long selEnd = txtQuery_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    long length = txtQuery_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    int flags = 0;
    if (findOptions_.matchCase) flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    if (findOptions_.wholeWord) flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    txtQuery_->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
    // Backwards: a target whose start lies after its end.
    txtQuery_->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART,
                             static_cast<unsigned long>(findOptions_.down ? selEnd : selStart));
    txtQuery_->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND,
                             static_cast<unsigned long>(findOptions_.down ? length : 0));
    long found =
        txtQuery_->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                 static_cast<unsigned long>(needle.size()), needle.constData());
    if (found < 0) return false;
    // Selecting the match also sets the starting point for the next search and the text that
    // Replace exchanges.
    txtQuery_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(found),
                             found + static_cast<long>(needle.size()));
    txtQuery_->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    txtQuery_->setFocus();
    return true;
}

bool TfrmWork::FindInPane() {
    // Lines still queued are part of the result and have to be searched too.
    DrainPending();
    auto from = findOptions_.down ? txtAnswer_->SelectionEnd() : txtAnswer_->SelectionStart();
    if (!txtAnswer_->Find(findText_, from, findOptions_.matchCase, findOptions_.wholeWord))
        return false;
    txtAnswer_->setFocus();
    return true;
}

bool TfrmWork::FindNext() {
    // Nothing to look for, or nowhere to look: returns without the "not found" message.
    if (findText_.isEmpty() || ActivePage() == Page::Statistics) return false;
    bool found = ActivePage() == Page::Query ? FindInEditor() : FindInPane();
    if (!found) ShowInfo(findText_ + QStringLiteral(" not found"));
    return found;
}

// Finds the next match first and then replaces it, so a match that was already selected is passed
// over. With `all` it goes on until FindNext fails, which also shows its "not found" message at
// the end.
void TfrmWork::Replace(const QString& replacement, bool all) {
    while (FindNext()) {
        if (ActivePage() == Page::Query) {
            // Leaves the caret behind the new text, from where a downward search goes on.
            txtQuery_->replaceSelectedText(replacement);
            // Searching up goes on before the replaced text, so a replacement that holds the
            // searched text is not found again.
            if (!findOptions_.down) {
                // Moves the caret to the start of the new text. A match at 20 replaced by 5 bytes
                // leaves the caret at 25, and 25 - 5 = 20 is where the upward search continues.
                long caret = txtQuery_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
                long start = caret - static_cast<long>(replacement.toUtf8().size());
                txtQuery_->SendScintilla(QsciScintillaBase::SCI_SETSEL,
                                         static_cast<unsigned long>(start), start);
            }
        } else {
            txtAnswer_->ReplaceSelection(replacement);
        }
        if (!all) break;
    }
}

void TfrmWork::GoToLine() {
    bool ok = false;
    QString answer = QInputDialog::getText(this, QStringLiteral("Input Required"),
                                           QStringLiteral("Enter the line number"),
                                           QLineEdit::Normal, QString(), &ok);
    if (ok) GoToLineNumber(answer);
}

void TfrmWork::GoToLineNumber(const QString& answer) {
    bool ok = false;
    // Blanks around the number are accepted. Anything that is not a decimal int, including "0x1F"
    // or a number too large, goes to the message below.
    int number = answer.trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(answer));
        return;
    }
    // Zero and negative numbers are ignored without a message.
    if (number <= 0) return;
    if (ActivePage() == Page::Query) {
        // Beyond the last line: the caret goes to the last line.
        int line = std::min(number - 1, std::max(0, txtQuery_->lines() - 1));
        // Lines count from 0 here: with 10 lines in the editor, an answer of 3 gives 2 and an
        // answer of 99 gives 9, the last line.
        txtQuery_->setCursorPosition(line, 0);
        txtQuery_->ensureLineVisible(line);
        txtQuery_->setFocus();
    } else if (ActivePage() == Page::Result) {
        DrainPending();
        txtAnswer_->GoToLine(number - 1);
        txtAnswer_->setFocus();
    }
}

void TfrmWork::UndoEdit() {
    // Undo belongs to the editor, so it does nothing while another page hides it.
    if (ActivePage() == Page::Query && txtQuery_->isUndoAvailable()) txtQuery_->undo();
}

void TfrmWork::ShowHelp(bool objectHelp) {
    // Taken from the editor whichever page is in front.
    QString selection = txtQuery_->selectedText();
    if (selection.isEmpty()) {
        ShowInfo(objectHelp
                     ? QStringLiteral(
                           "You must highlight a database object before selecting this option")
                     : QStringLiteral(
                           "You must highlight a T-SQL Keyword before selecting this option"));
        return;
    }
    // The help query runs like any other: it replaces the result on screen and is ignored while a
    // run is going on.
    RunQueryText(objectHelp ? querytext::ObjectHelp(selection) : querytext::KeywordHelp(selection));
}

void TfrmWork::ShowCatalog() {
    // The catalog is made on first use and kept. Without a factory, or when it returns null, the
    // command does nothing.
    if (!catalog_ && catalogFactory_) catalog_ = catalogFactory_(*this);
    if (!catalog_) return;
    catalog_->show();
    catalog_->raise();
    catalog_->activateWindow();
}

// ---- Closing ----

bool TfrmWork::ConfirmClose() {
    // The answer is remembered, so the second close after a run has ended does not ask again.
    if (closeConfirmed_) return true;
    // A window that is not on view, such as one already hidden by a close, closes without a
    // question.
    if (accepting_ && isVisible() &&
        !Confirm(QStringLiteral(
            "Are you sure you want to close this Query window and its Query/Result sets?")))
        return false;
    closeConfirmed_ = true;
    return true;
}

void TfrmWork::closeEvent(QCloseEvent* event) {
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    // A close during a run comes through here twice; this part belongs to the first time only.
    // closing_ makes RunStateChanged finish the close, and resetting accepting_ keeps later server
    // messages out of the pane.
    if (!closing_) {
        closing_ = true;
        accepting_ = false;
        if (findDialog_) findDialog_->close();
        if (replaceDialog_) replaceDialog_->close();
        if (runner_) runner_->Abort();
    }
    // Abort only asks the runner to end, so the window has to outlive this event while the runner
    // may still call into it.
    if (Running()) {
        // Close once the runner has ended; the window keeps serving its hand-over until then.
        event->ignore();
        hide();
        return;
    }
    // The runner goes before the connection it uses. The base class then accepts the event, and
    // the window is deleted.
    runner_.reset();
    ReleaseConnection();
    QMdiSubWindow::closeEvent(event);
}

void TfrmWork::FinishClose() {
    // Enters closeEvent again, now with busy_ reset, so it goes through to the release.
    close();
}

void TfrmWork::ReleaseConnection() {
    // The catalog may use this connection, so it is deleted before the connection closes. After a
    // normal close this runs a second time from the destructor, and the QPointer is null by then.
    if (catalog_) {
        // The catalog closes the connection it opened itself, if any.
        delete catalog_.data();
    }
    // Only after the runner has ended: nothing uses the connection any more.
    dbProc_.Close();
}
