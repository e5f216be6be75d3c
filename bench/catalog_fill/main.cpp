// Expands a database of 1,000 and one of 10,000 tables in a catalog window (offscreen) and
// prints the time of the expansion: the three catalog queries, the node model and the tree
// items (target: 10,000 tables under a second).
#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

#include "catalog/catalog_fill.h"
#include "dblib/connection.h"
#include "dblib/result_rows.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "support/sa_login.h"
#include "ui/catalog/catalog_window.h"

namespace {

bool Run(Connection c, const QString& text) {
    QList<ResultRows> sets;
    return RunQueryToRows(c, text, sets, true);
}

// A database with n small tables, created in batches of a few hundred statements.
bool MakeDatabase(Connection c, const QString& name, int n) {
    if (!Run(c, "create database " + name) || !Run(c, "use " + name)) return false;
    QString batch;
    for (int i = 1; i <= n; ++i) {
        batch += QStringLiteral("create table t%1 (id int not null, name varchar(30) null)\n")
                     .arg(i, 5, 10, QLatin1Char('0'));
        if (i % 250 == 0 || i == n) {
            if (!Run(c, batch)) return false;
            batch.clear();
        }
    }
    return Run(c, QStringLiteral("use master"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!StartUpServerAccess()) return 1;
    LocalServer server;
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.startError().c_str());
        return 1;
    }
    LoginInfo login = SaLogin(server);
    OwnedConnection c = OpenConnection(login, ConnectionVariant::QueryWindow);
    if (c == nullptr) return 1;

    for (int n : {1000, 10000}) {
        QString db = QStringLiteral("bench%1").arg(n);
        QElapsedTimer made;
        made.start();
        if (!MakeDatabase(c, db, n)) {
            std::fprintf(stderr, "could not create %d tables\n", n);
            return 1;
        }
        std::fprintf(stderr, "(%d tables created in %.1f s)\n", n, made.elapsed() / 1000.0);

        // The core alone: queries and node model.
        {
            CatalogSession session = CatalogSession::Borrowed(c, {});
            CatalogTree tree(QStringLiteral("s"));
            CatalogNode* database = tree.Databases().AddDatabase(db);
            QElapsedTimer t;
            t.start();
            ExpandNode(session, *database);
            double seconds = t.nsecsElapsed() / 1e9;
            std::printf("catalog_fill %5d tables: queries + nodes   %7.3f s (%d table nodes)\n", n,
                        seconds, database->ChildOfKind(NodeKind::TablesFolder)->ChildCount());
        }
        // The window: the same plus the tree's items, as a user's expansion does it.
        CatalogHost host;
        host.borrowed = c;
        host.login = login;
        TfrmCatalog window(std::move(host), nullptr);
        window.show();
        QTreeWidgetItem* databases = window.ServerItem()->child(0);
        databases->setExpanded(true);
        QTreeWidgetItem* item = TfrmCatalog::ChildItem(databases, db);
        if (!item) return 1;
        QElapsedTimer t;
        t.start();
        item->setExpanded(true);
        TfrmCatalog::ChildItem(item, QStringLiteral("Tables"))->setExpanded(true);
        QApplication::processEvents();
        double seconds = t.nsecsElapsed() / 1e9;
        int shown = TfrmCatalog::ChildItem(item, QStringLiteral("Tables"))->childCount();
        std::printf(
            "catalog_fill %5d tables: expand in window %7.3f s (%d table nodes, target < 1 s)\n", n,
            seconds, shown);
    }
    WipePassword(login);
    return 0;
}
