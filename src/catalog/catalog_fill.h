#pragma once

#include "catalog/catalog_node.h"
#include "catalog/catalog_session.h"

// Lazy filling of the tree, one query per level, each level read once: a node is marked
// filled when its queries ran, also when they returned nothing, and never read again. A
// query the server rejects leaves the node unfilled, so the next expansion tries again.

// The server's databases under the "Databases" node.
CatalogSession::Outcome FillDatabases(CatalogSession& session, CatalogNode& databases);
// What expanding the node needs: a database's tables, views and procedures; a table's
// columns, indexes and triggers; a view's columns. Other nodes: nothing (Done).
CatalogSession::Outcome ExpandNode(CatalogSession& session, CatalogNode& node);
