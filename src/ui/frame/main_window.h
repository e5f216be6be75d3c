#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "startup/start_login.h"
#include "ui/frame/frame_menu.h"
#include "ui/query/query_window.h"

class QMdiArea;
class QMdiSubWindow;
class QPrinter;
class QTimer;

// The multiple-document frame: the main menu, the start timer that opens the first query
// window, and the commands that act on the active query window.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The standard dialogs the commands use; tests put their own answers in.
    struct Dialogs {
        // A file to open or save as; empty when cancelled.
        std::function<QString(QWidget* parent)> openScript;
        std::function<QString(QWidget* parent)> saveScriptAs;
        std::function<QString(QWidget* parent)> saveResultAs;
        // The print dialog on `printer`; false when cancelled.
        std::function<bool(QPrinter& printer, QWidget* parent)> print;
        std::function<void(QPrinter& printer, QWidget* parent)> printSetup;
    };
    static Dialogs StandardDialogs();
    void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }
    // How new query windows log in; the Connect dialog by default.
    void SetConnector(TfrmWork::Connector connector) { connector_ = std::move(connector); }
    // The command line's login for the first query window (the start timer's).
    void SetStartLogin(const StartLogin& start) { startLogin_ = start; }

    // The query windows of the frame, and the one the commands act on (none without windows).
    QList<TfrmWork*> QueryWindows() const;
    TfrmWork* ActiveWork() const;
    QMdiArea* MdiArea() const { return mdiArea_; }
    // The menu item of that name.
    QAction* Action(const char* name) const {
        return menu_.actions.value(QString::fromLatin1(name));
    }

    // A new query window with its login; nullptr when the login was cancelled or failed.
    TfrmWork* NewQueryWindow();
    TfrmWork* NewQueryWindow(const TfrmWork::Connector& connect);
    // Brings the menu in line with the windows and the active window's state.
    void ActiveFormChange();

    // Menu handlers, by the names of the menu table.
    void FileOpenItemClick();
    void FileSaveAsItemClick();
    void FilePrintItemClick();
    void FilePrintSetupItemClick();
    void QueryNoExecItemClick();
    void QueryStatItemClick();
    void ZevoziRodItemClick();
    void Settings1Click();
    void WindowArrangeItemClick();
    void About1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenuHandlers();
    void Connect(const char* item, std::function<void()> handler);
    void OnActiveWindow(void (TfrmWork::*command)());
    void WatchWindow(TfrmWork* window);
    // A new window's place: wholly in view, out from under the catalog windows if it can be.
    void PlaceInView(QMdiSubWindow& window) const;
    void FillWindowList();
    void tmrMainTimer();
    void PrintScript(TfrmWork& window);
    void PrintResult(TfrmWork& window);

    QMdiArea* mdiArea_;
    QTimer* tmrMain_;
    frame_menu::BuiltMenu menu_;
    QList<QAction*> windowList_;
    Dialogs dialogs_ = StandardDialogs();
    TfrmWork::Connector connector_ = TfrmWork::ConnectDialog();
    std::optional<StartLogin> startLogin_;
    std::unique_ptr<QPrinter> printer_;
    bool ending_ = false;  // the frame closes once its windows have closed
};
