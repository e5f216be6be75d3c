#pragma once

#include <QAccessibleWidget>
#include <vector>

#include "ui/query/result_pane.h"

// Character offsets into the pane's text as assistive technology counts them: every line
// followed by "\n". Built once per revision of the lines and kept by the pane's interface.
class ResultPaneOffsets {
public:
    explicit ResultPaneOffsets(const ResultTextPane& pane);
    int Offset(ResultTextPane::Pos p) const;
    ResultTextPane::Pos PosOf(int offset) const;
    int Count() const { return starts_.empty() ? 0 : static_cast<int>(starts_.back()); }

private:
    const ResultTextPane& pane_;
    std::vector<qsizetype> starts_;  // the first offset of each line, then the total
};

// The result pane to a screen reader: read-only multi-line text with its caret, selection
// and the place of each character on the screen.
class ResultPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultPaneAccessible(ResultTextPane* pane);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    ResultTextPane* Pane() const { return static_cast<ResultTextPane*>(widget()); }
    const ResultPaneOffsets& Offsets() const;

    mutable std::unique_ptr<ResultPaneOffsets> offsets_;
    mutable quint64 revision_ = 0;
};

// Registers the interface's factory with Qt, once for the process.
void InstallResultPaneAccessibility();
