/*
 * Walks the subwindows in creation order with a running x and row bottom, so the layout doesn't
 * depend on which window was active last.
 */
#include "ui/frame/window_arrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

void ArrangeMinimizedWindows(QMdiArea& area) {
    const QSize space = area.viewport()->size();
    int x = 0;
    int rowBottom = space.height();
    int rowHeight = 0;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        const QSize size = window->size();
        // x > 0 lets a window wider than the area keep a row of its own.
        if (x > 0 && x + size.width() > space.width()) {
            x = 0;
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, rowBottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}
