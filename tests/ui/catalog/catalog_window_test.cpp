/*
 * Runs the catalog window against a test server, mostly on a connection borrowed from a query
 * window and in one test on its own. The tests select and expand tree nodes as a user would, then
 * look at the panes, the status text and the batches that reached the server. Nodes load when they
 * are expanded and panes fill when the current node changes, so the order of expanding and
 * selecting matters throughout. The query window itself is replaced by two callbacks, which report
 * whether it is running and record the text it is asked to open.
 */
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "base/message_boxes.h"
#include "base/recording_boxes.h"
#include "base/settings.h"
#include "catalog_fixture.h"
#include "dblib/metadata.h"
#include "ui/catalog/catalog_window.h"
#include "ui/support/temp_settings.h"
#include "workspace/tsql_highlight.h"

namespace {

// Stands in for the query window: busy_ plays its running state and opened_ collects the texts
// handed to it.
class CatalogWindow : public CatalogServer {
protected:
    // With a null connection the window has to log in for itself, through the login function if
    // one is given. The callbacks capture the fixture and read busy_ when called, so a test can
    // change it at any time, but the window must not outlive the fixture.
    std::unique_ptr<TfrmCatalog> Make(Connection borrowed, TfrmCatalog::LoginFunction login = {}) {
        CatalogHost host;
        host.borrowed = borrowed;
        host.login = Login();
        host.busy = [this] { return busy_; };
        host.openInQueryWindow = [this](const QString& text) {
            opened_ << text;
            return !busy_;
        };
        return std::make_unique<TfrmCatalog>(std::move(host), nullptr, std::move(login));
    }
    // The item at path below the server item, expanding what lies on the way.
    static QTreeWidgetItem* Item(TfrmCatalog& w, const QStringList& path) {
        // Each item is expanded before its child is looked up, because the children may not have
        // been read until then. The last item is not expanded, and an empty path gives the server
        // item.
        QTreeWidgetItem* item = w.ServerItem();
        for (const auto& text : path) {
            item->setExpanded(true);
            item = TfrmCatalog::ChildItem(item, text);
            if (!item) return nullptr;
        }
        return item;
    }
    // Making the current item current again changes nothing and triggers nothing. To load the same
    // node a second time, tests select nullptr or another node in between.
    static void Select(TfrmCatalog& w, QTreeWidgetItem* item) {
        w.findChild<QTreeWidget*>("trvMain")->setCurrentItem(item);
    }
    // The filter hides items without removing them, so childCount alone would still count the
    // hidden ones.
    static QStringList VisibleChildren(QTreeWidgetItem* item) {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            if (!item->child(i)->isHidden()) out << item->child(i)->text(0);
        return out;
    }

