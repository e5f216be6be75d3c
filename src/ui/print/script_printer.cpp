#include "ui/print/script_printer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include "ui/print/page_header.h"

ScriptPrinter::ScriptPrinter(PrinterMode mode) : QsciPrinter(mode) {
    setWrapMode(QsciScintilla::WrapWord);
}

bool ScriptPrinter::PrintScript(QsciScintilla& editor) {
    setDocName(title_);
    // Scintilla prints the line number margin only when it is visible: show it for the
    // print, then give the editor back its own margin.
    const auto type = editor.marginType(0);
    const int width = editor.marginWidth(0);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginWidth(0, QStringLiteral("00000"));
    editor.SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                         QsciScintillaBase::SC_PRINT_COLOURONWHITE);
    const bool printed = printRange(&editor) != 0;
    editor.setMarginType(0, type);
    editor.setMarginWidth(0, width);
    return printed;
}

void ScriptPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) {
    const PageHeader header(painter, area);
    if (drawing) {
        header.DrawTitle(painter, title_, QLocale().toString(date_, QLocale::ShortFormat));
        header.DrawPageNumber(painter, pagenr);
    }
    area = header.Body();
}
