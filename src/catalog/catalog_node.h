#pragma once

#include <QString>
#include <memory>
#include <vector>

// What a node of the catalog tree stands for. The tree's level and texts follow from it.
enum class NodeKind {
    Server,            // level 0
    DatabaseFolder,    // "Databases"
    Database,          // level 2
    TablesFolder,      // "Tables"
    ViewsFolder,       // "Views"
    ProceduresFolder,  // "Stored Procedures"
    Table,             // level 4
    View,
    Procedure,
    Fields,  // level 5: the object's sub-nodes
    Indices,
    Triggers,
    BrowseData,
    SqlStatement,
    Parameters,
    Column,  // level 6: members
    Index,
    InsertTrigger,
    UpdateTrigger,
    DeleteTrigger,
};

// The fixed text of a kind ("Databases", "Tables", "Fields" ...); "" for named kinds.
QString FixedText(NodeKind kind);
// Index into the tree's image list, by role.
int ImageIndex(NodeKind kind, bool selected);
bool IsObject(NodeKind kind);
bool IsTrigger(NodeKind kind);

// One node. Children are only ever appended; `filled` marks a level whose members were read
// (so an object or database without members is not read again).
class CatalogNode {
public:
    CatalogNode(NodeKind kind, QString text, CatalogNode* parent)
        : kind_(kind), text_(std::move(text)), parent_(parent) {}

    NodeKind Kind() const { return kind_; }
    const QString& Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    CatalogNode* Parent() const { return parent_; }
    int Level() const;

    const std::vector<std::unique_ptr<CatalogNode>>& Children() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    CatalogNode* Child(int i) const { return children_[static_cast<std::size_t>(i)].get(); }
    // The first child of that kind, or nullptr.
    CatalogNode* ChildOfKind(NodeKind kind) const;
    CatalogNode* Add(NodeKind kind, const QString& text);
    // Adds an object with its sub-nodes ("Fields", "Indices" ... by kind).
    CatalogNode* AddObject(NodeKind kind, const QString& name);
    // Adds a database with its three categories.
    CatalogNode* AddDatabase(const QString& name);

    bool Filled() const { return filled_; }
    void SetFilled() { filled_ = true; }

    // The database node above (or this), and the object node above (or this); nullptr
    // when the node has none.
    const CatalogNode* DatabaseNode() const;
    const CatalogNode* ObjectNode() const;
    QString Database() const;
    QString Object() const;

private:
    NodeKind kind_;
    QString text_;
    CatalogNode* parent_;
    std::vector<std::unique_ptr<CatalogNode>> children_;
    bool filled_ = false;
};

// The tree a catalog window starts with: the server node holding "Databases".
class CatalogTree {
public:
    explicit CatalogTree(const QString& serverName);
    CatalogNode& Server() { return root_; }
    CatalogNode& Databases() { return *root_.Child(0); }

private:
    CatalogNode root_;
};
