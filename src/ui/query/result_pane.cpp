/*
 * Draws query output as fixed-pitch lines and turns mouse, keyboard and accessibility positions
 * into places in the text. Text enters through AppendBlock or SetLines into lines_, which adjust
 * the scroll ranges and ask for a repaint; paintEvent then reads only the rows at the current
 * scroll values. Input goes the other way: PosAt or keyPressEvent makes a Pos, and MoveCaret
 * clamps it, scrolls to it and tells listeners. Drawing and hit testing share XOf and ColumnAtX,
 * so a click lands where the character was painted. Each change of the lines raises revision_, on
 * which offsets computed elsewhere depend.
 */
#include "ui/query/result_pane.h"

#include <QAccessible>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "ui/query/result_pane_accessible.h"

namespace {

constexpr int kTab = 8;
constexpr int kMargin = 4;
// Often enough to look live, seldom enough that a long result is not drawn once per line.
constexpr int kRepaintMs = 30;

// Characters that take one cell of a fixed-pitch font each; others (CJK, combining marks,
// surrogates) are measured.
bool EvenCells(QStringView line) {
    // One character from U+0300 up makes the whole line uneven, except U+FEFF, which counts as a
    // cell. Tabs pass as even, because ShownColumn turns them into whole cells.
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u >= 0x0300 && u != 0xFEFF) return false;
    }
    return true;
}

}  // namespace

