#pragma once

#include "ui/query/query_window.h"

// How a query window's Catalog command creates its catalog window.
TfrmWork::CatalogFactory CatalogWindowFactory();
