#pragma once

#include <QMainWindow>
#include <functional>

class QAction;
class QMdiArea;
class QTimer;
class TfrmWork;

// The multiple-document frame. Its creation runs start-up; half a second later it opens the
// first query window. Menus are built in createActions.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr);

    // File > New: a query window with its Connect dialog; nullptr when the login was cancelled.
    TfrmWork* NewQueryWindow();
    TfrmWork* ActiveWork() const;
    QList<TfrmWork*> QueryWindows() const;
    QMdiArea* MdiArea() const { return mdiArea_; }
    // The action of that object name (menus and tool commands).
    QAction* Action(const char* name) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption,
                       const QList<QKeySequence>& keys, std::function<void()> handler,
                       bool byChild);
    void UpdateActions();
    void FileOpenItemClick();
    void UpdateRunActions();

    QMdiArea* mdiArea_;
    QTimer* tmrMain_;
    QList<QAction*> byChild_;  // enabled only while a query window exists
    bool quitting_ = false;
};
