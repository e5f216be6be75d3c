#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <unistd.h>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "base/settings.h"
#include "dblib/result_rows.h"
#include "ui/catalog/catalog_window.h"
#include "ui/frame/catalog_hook.h"
#include "ui/support/ui_session.h"

namespace {

// Query windows with their catalog windows, on a server with the sample database.
class CatalogOfQueryWindow : public UiSession {
protected:
    static void SetUpTestSuite() {
        UiSession::SetUpTestSuite();
        server_ = std::make_unique<LocalServer>(std::vector<std::string>{"--memory", "--sample"});
    }
    TfrmWork* OpenWithCatalog(const char* secondConnection) {
        WriteSetting("SecondDBConn", secondConnection);
        TfrmWork* w = Open();
        if (w) w->SetCatalogFactory(CatalogWindowFactory());
        return w;
    }
    static TfrmCatalog* Catalog(TfrmWork* w) {
        w->ShowCatalog();
        return qobject_cast<TfrmCatalog*>(w->CatalogWindow());
    }
    static QTreeWidgetItem* Item(TfrmCatalog* c, const QStringList& path) {
        QTreeWidgetItem* item = c->ServerItem();
        for (const auto& text : path) {
            item->setExpanded(true);
            item = TfrmCatalog::ChildItem(item, text);
            if (!item) return nullptr;
        }
        return item;
    }
    static void Select(TfrmCatalog* c, QTreeWidgetItem* item) {
        c->findChild<QTreeWidget*>("trvMain")->setCurrentItem(item);
    }
    // The program's logins the server lists (waiting a moment for a closed one to go).
    int Processes(int expected) {
        if (!probe_.get()) {
            LoginInfo login;
            SetLoginText(login.UserName, QStringLiteral("sa"));
            SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
            SetLoginText(login.ServerName, QString::fromStdString(server_->hostPort()));
            probe_ = OpenConnection(login, ConnectionVariant::BulkCopy);  // not "Quillon"
        }
        for (int i = 0;; ++i) {
            QList<ResultRows> sets;
            RunQueryToRows(probe_,
                           "select spid from master..sysprocesses where program_name = "
                           "'Quillon'",
                           sets, true);
            int n = sets.isEmpty() ? -1 : static_cast<int>(sets.last().rows.size());
            if (expected < 0 || n == expected || i == 100) return n;
            usleep(20000);
        }
    }

    OwnedConnection probe_;
};

// "SecondDBConn" 1 (or missing) gives the catalog a login of its own, anything else shares
// the window's; closing the window closes every connection once.
TEST_F(CatalogOfQueryWindow, SecondDBConnDecidesAndClosingClosesEachOnce) {
    for (const auto& [setting, extra] :
         std::vector<std::pair<const char*, int>>{{"1", 1}, {"0", 0}, {"yes", 0}, {"", 1}}) {
        SCOPED_TRACE(setting);
        int base = Processes(-1);
        TfrmWork* w = OpenWithCatalog(setting);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Processes(base + 1), base + 1);
        TfrmCatalog* c = Catalog(w);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->OwnsConnection(), extra == 1);
        EXPECT_EQ(Processes(base + 1 + extra), base + 1 + extra);
        EXPECT_EQ(c->ServerItem()->text(0), QString::fromStdString(server_->hostPort()));
        c->close();
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(Catalog(w), c);  // the same window again
        EXPECT_TRUE(c->isVisible());
        ASSERT_TRUE(CloseAndWait(w));
        EXPECT_EQ(Processes(base), base);
    }
}

