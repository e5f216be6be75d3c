#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "ui/editor/editor_setup.h"

namespace {

// The colours drawn where the first line's text is selected. Blue ink on yellow paper blends
// into colours whose red and green are alike, and its darkest pixels are blue; syntax colours
// (green comments, purple numbers, black names) and the palette's white are not.
struct SelectionInk {
    int yellow = 0;  // paper
    int blue = 0;    // dark pixels that are blue
    int off = 0;     // pixels that no blend of blue and yellow gives
};

SelectionInk InkOfLine(QsciScintilla& editor, int line) {
    QImage image = editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int lineHeight = editor.textHeight(line);
    const long start = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                            static_cast<unsigned long>(line));
    const int textStart = static_cast<int>(
        editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start));
    const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                          static_cast<unsigned long>(line));
    const int textEnd =
        static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, end));
    const int top = line * lineHeight;
    SelectionInk ink;
    for (int y = top; y < top + lineHeight && y < image.height(); ++y)
        for (int x = textStart; x < textEnd && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() < 40) ++ink.yellow;
            const bool dark = c.red() < 100;
            if (std::abs(c.red() - c.green()) > 40 || (dark && c.blue() < 150))
                ++ink.off;
            else if (dark)
                ++ink.blue;
        }
    return ink;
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
        editor->setCaretWidth(0);  // the caret is black
        QApplication::processEvents();
        const SelectionInk ink = InkOfLine(*editor, 0);
        EXPECT_EQ(ink.off, 0);
        EXPECT_GT(ink.blue, 0);
        EXPECT_GT(ink.yellow, 0);
        // A rectangular selection (Alt+Shift+Down) over two lines: both are drawn alike.
        editor->setText(QStringLiteral("select 42 -- a note\nselect 42 -- a note"));
        editor->setCursorPosition(0, 0);
        editor->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR, 0UL);
        editor->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET,
                              static_cast<unsigned long>(editor->text().size()));
        QApplication::processEvents();
        for (int line : {0, 1}) {
            SCOPED_TRACE(line);
            const SelectionInk rect = InkOfLine(*editor, line);
            EXPECT_EQ(rect.off, 0);
            EXPECT_GT(rect.blue, 0);
            EXPECT_GT(rect.yellow, 0);
        }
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
