#pragma once

#include "ui/query/query_window.h"

class TfrmCatalog;

// The join of a query window and its catalog window, made here so that neither widget
// library needs the other. The catalog window runs on a connection of its own when
// "SecondDBConn" is "1" (the default), otherwise on the query window's, which it never uses
// while that window runs. Read once, when the catalog window is created.
TfrmCatalog* CreateCatalogWindow(TfrmWork& owner);
// How a query window's Catalog command creates its catalog window (TfrmWork::SetCatalogFactory).
TfrmWork::CatalogFactory CatalogWindowFactory();
