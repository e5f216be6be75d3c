/*
 * Runs the frame around the query windows: it builds the menu, opens and places windows, sends
 * menu commands to the active one and closes the program in order. A window command looks up
 * ActiveWork when it is triggered, then calls that window or one of the functions in dialogs_.
 * Windows report back by signals, and ActiveFormChange turns their state into the state of the
 * menu items. Closing takes two passes through closeEvent, joined by ending_ and the destroyed
 * signal of the last window. printer_ carries the print setup from one print to the next.
 */
#include "ui/frame/main_window.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "base/app_info.h"
#include "base/message_boxes.h"
#include "startup/start_up.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/config_dialog.h"
#include "ui/frame/catalog_hook.h"
#include "ui/frame/frame_geometry.h"
#include "ui/frame/window_arrange.h"
#include "ui/frame/zevozi_rod_command.h"
#include "ui/login/start_login_dialog.h"
#include "ui/print/page_setup.h"
#include "ui/print/printer_setup.h"
#include "ui/print/result_printer.h"
#include "ui/print/script_printer.h"
#include "ui/query/result_pane.h"

namespace {

// An empty string means that nothing was chosen; the callers test for it and stop without an
// error. The object name tells the dialogs apart, since all three file dialogs are made here.
QString AskFile(QWidget* parent, const char* name, QFileDialog::AcceptMode mode,
                const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // Open: the file and its folder must exist.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

// The dialogs are function objects, so the handlers depend only on their results: a file name or
// empty, accepted or not.
TfrmMain::Dialogs TfrmMain::StandardDialogs() {
    Dialogs dialogs;
    dialogs.openScript = [](QWidget* parent) {
        return AskFile(parent, "dlgOpenFile", QFileDialog::AcceptOpen,
                       QStringLiteral("SQL Files (*.sql)"), QStringLiteral("sql"));
    };
    dialogs.saveScriptAs = [](QWidget* parent) {
        return AskFile(parent, "SaveDialog", QFileDialog::AcceptSave,
                       QStringLiteral("SQL Files (*.sql)"), QStringLiteral("sql"));
    };
    dialogs.saveResultAs = [](QWidget* parent) {
        return AskFile(parent, "dlgSaveResult", QFileDialog::AcceptSave,
                       QStringLiteral("Text File (*.txt)"), QStringLiteral("txt"));
    };
    dialogs.print = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        // Both kinds of print always print the whole text.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        printer.setPrintRange(QPrinter::AllPages);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.printSetup = [](QPrinter& printer, QWidget* parent) { EditPageSetup(printer, parent); };
    return dialogs;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(app_info::kApplication));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setBackground(palette().brush(QPalette::Dark));
    // Windows that do not fit are reached by scrolling; the frame keeps its size.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    statusBar()->setObjectName(QStringLiteral("stbMain"));

    // The menu comes before its handlers, because Connect looks the actions up in menu_, and
    // before ActiveFormChange, which sets their state.
    menu_ = frame_menu::Build(*this);
    BuildMenuHandlers();
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { ActiveFormChange(); });

    // The first query window opens half a second after the frame.
    tmrMain_ = new QTimer(this);
    tmrMain_->setObjectName(QStringLiteral("tmrMain"));
    tmrMain_->setInterval(500);
    connect(tmrMain_, &QTimer::timeout, this, &TfrmMain::tmrMainTimer);
    tmrMain_->start();

    frame_geometry::RestoreFrameGeometry(*this);
    // No signal has come from a window yet, so the menu is put into its state for zero windows
    // here.
    ActiveFormChange();
}

TfrmMain::~TfrmMain() = default;

// The area lists its windows in the order of their creation, so the numbers in the Window menu
// follow that order and not the last activation. Subwindows of another type are left out.
QList<TfrmWork*> TfrmMain::QueryWindows() const {
    QList<TfrmWork*> windows;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* window = qobject_cast<TfrmWork*>(sub)) windows << window;
    return windows;
}

// Falls back on the activation history when the area has no current query window. The history ends
// with the latest activation, so it is read backwards. The result is null when no query window is
// open, and callers must test for it.
TfrmWork* TfrmMain::ActiveWork() const {
    // The current window stays current while a dialog or another top-level window is active.
    if (auto* window = qobject_cast<TfrmWork*>(mdiArea_->currentSubWindow())) return window;
    const auto history = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (auto* window = qobject_cast<TfrmWork*>(*it)) return window;
    return nullptr;
}

