#pragma once

#include <QMainWindow>
#include <functional>

#include "ui/query/query_window.h"

class QAction;
class QMdiArea;
class QTimer;

// The multiple-document frame. Half a second after its creation it opens the first query
// window. Menus are built in createActions.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // How new query windows log in (the Connect dialog unless changed).
    void SetConnector(TfrmWork::Connector connector) { connector_ = std::move(connector); }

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
    TfrmWork::Connector connector_ = TfrmWork::ConnectDialog();
    QList<QAction*> byChild_;  // enabled only while a query window exists
    bool quitting_ = false;
};
