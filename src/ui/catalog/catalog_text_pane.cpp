/*
 * Builds the source pane by applying the query editor's set-up first, then overriding its font,
 * margin and editability.
 */
#include "ui/catalog/catalog_text_pane.h"

#include <Qsci/qsciscintilla.h>

#include "ui/editor/editor_setup.h"

QsciScintilla* MakeSourceTextPane(QWidget* parent) {
    auto* text = new QsciScintilla(parent);
    text->setObjectName(QStringLiteral("txtMain"));
    // The query editor's highlighting, "--" comments included: the text is Transact-SQL.
    SetUpTsqlEditor(text, tsql::LineComment::DoubleDash);
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    SetEditorFont(text, font);
    text->setMarginWidth(1, 0);
    // Whoever changes the text must lift this first.
    text->setReadOnly(true);
    return text;
}