    TempSettings settings_;
    RecordingBoxes boxes_;
    bool busy_ = false;
    QStringList opened_;
};

TEST_F(CatalogWindow, FloatsHidesOnCloseAndKeepsItsTree) {
    Connection window = Open();
    auto w = Make(window);
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    for (const char* name : {"trvMain", "grdMain", "lstMain", "txtMain", "Panel1", "Panel2",
                             "Panel3", "Splitter1", "edtFilter", "lblStatus"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(w->ServerItem()->text(0), QString::fromStdString(server_->hostPort()));
    EXPECT_TRUE(NewBatches().isEmpty());  // nothing is read at creation
    w->show();
    QTreeWidgetItem* orders = Item(*w, {"Databases", "sales", "Tables", "orders"});
    ASSERT_NE(orders, nullptr);
    // Expanding a table reads its members, so the Fields node has its six columns without being
    // expanded itself.
    orders->setExpanded(true);
    EXPECT_EQ(TfrmCatalog::ChildItem(orders, "Fields")->childCount(), 6);
    w->close();
    EXPECT_FALSE(w->isVisible());
    // Reading the batches also uses them up; the result is dropped here so that the next check
    // sees only what showing the window again causes.
    NewBatches();
    w->show();
    // Closing only hid the window, so the item pointer is still good and the tree has kept what it
    // loaded.
    EXPECT_TRUE(orders->isExpanded());
    EXPECT_EQ(TfrmCatalog::ChildItem(orders, "Fields")->childCount(), 6);
    EXPECT_TRUE(NewBatches().isEmpty());

    // Escape closes it as the close button does (there is none without a window manager).
    w->activateWindow();
    // The key press needs an active window with the focus in the tree.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* tree = w->findChild<QTreeWidget*>("trvMain");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    w->show();
    EXPECT_TRUE(orders->isExpanded());
}

TEST_F(CatalogWindow, PanesShowTheSelectedNode) {
    auto w = Make(Open());
    auto* grid = w->findChild<QTableWidget*>("grdMain");
    auto* list = w->findChild<QTreeWidget*>("lstMain");
    auto* text = w->findChild<QsciScintilla*>("txtMain");
    // The apostrophe in the table name has to survive the queries that are built from it.
    Select(*w, Item(*w, {"Databases", "sales", "Tables", "rep's notes", "Browse Data"}));
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "rep's comment");
    EXPECT_TRUE(grid->isVisibleTo(w.get()));
    // The table node itself shows its properties in the list, and the grid gives way: the panes
    // take turns.
    Select(*w, Item(*w, {"Databases", "sales", "Tables", "rep's notes"}));
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "rep's notes");
    EXPECT_EQ(list->headerItem()->text(0), "Variable");
    EXPECT_TRUE(list->isVisibleTo(w.get()));
    EXPECT_FALSE(grid->isVisibleTo(w.get()));
    QTreeWidgetItem* source =
        Item(*w, {"Databases", "sales", "Views", "customer_orders", "SQL Statement"});
    Select(*w, source);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->text().startsWith("create view customer_orders as"));
    w->findChild<QToolButton*>("btnOpenInQuery")->click();
    // Comparing the whole list also proves that the text was handed over once.
    EXPECT_EQ(opened_, QStringList{text->text()});
    EXPECT_EQ(w->StatusText(), "");
    // The callback now returns false, and the window has to turn that refusal into a status text.
    busy_ = true;
    w->findChild<QToolButton*>("btnOpenInQuery")->click();
    EXPECT_TRUE(w->StatusText().contains("running"));
    busy_ = false;
    // A node without a view leaves the pane as it was.
    Select(*w, Item(*w, {"Databases", "sales", "Views", "customer_orders"}));
    EXPECT_TRUE(text->isVisibleTo(w.get()));
    EXPECT_EQ(w->StatusText(), "");
}

// "MaxBrowse" is read at each browse.
TEST_F(CatalogWindow, BrowseTakesItsLimitFromTheSettings) {
    auto w = Make(Open());
    QTreeWidgetItem* browse =
        Item(*w, {"Databases", "sales", "Tables", "order_items", "Browse Data"});
    auto* grid = w->findChild<QTableWidget*>("grdMain");
    // 250 is taken as it stands. An empty value, 0 and a text that is no number all fall back to
    // 100, and 600 gives 500 rows.
    for (const auto& [setting, rows] : std::vector<std::pair<QString, int>>{
             {"", 100}, {"250", 250}, {"0", 100}, {"many", 100}, {"600", 500}}) {
        WriteSetting("MaxBrowse", setting);
        // Clears the selection, so that selecting the browse node again is a change and starts a
        // new browse.
        Select(*w, nullptr);
        Select(*w, browse);
        EXPECT_EQ(grid->rowCount(), rows) << setting.toStdString();
    }
}