// The order matters for changeEvent(nullptr): it sets the font metrics by hand, since no font
// change has been reported yet and the scroll ranges need them.
ResultTextPane::ResultTextPane(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallResultPaneAccessibility();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    // Automatic filling paints with the Window role, so that role takes the Base colour of text
    // fields. paintEvent relies on this fill and never clears the background itself.
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    viewport()->setPalette(p);
    changeEvent(nullptr);
    repaint_.setSingleShot(true);
    repaint_.setInterval(kRepaintMs);
    connect(&repaint_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    // Rows and columns are placed from the scroll values at paint time, so a scroll needs no more
    // than an update of the viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

// Recomputes the cell size and all that follows from it. A null event is the constructor's call
// and must not reach the base class.
void ResultTextPane::changeEvent(QEvent* event) {
    if (event) QAbstractScrollArea::changeEvent(event);
    if (!event || event->type() == QEvent::FontChange) {
        QFontMetrics fm(font());
        // Both sizes are divisors in LinesInView and ColumnAtX, so they stay at least 1 even for a
        // font that reports 0.
        lineHeight_ = std::max(1, fm.lineSpacing());
        charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
        ascent_ = fm.ascent();
        UpdateScrollBars();
        viewport()->update();
    }
}

// Takes lines joined by line breaks, without a break after the last one.
void ResultTextPane::AppendBlock(const QString& lines) {
    ++revision_;
    // The block's first line decides: a block that starts in view is drawn even when it
    // runs on far below it. Lines below the view cost nothing now.
    const qsizetype first = lines_.Count();
    lines_.AppendBlock(lines);
    // The old total is the offset at which a screen reader sees the new text inserted, so it is
    // kept before the count grows.
    const qsizetype before = characters_;
    // The block's inner breaks are already in its size; the 1 is the break after its last line.
    // "a\nb" adds 4, the length of "a\nb\n".
    characters_ += lines.size() + 1;
    if (QAccessible::isActive()) {
        // A screen reader hears of the new lines by block, never by line.
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(before),
                                            lines + QLatin1Char('\n'));
        QAccessible::updateAccessibility(&inserted);
    }
    UpdateScrollBars();
    if (first <= verticalScrollBar()->value() + LinesInView()) ScheduleRepaint();
}

void ResultTextPane::ScheduleRepaint() {
    // A running timer is left alone. Restarting it on each block would put the repaint off for as
    // long as blocks arrive faster than the interval.
    if (!repaint_.isActive()) repaint_.start();
}

void ResultTextPane::SetLines(const ResultLines& lines) {
    // Resets the count, caret, selection and scroll position, which belong to the old lines. The
    // loop below relies on characters_ starting from 0.
    clear();
    ++revision_;
    lines_ = lines;
    for (qsizetype i = 0; i < lines_.Count(); ++i) characters_ += lines_.Line(i).size() + 1;
    NotifyAccessibleText();
    UpdateScrollBars();
    viewport()->update();
}

void ResultTextPane::clear() {
    ++revision_;
    // Without this the horizontal range would stay as wide as the widest uneven line of the old
    // text.
    widestDrawn_ = 0;
    characters_ = 0;
    lines_.Clear();
    NotifyAccessibleText();
    anchor_ = caret_ = Pos{};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    emit cursorPositionChanged();
}

int ResultTextPane::LinesInView() const {
    // Counts whole lines only, and at least 1, so paging and the scroll range still work in a pane
    // lower than one line.
    return std::max(1, viewport()->height() / lineHeight_);
}

// Must run after any change of the lines, the font or the viewport size. The vertical range ends
// where the last line is the lowest whole row: 100 lines with 20 in view give 0 to 80.
void ResultTextPane::UpdateScrollBars() {
    const qsizetype count = lines_.Count();
    verticalScrollBar()->setRange(0,
                                  static_cast<int>(std::max<qsizetype>(0, count - LinesInView())));
    verticalScrollBar()->setPageStep(LinesInView());
    verticalScrollBar()->setSingleStep(1);
    // Takes the wider of two measures, each with two spare cells: the longest line in cells, and
    // the widest uneven line drawn so far in pixels. With a MaxLength() of 100, 8-pixel cells and
    // a 600-pixel viewport, the width is 102 * 8 + 8 = 824 and the range ends at 224.
    const qsizetype width =
        std::max<qsizetype>((lines_.MaxLength() + 2) * charWidth_, widestDrawn_ + 2 * charWidth_) +
        2 * kMargin;
    horizontalScrollBar()->setRange(
        0, static_cast<int>(std::max<qsizetype>(0, width - viewport()->width())));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(charWidth_);
}

void ResultTextPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Replaces each tab by the spaces up to the next multiple of 8: after "ab" a tab becomes 6 spaces.
// ShownColumn must follow the same rule, or the caret would drift from the drawn text.
QString ResultTextPane::Shown(QStringView line) const {
    if (!line.contains(QLatin1Char('\t'))) return line.toString();
    QString shown;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            shown += QString(kTab - shown.size() % kTab, QLatin1Char(' '));
        else
            shown += c;
    }
    return shown;
}

// Counts the cells before a column: in "ab\tc" column 3, the "c", is at cell 8. A column past the
// end counts one cell for each step beyond it.
qsizetype ResultTextPane::ShownColumn(QStringView line, qsizetype column) const {
    qsizetype shown = 0;
    for (qsizetype i = 0; i < std::min(column, line.size()); ++i)
        shown = line[i] == QLatin1Char('\t') ? (shown / kTab + 1) * kTab : shown + 1;
    return shown + std::max<qsizetype>(0, column - line.size());
}

// The inverse of ShownColumn, rounding within a tab to its nearer edge. In "a\tb" the tab covers
// cells 1 to 7: cell 4 gives column 1, before the tab, and cell 5 gives column 2, after it. Cells
// past the text give the line's length.
qsizetype ResultTextPane::ColumnAtShown(QStringView line, qsizetype shown) const {
    qsizetype at = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        qsizetype next = line[i] == QLatin1Char('\t') ? (at / kTab + 1) * kTab : at + 1;
        if (shown < next) return shown - at > (next - at) / 2 ? i + 1 : i;
        at = next;
    }
    return line.size();
}

