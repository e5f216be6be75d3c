/*
 * Fills the catalog tree from the server as nodes are opened. FillDatabases and ExpandNode are the
 * entry points and send their queries through CatalogSession::Run, so a busy or missing connection
 * leaves the tree as it was. Names turns an answer into a list of names, and the Fill helpers
 * append these below the matching sub-node and mark it filled. Because nodes are only appended,
 * those marks are what keeps a repeated expansion from adding the same names twice.
 */
#include "catalog/catalog_fill.h"

#include "catalog/catalog_statements.h"
#include "dblib/result_rows.h"

namespace {

// Trailing blanks do not count in a name; leading ones do (a quoted name may have them).
QString WithoutTrailingBlanks(QString text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace()) --n;
    text.truncate(n);
    return text;
}

// The first column of the answer's last result set; false when the batch failed.
bool Names(Connection c, const QString& statement, QStringList& names) {
    QList<ResultRows> sets;
    names.clear();
    if (!RunQueryToRows(c, statement, sets, true)) return false;
    if (sets.isEmpty()) return true;
    const auto& rows = sets.last().rows;
    names.reserve(rows.size());
    for (const auto& row : rows)
        if (!row.isEmpty()) names << WithoutTrailingBlanks(row.first());
    return true;
}

// The names are read completely before the first node is added, so a failed query leaves the
// folder untouched for the next try. The folder itself must already exist, because the result of
// ChildOfKind is used directly.
bool FillObjects(Connection c, CatalogNode& database, NodeKind folderKind, NodeKind objectKind,
                 catalog_sql::ObjectType type) {
    QStringList names;
    if (!Names(c, catalog_sql::Objects(database.Text(), type), names)) return false;
    CatalogNode* folder = database.ChildOfKind(folderKind);
    for (const auto& name : names) folder->AddObject(objectKind, name);
    folder->SetFilled();
    return true;
}

// Works like FillObjects, but the members are plain nodes without sub-nodes of their own, so Add
// is enough.
bool FillMembers(Connection c, CatalogNode& object, NodeKind subKind, NodeKind memberKind,
                 const QString& statement) {
    QStringList names;
    if (!Names(c, statement, names)) return false;
    CatalogNode* sub = object.ChildOfKind(subKind);
    for (const auto& name : names) sub->Add(memberKind, name);
    sub->SetFilled();
    return true;
}

bool FillTriggers(Connection c, CatalogNode& table) {
    QStringList lines;
    if (!Names(c, catalog_sql::Triggers(table.Database(), table.Text()), lines)) return false;
    CatalogNode* sub = table.ChildOfKind(NodeKind::Triggers);
    for (const auto& line : lines) {
        // "(insert) name": the kind prefix and its blank are 9 characters.
        NodeKind kind = line.startsWith(QLatin1String("(insert)"))   ? NodeKind::InsertTrigger
                        : line.startsWith(QLatin1String("(update)")) ? NodeKind::UpdateTrigger
                                                                     : NodeKind::DeleteTrigger;
        // "(update) t1" becomes an UpdateTrigger named "t1". A line with neither the insert nor
        // the update prefix counts as a delete trigger, and a name is cut at 250 characters.
        sub->Add(kind, line.mid(9).left(250));
    }
    sub->SetFilled();
    return true;
}

bool ExpandDatabase(Connection c, CatalogNode& database) {
    using catalog_sql::ObjectType;
    // With &= a failure does not keep the later categories from being read. If only the views
    // fail, tables and procedures are filled, the result is false, and the next expansion asks for
    // the views alone.
    bool ok = true;
    // Each category on its own: one that was read is not read (or appended) again.
    if (!database.ChildOfKind(NodeKind::TablesFolder)->Filled())
        ok &= FillObjects(c, database, NodeKind::TablesFolder, NodeKind::Table, ObjectType::Table);
    if (!database.ChildOfKind(NodeKind::ViewsFolder)->Filled())
        ok &= FillObjects(c, database, NodeKind::ViewsFolder, NodeKind::View, ObjectType::View);
    if (!database.ChildOfKind(NodeKind::ProceduresFolder)->Filled())
        ok &= FillObjects(c, database, NodeKind::ProceduresFolder, NodeKind::Procedure,
                          ObjectType::Procedure);
    return ok;
}

bool ExpandObject(Connection c, CatalogNode& object) {
    const QString db = object.Database();
    bool ok = true;
    if (!object.ChildOfKind(NodeKind::Fields)->Filled())
        ok &= FillMembers(c, object, NodeKind::Fields, NodeKind::Column,
                          catalog_sql::Fields(db, object.Text()));
    // A view is complete with its columns; indexes and triggers are read for tables only.
    if (object.Kind() != NodeKind::Table) return ok;
    if (!object.ChildOfKind(NodeKind::Indices)->Filled())
        ok &= FillMembers(c, object, NodeKind::Indices, NodeKind::Index,
                          catalog_sql::Indices(db, object.Text()));
    if (!object.ChildOfKind(NodeKind::Triggers)->Filled()) ok &= FillTriggers(c, object);
    return ok;
}

}  // namespace

CatalogSession::Outcome FillDatabases(CatalogSession& session, CatalogNode& databases) {
    if (databases.Filled()) return CatalogSession::Outcome::Done;
    return session.Run([&](Connection c) {
        QStringList names;
        // Returning early leaves the node unfilled, yet the outcome is still Done, which only says
        // that the work ran. Callers can tell a rejected query by Filled().
        if (!Names(c, QStringLiteral("select name from master..sysdatabases"), names)) return;
        for (const auto& name : names) databases.AddDatabase(name);
        databases.SetFilled();
    });
}

CatalogSession::Outcome ExpandNode(CatalogSession& session, CatalogNode& node) {
    bool database = node.Kind() == NodeKind::Database;
    bool object = node.Kind() == NodeKind::Table || node.Kind() == NodeKind::View;
    // A filled node returns before the session is touched, so it reports Done even while the
    // connection is busy.
    if ((!database && !object) || node.Filled()) return CatalogSession::Outcome::Done;
    return session.Run([&](Connection c) {
        // The node is marked only when all its parts were read. After a partial failure it stays
        // open for another try, and the marks on the sub-nodes limit that try to what is still
        // absent.
        if (database ? ExpandDatabase(c, node) : ExpandObject(c, node)) node.SetFilled();
    });
}
