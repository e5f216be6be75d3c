#pragma once

#include <QFont>

#include "workspace/tsql_highlight.h"

class QsciScintilla;
class TsqlLexer;

// Prepares a Transact-SQL editor: our lexer (owned by the editor), fixed-pitch font, a margin
// line at column 80, tabs of 4, auto-indent, selection blue on yellow, UTF-8 with "\n" line
// ends. Returns the lexer.
TsqlLexer* SetUpTsqlEditor(QsciScintilla* editor,
                           tsql::LineComment comment = tsql::LineComment::DoubleDash);
// Whether the editor has a selection now. QsciScintilla::hasSelectedText() keeps saying yes
// after the user typed over a selection, so ask Scintilla itself.
bool HasSelection(QsciScintilla* editor);
// The selection, or the whole text when nothing is selected.
QString SelectionOrText(QsciScintilla* editor);
// Changes the editor's font (every class keeps its bold or italic).
void SetEditorFont(QsciScintilla* editor, const QFont& font);