void TfrmMain::tmrMainTimer() {
    // The timer repeats: unless it is stopped before the login starts, it would fire again every
    // 500 ms while a dialog waits for the user.
    tmrMain_->stop();
    if (!startLogin_) {
        NewQueryWindow();
        return;
    }
    // Used once; the password goes with it.
    const StartLogin start = *startLogin_;
    // The member is emptied before the login runs; the lambda below works on the local copy. Later
    // windows log in through connector_.
    startLogin_.reset();
    NewQueryWindow(
        [&start](LoginInfo& login, QWidget* parent) { return LogInAtStart(start, login, parent); });
}

TfrmWork* TfrmMain::NewQueryWindow() {
    return NewQueryWindow(connector_);
}

// Both ways of logging in end here; they differ only in the connector. The window is prepared,
// watched and placed before it is shown, so it appears at its final position and with the menu
// keys already released.
TfrmWork* TfrmMain::NewQueryWindow(const TfrmWork::Connector& connect) {
    TfrmWork* window = TfrmWork::Create(mdiArea_, connect);
    if (window == nullptr) return nullptr;  // the login said what went wrong, if anything
    // Create may have put the window into the area already; adding it is needed only when it has
    // not.
    if (window->mdiArea() != mdiArea_) mdiArea_->addSubWindow(window);
    window->SetCatalogFactory(CatalogWindowFactory());
    frame_menu::ReleaseMenuKeys(*window->Editor());
    WatchWindow(window);
    PlaceInView(*window);
    window->show();
    mdiArea_->setActiveSubWindow(window);
    // After the Connect dialog nothing is active without a window manager: the menu keys
    // would not work until a click.
    activateWindow();
    // The menu is brought up to date here for the new window, whether or not the activation above
    // sent a signal.
    ActiveFormChange();
    return window;
}

void TfrmMain::PlaceInView(QMdiSubWindow& window) const {
    QWidget* viewport = mdiArea_->viewport();
    // Catalog windows stay above the frame: a new window goes where they cover it least.
    QList<QRect> covered;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Of the program's visible top-level windows, only those of type Qt::Tool count as lying
        // above the frame.
        if (!top->isVisible() || top->windowType() != Qt::Tool) continue;
        const QRect frame = top->frameGeometry();
        // Top-level windows report screen positions, while child windows are placed in viewport
        // coordinates. Both lists must use the latter to be compared; the size needs no mapping.
        covered << QRect(viewport->mapFromGlobal(frame.topLeft()), frame.size());
    }
    QList<QRect> existing;
    for (QMdiSubWindow* other : mdiArea_->subWindowList())
        if (other != &window && other->isVisible() && !other->isMinimized())
            existing << other->geometry();
    // A cascade step of one title bar's height leaves the title of the window behind in sight.
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    window.setGeometry(frame_geometry::PlaceNewWindow(QRect(QPoint(0, 0), viewport->size()),
                                                      window.size(), covered, existing, step));
}

// Called once for each new window, before it is shown. With the frame as the context object, Qt
// drops these connections when the frame is destroyed.
void TfrmMain::WatchWindow(TfrmWork* window) {
    // A window tells of its run as it starts it: look again once the start has gone through.
    connect(window, &TfrmWork::runStateChanged, this, [this] {
        ActiveFormChange();
        // A zero timer runs when control is back in the event loop, after the code that sent the
        // signal has returned.
        QTimer::singleShot(0, this, &TfrmMain::ActiveFormChange);
    });
    connect(window, &TfrmWork::togglesChanged, this, [this] { ActiveFormChange(); });
    connect(window, &QObject::destroyed, this, [this] {
        // The area forgets the window only after this signal.
        QTimer::singleShot(0, this, [this] {
            ActiveFormChange();
            // Second half of closing: closeEvent has set ending_ and asked the windows to close.
            // When the last one is gone, this close finds no windows and is accepted. Without
            // ending_, closing the last window by hand leaves the frame open.
            if (ending_ && QueryWindows().isEmpty()) close();
        });
    });
}

