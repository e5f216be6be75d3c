/*
 * Lets screen readers read the result pane, translating between its line and column positions and
 * the single character offsets that Qt's text interface uses. ResultPaneOffsets holds the start
 * offset of each line; ResultPaneAccessible keeps one such table and rebuilds it when the pane's
 * Revision() has moved on. Queries turn the pane's positions into offsets, while requests to
 * select or move the caret turn offsets into positions and go through the pane's SetSelection. The
 * factory at the end must be installed before Qt can create the interface for a pane.
 */
#include "ui/query/result_pane_accessible.h"

#include <QScrollBar>
#include <algorithm>

// Each line counts its length plus 1 for its break. The lines "ab", "" and "c" give 0, 3, 4 and,
// as a last entry, the total 6. That entry lets every line's length be found from its neighbour; a
// table with fewer than two entries means there are no lines.
ResultPaneOffsets::ResultPaneOffsets(const ResultTextPane& pane) : pane_(pane) {
    const ResultLines& lines = pane.Lines();
    starts_.reserve(static_cast<std::size_t>(lines.Count()) + 1);
    qsizetype at = 0;
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        starts_.push_back(at);
        at += lines.Line(i).size() + 1;
    }
    starts_.push_back(at);
}

int ResultPaneOffsets::Offset(ResultTextPane::Pos p) const {
    if (starts_.size() < 2) return 0;
    const qsizetype line =
        std::clamp<qsizetype>(p.line, 0, static_cast<qsizetype>(starts_.size()) - 2);
    // The 1 taken off is the line's break, so a column beyond the text gives the offset of the
    // break.
    const qsizetype length = starts_[line + 1] - starts_[line] - 1;
    return static_cast<int>(starts_[line] + std::clamp<qsizetype>(p.column, 0, length));
}

ResultTextPane::Pos ResultPaneOffsets::PosOf(int offset) const {
    if (starts_.size() < 2) return {};
    const qsizetype total = starts_.back();
    // The largest offset allowed is the last line's break, so the total itself maps to the end of
    // the last line.
    const qsizetype at = std::clamp<qsizetype>(offset, 0, total - 1);
    // The line whose start is the last at or before the offset; its "\n" ends it.
    const auto next = std::upper_bound(starts_.begin(), starts_.end() - 1, at);
    const qsizetype line = (next - starts_.begin()) - 1;
    return {line, at - starts_[line]};
}

ResultPaneAccessible::ResultPaneAccessible(ResultTextPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

void* ResultPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the interface comes before the conversion to void*, because with several base
    // classes that part of the object can have a different address.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ResultPaneAccessible::state() const {
    // The role given in the constructor is that of editable text, so the state has to say that the
    // user cannot type here.
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    state.editable = false;
    return state;
}

QString ResultPaneAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) return Pane()->Text();
    return QAccessibleWidget::text(kind);
}

// Built at the first question and kept while the lines stay the same, as a reader asks many small
// questions in a row. The reference holds only until the next rebuild.
const ResultPaneOffsets& ResultPaneAccessible::Offsets() const {
    if (!offsets_ || revision_ != Pane()->Revision()) {
        offsets_ = std::make_unique<ResultPaneOffsets>(*Pane());
        revision_ = Pane()->Revision();
    }
    return *offsets_;
}

void ResultPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // There is one selection, with index 0; any other index, or no selection, leaves both offsets
    // at 0.
    if (selectionIndex != 0 || !Pane()->HasSelection()) return;
    *startOffset = Offsets().Offset(Pane()->SelectionStart());
    *endOffset = Offsets().Offset(Pane()->SelectionEnd());
}

int ResultPaneAccessible::selectionCount() const {
    return Pane()->HasSelection() ? 1 : 0;
}

void ResultPaneAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void ResultPaneAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    const auto caret = Pane()->Caret();
    Pane()->SetSelection(caret, caret);
}

void ResultPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    // The end offset becomes the caret, so the pane scrolls to that end.
    Pane()->SetSelection(Offsets().PosOf(startOffset), Offsets().PosOf(endOffset));
}

int ResultPaneAccessible::cursorPosition() const {
    return Offsets().Offset(Pane()->Caret());
}

void ResultPaneAccessible::setCursorPosition(int position) {
    const auto p = Offsets().PosOf(position);
    Pane()->SetSelection(p, p);
}

QString ResultPaneAccessible::text(int startOffset, int endOffset) const {
    const int count = characterCount();
    // The start is limited first, since it is the lower bound for the end. A negative end means
    // the end of the text.
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = endOffset < 0 ? count : std::clamp(endOffset, startOffset, count);
    if (startOffset == endOffset) return QString();
    QString between =
        Pane()->Lines().Between(Offsets().PosOf(startOffset), Offsets().PosOf(endOffset));
    // The end after the last line's break: PosOf stops before that break.
    if (endOffset == count) between += QLatin1Char('\n');
    return between;
}

int ResultPaneAccessible::characterCount() const {
    return Offsets().Count();
}

QRect ResultPaneAccessible::characterRect(int offset) const {
    const QRect inView = Pane()->CharacterRect(Offsets().PosOf(offset));
    return QRect(Pane()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int ResultPaneAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inView = Pane()->viewport()->mapFromGlobal(point);
    // Needed because PosAtPoint moves any point to the nearest text and would give an offset even
    // for a point outside the pane.
    if (!Pane()->viewport()->rect().contains(inView)) return -1;
    return Offsets().Offset(Pane()->PosAtPoint(inView));
}

// Scrolling is done by selecting the range, so the user's caret and selection change too.
void ResultPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
    Pane()->SetSelection(Offsets().PosOf(startIndex), Offsets().PosOf(endIndex));
}

QString ResultPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run of plain text without attributes.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    // The name check makes the static_cast valid. For other classes the null result lets Qt go on
    // to its other factories.
    if (className == QLatin1String("ResultTextPane") && object && object->isWidgetType())
        return new ResultPaneAccessible(static_cast<ResultTextPane*>(object));
    return nullptr;
}

}  // namespace

void InstallResultPaneAccessibility() {
    // Each pane's constructor calls this, but the static initialiser runs once per program, so the
    // factory is not registered again.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
