/*
 * Runs the catalog tree against a test server and checks both the statements that each expansion
 * sends and the nodes that result. Databases are filled first, then a database is expanded, then
 * an object inside it, because each level is found among the children of the one above. The tests
 * share the fixture's session, tree and connection. NewBatches hands out the statements sent since
 * its last call, so it must be drained before a step whose statements are to be counted.
 */
#include <gtest/gtest.h>

#include "catalog/catalog_fill.h"
#include "catalog_fixture.h"
#include "dblib/query_options.h"

namespace {

// Keeps the order of the children and any duplicates, so comparisons with it check both.
QStringList Texts(const CatalogNode& node) {
    QStringList out;
    for (const auto& child : node.Children()) out << child->Text();
    return out;
}

class CatalogFill : public CatalogSessionServer {
protected:
    void SetUp() override {
        CatalogSessionServer::SetUp();
        // Drops whatever the base setup sent, so a test's first count covers only its own
        // statements.
        NewBatches();
    }
    // The sales database, expanded.
    CatalogNode& Sales() {
        EXPECT_EQ(FillDatabases(*session_, tree_.Databases()), CatalogSession::Outcome::Done);
        for (const auto& db : tree_.Databases().Children())
            if (db->Text() == "sales") {
                ExpandNode(*session_, *db);
                return *db;
            }
        // A reference has to be returned even on failure, so the caller gets the Databases node
        // and the test is already marked as failed.
        ADD_FAILURE() << "no sales database";
        return tree_.Databases();
    }
    // Gives the first child with exactly this text, or null. The tree keeps ownership of the node.
    CatalogNode* Find(CatalogNode& parent, const QString& text) {
        for (const auto& child : parent.Children())
            if (child->Text() == text) return child.get();
        return nullptr;
    }
};

TEST_F(CatalogFill, DatabasesOnceAndCategoriesInOrder) {
    ASSERT_EQ(FillDatabases(*session_, tree_.Databases()), CatalogSession::Outcome::Done);
    // A single query suffices: the category nodes checked below exist before any database is
    // expanded.
    EXPECT_EQ(NewBatches(), QStringList{"select name from master..sysdatabases"});
    QStringList names = Texts(tree_.Databases());
    EXPECT_TRUE(names.contains("master"));
    EXPECT_TRUE(names.contains("sales"));
    EXPECT_EQ(Texts(*tree_.Databases().Child(0)),
              (QStringList{"Tables", "Views", "Stored Procedures"}));
    // A second fill sends nothing and adds no duplicates.
    FillDatabases(*session_, tree_.Databases());
    EXPECT_TRUE(NewBatches().isEmpty());
    EXPECT_EQ(Texts(tree_.Databases()), names);
}

// Each node kind: the statements its expansion sends and the children it gets.
TEST_F(CatalogFill, NodeKindsSendTheirStatementsAndGetTheirChildren) {
    CatalogNode& sales = Sales();
    // Skips the sysdatabases query that Sales() sent first.
    EXPECT_EQ(NewBatches().mid(1),
              (QStringList{"select name from [sales]..sysobjects where type = 'U' order by name",
                           "select name from [sales]..sysobjects where type = 'V' order by name",
                           "select name from [sales]..sysobjects where type = 'P' order by name"}));
    CatalogNode& tables = *sales.ChildOfKind(NodeKind::TablesFolder);
    EXPECT_EQ(Texts(tables),
              (QStringList{"audit_log", "customers", "employees", "order_items", "orders",
                           "products", "regions", "rep's notes", "type_samples"}));
    EXPECT_EQ(Texts(*sales.ChildOfKind(NodeKind::ViewsFolder)),
              (QStringList{"customer_orders", "product_prices"}));
    EXPECT_EQ(Texts(*sales.ChildOfKind(NodeKind::ProceduresFolder)),
              (QStringList{"customer_order_count", "place_order", "region_sales"}));

    // The triggers and triggerKinds lists run in parallel. A trigger gets one node per action, so
    // tr_orders_audit appears twice, as an insert and as an update trigger. The statement count is
    // 3 for a table, 1 for a view and 0 for a procedure.
    struct Case {
        NodeKind folder;
        QString object;
        QStringList subNodes;
        int statements;
        QStringList fields, indices, triggers;
        std::vector<NodeKind> triggerKinds;
    };
    const std::vector<Case> cases{
        {NodeKind::TablesFolder,
         "orders",
         {"Fields", "Indices", "Triggers", "Browse Data"},
         3,
         {"order_id", "customer_id", "order_date", "ship_date", "status", "total"},
         {"PK__orders", "ix_orders_customer_date_status"},
         {"tr_orders_audit", "tr_orders_audit"},
         {NodeKind::InsertTrigger, NodeKind::UpdateTrigger}},
        {NodeKind::TablesFolder,
         "order_items",
         {"Fields", "Indices", "Triggers", "Browse Data"},
         3,
         {"order_id", "line_no", "product_id", "quantity", "price"},
         {"PK__order_items"},
         {"tr_order_items_delete"},
         {NodeKind::DeleteTrigger}},
        {NodeKind::TablesFolder,
         "type_samples",  // neither indexes nor triggers: both sub-nodes stay empty
         {"Fields", "Indices", "Triggers", "Browse Data"},
         3,
         {},
         {},
         {},
         {}},
        {NodeKind::TablesFolder,
         "rep's notes",
         {"Fields", "Indices", "Triggers", "Browse Data"},
         3,
         {"note_id", "customer_id", "rep's comment", "written"},
         {"PK__rep's notes"},
         {},
         {}},
        {NodeKind::ViewsFolder,
         "customer_orders",
         {"Fields", "SQL Statement", "Browse Data"},
         1,
         {"customer_id", "customer", "order_id", "order_date", "status", "total"},
         {},
         {},
         {}},
        {NodeKind::ProceduresFolder,
         "place_order",
         {"Parameters", "SQL Statement"},
         0,
         {},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object.toStdString());
        CatalogNode* object = Find(*sales.ChildOfKind(c.folder), c.object);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Texts(*object), c.subNodes);
        ASSERT_EQ(ExpandNode(*session_, *object), CatalogSession::Outcome::Done);
        QStringList sent = NewBatches();
        EXPECT_EQ(sent.size(), c.statements) << sent.join("\n").toStdString();
        // Every statement names its database, so the result does not hang on the connection's
        // current one.
        for (const auto& s : sent) EXPECT_TRUE(s.contains("[sales]")) << s.toStdString();
        // Procedures have no Fields node, so the loop must move on before fields is used. Their
        // sub-nodes exist but stay empty.
        if (c.folder == NodeKind::ProceduresFolder) {
            for (const auto& sub : object->Children()) EXPECT_EQ(sub->ChildCount(), 0);
            continue;
        }
        CatalogNode* fields = object->ChildOfKind(NodeKind::Fields);
        // The field list of type_samples is left empty in the table above and is not compared; its
        // number of columns is checked in a later test.
        if (c.object != "type_samples") {
            EXPECT_EQ(Texts(*fields), c.fields);
        }
        for (const auto& f : fields->Children()) EXPECT_EQ(f->Kind(), NodeKind::Column);
        if (c.folder != NodeKind::TablesFolder) {
            EXPECT_EQ(object->ChildOfKind(NodeKind::Indices), nullptr);
            EXPECT_EQ(object->ChildOfKind(NodeKind::Triggers), nullptr);
            continue;
        }
        QStringList indices = Texts(*object->ChildOfKind(NodeKind::Indices));
        ASSERT_EQ(indices.size(), c.indices.size()) << indices.join(',').toStdString();
        // An index matches by its exact name or as part of exactly one name, which allows for
        // extra characters around the expected text, as in a generated key name.
        for (int i = 0; i < indices.size(); ++i)
            EXPECT_TRUE(indices.contains(c.indices[i]) || indices.filter(c.indices[i]).size() == 1)
                << indices.join(',').toStdString();
        CatalogNode& triggers = *object->ChildOfKind(NodeKind::Triggers);
        EXPECT_EQ(Texts(triggers), c.triggers);
        for (int i = 0; i < triggers.ChildCount(); ++i)
            EXPECT_EQ(triggers.Child(i)->Kind(), c.triggerKinds[static_cast<std::size_t>(i)]);

        // Expanded again, collapsed or not: nothing is read or added.
        int before = fields->ChildCount();
        ExpandNode(*session_, *object);
        EXPECT_TRUE(NewBatches().isEmpty());
        EXPECT_EQ(fields->ChildCount(), before);
    }
}

