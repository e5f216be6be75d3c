#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "ui/frame/window_arrange.h"

namespace {

// Minimised windows line up along the bottom, left to right, a new row above when one is
// full; windows that are not minimised stay where they are.
TEST(WindowArrangeTest, MinimisedWindowsLineUpAlongTheBottom) {
    QMdiArea area;
    area.resize(500, 400);
    QList<QMdiSubWindow*> windows;
    for (int n = 0; n < 5; ++n) {
        QMdiSubWindow* window = area.addSubWindow(new QWidget);
        window->setWindowTitle(QStringLiteral("window %1").arg(n));
        window->resize(200, 150);
        window->move(20 * n, 20 * n);
        windows << window;
    }
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QMdiSubWindow* normal = windows.takeLast();
    const QPoint normalAt = normal->pos();
    for (QMdiSubWindow* window : windows) window->showMinimized();
    QApplication::processEvents();

    ArrangeMinimizedWindows(area);
    const QRect space(QPoint(0, 0), area.viewport()->size());
    for (int i = 0; i < windows.size(); ++i) {
        const QRect box = windows[i]->geometry();
        EXPECT_TRUE(space.contains(box)) << i;
        for (int j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(box.intersects(windows[j]->geometry())) << i << " " << j;
    }
    EXPECT_EQ(windows[0]->geometry().bottom(), space.bottom());
    EXPECT_EQ(windows[0]->x(), 0);
    EXPECT_LT(windows[0]->x(), windows[1]->x());
    EXPECT_EQ(normal->pos(), normalAt);
}

}  // namespace
