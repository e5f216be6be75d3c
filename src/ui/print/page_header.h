#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// The lines above and below the text of a printed page: title and date on top, page number
// at the bottom. Sizes follow the painter's device, so they hold for any printer resolution.
class PageHeader {
public:
    PageHeader(QPainter& painter, const QRect& page);

    QRect Body() const { return body_; }
    void DrawTitle(QPainter& painter, const QString& title, const QString& date) const;
    void DrawPageNumber(QPainter& painter, int page) const;

private:
    QFont font_;
    QRect top_, body_, bottom_;
};