// A quoted name keeps its leading blank and its bracket, and works at the next level.
TEST_F(CatalogFill, OddNamesKeepTheirCharacters) {
    // The table is created before Sales() because the table list is read once and would not show a
    // later addition.
    Connection admin = Open();
    Column(admin, "use sales");
    // Inside brackets a doubled ] stands for one, so the name is " odd]name" with its leading
    // blank.
    Column(admin, "create table [ odd]]name] ([it's] int)");
    CatalogNode& sales = Sales();
    CatalogNode* table = Find(*sales.ChildOfKind(NodeKind::TablesFolder), " odd]name");
    ASSERT_NE(table, nullptr);
    ExpandNode(*session_, *table);
    EXPECT_EQ(Texts(*table->ChildOfKind(NodeKind::Fields)), QStringList{"it's"});
}

TEST_F(CatalogFill, DatabaseWithoutUserTablesIsFilledOnce) {
    Connection admin = Open();
    Column(admin, "create database empty_db");
    Column(admin, "use empty_db");
    Column(admin, "create view just_a_view as select 1 as one");
    // Leaves empty_db, since a database still in use cannot be dropped at the end.
    Column(admin, "use master");
    ASSERT_EQ(FillDatabases(*session_, tree_.Databases()), CatalogSession::Outcome::Done);
    CatalogNode* db = Find(tree_.Databases(), "empty_db");
    ASSERT_NE(db, nullptr);
    // Removes the database query, so the count of 3 below is one statement per folder.
    NewBatches();
    ExpandNode(*session_, *db);
    EXPECT_EQ(NewBatches().size(), 3);
    ExpandNode(*session_, *db);
    // An empty table list still counts as read; filling is not judged by the number of children.
    EXPECT_TRUE(NewBatches().isEmpty());
    EXPECT_EQ(db->ChildOfKind(NodeKind::TablesFolder)->ChildCount(), 0);
    EXPECT_EQ(Texts(*db->ChildOfKind(NodeKind::ViewsFolder)), QStringList{"just_a_view"});
    Column(admin, "drop database empty_db");
}

