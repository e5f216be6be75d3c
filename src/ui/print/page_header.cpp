/*
 * Splits a page into title line, body and page number line once, in the constructor, and draws the
 * two outer lines on request. Painter state is saved and restored, so the caller's font and pen
 * survive.
 */
#include "ui/print/page_header.h"

#include <QFontMetrics>
#include <QPainter>

PageHeader::PageHeader(QPainter& painter, const QRect& page)
    : font_(QStringLiteral("Sans Serif"), 9) {
    const int line = QFontMetrics(font_, painter.device()).height();
    const int gap = line / 2;
    top_ = QRect(page.left(), page.top(), page.width(), line);
    bottom_ = QRect(page.left(), page.bottom() - line + 1, page.width(), line);
    // With a line height of 20 and a page of 1000 from 0, the body covers 30 to 969, leaving 10
    // free on both sides.
    body_ =
        QRect(page.left(), top_.bottom() + 1 + gap, page.width(), page.height() - 2 * (line + gap));
}

void PageHeader::DrawTitle(QPainter& painter, const QString& title, const QString& date) const {
    painter.save();
    painter.setFont(font_);
    painter.setPen(Qt::black);
    // The four blanks keep a gap between a long title and the date.
    const int dateWidth = QFontMetrics(font_, painter.device()).horizontalAdvance(date + "    ");
    QRect titleRect = top_.adjusted(0, 0, -dateWidth, 0);
    const QString shown =
        QFontMetrics(font_, painter.device()).elidedText(title, Qt::ElideMiddle, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.drawText(top_, Qt::AlignRight | Qt::AlignVCenter, date);
    painter.drawLine(top_.bottomLeft(), top_.bottomRight());
    painter.restore();
}

void PageHeader::DrawPageNumber(QPainter& painter, int page) const {
    painter.save();
    painter.setFont(font_);
    painter.setPen(Qt::black);
    painter.drawText(bottom_, Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Page %1").arg(page));
    painter.restore();
}