int ResultTextPane::XOf(QStringView line, qsizetype column) const {
    const qsizetype cells = ShownColumn(line, column);
    // Tests the whole line and not just the part before the column, so that all columns of a line
    // are measured in the same way.
    if (EvenCells(line)) return static_cast<int>(cells) * charWidth_;
    const QString shown = Shown(line.left(std::min(column, line.size())));
    // Past the end of the line: whole cells.
    return QFontMetrics(font()).horizontalAdvance(shown) +
           static_cast<int>(std::max<qsizetype>(0, column - line.size())) * charWidth_;
}

qsizetype ResultTextPane::ColumnAtX(QStringView line, int x) const {
    // Adding half a cell rounds to the nearer character edge: with 10-pixel cells x = 14 gives
    // cell 1 and x = 15 gives cell 2. An x left of the text counts as 0.
    if (EvenCells(line)) return ColumnAtShown(line, (std::max(0, x) + charWidth_ / 2) / charWidth_);
    // The nearer edge of the character under x; a surrogate pair is one character.
    int left = 0;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype next = i + (line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1);
        // Measures from the line's start each time instead of adding up single characters, so the
        // edges are exactly those XOf gives for caret and selection.
        const int right = XOf(line, next);
        if (x < right) return x - left > (right - left) / 2 ? next : i;
        left = right;
        i = next;
    }
    return line.size();
}

void ResultTextPane::NoteLineWidth(int width) {
    // widestDrawn_ only grows until clear(). This return also ends the cycle of paint, wider range
    // and paint again, since the same line cannot ask twice.
    if (width <= widestDrawn_) return;
    widestDrawn_ = width;
    // Not from inside the paint event: the scroll bar asks for another one.
    QTimer::singleShot(0, this, &ResultTextPane::UpdateScrollBars);
}

// The result can lie outside the viewport, as nothing is cut to it. At the end of a line it is one
// cell wide, and a character without an advance of its own still gets 1 pixel.
QRect ResultTextPane::CharacterRect(Pos p) const {
    p = Clamp(p);
    const QStringView line = lines_.Line(p.line);
    const int x0 = kMargin - horizontalScrollBar()->value();
    const int a = XOf(line, p.column);
    const qsizetype next = p.column < line.size() && line[p.column].isHighSurrogate() ? 2 : 1;
    const int b = p.column < line.size() ? XOf(line, p.column + next) : a + charWidth_;
    const int y = static_cast<int>(p.line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(x0 + a, y, std::max(1, b - a), lineHeight_);
}

void ResultTextPane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const qsizetype first = verticalScrollBar()->value();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const Pos from = SelectionStart(), to = SelectionEnd();
    const QPalette& pal = palette();
    // The extra row is the line cut off by the lower edge.
    const int rows = LinesInView() + 1;
    for (int row = 0; row < rows; ++row) {
        const qsizetype i = first + row;
        if (i >= lines_.Count()) break;
        const QStringView line = lines_.Line(i);
        const int y = row * lineHeight_;
        if (HasSelection() && i >= from.line && i <= to.line) {
            const int a = i == from.line ? XOf(line, from.column) : 0;
            // A selected line break shows as one cell after the text.
            const int b = i == to.line ? XOf(line, to.column) : XOf(line, line.size()) + charWidth_;
            painter.fillRect(QRect(x0 + a, y, b - a, lineHeight_), pal.color(QPalette::Highlight));
        }
        if (!line.isEmpty()) {
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(QPoint(x0, y + ascent_), Shown(line));
            // Uneven lines are measured only when drawn, so the horizontal range may still grow
            // while the user scrolls down.
            if (!EvenCells(line)) NoteLineWidth(XOf(line, line.size()));
        }
    }
    if (hasFocus() && caret_.line >= first && caret_.line < first + rows) {
        const int x = x0 + XOf(lines_.Line(caret_.line), caret_.column);
        const int y = static_cast<int>(caret_.line - first) * lineHeight_;
        painter.fillRect(QRect(x, y, 1, lineHeight_), pal.color(QPalette::Text));
    }
}

