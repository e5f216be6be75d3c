#pragma once

#include <Qsci/qsciprinter.h>

#include <QDate>
#include <QString>

class QsciScintilla;

// Prints a script as the editor shows it, wrapped at word boundaries, with line numbers; each
// page has the title and the date above the text and its page number below.
class ScriptPrinter : public QsciPrinter {
public:
    explicit ScriptPrinter(PrinterMode mode = HighResolution);

    void setTitle(const QString& title) { title_ = title; }
    void setDate(const QDate& date) { date_ = date; }

    // Prints the whole text of `editor`; false when the printer could not be used. The editor
    // shows line numbers only while it prints.
    bool PrintScript(QsciScintilla& editor);

    void formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) override;

private:
    QString title_;
    QDate date_ = QDate::currentDate();
};
