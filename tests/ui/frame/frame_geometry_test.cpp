#include <gtest/gtest.h>

#include <QWidget>

#include "ui/frame/frame_geometry.h"
#include "ui/support/temp_settings.h"

namespace {

using frame_geometry::PlaceNewWindow;

TEST(FrameGeometry, DefaultIsMostOfTheScreenCentred) {
    const QRect frame = frame_geometry::DefaultFrameGeometry(QRect(0, 0, 1280, 1024));
    EXPECT_EQ(frame.size(), QSize(1024, 870));
    EXPECT_EQ(frame.center(), QRect(0, 0, 1280, 1024).center());
    // A screen that starts elsewhere (a second screen, a panel on the left).
    const QRect second = frame_geometry::DefaultFrameGeometry(QRect(1280, 30, 1920, 1050));
    EXPECT_TRUE(QRect(1280, 30, 1920, 1050).contains(second));
}

TEST(FrameGeometry, StoredGeometryComesBackAndItsAbsenceGivesTheDefault) {
    TempSettings store;
    QWidget first;
    frame_geometry::RestoreFrameGeometry(first);
    const QSize fresh = first.size();
    EXPECT_GT(fresh.width(), 300);  // not Qt's small default
    first.setGeometry(40, 50, 500, 400);
    frame_geometry::SaveFrameGeometry(first);
    EXPECT_FALSE(store.raw("FrameGeometry").isEmpty());

    QWidget second;
    frame_geometry::RestoreFrameGeometry(second);
    EXPECT_EQ(second.geometry(), QRect(40, 50, 500, 400));

    // A damaged value is not a geometry: the default again.
    WriteSetting("FrameGeometry", "not base64 at all");
    QWidget third;
    frame_geometry::RestoreFrameGeometry(third);
    EXPECT_EQ(third.size(), fresh);
}

// Where a new 400x300 window goes in a 1000x700 view.
struct PlaceCase {
    const char* name;
    QSize preferred;
    QList<QRect> covered;
    QList<QRect> existing;
    bool free;  // a place that nothing covers exists and is taken
};

TEST(FrameGeometry, NewWindowsGoInViewAndOutFromUnderWhatStaysAbove) {
    const QRect view(0, 0, 1000, 700);
    const PlaceCase cases[] = {
        {"empty area: the top left", {400, 300}, {}, {}, true},
        {"a catalog over the top left", {400, 300}, {QRect(0, 0, 500, 400)}, {}, true},
        {"a catalog in the middle", {400, 300}, {QRect(200, 150, 300, 200)}, {}, true},
        {"a window at the top left", {400, 300}, {}, {QRect(0, 0, 400, 300)}, true},
        {"a catalog over nearly all", {400, 300}, {QRect(0, 0, 1000, 650)}, {}, false},
        {"larger than the view", {1500, 900}, {}, {}, true},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceNewWindow(view, c.preferred, c.covered, c.existing, 20);
        EXPECT_TRUE(view.contains(placed)) << placed.x() << "," << placed.y();
        EXPECT_EQ(placed.size(), c.preferred.boundedTo(view.size()));
        bool overlaps = false;
        for (const QRect& r : c.covered + c.existing) overlaps = overlaps || placed.intersects(r);
        EXPECT_EQ(!overlaps, c.free);
    }
    EXPECT_EQ(PlaceNewWindow(view, {400, 300}, {}, {}, 20).topLeft(), QPoint(0, 0));
    // Covered as good as wholly: still the place where the most of it shows.
    const QRect under = PlaceNewWindow(view, {400, 300}, {QRect(0, 0, 1000, 650)}, {}, 20);
    EXPECT_EQ(under.bottom(), view.bottom());
}

}  // namespace
