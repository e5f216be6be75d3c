/*
 * Checks what the catalog shows for a tree node, against a live server with the sample database.
 * Most server tests walk the tree to a node by its texts, have ShowDetail fill a DetailView, and
 * then compare the pane, the cells and the status. They also look at what is left behind on the
 * shared connection: its current database and its row count have to be as they were, after
 * failures too. Where it matters which statements were sent, NewBatches is called once before the
 * view to drop the batches of the walk, and again after it. Two plain tests cover text conversions
 * without a server.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "base/glob.h"
#include "base/recording_boxes.h"
#include "catalog/catalog_views.h"
#include "catalog_fixture.h"
#include "catalog_tree_walk.h"

namespace {

// Returns the value of the first item with this caption. The marker for an absent caption keeps it
// apart from an item that is there with an empty value, as with the Identity Column of regions.
QString ListValue(const DetailView& view, const QString& caption) {
    for (const auto& [c, v] : view.list)
        if (c == caption) return v;
    return QStringLiteral("<missing>");
}

QStringList Captions(const DetailView& view) {
    QStringList out;
    for (const auto& item : view.list) out << item.first;
    return out;
}

// Finds the first row whose first cell begins with prefix, so PK__orders matches whatever follows
// it in the index name. The pointer leads into view.grid.rows and is good only while that view
// lives unchanged; it is nullptr when no row matches, which callers assert on before reading
// cells.
const QStringList* RowStarting(const DetailView& view, const QString& prefix) {
    for (const auto& row : view.grid.rows)
        if (!row.isEmpty() && row[0].startsWith(prefix)) return &row;
    return nullptr;
}

class CatalogViews : public CatalogSessionServer {
protected:
    // Walks to the node, filling the tree on the way, and shows it. A missing node or an outcome
    // other than Done is recorded as a failure without ending the test, and the view comes back as
    // far as it was filled.
    DetailView Show(const QStringList& path, int limit = 100) {
        CatalogNode* node = Walk(*session_, tree_, path);
        DetailView view;
        EXPECT_NE(node, nullptr) << path.join('/').toStdString();
        if (node) {
            EXPECT_EQ(ShowDetail(*session_, *node, limit, view), CatalogSession::Outcome::Done);
        }
        return view;
    }
};

// Prefixes the path of the sales database; an empty rest gives the database node itself.
QStringList Sales(const QStringList& rest) {
    return QStringList{"Databases", "sales"} + rest;
}

// Each detail view: the pane it fills and what the pane holds. After every view the
// connection is back in the database it was in.
TEST_F(CatalogViews, EachViewFillsItsPane) {
    using Pane = DetailView::Pane;
    struct Case {
        QStringList path;
        Pane pane;
        // An ASSERT inside a check returns from that lambda only, so the loop still compares the
        // database afterwards and goes on to the next case.
        std::function<void(const DetailView&)> check;
    };
    // The empty path stands for the server node, since Walk starts there and takes no step.
    const std::vector<Case> cases{
        {{}, Pane::Grid, [](const DetailView& v) { EXPECT_FALSE(v.grid.rows.isEmpty()); }},
        {{"Databases"},
         Pane::Grid,
         [](const DetailView& v) { EXPECT_NE(RowStarting(v, "sales"), nullptr); }},
        {Sales({"Tables", "orders"}), Pane::List,
         [](const DetailView& v) {
             EXPECT_EQ(Captions(v),
                       (QStringList{"Table Name", "Owner", "Identity Column", "Creation Date"}));
             EXPECT_EQ(ListValue(v, "Table Name"), "orders");
             EXPECT_EQ(ListValue(v, "Owner"), "dbo");
             EXPECT_EQ(ListValue(v, "Identity Column"), "order_id");
             EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$")
                             .match(ListValue(v, "Creation Date"))
                             .hasMatch());
         }},
        {Sales({"Tables", "regions"}), Pane::List,
         [](const DetailView& v) {
             EXPECT_EQ(ListValue(v, "Table Name"), "regions");
             // A table without an identity column still lists the caption, with an empty value.
             EXPECT_EQ(ListValue(v, "Identity Column"), "");
         }},
        {Sales({"Tables", "rep's notes"}), Pane::List,
         [](const DetailView& v) {
             // The apostrophe in the table name has to survive every lookup by name; this table
             // comes back below for its indices and its data.
             EXPECT_EQ(ListValue(v, "Table Name"), "rep's notes");
             EXPECT_EQ(ListValue(v, "Identity Column"), "note_id");
         }},
        {Sales({"Tables", "customers", "Fields"}), Pane::Grid,
         [](const DetailView& v) {
             EXPECT_EQ(v.grid.titles,
                       (QStringList{"Column Name", "Data Type", "Precision", "Length", "Scale",
                                    "Nullable", "Default Value", "Position"}));
             // The blanks inside the quoted alias make the first column wider.
             EXPECT_GT(v.grid.widths[0], v.grid.widths[1]);
             ASSERT_EQ(v.grid.rows.size(), 7);
             EXPECT_EQ(v.grid.rows[0][0], "customer_id");
             EXPECT_EQ(v.grid.rows[0][1], "int identity");
             const QStringList* limit = RowStarting(v, "credit_limit");
             ASSERT_NE(limit, nullptr);
             // The default is compared without parentheses or other decoration around the number.
             EXPECT_EQ((*limit)[6], "1000");
             const QStringList* city = RowStarting(v, "city");
             ASSERT_NE(city, nullptr);
             EXPECT_EQ((*city)[5], "YES");
             EXPECT_EQ((*city)[6], "");  // no default
         }},
        {Sales({"Tables", "orders", "Fields", "status"}), Pane::List,
         [](const DetailView& v) {
             EXPECT_EQ(Captions(v), (QStringList{"Column Name", "Data Type", "Precision", "Length",
                                                 "Scale", "Nullable", "Default", "Position"}));
             EXPECT_EQ(ListValue(v, "Column Name"), "status");
             EXPECT_EQ(ListValue(v, "Data Type"), "char");
             EXPECT_EQ(ListValue(v, "Nullable"), "NO");
             // A character default keeps its quotes, so it can be told from a number such as 1000.
             EXPECT_EQ(ListValue(v, "Default"), "'N'");
             EXPECT_EQ(ListValue(v, "Position"), "5");
         }},
        {Sales({"Tables", "orders", "Fields", "ship_date"}), Pane::List,
         [](const DetailView& v) { EXPECT_EQ(ListValue(v, "Default"), ""); }},
        {Sales({"Tables", "orders", "Indices"}), Pane::Grid,
         [](const DetailView& v) {
             EXPECT_EQ(v.grid.titles, (QStringList{"Index Name", "Columns", "Unique"}));
             EXPECT_EQ(v.grid.widths, (QList<int>{100, 120, 45}));
             ASSERT_EQ(v.grid.rows.size(), 2);
             const QStringList* three = RowStarting(v, "ix_orders_customer_date_status");
             ASSERT_NE(three, nullptr);
             // The key columns of one index share a single cell, in key order and parted by a
             // comma and a blank.
             EXPECT_EQ((*three)[1], "customer_id, order_date, status");
             EXPECT_EQ((*three)[2], "No");
             const QStringList* pk = RowStarting(v, "PK__orders");
             ASSERT_NE(pk, nullptr);
             EXPECT_EQ((*pk)[1], "order_id");
             EXPECT_EQ((*pk)[2], "Yes");
         }},
        {Sales({"Tables", "orders", "Indices", "ix_orders_customer_date_status"}), Pane::List,
         [](const DetailView& v) {
             EXPECT_EQ(Captions(v), (QStringList{"IndexName", "Columns", "Unique", "Type"}));
             EXPECT_EQ(ListValue(v, "Columns"), "customer_id, order_date, status");
             EXPECT_EQ(ListValue(v, "Unique"), "No");
             EXPECT_EQ(ListValue(v, "Type"), "Other");
         }},
        {Sales({"Tables", "regions", "Indices"}), Pane::Grid,
         [](const DetailView& v) {
             ASSERT_EQ(v.grid.rows.size(), 2);
             const QStringList* name = RowStarting(v, "ux_regions_name");
             ASSERT_NE(name, nullptr);
             EXPECT_EQ((*name)[2], "Yes");
         }},
        {Sales({"Tables", "rep's notes", "Indices"}), Pane::Grid,
         [](const DetailView& v) {
             ASSERT_EQ(v.grid.rows.size(), 1);
             EXPECT_EQ(v.grid.rows[0][1], "note_id");
         }},
        {Sales({"Stored Procedures", "place_order", "Parameters"}), Pane::Grid,
         [](const DetailView& v) {
             EXPECT_EQ(v.grid.titles, (QStringList{"Column Name", "Type", "Data Type", "Nullable",
                                                   "Length", "Precision"}));
             // Each expected row holds four cells, and mid(0, 4) cuts the real row to the same
             // length, so Length and Precision are left unchecked. The return value comes ahead of
             // the declared parameters.
             QList<QStringList> expected{{"@RETURN_VALUE", "Return", "int", "No"},
                                         {"@customer_id", "Input", "int", "Yes"},
                                         {"@product_id", "Input", "smallint", "Yes"},
                                         {"@quantity", "Input", "smallint", "Yes"},
                                         {"@order_id", "Output", "int", "Yes"}};
             // The sizes must agree before the loop indexes both lists with the same i.
             ASSERT_EQ(v.grid.rows.size(), expected.size());
             for (int i = 0; i < expected.size(); ++i)
                 EXPECT_EQ(v.grid.rows[i].mid(0, 4), expected[i]);
         }},
        {Sales({"Views", "customer_orders", "Fields"}), Pane::Grid,
         [](const DetailView& v) {
             ASSERT_EQ(v.grid.rows.size(), 6);
             EXPECT_EQ(v.grid.rows[1][0], "customer");
         }},
        {Sales({"Views", "customer_orders", "SQL Statement"}), Pane::Text,
         [](const DetailView& v) {
             EXPECT_TRUE(v.text.startsWith("create view customer_orders as\n"))
                 << v.text.toStdString();
             EXPECT_TRUE(v.text.contains("where o.customer_id = c.customer_id"));
         }},
        {Sales({"Stored Procedures", "place_order", "SQL Statement"}), Pane::Text,
         [](const DetailView& v) {
             // Longer than one stored piece: joined without breaks or lost blanks.
             EXPECT_GT(v.text.size(), 255);
             EXPECT_TRUE(v.text.contains(
                 "insert into order_items (order_id, line_no, product_id, quantity, price)\n"));
             EXPECT_TRUE(v.text.endsWith("return 0"));
         }},
        {Sales({"Tables", "orders", "Triggers", "tr_orders_audit"}), Pane::Text,
         [](const DetailView& v) {
             EXPECT_TRUE(v.text.startsWith("create trigger tr_orders_audit on orders"));
         }},
        {Sales({"Tables", "rep's notes", "Browse Data"}), Pane::Grid,
         [](const DetailView& v) {
             // value(2) gives an empty string when there are fewer than three titles, so a short
             // grid fails the comparison instead of reading past the end.
             EXPECT_EQ(v.grid.titles.value(2), "rep's comment");
             ASSERT_EQ(v.grid.rows.size(), 4);
             EXPECT_EQ(v.grid.rows[0][2],
                       "Prefers delivery before noon; the loading bay's gate sticks.");
         }},
        {Sales({"Views", "product_prices", "Browse Data"}), Pane::Grid,
         [](const DetailView& v) { EXPECT_EQ(v.grid.rows.size(), 14); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        // Taken before the walk as well, so a database switch left over from filling the tree
        // would show up just like one from the view.
        QString before = GetCurrentDatabase(connection_);
        DetailView view = Show(c.path);
        EXPECT_EQ(view.pane, c.pane);
        EXPECT_EQ(view.status, "");
        c.check(view);
        EXPECT_EQ(GetCurrentDatabase(connection_), before);
    }
}

TEST_F(CatalogViews, NodesWithoutViewChangeNothing) {
    for (const QStringList& path :
         {Sales({}), Sales({"Tables"}), Sales({"Views", "customer_orders"}),
          Sales({"Stored Procedures", "place_order"})}) {
        CatalogNode* node = Walk(*session_, tree_, path);
        ASSERT_NE(node, nullptr);
        // Drops the batches the walk sent to fill the tree, so the check below sees only what
        // ShowDetail itself causes.
        NewBatches();
        DetailView view;
        ShowDetail(*session_, *node, 100, view);
        EXPECT_EQ(view.pane, DetailView::Pane::None);
        EXPECT_TRUE(NewBatches().isEmpty()) << path.join('/').toStdString();
    }
}

// The limit is the server's row count option, set and reset around the batch.
TEST_F(CatalogViews, BrowseLimitStaysOnTheServer) {
    for (int limit : {100, 250}) {
        SCOPED_TRACE(limit);
        // This first walk fills the tree, and NewBatches then discards its batches. Show walks the
        // same path again, but by now the first new batch has to be the set rowcount and not a
        // catalog query.
        Walk(*session_, tree_, Sales({"Tables", "order_items", "Browse Data"}));
        NewBatches();
        DetailView view = Show(Sales({"Tables", "order_items", "Browse Data"}), limit);
        // order_items has 500 rows, so both 100 and 250 really cut the result.
        EXPECT_EQ(view.grid.rows.size(), limit);
        QStringList sent = NewBatches();
        // At least three batches are needed: the limit, the select and the reset. Stopping here
        // also keeps first() from being called on an empty list.
        ASSERT_GE(sent.size(), 3);
        EXPECT_EQ(sent.first(), QString("set rowcount %1").arg(limit));
        EXPECT_TRUE(sent.contains("select * from [sales]..[order_items]"));
        EXPECT_TRUE(sent.contains("set rowcount 0"));
        // A plain query on the same connection gets all 500 rows again, which it would not if the
        // limit were still set.
        EXPECT_EQ(Column(connection_, "select line_no from sales..order_items").size(), 500);
    }
}

TEST_F(CatalogViews, BrowsePutsBackTheOwnersRowCount) {
    // The callback tells the session which row count the connection's owner had set. After the
    // browse that value has to be in force, not 0, so the plain select below gets 7 of the 500
    // rows.
    session_->SetOwnerRowCount([] { return 7; });
    Show(Sales({"Tables", "order_items", "Browse Data"}));
    EXPECT_EQ(Column(connection_, "select line_no from sales..order_items").size(), 7);
}

TEST(BrowseLimit, PositiveNumberOrHundred) {
    // Blanks around a number are ignored, so " 30 " gives 30, but a number with other text behind
    // it is refused as a whole: "12x" gives 100 and not 12. Zero and negative numbers fall back to
    // 100 as well.
    const std::vector<std::pair<QString, int>> cases{
        {"", 100}, {"0", 100}, {"abc", 100}, {"-5", 100}, {"250", 250}, {" 30 ", 30}, {"12x", 100}};
    for (const auto& [text, limit] : cases)
        EXPECT_EQ(BrowseLimit(text), limit) << text.toStdString();
}

TEST(DetailTexts, KindsAndTypes) {
    // Two codes, 2 and 4, share the text Output. Code 0 has a text of its own here, while for the
    // index types below 0 counts as an error, like an empty cell.
    const std::vector<std::pair<QString, QString>> kinds{
        {"0", "Unknown"}, {"1", "Input"},  {"2", "Output"}, {"3", "Result"},
        {"4", "Output"},  {"5", "Return"}, {"7", "Error"},  {"x", "Error"}};
    for (const auto& [cell, text] : kinds) EXPECT_EQ(ParameterKindText(cell), text);
    const std::vector<std::pair<QString, QString>> types{
        {"1", "Clustered"}, {"2", "Hashed"}, {"3", "Other"}, {"0", "Error"}, {"", "Error"}};
    for (const auto& [cell, text] : types) EXPECT_EQ(IndexTypeText(cell), text);
}

// An object dropped after the tree was read: the view reports it and the connection is
// back in its database.
TEST_F(CatalogViews, FailedViewsSwitchBackAndSayWhy) {
    // A second login makes and drops the objects, so its use sales leaves the database of
    // connection_ alone.
    Connection admin = Open();
    Column(admin, "use sales");
    Column(admin, "create table doomed (id int)");
    Column(admin, "create index ix_doomed on doomed (id)");
    Column(admin, "create view doomed_view as select 1 as one");
    // Both walks must come before the drops: they put the nodes into the tree while the server can
    // still list the objects.
    CatalogNode* indices = Walk(*session_, tree_, Sales({"Tables", "doomed", "Indices"}));
    CatalogNode* source = Walk(*session_, tree_, Sales({"Views", "doomed_view", "SQL Statement"}));
    ASSERT_NE(indices, nullptr);
    ASSERT_NE(source, nullptr);
    // The index node under the folder is one of the cases below, so it has to have been read by
    // now.
    ASSERT_EQ(indices->ChildCount(), 1);
    Column(admin, "drop table doomed");
    Column(admin, "drop view doomed_view");
    // Has to exist before the views run, so that the boxes they raise are collected in infos.
    RecordingBoxes boxes;
    // The other folders of the dropped table are reached from its node in the tree, with no new
    // walk that would ask the server for it.
    CatalogNode* table = indices->Parent();
    const std::vector<std::pair<CatalogNode*, DetailView::Pane>> cases{
        {indices, DetailView::Pane::Grid},
        {indices->Child(0), DetailView::Pane::List},
        {table->ChildOfKind(NodeKind::Fields), DetailView::Pane::Grid},
        {table->ChildOfKind(NodeKind::BrowseData), DetailView::Pane::Grid},
        {source, DetailView::Pane::Text}};
    for (const auto& [node, pane] : cases) {
        SCOPED_TRACE(node->Text().toStdString());
        DetailView view;
        ShowDetail(*session_, *node, 100, view);
        // A failed view still chooses its pane, but leaves the grid and the text empty.
        EXPECT_EQ(view.pane, pane);
        EXPECT_TRUE(view.grid.rows.isEmpty());
        EXPECT_EQ(view.text, "");
        // The catalog connection started in master, so a view that switched to sales and then
        // failed must have switched back.
        EXPECT_EQ(GetCurrentDatabase(connection_), "master");
        // The Fields view of a vanished table is only required to be empty; the other views must
        // also give a reason in the status.
        if (node->Kind() != NodeKind::Fields) {
            EXPECT_NE(view.status, "");
        }
    }
    // Only the source text, which the user asked to read, reports in a box.
    EXPECT_EQ(boxes.infos.size(), 1) << boxes.infos.join('|').toStdString();
    // All 500 rows show that the failed browse, which ran with a limit of 100, took its row count
    // back too.
    EXPECT_EQ(Column(connection_, "select line_no from sales..order_items").size(), 500);
}

}  // namespace
