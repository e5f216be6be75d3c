/*
 * Builds the icon from an SVG in the Qt resources.
 */
#include "ui/resources/app_icon.h"

QIcon QuillonIcon() {
    return QIcon(QStringLiteral(":/quillon/quillon.svg"));
}
