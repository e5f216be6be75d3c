/*
 * Lays the text out once as a QTextDocument whose page size is the body left free by the page
 * header, then walks the finished lines in order and paints each one itself. One painter stays
 * open over all pages, and a new page begins when a line belongs to a later page than the current
 * one.
 */
#include "ui/print/result_printer.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include "ui/print/page_header.h"

bool PrintResultText(const QString& text, const QFont& font, QPrinter& printer, const QDate& date) {
    const QString title = QString::fromLatin1(kResultPrintTitle);
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) return false;

    const QRect paintArea = painter.viewport();
    const PageHeader header(painter, QRect(QPoint(0, 0), paintArea.size()));
    const QRect body = header.Body();

    QFont fixed = font;
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::Monospace);
    QTextDocument document;
    // Makes the layout measure in the printer's resolution; with screen metrics the lines would
    // not fit the body, which is in the printer's units.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(fixed);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setDocumentMargin(0);
    document.setPlainText(text);
    document.setPageSize(body.size());
    document.documentLayout()->documentSize();  // lays the whole text out now

    // The layout keeps every line whole on one page; each line is drawn on its page alone, so
    // nothing of a neighbouring page ends up in the output under the clip.
    const QString dateText = QLocale().toString(date, QLocale::ShortFormat);
    const qreal pageHeight = body.height();
    int page = 0;
    header.DrawTitle(painter, title, dateText);
    header.DrawPageNumber(painter, 1);
    painter.setPen(Qt::black);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = layout->position();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const qreal middle = origin.y() + line.y() + line.height() / 2;
            const int linePage = static_cast<int>(middle / pageHeight);
            while (page < linePage) {
                printer.newPage();
                ++page;
                header.DrawTitle(painter, title, dateText);
                header.DrawPageNumber(painter, page + 1);
                painter.setPen(Qt::black);
            }
            // Document positions run on over the pages, so the pages already done are taken off:
            // on page 2, a block at 2300 lands 300 below the body's top.
            line.draw(&painter, QPointF(body.left() + origin.x(),
                                        body.top() + origin.y() - page * pageHeight));
        }
    }
    return painter.end();
}