// Brings a position into the text. The line comes first, because the column's limit is that line's
// length; a column equal to the length is valid and means the end of the line. Without lines the
// result is a default Pos.
ResultTextPane::Pos ResultTextPane::Clamp(Pos p) const {
    if (lines_.IsEmpty()) return {};
    p.line = std::clamp<qsizetype>(p.line, 0, lines_.Count() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, lines_.Line(p.line).size());
    return p;
}

ResultTextPane::Pos ResultTextPane::PosAt(const QPoint& point) const {
    Pos p;
    // Above or below the view while dragging: the line beyond it, so the view follows.
    const int y = point.y();
    // Plain division would put y = -1 in row 0. With 16-pixel lines, -1 to -15 give row -1 and -16
    // gives row -2.
    const qsizetype row = y >= 0 ? y / lineHeight_ : -1 - (-y) / lineHeight_;
    p.line = verticalScrollBar()->value() + row;
    p = Clamp(p);
    const int x = point.x() - kMargin + horizontalScrollBar()->value();
    p.column = ColumnAtX(lines_.Line(p.line), x);
    return p;
}

// The common path for moving the caret, and the one that clamps, scrolls, repaints and notifies.
// Callers may therefore pass positions outside the text. keepAnchor extends the selection;
// otherwise it collapses to the caret.
void ResultTextPane::MoveCaret(Pos to, bool keepAnchor) {
    caret_ = Clamp(to);
    if (!keepAnchor) anchor_ = caret_;
    EnsureCaretVisible();
    viewport()->update();
    NotifyAccessibleCaret();
    emit cursorPositionChanged();
}

// The caret may lie before the anchor; SelectionStart and SelectionEnd put them in order. The
// anchor is set first, since MoveCaret already reports the selection.
void ResultTextPane::SetSelection(Pos anchor, Pos caret) {
    anchor_ = Clamp(anchor);
    MoveCaret(caret, true);
}

void ResultTextPane::EnsureCaretVisible() {
    QScrollBar* v = verticalScrollBar();
    if (caret_.line < v->value())
        v->setValue(static_cast<int>(caret_.line));
    else if (caret_.line >= v->value() + LinesInView())
        v->setValue(static_cast<int>(caret_.line - LinesInView() + 1));
    QScrollBar* h = horizontalScrollBar();
    const int x = XOf(lines_.Line(caret_.line), caret_.column);
    if (x < h->value())
        h->setValue(std::max(0, x - 4 * charWidth_));
    else if (x > h->value() + viewport()->width() - 2 * kMargin - charWidth_)
        h->setValue(x - viewport()->width() + 4 * charWidth_);
}

QString ResultTextPane::selectedText() const {
    return HasSelection() ? lines_.Between(SelectionStart(), SelectionEnd()) : QString();
}

void ResultTextPane::NotifyAccessibleText() {
    if (!QAccessible::isActive()) return;
    // The whole text changed: the reader asks again for what it needs.
    QAccessibleTextUpdateEvent updated(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&updated);
}

void ResultTextPane::NotifyAccessibleCaret() {
    if (!QAccessible::isActive()) return;
    // Building the offsets walks over all lines, which is why the check for an active reader comes
    // first.
    const ResultPaneOffsets offsets(*this);
    const int caret = offsets.Offset(caret_);
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
    QAccessibleTextSelectionEvent selected(this, offsets.Offset(SelectionStart()),
                                           offsets.Offset(SelectionEnd()));
    selected.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selected);
}

void ResultTextPane::copy() {
    if (HasSelection()) QApplication::clipboard()->setText(selectedText());
}

// Sets the caret directly and not through MoveCaret, so the view stays where it is instead of
// jumping to the last line.
void ResultTextPane::selectAll() {
    if (lines_.IsEmpty()) return;
    const qsizetype last = lines_.Count() - 1;
    anchor_ = Pos{};
    caret_ = Pos{last, lines_.Line(last).size()};
    viewport()->update();
    NotifyAccessibleCaret();
    emit cursorPositionChanged();
}

