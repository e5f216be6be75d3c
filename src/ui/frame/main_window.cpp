#include "ui/frame/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "app/message_boxes.h"
#include "startup/start_up.h"
#include "ui/frame/catalog_hook.h"
#include "ui/query/query_window.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quillon"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    mdiArea_->setBackground(palette().dark());
    setCentralWidget(mdiArea_);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(status);
    createActions();
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TfrmMain::UpdateActions);
    UpdateActions();
    resize(1000, 700);

    tmrMain_ = new QTimer(this);
    tmrMain_->setObjectName(QStringLiteral("tmrMain"));
    tmrMain_->setInterval(500);
    tmrMain_->setSingleShot(true);
    connect(tmrMain_, &QTimer::timeout, this, [this] { NewQueryWindow(); });
    tmrMain_->start();
}

QAction* TfrmMain::AddAction(QMenu* menu, const char* name, const QString& caption,
                             const QList<QKeySequence>& keys, std::function<void()> handler,
                             bool byChild) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, std::move(handler));
    menu->addAction(action);
    if (byChild) byChild_.append(action);
    return action;
}

// All menus and their commands; each command calls the active window's own operation.
void TfrmMain::createActions() {
    auto onWork = [this](void (TfrmWork::*op)()) {
        return [this, op] {
            if (TfrmWork* w = ActiveWork()) (w->*op)();
        };
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    AddAction(
        file, "FileNewItem", QStringLiteral("&New"), {}, [this] { NewQueryWindow(); }, false);
    AddAction(file, "NewQuerySet1", QStringLiteral("New Query Set"),
              {QKeySequence(Qt::CTRL | Qt::Key_N)}, onWork(&TfrmWork::btnNewQueryClick), true);
    AddAction(
        file, "FileOpenItem", QStringLiteral("&Open..."), {QKeySequence::Open},
        [this] { FileOpenItemClick(); }, false);
    AddAction(file, "FileSaveItem", QStringLiteral("&Save"), {QKeySequence::Save},
              onWork(&TfrmWork::SaveQueryOrResult), true);
    AddAction(
        file, "FileCloseItem", QStringLiteral("Close"), {},
        [this] {
            if (TfrmWork* w = ActiveWork()) w->close();
        },
        true);
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    AddAction(
        file, "FileExitItem", QStringLiteral("E&xit"), {}, [this] { close(); }, false);

    QMenu* query = menuBar()->addMenu(QStringLiteral("Query"));
    query->setObjectName(QStringLiteral("Query1"));
    AddAction(query, "QueryExecuteItem", QStringLiteral("E&xecute"),
              {QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::Key_F5)},
              onWork(&TfrmWork::btnRunQueryClick), true);
    AddAction(query, "QueryCancelItem", QStringLiteral("&Cancel"), {},
              onWork(&TfrmWork::btnStopQueryClick), true);
}

QAction* TfrmMain::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

TfrmWork* TfrmMain::ActiveWork() const {
    return qobject_cast<TfrmWork*>(mdiArea_->activeSubWindow());
}

QList<TfrmWork*> TfrmMain::QueryWindows() const {
    QList<TfrmWork*> windows;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* w = qobject_cast<TfrmWork*>(sub)) windows.append(w);
    return windows;
}

TfrmWork* TfrmMain::NewQueryWindow() {
    TfrmWork* window = TfrmWork::Create(mdiArea_, connector_);
    if (!window) return nullptr;
    mdiArea_->addSubWindow(window);
    window->SetCatalogFactory(CatalogWindowFactory());
    connect(window, &TfrmWork::runStateChanged, this, &TfrmMain::UpdateRunActions);
    connect(window, &QObject::destroyed, this, [this] {
        UpdateActions();
        if (quitting_) QTimer::singleShot(0, this, &QWidget::close);
    });
    window->show();
    UpdateActions();
    return window;
}

void TfrmMain::UpdateActions() {
    bool child = !QueryWindows().isEmpty();
    for (QAction* action : byChild_) action->setEnabled(child);
    UpdateRunActions();
}

// Execute and Cancel follow the active window's run.
void TfrmMain::UpdateRunActions() {
    TfrmWork* w = ActiveWork();
    bool running = w && w->Running();
    if (QAction* execute = Action("QueryExecuteItem")) execute->setEnabled(w && !running);
    if (QAction* cancel = Action("QueryCancelItem")) cancel->setEnabled(running);
}

void TfrmMain::FileOpenItemClick() {
    QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                QStringLiteral("SQL Files (*.sql)"));
    if (file.isEmpty()) return;
    PendingScriptFile() = file;
    NewQueryWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    const QList<TfrmWork*> windows = QueryWindows();
    // Every window answers its question first; one No keeps everything open.
    for (TfrmWork* w : windows) {
        if (!w->ConfirmClose()) {
            for (TfrmWork* asked : windows) asked->ForgetCloseAnswer();
            quitting_ = false;
            event->ignore();
            return;
        }
    }
    quitting_ = true;
    for (TfrmWork* w : windows) w->close();
    // Windows whose runner is still ending close a moment later and close the frame again.
    if (!QueryWindows().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
