#pragma once

class QWidget;
class QsciScintilla;

// The read-only source text pane: Transact-SQL highlighting, Courier at 8 points, tabs of
// 4, margin line at column 80.
QsciScintilla* MakeSourceTextPane(QWidget* parent);
