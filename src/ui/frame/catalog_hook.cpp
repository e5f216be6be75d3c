/*
 * Builds a catalog window and gives it, through a host structure, the query window's login, busy
 * state and row count and a way to send text back.
 */
#include "ui/frame/catalog_hook.h"

#include <QMdiArea>
#include <QPointer>

#include "base/settings.h"
#include "ui/catalog/catalog_window.h"

TfrmCatalog* CreateCatalogWindow(TfrmWork& owner) {
    CatalogHost host;
    bool own =
        ReadSetting(QStringLiteral("SecondDBConn"),
                    QString::fromLatin1(settings::kDefaultSecondDBConn)) == QLatin1String("1");
    host.borrowed = own ? nullptr : owner.DbProc();
    host.login = owner.Login();
    // The callbacks may be called after the query window is gone. The QPointer is null by then,
    // and they answer busy, 0 rows or failure.
    QPointer<TfrmWork> window(&owner);
    host.busy = [window] { return !window || window->Running(); };
    host.rowCount = [window] { return window ? window->Options().RowCount : 0; };
    host.openInQueryWindow = [window](const QString& text) {
        if (!window || !window->AddQuerySetWithText(text)) return false;
        if (QMdiArea* area = window->mdiArea()) area->setActiveSubWindow(window);
        window->activateWindow();
        return true;
    };
    return new TfrmCatalog(std::move(host), &owner);
}

TfrmWork::CatalogFactory CatalogWindowFactory() {
    return [](TfrmWork& owner) -> QWidget* { return CreateCatalogWindow(owner); };
}
