#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "frame_session.h"
#include "ui/frame/main_window.h"

namespace {

// Where the frame puts its query windows: Tile side by side without overflow, a new window
// out from under a catalog window.
class FrameLayout : public FrameSession {
protected:
    void SetUp() override {
        FrameSession::SetUp();
        frame_->SetConnector(SaLogin(server_->hostPort()));
        frame_->resize(1000, 700);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    }
    QRect View() const { return QRect(QPoint(0, 0), frame_->MdiArea()->viewport()->size()); }
};

TEST_F(FrameLayout, TileFitsTwoAndThreeWindowsWithEveryControlInside) {
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        while (frame_->QueryWindows().size() < count) ASSERT_NE(frame_->NewQueryWindow(), nullptr);
        frame_->Action("WindowTileItem")->trigger();
        QApplication::processEvents();
        const QList<TfrmWork*> windows = frame_->QueryWindows();
        for (int i = 0; i < windows.size(); ++i) {
            // Held no wider than its widest control, not by the whole tool row.
            EXPECT_LE(windows[i]->minimumSizeHint().width(), 400)
                << windows[i]->minimumSizeHint().width();
            const QRect box = windows[i]->geometry();
            EXPECT_TRUE(View().contains(box)) << i;
            for (int j = i + 1; j < windows.size(); ++j)
                EXPECT_FALSE(box.intersects(windows[j]->geometry())) << i << " " << j;
            // The tool panel wrapped rather than running out of the window.
            QWidget* body = windows[i]->widget();
            for (QWidget* control : body->findChildren<QWidget*>()) {
                if (!qobject_cast<QToolButton*>(control) && !qobject_cast<QComboBox*>(control))
                    continue;
                if (!control->isVisibleTo(body)) continue;
                const QRect inBody(control->mapTo(body, QPoint(0, 0)), control->size());
                EXPECT_TRUE(body->rect().contains(inBody))
                    << control->objectName().toStdString() << " in window " << i;
            }
        }
    }
}

TEST_F(FrameLayout, ANewWindowOpensWhereTheCatalogDoesNotHideIt) {
    TfrmWork* first = frame_->NewQueryWindow();
    ASSERT_NE(first, nullptr);
    // A window that stays above the frame over the middle of its area, as a catalog does.
    QWidget catalog(frame_.get(), Qt::Tool);
    QWidget* viewport = frame_->MdiArea()->viewport();
    catalog.setGeometry(
        QRect(viewport->mapToGlobal(QPoint(0, 0)), QSize(View().width() / 2, View().height() / 2)));
    catalog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&catalog));
    const QRect covered(viewport->mapFromGlobal(catalog.frameGeometry().topLeft()),
                        catalog.frameGeometry().size());

    TfrmWork* second = frame_->NewQueryWindow();
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(View().contains(second->geometry()));
    const QRect shown = second->geometry().intersected(covered);
    // Most of the new window shows beside the catalog.
    EXPECT_LT(qint64(shown.width()) * shown.height() * 2,
              qint64(second->width()) * second->height());
    EXPECT_EQ(frame_->ActiveWork(), second);
}

}  // namespace
