#pragma once

#include "ui/query/query_window.h"

// The catalog window factory the frame gives every new query window.
TfrmWork::CatalogFactory CatalogWindowFactory();
