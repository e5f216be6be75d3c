#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "ui/editor/editor_setup.h"

namespace {

// The colours drawn where the first line's text is selected: every pixel a blend of yellow
// paper and blue ink has red and green alike; syntax colours (green comments, purple
// numbers) do not. Returns the number of pixels that are neither, and counts the yellow ones.
int PixelsOffBlueOnYellow(QsciScintilla& editor, int& yellow) {
    QImage image = editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int lineHeight = editor.textHeight(0);
    const int textStart = static_cast<int>(editor.SendScintilla(
        QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L));
    const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0UL);
    const int textEnd = static_cast<int>(editor.SendScintilla(
        QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, end));
    int off = 0;
    yellow = 0;
    for (int y = 0; y < lineHeight && y < image.height(); ++y)
        for (int x = textStart; x < textEnd && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() < 40) ++yellow;
            if (std::abs(c.red() - c.green()) > 40) ++off;
        }
    return off;
}

// Selected text is blue on yellow whatever its syntax colour, also inside a parent with a
// style sheet (the query window's page control has one) and without the focus.
TEST(EditorSelection, BlueOnYellowOverSyntaxColours) {
    for (bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "inside a style sheet" : "plain");
        QWidget page;
        if (styled) page.setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
        auto* editor = new QsciScintilla(&page);
        SetUpTsqlEditor(editor);
        (new QVBoxLayout(&page))->addWidget(editor);
        page.resize(500, 200);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        editor->setText(QStringLiteral("select 42 -- a note"));
        // A desktop theme that changes the palette after start-up.
        QPalette theme = QApplication::palette();
        theme.setColor(QPalette::Highlight, Qt::darkCyan);
        theme.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(theme);
        editor->selectAll();
        QApplication::processEvents();
        int yellow = 0;
        EXPECT_EQ(PixelsOffBlueOnYellow(*editor, yellow), 0);
        EXPECT_GT(yellow, 0);
    }
}

// Typing over a selection leaves no selection behind, whichever way it was made.
TEST(EditorSelection, TypingOverASelectionLeavesNone) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
                          Case{"Shift+Home", Qt::Key_Home, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.name);
        QsciScintilla editor;
        SetUpTsqlEditor(&editor);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.setText(QStringLiteral("select 1 as old"));
        editor.setCursorPosition(0, 15);
        QTest::keyClick(&editor, c.key, c.modifiers);
        ASSERT_TRUE(HasSelection(&editor));
        EXPECT_EQ(SelectionOrText(&editor), "select 1 as old");
        QTest::keyClicks(&editor, QStringLiteral("select 42 as answer"));
        EXPECT_FALSE(HasSelection(&editor));
        EXPECT_EQ(SelectionOrText(&editor), "select 42 as answer");
    }
}

}  // namespace
