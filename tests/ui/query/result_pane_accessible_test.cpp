#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include "ui/query/result_pane.h"

namespace {

using Pos = ResultTextPane::Pos;

// What a screen reader gets from the pane: its whole text, the caret and the selection, by
// character offsets in the text with a line break after every line.
TEST(ResultPaneAccessibility, TextCaretAndSelectionThroughQAccessible) {
    ResultTextPane pane;
    pane.resize(400, 200);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.AppendBlock(QStringLiteral("name   city\n------ ------\n東京   Tokyo"));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&pane);
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().multiLine);
    const QString whole = pane.Text();
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    EXPECT_EQ(iface->text(QAccessible::Value), whole);
    EXPECT_EQ(text->text(7, 11), "city");
    EXPECT_EQ(text->text(9, 14), "ty\n--");  // across a line break

    pane.SetSelection(Pos{2, 0}, Pos{2, 2});
    EXPECT_EQ(text->cursorPosition(), 28);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), "東京");

    // Set from outside: the pane follows.
    text->setSelection(0, 7, 11);
    EXPECT_EQ(pane.selectedText(), "city");
    text->setCursorPosition(12);
    EXPECT_EQ(pane.Caret(), (Pos{1, 0}));
    EXPECT_EQ(text->selectionCount(), 0);

    // Where a character is, and which one is under a point.
    const QRect rect = text->characterRect(7);
    EXPECT_EQ(text->offsetAtPoint(rect.center()), 7);
    pane.clear();
    EXPECT_EQ(text->characterCount(), 0);
}

// Wide (CJK) characters take more than one cell: the selection and caret go where the font
// drew them. Rendered, the selection over the "x" after two of them holds the x's ink, and
// nothing is drawn to the right of it.
TEST(ResultPaneWideCharacters, SelectionCoversTheCharactersAsDrawn) {
    ResultTextPane pane;
    QFont font(QStringLiteral("DejaVu Sans Mono"), 12);
    font.setStyleHint(QFont::TypeWriter);
    pane.setFont(font);
    const QFontMetrics metrics(pane.font());
    if (metrics.horizontalAdvance(QStringLiteral("東")) < metrics.horizontalAdvance('M') * 3 / 2)
        GTEST_SKIP() << "no font with wide CJK glyphs here";
    pane.resize(400, 120);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.AppendBlock(QStringLiteral("東京x"));
    pane.SetSelection(Pos{0, 2}, Pos{0, 3});
    QApplication::processEvents();

    const QRect selected = pane.CharacterRect(Pos{0, 2});
    const QImage image = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor highlight = pane.palette().color(QPalette::Highlight);
    const QColor base = pane.viewport()->palette().color(QPalette::Window);
    auto ink = [&](int x, int y) {
        const QColor c = image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
        return c != highlight && c != base;
    };
    int inkInside = 0, inkRight = 0, highlighted = 0;
    for (int y = selected.top(); y <= selected.bottom(); ++y) {
        for (int x = selected.left() + 1; x < selected.right(); ++x) inkInside += ink(x, y);
        for (int x = selected.right() + 2; x < selected.right() + 40; ++x) inkRight += ink(x, y);
        highlighted += image.pixelColor(QPoint(selected.center().x(), y)) == highlight;
    }
    EXPECT_GT(highlighted, 0);
    EXPECT_GT(inkInside, 0) << "the x is drawn inside its selection";
    EXPECT_EQ(inkRight, 0) << "nothing is drawn right of the last character";
    // The caret after the wide characters is where the x starts, and a click there finds it.
    EXPECT_EQ(pane.PosAtPoint(QPoint(selected.left() + 1, selected.center().y())), (Pos{0, 2}));
    EXPECT_GT(selected.left(), 3 * metrics.horizontalAdvance('M'));  // not two cells
}

}  // namespace
