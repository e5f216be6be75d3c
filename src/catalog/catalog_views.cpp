#include "catalog/catalog_views.h"

#include <optional>

#include "base/glob.h"
#include "catalog/catalog_fill.h"
#include "catalog/catalog_statements.h"
#include "dblib/query_options.h"
#include "dblib/result_rows.h"
#include "dblib/server_messages.h"

namespace {

using Outcome = CatalogSession::Outcome;

QString Cell(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

// The last result set that has columns, or an empty one.
ResultRows LastSet(const QList<ResultRows>& sets) {
    return sets.isEmpty() ? ResultRows{} : sets.last();
}

// A query's answer as the grid shows it: titles from the column names with "_" shown as a
// blank, each column as wide as its (untrimmed) name.
void ToGrid(const ResultRows& set, DetailGrid& grid) {
    grid = {};
    for (const auto& name : set.columns) {
        grid.titles << ReplaceChar(name, '_', ' ').trimmed();
        grid.widths << (name.isEmpty() ? -1 : std::max(40, 10 * static_cast<int>(name.size())));
    }
    grid.rows = set.rows;
    for (auto& row : grid.rows)
        for (auto& value : row) value = value.trimmed();
}

QString Failure(const CatalogSession& session, const QString& what) {
    QString error = session.LastError();
    return error.isEmpty() ? what : what + ": " + error.simplified();
}

// Switches the connection back when a batch left it elsewhere (also after a failure).
void SwitchBack(Connection c, const QString& saved) {
    if (saved.isEmpty() || GetCurrentDatabase(c) == saved) return;
    QList<ResultRows> ignored;
    RunQueryToRows(c, catalog_sql::Use(saved), ignored, true);
}

void GridQuery(const CatalogSession& session, Connection c, const QString& statement,
               DetailView& view) {
    view.pane = DetailView::Pane::Grid;
    QList<ResultRows> sets;
    if (!RunQueryToRows(c, statement, sets, true))
        view.status = Failure(session, QStringLiteral("The query failed"));
    ToGrid(LastSet(sets), view.grid);
}

void ShowTableInfo(const CatalogSession& session, Connection c, const CatalogNode& table,
                   DetailView& view) {
    view.pane = DetailView::Pane::List;
    QList<ResultRows> sets;
    if (!RunQueryToRows(c, catalog_sql::TableInfo(table.Database(), table.Text()), sets, true))
        view.status = Failure(session, QStringLiteral("The query failed"));
    ResultRows set = LastSet(sets);
    QStringList row = set.rows.isEmpty() ? QStringList() : set.rows.first();
    const char* captions[] = {"Table Name", "Owner", "Identity Column", "Creation Date"};
    for (int i = 0; i < 4; ++i)
        view.list.emplaceBack(QString::fromLatin1(captions[i]), Cell(row, i).trimmed());
}

void ShowColumnInfo(const CatalogSession& session, Connection c, const CatalogNode& node,
                    DetailView& view) {
    bool all = node.Kind() == NodeKind::Fields;
    QString pattern = all ? QStringLiteral("%") : catalog_sql::LiteralPattern(node.Text());
    QString statement = catalog_sql::ColumnInfo(node.Database(), node.Object(), pattern);
    QList<ResultRows> sets;
    bool ok = RunQueryToRows(c, statement, sets, true);
    if (!ok) view.status = Failure(session, QStringLiteral("The query failed"));
    ResultRows set = LastSet(sets);
    if (all) {
        view.pane = DetailView::Pane::Grid;
        ToGrid(set, view.grid);
        return;
    }
    view.pane = DetailView::Pane::List;
    QStringList row = set.rows.isEmpty() ? QStringList() : set.rows.first();
    const char* captions[] = {"Column Name", "Data Type", "Precision", "Length",
                              "Scale",       "Nullable",  "Default",   "Position"};
    for (int i = 0; i < 8; ++i)
        view.list.emplaceBack(QString::fromLatin1(captions[i]), Cell(row, i).trimmed());
}

// The object's owner, with the connection left in the object's database; "" when the
// object is not found.
QString LookupOwner(Connection c, const QString& database, const QString& object) {
    QList<ResultRows> sets;
    RunQueryToRows(c, catalog_sql::Owner(database, object), sets, true);
    ResultRows set = LastSet(sets);
    return set.rows.isEmpty() ? QString() : Cell(set.rows.first(), 0).trimmed();
}

// The rows of a catalog procedure about `object` in `database`, asked for with the object's
// owner; the current database is put back afterwards. Nothing, with the view's status set,
// when the object is not found; a failed query sets the status and keeps what came.
template <typename Statement>
std::optional<QList<ResultRows>> OwnedObjectRows(const CatalogSession& session, Connection c,
                                                 const QString& database, const QString& object,
                                                 const QString& kind, Statement statement,
                                                 DetailView& view) {
    QString saved = GetCurrentDatabase(c);
    QString owner = LookupOwner(c, database, object);
    if (owner.isEmpty()) {
        SwitchBack(c, saved);
        view.status = QStringLiteral("%1 %2 was not found in %3").arg(kind, object, database);
        return std::nullopt;
    }
    QList<ResultRows> sets;
    if (!RunQueryToRows(c, statement(owner, saved), sets, true))
        view.status = Failure(session, QStringLiteral("The query failed"));
    SwitchBack(c, saved);
    return sets;
}

void ShowIndexInfo(const CatalogSession& session, Connection c, const CatalogNode& node,
                   DetailView& view) {
    bool all = node.Kind() == NodeKind::Indices;
    // All indexes are asked for and one is picked by its exact name: servers differ in
    // whether the procedure's pattern knows [...] to quote a wildcard character.
    QString table = node.Object();
    QString database = node.Database();
    view.pane = all ? DetailView::Pane::Grid : DetailView::Pane::List;
    if (all) view.grid = {{"Index Name", "Columns", "Unique"}, {100, 120, 45}, {}};
    auto sets = OwnedObjectRows(
        session, c, database, table, QStringLiteral("Table"),
        [&](const QString& owner, const QString& saved) {
            return catalog_sql::Statistics(table, owner, database, "%", saved);
        },
        view);
    if (!sets) return;
    // Columns: 3 non-unique, 5 index name, 6 type, 7 position in the index, 8 column name.
    for (const auto& row : LastSet(*sets).rows) {
        QString name = Cell(row, 5).trimmed();
        if (name.isEmpty()) continue;  // the table's own row
        if (!all && name != node.Text()) continue;
        QString column = Cell(row, 8).trimmed();
        QString unique = YesNo(Cell(row, 3).trimmed() == QLatin1String("0"));
        bool first = Cell(row, 7).trimmed() == QLatin1String("1");
        if (all) {
            if (first || view.grid.rows.isEmpty())
                view.grid.rows << QStringList{name, column, unique};
            else
                view.grid.rows.last()[1] += ", " + column;
        } else if (first || view.list.isEmpty()) {
            view.list.emplaceBack(QStringLiteral("IndexName"), name);
            view.list.emplaceBack(QStringLiteral("Columns"), column);
            view.list.emplaceBack(QStringLiteral("Unique"), unique);
            view.list.emplaceBack(QStringLiteral("Type"), IndexTypeText(Cell(row, 6)));
        } else {
            // The "Columns" item of the index added last.
            view.list[view.list.size() - 3].second += ", " + column;
        }
    }
}

void ShowParameters(const CatalogSession& session, Connection c, const CatalogNode& node,
                    DetailView& view) {
    QString procedure = node.Object();
    QString database = node.Database();
    view.pane = DetailView::Pane::Grid;
    view.grid = {{"Column Name", "Type", "Data Type", "Nullable", "Length", "Precision"},
                 {120, 80, 80, 50, 50, -1},
                 {}};
    auto sets = OwnedObjectRows(
        session, c, database, procedure, QStringLiteral("Procedure"),
        [&](const QString& owner, const QString&) {
            return catalog_sql::ProcedureColumns(procedure, owner, database);
        },
        view);
    if (!sets) return;
    // Columns: 3 name, 4 kind, 5 type number, 6 type name, 7 precision, 8 length, 11 nullable.
    for (const auto& row : LastSet(*sets).rows) {
        if (Cell(row, 5).trimmed().isEmpty()) continue;
        view.grid.rows << QStringList{
            Cell(row, 3).trimmed(), ParameterKindText(Cell(row, 4)),
            Cell(row, 6).trimmed(), YesNo(Cell(row, 11).trimmed() != QLatin1String("0")),
            Cell(row, 8).trimmed(), Cell(row, 7).trimmed()};
    }
}

void ShowSourceText(const CatalogSession& session, Connection c, const CatalogNode& node,
                    DetailView& view) {
    // A trigger by its own name (without the kind prefix); a view or procedure by its name.
    QString name = IsTrigger(node.Kind()) ? node.Text() : node.Object();
    QString saved = GetCurrentDatabase(c);
    view.pane = DetailView::Pane::Text;
    QList<ResultRows> sets;
    bool ok = RunQueryToRows(c, catalog_sql::SourceText(node.Database(), name, saved), sets, true);
    SwitchBack(c, saved);
    // The stored text comes in pieces of up to 255 characters, cut anywhere: join them as
    // they are.
    for (const auto& row : LastSet(sets).rows) view.text += Cell(row, 0);
    if (!ok || view.text.isEmpty()) {
        // Unlike the other views this one reports the server's error: the user asked for it.
        if (!session.LastError().isEmpty()) ShowInfo(session.LastError());
        view.status = Failure(session, QStringLiteral("No source text for ") + name);
    }
}

void BrowseData(const CatalogSession& session, Connection c, const CatalogNode& node, int limit,
                DetailView& view) {
    // The limit stays on the server: the row count option around the batch.
    QueryOptions options;
    options.Header = false;
    options.RowCount = limit;
    ApplyQueryOptions(c, options);
    GridQuery(session, c, catalog_sql::Browse(node.Database(), node.Object()), view);
    options.RowCount = session.OwnerRowCount();
    ApplyQueryOptions(c, options);
}

}  // namespace

int BrowseLimit(const QString& maxBrowse) {
    bool ok = false;
    int n = maxBrowse.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 100;
}

QString ParameterKindText(const QString& cell) {
    bool ok = false;
    int kind = cell.trimmed().toInt(&ok);
    if (!ok) kind = -1;
    switch (kind) {
        case 0:
            return QStringLiteral("Unknown");
        case 1:
            return QStringLiteral("Input");
        case 2:
        case 4:
            return QStringLiteral("Output");
        case 3:
            return QStringLiteral("Result");
        case 5:
            return QStringLiteral("Return");
        default:
            return QStringLiteral("Error");
    }
}

QString IndexTypeText(const QString& cell) {
    QString t = cell.trimmed();
    if (t == QLatin1String("1")) return QStringLiteral("Clustered");
    if (t == QLatin1String("2")) return QStringLiteral("Hashed");
    if (t == QLatin1String("3")) return QStringLiteral("Other");
    return QStringLiteral("Error");
}

QString YesNo(bool yes) {
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

Outcome ShowDetail(CatalogSession& session, CatalogNode& node, int browseLimit, DetailView& view) {
    view = {};
    NodeKind kind = node.Kind();
    if (kind == NodeKind::Server) {
        CatalogNode& databases = *node.ChildOfKind(NodeKind::DatabaseFolder);
        Outcome fill = FillDatabases(session, databases);
        if (fill != Outcome::Done) return fill;
    }
    bool hasView = kind == NodeKind::Server || kind == NodeKind::DatabaseFolder ||
                   kind == NodeKind::Table || kind == NodeKind::Fields ||
                   kind == NodeKind::Column || kind == NodeKind::BrowseData ||
                   kind == NodeKind::SqlStatement || IsTrigger(kind) || kind == NodeKind::Indices ||
                   kind == NodeKind::Index || kind == NodeKind::Parameters;
    if (!hasView) return Outcome::Done;
    return session.Run([&](Connection c) {
        switch (kind) {
            case NodeKind::Server:
                GridQuery(session, c, catalog_sql::ServerInfo(), view);
                break;
            case NodeKind::DatabaseFolder:
                GridQuery(session, c, catalog_sql::DatabaseInfo(), view);
                break;
            case NodeKind::Table:
                ShowTableInfo(session, c, node, view);
                break;
            case NodeKind::Fields:
            case NodeKind::Column:
                ShowColumnInfo(session, c, node, view);
                break;
            case NodeKind::BrowseData:
                BrowseData(session, c, node, browseLimit, view);
                break;
            case NodeKind::Indices:
            case NodeKind::Index:
                ShowIndexInfo(session, c, node, view);
                break;
            case NodeKind::Parameters:
                ShowParameters(session, c, node, view);
                break;
            default:  // "SQL Statement" and triggers
                ShowSourceText(session, c, node, view);
                break;
        }
    });
}
