#pragma once

#include "ui/query/query_window.h"

class TfrmCatalog;

// The catalog window of a query window: on a connection of its own when "SecondDBConn" is
// "1" (the default), otherwise on the query window's, which it never uses while that
// window runs. Read once, when the catalog window is created.
TfrmCatalog* CreateCatalogWindow(TfrmWork& owner);
// For TfrmWork::SetCatalogFactory.
TfrmWork::CatalogFactory MakeCatalogFactory();