void ResultTextPane::GoToLine(qsizetype line) {
    if (lines_.IsEmpty()) return;
    MoveCaret(Pos{std::min(line, lines_.Count() - 1), 0}, false);
}

// The caret ends up behind the match and the anchor at its start. Without a match the selection
// and the view stay as they are.
bool ResultTextPane::Find(const QString& text, Pos from, bool matchCase, bool wholeWord) {
    std::optional<Pos> found = lines_.Find(text, from, matchCase, wholeWord);
    if (!found) return false;
    SetSelection(*found, Pos{found->line, found->column + text.size()});
    return true;
}

// Works within one line; a selection across lines is left unchanged. With nothing selected the
// text is inserted at the caret.
void ResultTextPane::ReplaceSelection(const QString& text) {
    const Pos from = SelectionStart(), to = SelectionEnd();
    if (lines_.IsEmpty() || from.line != to.line) return;
    ++revision_;
    lines_.ReplaceInLine(from.line, from.column, to.column, text);
    // Only the difference counts: 5 characters in place of 3 add 2.
    characters_ += text.size() - (to.column - from.column);
    NotifyAccessibleText();
    UpdateScrollBars();
    MoveCaret(Pos{from.line, from.column + text.size()}, false);
}

void ResultTextPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    MoveCaret(PosAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

// A drag keeps the anchor of the press. Above or below the view PosAt gives lines outside it, and
// MoveCaret scrolls to them.
void ResultTextPane::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) MoveCaret(PosAt(event->position().toPoint()), true);
}

// Widens the clicked position both ways over letters, digits and underscores. In "id = a_1" a
// click at column 6 selects columns 5 to 8. Between two other characters neither end moves and the
// selection is empty.
void ResultTextPane::mouseDoubleClickEvent(QMouseEvent* event) {
    Pos p = PosAt(event->position().toPoint());
    QStringView line = lines_.Line(p.line);
    auto word = [&](qsizetype i) {
        return i >= 0 && i < line.size() &&
               (line[i].isLetterOrNumber() || line[i] == QLatin1Char('_'));
    };
    qsizetype a = p.column, b = p.column;
    while (word(a - 1)) --a;
    while (word(b)) ++b;
    SetSelection(Pos{p.line, a}, Pos{p.line, b});
}

void ResultTextPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &ResultTextPane::copy);
    // The menu and its actions live only while it is open, so these shortcuts serve as labels;
    // keyPressEvent handles the keys at other times.
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(HasSelection());
    QAction* all = menu.addAction(tr("Select &All"), this, &ResultTextPane::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!IsEmpty());
    menu.exec(event->globalPos());
}

void ResultTextPane::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    Pos p = caret_;
    const qsizetype lineLength = lines_.Line(p.line).size();
    switch (event->key()) {
        case Qt::Key_Left:
            if (p.column > 0)
                --p.column;
            else if (p.line > 0)
                p = Pos{p.line - 1, lines_.Line(p.line - 1).size()};
            break;
        case Qt::Key_Right:
            if (p.column < lineLength)
                ++p.column;
            else if (p.line + 1 < lines_.Count())
                p = Pos{p.line + 1, 0};
            break;
        case Qt::Key_Up:
            --p.line;
            break;
        case Qt::Key_Down:
            ++p.line;
            break;
        case Qt::Key_PageUp:
            p.line -= LinesInView();
            break;
        case Qt::Key_PageDown:
            p.line += LinesInView();
            break;
        case Qt::Key_Home:
            p = ctrl ? Pos{} : Pos{p.line, 0};
            break;
        case Qt::Key_End:
            p = ctrl ? Pos{lines_.Count() - 1, lines_.Line(lines_.Count() - 1).size()}
                     : Pos{p.line, lineLength};
            break;
        default:
            // Keys without a meaning here go to the base class and leave caret and selection
            // alone.
            return QAbstractScrollArea::keyPressEvent(event);
    }
    MoveCaret(p, shift);
}