// The one place that works out the menu's state. It reads everything afresh from the windows, so
// it may be called at any time and as often as needed. Without an active query window the state
// stays empty, which differs from a window that is idle.
void TfrmMain::ActiveFormChange() {
    const QList<TfrmWork*> windows = QueryWindows();
    std::optional<frame_menu::WindowState> state;
    if (TfrmWork* active = windows.isEmpty() ? nullptr : ActiveWork()) {
        state = frame_menu::WindowState{.running = active->Running(),
                                        .noExecute = active->NoExecuteDown(),
                                        .showStat = active->ShowStatDown()};
    }
    frame_menu::Apply(menu_, static_cast<int>(windows.size()), state);
}

// Ties a menu item to its handler by the item's name. The name must exist in the menu: a misspelt
// one stops a debug build at the assertion.
void TfrmMain::Connect(const char* item, std::function<void()> handler) {
    QAction* action = menu_.actions.value(QString::fromLatin1(item));
    Q_ASSERT(action != nullptr);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

// Does nothing without a query window, so a command that arrives when none is open has no effect.
void TfrmMain::OnActiveWindow(void (TfrmWork::*command)()) {
    if (TfrmWork* window = ActiveWork()) (window->*command)();
}

void TfrmMain::BuildMenuHandlers() {
    using Page = TfrmWork::Page;
    // These helpers return handlers that look for the active window at each trigger. A window
    // looked up here, while the menu is being built, would be the wrong one later.
    auto onWindow = [this](void (TfrmWork::*command)()) {
        return [this, command] { OnActiveWindow(command); };
    };
    auto withWindow = [this](std::function<void(TfrmWork&)> command) {
        return [this, command = std::move(command)] {
            if (TfrmWork* window = ActiveWork()) command(*window);
        };
    };
    // Cut, copy and paste act on the editor on the Query page, else on the result pane.
    auto edit = [withWindow](void (QsciScintilla::*editor)(), void (ResultTextPane::*pane)()) {
        return withWindow([editor, pane](TfrmWork& window) {
            if (window.ActivePage() == Page::Query)
                (window.Editor()->*editor)();
            else
                (window.ResultPane()->*pane)();
        });
    };

    Connect("FileNewItem", [this] { NewQueryWindow(); });
    Connect("NewQuerySet1", onWindow(&TfrmWork::btnNewQueryClick));
    Connect("FileOpenItem", [this] { FileOpenItemClick(); });
    Connect("FileSaveItem", onWindow(&TfrmWork::SaveQueryOrResult));
    Connect("FileSaveAsItem", [this] { FileSaveAsItemClick(); });
    Connect("FileCloseItem", withWindow([](TfrmWork& window) { window.close(); }));
    Connect("FilePrintItem", [this] { FilePrintItemClick(); });
    Connect("FilePrintSetupItem", [this] { FilePrintSetupItemClick(); });
    // Exit takes the same way as the frame's close button, through closeEvent, and so asks the
    // same questions.
    Connect("FileExitItem", [this] { close(); });

    Connect("EditUndoItem", onWindow(&TfrmWork::UndoEdit));
    Connect("EditCutItem", edit(&QsciScintilla::cut, &ResultTextPane::cut));
    Connect("EditCopyItem", edit(&QsciScintilla::copy, &ResultTextPane::copy));
    Connect("EditPasteItem", edit(&QsciScintilla::paste, &ResultTextPane::paste));
    Connect("Find1", withWindow([](TfrmWork& window) { window.FindOrReplace(false, false); }));
    Connect("EditFindAgain",
            withWindow([](TfrmWork& window) { window.FindOrReplace(true, false); }));
    Connect("Replace1", withWindow([](TfrmWork& window) { window.FindOrReplace(false, true); }));
    Connect("GoTo1", onWindow(&TfrmWork::GoToLine));

    // Execute only when the window is idle: the item may be reached by its key while a run
    // has not yet told the menu that it started.
    auto execute = withWindow([](TfrmWork& window) {
        if (!window.Running()) window.btnRunQueryClick();
    });
    // Two items share one handler, so the check for a running script holds for both.
    Connect("QueryExecuteItem", execute);
    Connect("QueryExecuteAgain", execute);
    Connect("QueryCancelItem", onWindow(&TfrmWork::btnStopQueryClick));
    Connect("QueryClearWindow", onWindow(&TfrmWork::btnClearClick));
    Connect("ShowQuery1", withWindow([](TfrmWork& window) { window.ShowPage(Page::Query); }));
    Connect("ShowResult1", withWindow([](TfrmWork& window) { window.ShowPage(Page::Result); }));
    Connect("ShowStatistics1",
            withWindow([](TfrmWork& window) { window.ShowPage(Page::Statistics); }));
    Connect("QueryTSQLHelpItem", withWindow([](TfrmWork& window) { window.ShowHelp(false); }));
    Connect("QueryObjectHelpItem", withWindow([](TfrmWork& window) { window.ShowHelp(true); }));
    Connect("QueryNoExecItem", [this] { QueryNoExecItemClick(); });
    Connect("QueryStatItem", [this] { QueryStatItemClick(); });
    Connect("QuerySetOptionsItem", onWindow(&TfrmWork::btnOptionClick));

    Connect("ZevoziRodItem", [this] { ZevoziRodItemClick(); });
    Connect("Catalog1", onWindow(&TfrmWork::ShowCatalog));
    Connect("Settings1", [this] { Settings1Click(); });

    Connect("WindowTileItem", [this] { mdiArea_->tileSubWindows(); });
    Connect("WindowCascadeItem", [this] { mdiArea_->cascadeSubWindows(); });
    Connect("WindowArrangeItem", [this] { WindowArrangeItemClick(); });
    // The list is rebuilt at each opening, so titles, order and the mark are current without
    // following every change of a window.
    connect(menu_.menus.value(QStringLiteral("Window1")), &QMenu::aboutToShow, this,
            &TfrmMain::FillWindowList);
    // The marks and Execute/Cancel are checked once more when the menu opens.
    connect(menu_.menus.value(QStringLiteral("Query1")), &QMenu::aboutToShow, this,
            &TfrmMain::ActiveFormChange);

    Connect("About1", [this] { About1Click(); });
}

void TfrmMain::FileOpenItemClick() {
    const QString file = dialogs_.openScript(this);
    if (file.isEmpty()) return;
    // The file name is handed over through a shared place and must be set before the window is
    // created.
    PendingScriptFile() = file;
    // A window whose login was cancelled never loads the script: the next one must not either.
    if (NewQueryWindow() == nullptr) PendingScriptFile().clear();
}

// What is saved depends on the page in view: the script, the result or, on the Statistics page,
// nothing. A cancelled dialog changes nothing.
void TfrmMain::FileSaveAsItemClick() {
    TfrmWork* window = ActiveWork();
    if (window == nullptr) return;
    switch (window->ActivePage()) {
        case TfrmWork::Page::Query: {
            const QString file = dialogs_.saveScriptAs(this);
            if (file.isEmpty()) return;
            // The name is set first, because the save that follows takes no file argument. The
            // script keeps the new name for later saves.
            window->SetFileName(file);
            window->SaveQueryOrResult();
            break;
        }
        case TfrmWork::Page::Result: {
            // The result goes to the chosen file; the script keeps its own name.
            const QString file = dialogs_.saveResultAs(this);
            if (!file.isEmpty()) window->SaveResultTo(file);
            break;
        }
        case TfrmWork::Page::Statistics:
            break;
    }
}

void TfrmMain::FilePrintItemClick() {
    TfrmWork* window = ActiveWork();
    if (window == nullptr) return;
    switch (window->ActivePage()) {
        case TfrmWork::Page::Query:
            PrintScript(*window);
            break;
        case TfrmWork::Page::Result:
            PrintResult(*window);
            break;
        case TfrmWork::Page::Statistics:
            ShowInfo(QStringLiteral("You cannot print the Statistics I/O"));
            break;
    }
}

void TfrmMain::PrintScript(TfrmWork& window) {
    // The script needs a printer object of its own type, so the shared setup is copied into it and
    // copied back once the dialog is accepted. After a cancel, printer_ is as it was before.
    ScriptPrinter printer(QPrinter::HighResolution);
    CopyPrinterSetup(*printer_, printer);
    if (!dialogs_.print(printer, this)) return;
    CopyPrinterSetup(printer, *printer_);
    // A script that has no file yet is printed under its window's title.
    printer.setTitle(window.FileName().isEmpty() ? window.windowTitle() : window.FileName());
    if (!printer.PrintScript(*window.Editor()))
        ShowError(QStringLiteral("The script could not be printed."));
}

void TfrmMain::PrintResult(TfrmWork& window) {
    // The dialog works on printer_ itself, so its choices need no copying back and also hold for
    // the next print.
    if (!dialogs_.print(*printer_, this)) return;
    if (!PrintResultText(window.ResultText(), window.ResultPane()->font(), *printer_))
        ShowError(QStringLiteral("The result could not be printed."));
}

void TfrmMain::FilePrintSetupItemClick() {
    dialogs_.printSetup(*printer_, this);
}

// The menu decides from the window's buttons, not from its own marks, and then shows what
// the window holds: the marks can never disagree with the buttons.
void TfrmMain::QueryNoExecItemClick() {
    TfrmWork* window = ActiveWork();
    if (window == nullptr) return;
    // The new value is the opposite of the button's: up becomes down, down becomes up. The button
    // is set before ApplyToggleOptions is called, and the menu is refreshed last.
    window->SetNoExecuteDown(!window->NoExecuteDown());
    window->ApplyToggleOptions();
    ActiveFormChange();
}

void TfrmMain::QueryStatItemClick() {
    TfrmWork* window = ActiveWork();
    if (window == nullptr) return;
    window->SetShowStatDown(!window->ShowStatDown());
    window->ApplyToggleOptions();
    ActiveFormChange();
}

void TfrmMain::ZevoziRodItemClick() {
    // This command also runs without a query window; it then gets a null login instead of that of
    // the active window.
    TfrmWork* window = QueryWindows().isEmpty() ? nullptr : ActiveWork();
    RunZevoziRod(this, window != nullptr ? &window->Login() : nullptr);
}

void TfrmMain::Settings1Click() {
    {
        // The inner block destroys the dialog before the windows are told of the change.
        TfrmSetup dialog(this);
        dialog.exec();
    }
    // Whichever button closed it: every window reloads its editor font from the store.
    for (TfrmWork* window : QueryWindows()) window->OnSettingsChanged();
}

void TfrmMain::WindowArrangeItemClick() {
    ArrangeMinimizedWindows(*mdiArea_);
}

void TfrmMain::About1Click() {
    TAboutBox box(this);
    box.exec();
}

void TfrmMain::FillWindowList() {
    QMenu* menu = menu_.menus.value(QStringLiteral("Window1"));
    // Only the entries added at the last opening are removed; the menu's fixed items stay.
    // Deleting a QAction also takes it out of its menu, and the list is cleared so that no
    // dangling pointer is deleted next time.
    qDeleteAll(windowList_);
    windowList_.clear();
    const QList<TfrmWork*> windows = QueryWindows();
    TfrmWork* active = ActiveWork();
    for (int index = 0; index < windows.size(); ++index) {
        TfrmWork* window = windows[index];
        // Only the first nine get a digit as mnemonic: index 8 gives "&9 ", index 9 gives "10 "
        // without one.
        const QString number = index < 9 ? QStringLiteral("&%1 ").arg(index + 1)
                                         : QStringLiteral("%1 ").arg(index + 1);
        auto* action = menu->addAction(number + window->windowTitle());
        action->setCheckable(true);
        action->setChecked(window == active);
        // The entry lives on until the next opening, possibly longer than its window. The QPointer
        // is null then, and the entry does nothing.
        connect(action, &QAction::triggered, this, [this, target = QPointer<TfrmWork>(window)] {
            if (target) mdiArea_->setActiveSubWindow(target);
        });
        windowList_ << action;
    }
}

// With windows open, the first call refuses the event, asks each window and then closes them all.
// The call that follows when the last one is gone saves the geometry and accepts. The geometry is
// therefore saved only when the frame really closes.
void TfrmMain::closeEvent(QCloseEvent* event) {
    const QList<TfrmWork*> windows = QueryWindows();
    if (windows.isEmpty()) {
        frame_geometry::SaveFrameGeometry(*this);
        event->accept();
        return;
    }
    // The frame closes when its last window is gone: a running window stops first and
    // closes when its runner has ended, so no runner outlives the program's connections.
    event->ignore();
    // The questions have been answered and the windows are on their way out: another close request
    // must not ask again.
    if (ending_) return;
    // All windows are asked before the first is closed. With three windows and a No at the second,
    // none has been closed yet.
    for (TfrmWork* window : windows) {
        // One No keeps the program and every window open.
        if (!window->ConfirmClose()) {
            // Answers already given must not count at a later close, so they are dropped for all
            // windows, including those not yet asked.
            for (TfrmWork* asked : windows) asked->ForgetCloseAnswer();
            return;
        }
    }
    // Set before the windows close, because the handler of their destroyed signal reads it to
    // decide whether the frame follows.
    ending_ = true;
    for (TfrmWork* window : windows) window->close();
}
