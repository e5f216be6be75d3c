#include "ui/catalog/catalog_images.h"

#include <QDir>

QList<QIcon> CatalogImages() {
    QList<QIcon> images(21);
    const QDir dir(QStringLiteral(":/catalog/icons"));
    for (const QString& file : dir.entryList({QStringLiteral("*.svg")})) {
        bool ok = false;
        int index = file.left(2).toInt(&ok);
        if (ok && index >= 0 && index < images.size()) images[index] = QIcon(dir.filePath(file));
    }
    return images;
}
