#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "catalog/catalog_node.h"
#include "catalog/catalog_session.h"

// What the right-hand panel shows for a node: a grid, a two-column list ("Variable",
// "Value") or source text. Plain data; the window lays it out.
struct DetailGrid {
    QStringList titles;
    QList<int> widths;  // pixels per column; -1: the widget's choice
    QList<QStringList> rows;
};

struct DetailView {
    enum class Pane { None, Grid, List, Text };
    Pane pane = Pane::None;  // None: the panel keeps what it shows
    DetailGrid grid;
    QList<std::pair<QString, QString>> list;
    QString text;
    QString status;  // for the window's status line; "" when all went well
};

// "MaxBrowse": a positive number is the browse row limit; empty, 0 or anything else 100.
int BrowseLimit(const QString& maxBrowse);

// Texts of the parameter and index views.
QString ParameterKindText(const QString& cell);  // 1 Input, 2/4 Output, 5 Return ...
QString IndexTypeText(const QString& cell);      // 1 Clustered, 2 Hashed, 3 Other, else Error
QString YesNo(bool yes);

// Runs the view of node on the session. The server node first fills the databases (when
// they were not read yet). Every view that switches the connection's database switches it
// back, also when a batch failed. Not Done: nothing was sent and view stays empty.
CatalogSession::Outcome ShowDetail(CatalogSession& session, CatalogNode& node, int browseLimit,
                                   DetailView& view);