// Source text is Transact-SQL: "--" begins a comment there as in the query editor.
TEST_F(CatalogWindow, SourceTextIsHighlightedAsTransactSql) {
    Connection admin = Open();
    Column(admin, "use sales");
    // Created before the catalog window, so the procedure is there when its folder is read.
    Column(admin, "create procedure commented as\n-- a note\nselect 1");
    auto w = Make(Open());
    auto* text = w->findChild<QsciScintilla*>("txtMain");
    Select(*w, Item(*w, {"Databases", "sales", "Stored Procedures", "commented", "SQL Statement"}));
    ASSERT_TRUE(text->text().contains("-- a note"));
    // Styles are normally set as text is drawn, and this window is never shown; recolor has them
    // computed before they are read.
    text->recolor();
    auto styleAt = [&](const char* what) {
        // Scintilla counts positions in UTF-8 bytes, so the search runs on the encoded text. One
        // is added to land inside the word and not on its first character.
        int at = static_cast<int>(text->text().toUtf8().indexOf(what));
        return static_cast<int>(text->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, at + 1));
    };
    EXPECT_EQ(styleAt("-- a note"), static_cast<int>(tsql::Style::Comment));
    EXPECT_EQ(styleAt("select"), static_cast<int>(tsql::Style::ReservedWord));
}

