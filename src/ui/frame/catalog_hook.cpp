/*
 * Passes the catalog module's factory on to the query windows.
 */
#include "ui/frame/catalog_hook.h"

#include "ui/catalog/catalog_factory.h"

TfrmWork::CatalogFactory CatalogWindowFactory() {
    return MakeCatalogFactory();
}
