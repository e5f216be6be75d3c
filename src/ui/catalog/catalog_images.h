#pragma once

#include <QIcon>
#include <QList>

// The tree's 21 pictures by index (ImageIndex); the indexes no node uses are empty icons.
QList<QIcon> CatalogImages();
