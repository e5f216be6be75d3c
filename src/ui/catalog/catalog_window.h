#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "catalog/catalog_node.h"
#include "catalog/catalog_session.h"
#include "catalog/catalog_views.h"
#include "dblib/connection.h"

class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;

// What a query window lends its catalog window.
struct CatalogHost {
    Connection borrowed = nullptr;  // the connection to share; nullptr: the catalog logs in
    LoginInfo login;                // copied; the catalog's own login and "Connect again"
    std::function<bool()> busy;     // the query window's runner is using `borrowed`
    std::function<int()> rowCount;  // the query window's row limit option
    // A new query set holding the text; false when the query window cannot take it now.
    std::function<bool(const QString&)> openInQueryWindow;
};

// The catalog window of one query window: a floating tool window above its query window's
// frame with the server's tree on the left and the selected node's details on the right.
// Closing it hides it; it lives until its query window goes.
class TfrmCatalog : public QWidget {
    Q_OBJECT
public:
    // Opens the catalog's own connection; by default OpenConnection's catalog variant.
    using LoginFunction = std::function<OwnedConnection(const LoginInfo&)>;

    TfrmCatalog(CatalogHost host, QWidget* parent, LoginFunction login = {});
    ~TfrmCatalog() override;  // closes an own connection (CloseCatalogConnection)

    // Closes the connection the catalog opened itself, once; a borrowed one stays open.
    void CloseCatalogConnection();
    bool OwnsConnection() const { return session_.OwnsConnection(); }
    Connection DbProc() const { return session_.Handle(); }

    // The tree's handlers (also called by tests): lazy fill, and the detail view.
    void trvMainExpanding(QTreeWidgetItem* item);
    void trvMainChanging(QTreeWidgetItem* item);
    // Widens the tree's band (and the window, where the screen has room) to its longest name.
    void FitTreeBand();
    // Logs in again after the catalog's own login failed.
    void ConnectAgain();
    // Puts the source text shown into a new query set of the owning window.
    void OpenInQueryWindow();
    // Shows only tables, views and procedures whose names contain text (any case).
    void SetFilter(const QString& text);

    QString StatusText() const;
    QTreeWidgetItem* ServerItem() const;
    // The item of the child with that text, or nullptr.
    static QTreeWidgetItem* ChildItem(QTreeWidgetItem* parent, const QString& text);
    CatalogNode* NodeOf(QTreeWidgetItem* item) const;
    CatalogTree& Tree() { return tree_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Adds items for the node's children that have none yet (one insertion per parent).
    void SyncChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* MakeItem(CatalogNode* node);
    void ApplyFilter(QTreeWidgetItem* category);
    void ShowView(const DetailView& view);
    void ShowGrid(const DetailGrid& grid);
    void ShowList(const DetailView& view);
    void SetStatus(const QString& text);
    // True when the work ran; otherwise says why in the status line.
    bool Report(CatalogSession::Outcome outcome);
    void ShowLoginState();

    CatalogHost host_;
    LoginFunction login_;
    CatalogSession session_;
    CatalogTree tree_;
    QString filter_;

    QWidget* panel1_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLineEdit* edtFilter_ = nullptr;
    QTreeWidget* trvMain_ = nullptr;
    QStackedWidget* panel3_ = nullptr;
    QTableWidget* grdMain_ = nullptr;
    QTreeWidget* lstMain_ = nullptr;
    QWidget* textPane_ = nullptr;
    QsciScintilla* txtMain_ = nullptr;
    QToolButton* btnOpenInQuery_ = nullptr;
    QToolButton* btnConnectAgain_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QList<QIcon> images_;
};
