#include "ui/catalog/catalog_text_pane.h"

#include <Qsci/qsciscintilla.h>

QsciScintilla* MakeSourceTextPane(QWidget* parent) {
    auto* text = new QsciScintilla(parent);
    text->setObjectName(QStringLiteral("txtMain"));
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    text->setFont(font);
    text->setTabWidth(4);
    text->setEdgeMode(QsciScintilla::EdgeLine);
    text->setEdgeColumn(80);
    text->setUtf8(true);
    text->setMarginWidth(1, 0);
    text->setReadOnly(true);
    return text;
}
