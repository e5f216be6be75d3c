/*
 * Lays widgets out in rows that wrap at the available width. Arrange does the work for both
 * questions Qt asks: heightForWidth runs it without moving anything, setGeometry runs it to place
 * the items, so the two agree on where rows break.
 */
#include "ui/query/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    // QLayout leaves the items to the subclass, so they are deleted here.
    qDeleteAll(items_);
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: each may have a row of its own.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All in one row.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Spacing goes only between items: widths 30 and 40 with spacing 2 make 72.
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    // Items of one row share its height and are centred in it, as in a tool bar.
    QList<QPair<QLayoutItem*, QPoint>> row;
    // An item can be centred only when the height of its whole row is known, so positions are
    // collected first and applied when the row ends.
    auto finishRow = [&] {
        if (apply)
            for (const auto& [item, at] : row) {
                const QSize size = item->sizeHint().boundedTo(area.size());
                item->setGeometry(
                    QRect(QPoint(at.x(), at.y() + (rowHeight - size.height()) / 2), size));
            }
        row.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In an area 100 wide, a 40 wide item at x 60
        // ends at 100 and still fits. The first item of a row is placed even when it is too wide,
        // so no empty row arises.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            finishRow();
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        row.append({item, QPoint(x, y)});
        x += size.width() + spacing();
        rowHeight = std::max(rowHeight, size.height());
    }
    finishRow();
    // y started below the top margin, so that margin is already in the difference; only the bottom
    // one is added.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}
