#pragma once

class QWidget;
class QsciScintilla;

// The read-only source text pane: the query editor's Transact-SQL set-up (highlighting, tabs
// of 4, margin line at column 80) in Courier at 8 points.
QsciScintilla* MakeSourceTextPane(QWidget* parent);
