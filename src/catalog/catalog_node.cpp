/*
 * Holds the catalog as a tree of kinds and texts and builds the fixed nodes beneath a server, a
 * database and an object. A parent owns its children, while each child keeps a plain pointer back
 * that the upward searches follow. Databases and objects have to be added with AddDatabase and
 * AddObject, because the filling code looks up the folders they create by kind.
 */
#include "catalog/catalog_node.h"

QString FixedText(NodeKind kind) {
    switch (kind) {
        case NodeKind::DatabaseFolder:
            return QStringLiteral("Databases");
        case NodeKind::TablesFolder:
            return QStringLiteral("Tables");
        case NodeKind::ViewsFolder:
            return QStringLiteral("Views");
        case NodeKind::ProceduresFolder:
            return QStringLiteral("Stored Procedures");
        case NodeKind::Fields:
            return QStringLiteral("Fields");
        case NodeKind::Indices:
            return QStringLiteral("Indices");
        case NodeKind::Triggers:
            return QStringLiteral("Triggers");
        case NodeKind::BrowseData:
            return QStringLiteral("Browse Data");
        case NodeKind::SqlStatement:
            return QStringLiteral("SQL Statement");
        case NodeKind::Parameters:
            return QStringLiteral("Parameters");
        default:
            return {};
    }
}

// Selection matters only to the three category folders, which change from image 3 to 4.
int ImageIndex(NodeKind kind, bool selected) {
    switch (kind) {
        case NodeKind::Server:
            return 0;
        case NodeKind::DatabaseFolder:
            return 1;
        case NodeKind::Database:
            return 2;
        case NodeKind::TablesFolder:
        case NodeKind::ViewsFolder:
        case NodeKind::ProceduresFolder:
            return selected ? 4 : 3;
        case NodeKind::Table:
        case NodeKind::View:
        case NodeKind::Procedure:
            return 5;
        case NodeKind::Column:
            return 15;
        case NodeKind::Index:
            return 14;
        case NodeKind::InsertTrigger:
            return 18;
        case NodeKind::UpdateTrigger:
            return 19;
        case NodeKind::DeleteTrigger:
            return 20;
        default:
            return 8;  // the object sub-nodes
    }
}

bool IsObject(NodeKind kind) {
    return kind == NodeKind::Table || kind == NodeKind::View || kind == NodeKind::Procedure;
}

bool IsTrigger(NodeKind kind) {
    return kind == NodeKind::InsertTrigger || kind == NodeKind::UpdateTrigger ||
           kind == NodeKind::DeleteTrigger;
}

// Counts parent links, so the root is 0. A column is 6: Fields, table, Tables, database, Databases
// and server lie above it.
int CatalogNode::Level() const {
    int level = 0;
    for (const CatalogNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

CatalogNode* CatalogNode::ChildOfKind(NodeKind kind) const {
    for (const auto& child : children_)
        if (child->kind_ == kind) return child.get();
    return nullptr;
}

// The returned pointer stays valid when more siblings are added: a growing vector moves the
// unique_ptrs, not the nodes they own.
CatalogNode* CatalogNode::Add(NodeKind kind, const QString& text) {
    children_.push_back(std::make_unique<CatalogNode>(kind, text, this));
    return children_.back().get();
}

// Kinds other than Procedure and Table take the view's branch: Fields, SQL Statement and Browse
// Data. Tables and views stay unfilled, so that expanding them reads their members.
CatalogNode* CatalogNode::AddObject(NodeKind kind, const QString& name) {
    CatalogNode* object = Add(kind, name);
    auto sub = [object](NodeKind k) { object->Add(k, FixedText(k)); };
    if (kind == NodeKind::Procedure) {
        sub(NodeKind::Parameters);
        sub(NodeKind::SqlStatement);
        object->SetFilled();  // a procedure has no members to read
        return object;
    }
    sub(NodeKind::Fields);
    if (kind == NodeKind::Table) {
        sub(NodeKind::Indices);
        sub(NodeKind::Triggers);
    } else {
        sub(NodeKind::SqlStatement);
    }
    sub(NodeKind::BrowseData);
    return object;
}

// The three folders exist at once but stay unfilled, as does the database, so its first expansion
// still queries the server.
CatalogNode* CatalogNode::AddDatabase(const QString& name) {
    CatalogNode* database = Add(NodeKind::Database, name);
    for (NodeKind k : {NodeKind::TablesFolder, NodeKind::ViewsFolder, NodeKind::ProceduresFolder})
        database->Add(k, FixedText(k));
    return database;
}

// The search starts at this node, so a database finds itself. The server and its "Databases"
// folder have none above them and give nullptr.
const CatalogNode* CatalogNode::DatabaseNode() const {
    for (const CatalogNode* n = this; n; n = n->parent_)
        if (n->kind_ == NodeKind::Database) return n;
    return nullptr;
}

// From a column the walk passes Fields and stops at the table or view; from a category folder it
// runs past the root and gives nullptr.
const CatalogNode* CatalogNode::ObjectNode() const {
    for (const CatalogNode* n = this; n; n = n->parent_)
        if (IsObject(n->kind_)) return n;
    return nullptr;
}

// Empty for a node outside any database, such as the server node.
QString CatalogNode::Database() const {
    const CatalogNode* n = DatabaseNode();
    return n ? n->text_ : QString();
}

QString CatalogNode::Object() const {
    const CatalogNode* n = ObjectNode();
    return n ? n->text_ : QString();
}

// The folder keeps a pointer to root_ as its parent, so the tree must stay at the address where it
// was built.
CatalogTree::CatalogTree(const QString& serverName) : root_(NodeKind::Server, serverName, nullptr) {
    root_.Add(NodeKind::DatabaseFolder, FixedText(NodeKind::DatabaseFolder));
}