// The query window's NoCount on a borrowed connection: an empty answer is no node.
TEST_F(CatalogFill, EmptyAnswerWithRowCountsOffAddsNoNode) {
    QueryOptions options;
    options.NoCount = true;
    // Applied before Sales(), so every query of the test runs with row counts off.
    ApplyQueryOptions(connection_, options);
    CatalogNode& sales = Sales();
    CatalogNode* table = Find(*sales.ChildOfKind(NodeKind::TablesFolder), "type_samples");
    ASSERT_NE(table, nullptr);
    ExpandNode(*session_, *table);
    EXPECT_EQ(table->ChildOfKind(NodeKind::Indices)->ChildCount(), 0);
    EXPECT_EQ(table->ChildOfKind(NodeKind::Triggers)->ChildCount(), 0);
    // The 19 columns show that the expansion did read the table, so the two zeros above are real
    // empty answers.
    EXPECT_EQ(table->ChildOfKind(NodeKind::Fields)->ChildCount(), 19);
}

TEST_F(CatalogFill, RejectedQueryLeavesTheNodeToBeReadAgain) {
    // Added by hand under a name the server does not know. The category folders come with the
    // node, without a query.
    CatalogNode* ghost = tree_.Databases().AddDatabase(QStringLiteral("no_such_db"));
    ExpandNode(*session_, *ghost);
    // A rejected statement does not stop the others: all three folders are asked for. The node
    // stays unfilled, so the next expansion sends the three again, unlike the empty database
    // above.
    EXPECT_EQ(NewBatches().size(), 3);
    EXPECT_FALSE(ghost->Filled());
    EXPECT_EQ(ghost->ChildOfKind(NodeKind::TablesFolder)->ChildCount(), 0);
    ExpandNode(*session_, *ghost);
    EXPECT_EQ(NewBatches().size(), 3);
}

}  // namespace
