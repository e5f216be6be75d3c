/*
 * Gives an editor its Transact-SQL lexer, colours, indentation and font, and answers what text is
 * selected. Setup and later font changes share SetEditorFont.
 */
#include "ui/editor/editor_setup.h"

#include <Qsci/qsciscintilla.h>
#include <QColor>

#include "ui/editor/tsql_lexer.h"

TsqlLexer* SetUpTsqlEditor(QsciScintilla* editor, tsql::LineComment comment) {
    editor->setUtf8(true);
    editor->setEolMode(QsciScintilla::EolUnix);
    auto* lexer = new TsqlLexer(comment, editor);
    editor->setLexer(lexer);
    editor->setEdgeMode(QsciScintilla::EdgeLine);
    editor->setEdgeColumn(80);
    editor->setTabWidth(4);
    editor->setIndentationsUseTabs(false);
    editor->setAutoIndent(true);
    editor->setSelectionForegroundColor(QColor(0, 0, 255));
    editor->setSelectionBackgroundColor(QColor(255, 255, 0));
    editor->setWrapMode(QsciScintilla::WrapNone);
    // Must follow setLexer, because SetEditorFont finds the lexer through the editor.
    SetEditorFont(editor, lexer->BaseFont());
    return lexer;
}

bool HasSelection(QsciScintilla* editor) {
    // Scintilla answers 1 for an empty selection, so 0 means that something is selected.
    return editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0;
}

QString SelectionOrText(QsciScintilla* editor) {
    return HasSelection(editor) ? editor->selectedText() : editor->text();
}

void SetEditorFont(QsciScintilla* editor, const QFont& font) {
    // Styled text takes its font from the lexer. Without a TsqlLexer the cast gives null and only
    // the editor and margin fonts change.
    if (auto* lexer = qobject_cast<TsqlLexer*>(editor->lexer())) lexer->SetBaseFont(font);
    editor->setFont(font);
    editor->setMarginsFont(font);
}
