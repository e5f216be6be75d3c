#pragma once

#include <QStringList>

#include "catalog/catalog_fill.h"

// The node at path (texts from below the server node, e.g. {"Databases", "sales", "Tables",
// "orders"}), filling and expanding what lies on the way; nullptr when a text is missing.
inline CatalogNode* Walk(CatalogSession& session, CatalogTree& tree, const QStringList& path) {
    FillDatabases(session, tree.Databases());
    CatalogNode* node = &tree.Server();
    for (const auto& text : path) {
        ExpandNode(session, *node);
        CatalogNode* next = nullptr;
        for (const auto& child : node->Children())
            if (child->Text() == text) {
                next = child.get();
                break;
            }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}