// On a shared connection the catalog's batches (database switches, a failing one) reach
// neither the result pane nor the window's database list and caption.
TEST_F(CatalogOfQueryWindow, CatalogBatchesStayOutOfTheQueryWindow) {
    TfrmWork* w = OpenWithCatalog("0");
    ASSERT_NE(w, nullptr);
    TfrmCatalog* c = Catalog(w);
    // A view that is gone when its text is asked for: the server answers with an error.
    ASSERT_TRUE(RunAndWait(w,
                           "use sales\ngo\ncreate view gone_view as select 1 as one\ngo\n"
                           "use master"));
    QTreeWidgetItem* gone = Item(c, {"Databases", "sales", "Views", "gone_view", "SQL Statement"});
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(RunAndWait(w,
                           "use sales\ngo\ndrop view gone_view\ngo\nuse master\n"
                           "print 'before'"));
    const QString pane = w->ResultText();
    const QString caption = w->windowTitle();
    auto* cmbDB = w->findChild<QComboBox*>("cmbDB");
    EXPECT_EQ(cmbDB->currentText(), "master");
    Select(c, gone);
    QTest::qWait(50);
    EXPECT_NE(c->StatusText(), "");
    EXPECT_EQ(w->ResultText(), pane);
    for (const QStringList& path :
         {QStringList{}, QStringList{"Databases"},
          QStringList{"Databases", "sales", "Tables", "orders", "Indices"},
          QStringList{"Databases", "sales", "Tables", "orders", "Indices",
                      "ix_orders_customer_date_status"},
          QStringList{"Databases", "sales", "Stored Procedures", "place_order", "Parameters"},
          QStringList{"Databases", "sales", "Views", "customer_orders", "SQL Statement"},
          QStringList{"Databases", "sales", "Tables", "orders", "Triggers", "tr_orders_audit"},
          QStringList{"Databases", "sales", "Tables", "order_items", "Browse Data"}}) {
        SCOPED_TRACE(path.join('/').toStdString());
        QTreeWidgetItem* item = Item(c, path);
        ASSERT_NE(item, nullptr);
        Select(c, item);
        QTest::qWait(20);  // whatever the window would do with a message is done now
        EXPECT_EQ(c->StatusText(), "");
        EXPECT_EQ(w->ResultText(), pane);
        EXPECT_EQ(w->windowTitle(), caption);
        EXPECT_EQ(cmbDB->currentText(), "master");
        EXPECT_EQ(GetCurrentDatabase(w->DbProc()), "master");
    }
    // The window's own messages still arrive, and its runs are not limited by the browse.
    ASSERT_TRUE(RunAndWait(w, "print 'after'\nselect count(*) from sales..order_items"));
    EXPECT_TRUE(w->ResultText().contains("after"));
    EXPECT_TRUE(w->ResultText().contains("500"));
    ASSERT_TRUE(RunAndWait(w, "use sales"));
    EXPECT_EQ(cmbDB->currentText(), "sales");
}

// While the window runs, the catalog does not touch the shared connection: it says so and
// the run's output is whole.
TEST_F(CatalogOfQueryWindow, CatalogWaitsForTheRun) {
    TfrmWork* w = OpenWithCatalog("0");
    ASSERT_NE(w, nullptr);
    TfrmCatalog* c = Catalog(w);
    QTreeWidgetItem* browse = Item(c, {"Databases", "sales", "Tables", "orders", "Browse Data"});
    ASSERT_NE(browse, nullptr);
    const std::string script =
        "waitfor delay '00:00:01'\nselect line_no from sales..order_items\nprint 'done'\n";
    w->RunQueryText(QString::fromStdString(script));
    ASSERT_TRUE(w->Running());
    Select(c, browse);
    EXPECT_TRUE(c->StatusText().contains("running")) << c->StatusText().toStdString();
    EXPECT_EQ(c->findChild<QTableWidget*>("grdMain")->rowCount(), 0);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(w->ResultText().toStdString(), CliOutputOf(script));
    Select(c, nullptr);
    Select(c, browse);
    EXPECT_EQ(c->findChild<QTableWidget*>("grdMain")->rowCount(), 25);
}

TEST_F(CatalogOfQueryWindow, SourceTextOpensInANewQuerySet) {
    TfrmWork* w = OpenWithCatalog("1");
    ASSERT_NE(w, nullptr);
    w->findChild<QToolButton*>("btnCatalog")->click();
    auto* c = qobject_cast<TfrmCatalog*>(w->CatalogWindow());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    Select(c,
           Item(c, {"Databases", "sales", "Stored Procedures", "region_sales", "SQL Statement"}));
    QString text = c->findChild<QsciScintilla*>("txtMain")->text();
    ASSERT_TRUE(text.startsWith("create procedure region_sales"));
    int sets = w->QuerySetCount();
    c->findChild<QToolButton*>("btnOpenInQuery")->click();
    EXPECT_EQ(w->QuerySetCount(), sets + 1);
    EXPECT_EQ(w->Editor()->text(), text);
    EXPECT_EQ(w->ActivePage(), TfrmWork::Page::Query);
}

}  // namespace