TEST_F(CatalogWindow, EmptyMembersShowNoExpander) {
    auto w = Make(Open());
    QTreeWidgetItem* table = Item(*w, {"Databases", "sales", "Tables", "type_samples"});
    ASSERT_NE(table, nullptr);
    // Before the table has been expanded its members are unknown, so it shows an expander; once
    // they are read, an empty folder must not keep one.
    EXPECT_EQ(table->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    table->setExpanded(true);
    for (const char* sub : {"Indices", "Triggers"}) {
        QTreeWidgetItem* item = TfrmCatalog::ChildItem(table, sub);
        EXPECT_EQ(item->childCount(), 0) << sub;
        EXPECT_NE(item->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << sub;
    }
}

// Narrows the expanded databases' objects by name, without asking the server.
TEST_F(CatalogWindow, FilterNarrowsNamesWithoutQueries) {
    auto w = Make(Open());
    QTreeWidgetItem* sales = Item(*w, {"Databases", "sales"});
    // Loads the names first and then drops the batches this took, so the final check covers only
    // the filtering.
    sales->setExpanded(true);
    NewBatches();
    // Upper case on purpose: it must match order_items at the start of a name and customer_orders
    // in the middle.
    w->findChild<QLineEdit*>("edtFilter")->setText("ORD");
    EXPECT_EQ(VisibleChildren(TfrmCatalog::ChildItem(sales, "Tables")),
              (QStringList{"order_items", "orders"}));
    EXPECT_EQ(VisibleChildren(TfrmCatalog::ChildItem(sales, "Views")),
              QStringList{"customer_orders"});
    EXPECT_EQ(VisibleChildren(TfrmCatalog::ChildItem(sales, "Stored Procedures")),
              (QStringList{"customer_order_count", "place_order"}));
    w->findChild<QLineEdit*>("edtFilter")->clear();
    // Clearing the filter brings all nine tables back from what was already loaded.
    EXPECT_EQ(VisibleChildren(TfrmCatalog::ChildItem(sales, "Tables")).size(), 9);
    EXPECT_TRUE(NewBatches().isEmpty());
}

// A borrowed connection whose query window is running is not used; the status says so.
TEST_F(CatalogWindow, BusyQueryWindowIsNotDisturbed) {
    auto w = Make(Open());
    // Both paths are opened while the connection is free; once busy_ is set, nothing more could be
    // read on the way.
    QTreeWidgetItem* browse = Item(*w, {"Databases", "sales", "Tables", "orders", "Browse Data"});
    QTreeWidgetItem* sales = Item(*w, {"Databases", "sales"});
    QTreeWidgetItem* regions =
        TfrmCatalog::ChildItem(TfrmCatalog::ChildItem(sales, "Tables"), "regions");
    ASSERT_NE(browse, nullptr);
    busy_ = true;
    NewBatches();
    Select(*w, browse);
    regions->setExpanded(true);
    EXPECT_TRUE(NewBatches().isEmpty());
    EXPECT_TRUE(w->StatusText().contains("running")) << w->StatusText().toStdString();
    // The refused expansion is undone, so the node can be expanded again later and then loads its
    // members.
    EXPECT_FALSE(regions->isExpanded());
    EXPECT_EQ(TfrmCatalog::ChildItem(regions, "Fields")->childCount(), 0);
    busy_ = false;
    // Another node is selected first, since browse is still the current one and selecting it again
    // would do nothing.
    Select(*w, regions);
    Select(*w, browse);
    EXPECT_EQ(w->findChild<QTableWidget*>("grdMain")->rowCount(), 25);
    regions->setExpanded(true);
    EXPECT_EQ(TfrmCatalog::ChildItem(regions, "Fields")->childCount(), 3);
    EXPECT_EQ(w->StatusText(), "");
}

TEST_F(CatalogWindow, OwnConnectionIsClosedOnceAndConnectAgainAfterAFailure) {
    Connection window = Open();
    // The count before the catalog has a connection; the checks below are relative to it.
    int base = Processes(window, -1);
    {
        auto w = Make(nullptr);
        EXPECT_TRUE(w->OwnsConnection());
        EXPECT_EQ(Processes(window, base + 1), base + 1);
        // Closes explicitly, and the end of the block then destroys the window with its connection
        // already gone; the count has to stay at base both times.
        w->CloseCatalogConnection();
        EXPECT_EQ(Processes(window, base), base);
    }
    EXPECT_EQ(Processes(window, base), base);

    int attempts = 0;
    // The first attempt returns an empty connection, as a failed login would, and the second a
    // real one. attempts is captured by reference and is declared before the window that uses it.
    auto w = Make(nullptr, [&](const LoginInfo& login) {
        return ++attempts == 1 ? OwnedConnection()
                               : OpenConnection(login, ConnectionVariant::Catalog);
    });
    auto* again = w->findChild<QToolButton*>("btnConnectAgain");
    EXPECT_FALSE(again->isHidden());
    EXPECT_FALSE(w->StatusText().isEmpty());
    // Without a connection, selecting the server node must leave the folder below it empty.
    Select(*w, w->ServerItem());
    EXPECT_EQ(w->ServerItem()->child(0)->childCount(), 0);
    again->click();
    EXPECT_TRUE(again->isHidden());
    EXPECT_EQ(Processes(window, base + 1), base + 1);
    Select(*w, nullptr);
    Select(*w, w->ServerItem());
    EXPECT_GT(w->ServerItem()->child(0)->childCount(), 0);
    w.reset();
    EXPECT_EQ(Processes(window, base), base);
}

}  // namespace

namespace {

// The tree's band widens to the longest index and trigger names shown, so none is cut and
// no horizontal scrolling is needed; the details keep room of their own.
TEST_F(CatalogWindow, TreeBandWidensToItsLongestNames) {
    auto w = Make(Open());
    w->show();
    // Widths mean something only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* tree = w->findChild<QTreeWidget*>("trvMain");
    const int before = tree->width();
    for (const char* folder : {"Indices", "Triggers"}) {
        QTreeWidgetItem* item = Item(*w, {"Databases", "sales", "Tables", "orders", folder});
        ASSERT_NE(item, nullptr) << folder;
        item->setExpanded(true);
        // Scrolls to the last name of each folder, so that the index and trigger names have been
        // on view before the band is fitted.
        tree->scrollToItem(item->child(item->childCount() - 1));
    }
    // Lets the layout settle before the band is measured, and once more afterwards so that the new
    // width is in effect.
    QApplication::processEvents();
    w->FitTreeBand();
    QApplication::processEvents();
    EXPECT_GT(tree->width(), before);
    // A maximum of 0 means the content fits the viewport, so nothing is left to scroll sideways.
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0)
        << "content " << tree->header()->sectionSize(0) << " in " << tree->viewport()->width();
    auto* details = w->findChild<QWidget*>("Panel3");
    // The details must keep at least about a quarter of the tree's width: beside a tree of 400
    // pixels they need 100.
    EXPECT_GE(details->width() * 2, tree->width() / 2);
}

}  // namespace
