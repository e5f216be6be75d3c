/*
 * Computes rectangles for the main frame and for new child windows, and keeps the frame's geometry
 * in the settings as Base64 text. Placing a window scores candidate positions by the area they
 * overlap and keeps the cheapest.
 */
#include "ui/frame/frame_geometry.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "base/settings.h"

namespace frame_geometry {

namespace {

const QString kSetting = QStringLiteral("FrameGeometry");

qint64 Area(const QRect& r) {
    return r.isEmpty() ? 0 : static_cast<qint64>(r.width()) * r.height();
}

qint64 Covered(const QRect& box, const QList<QRect>& others) {
    // Overlaps are summed one by one: a spot under two of the others counts twice.
    qint64 sum = 0;
    for (const QRect& other : others) sum += Area(box.intersected(other));
    return sum;
}

}  // namespace

QRect DefaultFrameGeometry(const QRect& available) {
    // A free area of 1920 x 1080 gives a frame of 1536 x 918.
    QSize size(available.width() * 4 / 5, available.height() * 17 / 20);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    return frame;
}

void RestoreFrameGeometry(QWidget& frame) {
    const QByteArray stored = QByteArray::fromBase64(ReadSetting(kSetting, QString()).toLatin1());
    // restoreGeometry also brings a frame back onto the screen when the screens changed.
    if (!stored.isEmpty() && frame.restoreGeometry(stored)) return;
    QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    frame.setGeometry(DefaultFrameGeometry(screen->availableGeometry()));
}

void SaveFrameGeometry(const QWidget& frame) {
    WriteSetting(kSetting, QString::fromLatin1(frame.saveGeometry().toBase64()));
}

QRect PlaceNewWindow(const QRect& view, QSize preferred, const QList<QRect>& covered,
                     const QList<QRect>& existing, int step) {
    const QSize size = preferred.boundedTo(view.size());
    step = std::max(1, step);
    // What stays above the new window hides it; what it covers itself matters less.
    auto cost = [&](const QRect& box) {
        return 2 * Covered(box, covered) + Covered(box, existing);
    };
    QRect best(view.topLeft(), size);
    qint64 bestCost = cost(best);
    // The cascade first, then the rest of the view on a coarser grid; the first of equals.
    auto consider = [&](QPoint at) {
        const QRect box(at, size);
        if (!view.contains(box)) return;
        if (const qint64 c = cost(box); c < bestCost) {
            best = box;
            bestCost = c;
        }
    };
    for (int n = 1; view.contains(QRect(view.topLeft() + QPoint(n, n) * step, size)); ++n)
        consider(view.topLeft() + QPoint(n, n) * step);
    // Eight steps span the free room, but never finer than the cascade: 400 pixels of room with a
    // step of 30 give 50. The step is at least 1, so the loops below end even when the window
    // fills the view.
    const int gridX = std::max(step, (view.width() - size.width()) / 8);
    const int gridY = std::max(step, (view.height() - size.height()) / 8);
    // QRect's bottom() is top + height - 1, hence the + 1: in a view 600 high, a window 200 high
    // may start at 400 but no lower.
    for (int y = view.top(); y + size.height() <= view.bottom() + 1; y += gridY)
        for (int x = view.left(); x + size.width() <= view.right() + 1; x += gridX)
            consider(QPoint(x, y));
    return best;
}

}  // namespace frame_geometry
