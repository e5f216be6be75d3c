#include "ui/catalog/catalog_images.h"

#include <QDir>

// A static library's resources are registered by hand (nothing references them otherwise).
static void InitCatalogIcons() {
    Q_INIT_RESOURCE(catalog_icons);
}

QList<QIcon> CatalogImages() {
    InitCatalogIcons();
    QList<QIcon> images(21);
    const QDir dir(QStringLiteral(":/catalog/icons"));
    for (const QString& file : dir.entryList({QStringLiteral("*.svg")})) {
        bool ok = false;
        int index = file.left(2).toInt(&ok);
        if (ok && index >= 0 && index < images.size()) images[index] = QIcon(dir.filePath(file));
    }
    return images;
}
