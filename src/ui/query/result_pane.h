#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

#include "workspace/result_lines.h"

// The read-only result pane: fixed-pitch text, no wrap, both scroll bars, a caret and a
// selection (mouse and keyboard), copy. It draws only the lines in view from ResultLines, so
// millions of lines cost their text and little more, and adding a block is one append.
class ResultTextPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Pos = ResultLines::Pos;

    explicit ResultTextPane(QWidget* parent = nullptr);

    void AppendBlock(const QString& lines);
    void clear();
    // Shows these lines instead (a query set's stored result); the caret goes to the top.
    void SetLines(const ResultLines& lines);
    const ResultLines& Lines() const { return lines_; }
    bool IsEmpty() const { return lines_.IsEmpty(); }
    // Each line followed by "\n"; "" when empty.
    QString Text() const { return lines_.Text(); }

    Pos Caret() const { return caret_; }
    Pos SelectionStart() const { return std::min(anchor_, caret_); }
    Pos SelectionEnd() const { return std::max(anchor_, caret_); }
    bool HasSelection() const { return anchor_ != caret_; }
    QString selectedText() const;
    void SetSelection(Pos anchor, Pos caret);
    // Puts the caret at the start of a line (from 0; beyond the end: the last line).
    void GoToLine(qsizetype line);
    // Searches toward the end from `from`; selects what it finds.
    bool Find(const QString& text, Pos from, bool matchCase, bool wholeWord);
    void ReplaceSelection(const QString& text);
    void EnsureCaretVisible();
    // Where the character at p is drawn, in the viewport; the position under a viewport point.
    QRect CharacterRect(Pos p) const;
    Pos PosAtPoint(const QPoint& point) const { return PosAt(point); }
    // Counts every change of the lines, for those who keep something computed from them.
    quint64 Revision() const { return revision_; }

public slots:
    void copy();
    void cut() { copy(); }  // the pane is read-only
    void paste() {}
    void selectAll();

signals:
    void cursorPositionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void UpdateScrollBars();
    Pos PosAt(const QPoint& point) const;
    Pos Clamp(Pos p) const;
    void MoveCaret(Pos to, bool keepAnchor);
    // Tabs stop every 8 columns on screen.
    QString Shown(QStringView line) const;
    qsizetype ShownColumn(QStringView line, qsizetype column) const;
    qsizetype ColumnAtShown(QStringView line, qsizetype shown) const;
    // Pixels from the line's start to its column: whole cells for plain text, the font's own
    // advances where wide (CJK) or combining characters make cells uneven.
    int XOf(QStringView line, qsizetype column) const;
    qsizetype ColumnAtX(QStringView line, int x) const;
    // Widens the scroll range for a drawn line that is wider than its characters' cells.
    void NoteLineWidth(int width);
    void NotifyAccessibleCaret();
    void NotifyAccessibleText();
    int LinesInView() const;
    // Lines that land in view are drawn once per interval, however many blocks arrive.
    void ScheduleRepaint();

    ResultLines lines_;
    QTimer repaint_;
    Pos anchor_;
    Pos caret_;
    int lineHeight_ = 1;
    int charWidth_ = 1;
    int ascent_ = 0;
    int widestDrawn_ = 0;       // pixels, of uneven lines seen so far
    qsizetype characters_ = 0;  // of Text(), for the accessibility events
    quint64 revision_ = 0;
};
