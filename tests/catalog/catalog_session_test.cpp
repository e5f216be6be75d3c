#include <gtest/gtest.h>

#include "catalog/catalog_views.h"
#include "catalog_fixture.h"
#include "catalog_tree_walk.h"

namespace {

// What reaches the query window's result pane.
class PaneTarget : public ServerMessageTarget {
public:
    void OnServerMessage(int, int number, const ServerMessage&) override { numbers << number; }
    QList<int> numbers;
};

class CatalogSessions : public CatalogServer {};

TEST_F(CatalogSessions, BusyOwnerRefusesWithoutSending) {
    Connection c = Open();
    bool busy = true;
    CatalogSession session = CatalogSession::Borrowed(c, [&] { return busy; });
    CatalogTree tree(QStringLiteral("s"));
    NewBatches();
    EXPECT_EQ(FillDatabases(session, tree.Databases()), CatalogSession::Outcome::Busy);
    EXPECT_TRUE(NewBatches().isEmpty());
    EXPECT_EQ(tree.Databases().ChildCount(), 0);
    EXPECT_FALSE(tree.Databases().Filled());
    busy = false;
    EXPECT_EQ(FillDatabases(session, tree.Databases()), CatalogSession::Outcome::Done);
    EXPECT_GT(tree.Databases().ChildCount(), 0);
    // An own connection has no owner to wait for; none at all refuses too.
    CatalogSession none = CatalogSession::Own(OwnedConnection());
    CatalogTree fresh(QStringLiteral("s"));
    EXPECT_EQ(FillDatabases(none, fresh.Databases()), CatalogSession::Outcome::NotConnected);
}

// The catalog's batches on a borrowed connection speak to the catalog only; the query
// window's own batches reach its pane before and after.
TEST_F(CatalogSessions, CatalogMessagesNeverReachTheQueryWindow) {
    Connection c = Open();
    PaneTarget pane;
    RegisterMessageTarget(c, &pane);
    CatalogSession session = CatalogSession::Borrowed(c, [] { return false; });
    CatalogTree tree(QStringLiteral("s"));
    // Views that switch databases (5701) and one that fails (an error).
    for (const QStringList& path :
         {QStringList{"Databases", "sales", "Tables", "orders", "Indices"},
          QStringList{"Databases", "sales", "Stored Procedures", "place_order", "Parameters"},
          QStringList{"Databases", "sales", "Views", "customer_orders", "SQL Statement"}}) {
        CatalogNode* node = Walk(session, tree, path);
        ASSERT_NE(node, nullptr);
        DetailView view;
        ShowDetail(session, *node, 100, view);
    }
    CatalogNode* sales = Walk(session, tree, {"Databases", "sales"});
    CatalogNode* ghost =
        sales->ChildOfKind(NodeKind::TablesFolder)->AddObject(NodeKind::Table, "no_such_table");
    DetailView view;
    ShowDetail(session, *ghost->ChildOfKind(NodeKind::BrowseData), 100, view);
    EXPECT_NE(view.status, "");
    EXPECT_TRUE(pane.numbers.isEmpty()) << pane.numbers.size();
    EXPECT_EQ(FindQueryWindow(c), &pane);
    Column(c, "use sales");
    EXPECT_EQ(pane.numbers, QList<int>{5701});
    RegisterMessageTarget(c, nullptr);
}

// Own: a second login the catalog closes, once. Borrowed: never closed by the catalog.
TEST_F(CatalogSessions, OnlyAnOwnConnectionIsClosedAndOnlyOnce) {
    Connection window = Open();
    int base = Processes(window, -1);
    {
        LoginInfo login = Login();
        CatalogSession own = CatalogSession::Own(OpenConnection(login, ConnectionVariant::Catalog));
        WipePassword(login);
        ASSERT_TRUE(own.Connected());
        EXPECT_EQ(Processes(window, base + 1), base + 1);
        own.Close();
        own.Close();
        EXPECT_FALSE(own.Connected());
        EXPECT_EQ(Processes(window, base), base);
    }
    {
        CatalogSession borrowed = CatalogSession::Borrowed(window, {});
        EXPECT_EQ(Processes(window, base), base);
        borrowed.Close();
    }
    EXPECT_EQ(Column(window, "select 1"), QStringList{"1"});
}

}  // namespace
