/*
 * Checks the Transact-SQL lexer inside a real QsciScintilla editor set up by SetUpTsqlEditor. The
 * tests set a text, have it styled and compare the style at chosen byte positions, including
 * comments and strings that run over a line end. They also check colours, fonts and editor
 * settings.
 */
#include <gtest/gtest.h>

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "ui/editor/editor_setup.h"
#include "ui/editor/tsql_lexer.h"

namespace {

using tsql::Style;

// The style the editor gives each byte, after styling the whole text.
int StyleAt(QsciScintilla& editor, int position) {
    // The range from 0 to -1 means the whole document. Styling is forced here because Scintilla
    // otherwise does it only when needed, for example for painting.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    return static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                                 static_cast<unsigned long>(position)));
}

TEST(TsqlLexer, StylesTheEditorAcrossLines) {
    QsciScintilla editor;
    SetUpTsqlEditor(&editor);
    // Positions count from 0 with one byte for each newline: the first line fills 0 to 12, its
    // newline is 13, and the block comment opens at 14.
    editor.setText("select x -- c\n/* a\nb */ waitfor 'it''s\nstill' 12");
    EXPECT_EQ(StyleAt(editor, 0), int(Style::ReservedWord));
    EXPECT_EQ(StyleAt(editor, 7), int(Style::Identifier));
    EXPECT_EQ(StyleAt(editor, 10), int(Style::Comment));
    EXPECT_EQ(StyleAt(editor, 14), int(Style::Comment));  // "/*" on the next line
    EXPECT_EQ(StyleAt(editor, 19), int(Style::Comment));  // "b" inside the block comment
    EXPECT_EQ(StyleAt(editor, 24), int(Style::MsKeyword));
    EXPECT_EQ(StyleAt(editor, 32), int(Style::String));
    EXPECT_EQ(StyleAt(editor, 40), int(Style::String));  // the literal goes on
    EXPECT_EQ(StyleAt(editor, 47), int(Style::Number));

    // Closing the comment early restyles what follows.
    editor.setText("/* select\nfrom");
    EXPECT_EQ(StyleAt(editor, 10), int(Style::Comment));
    // The three inserted bytes push "from" from position 10 to 13, where it is now code and no
    // longer part of the comment.
    editor.insertAt(" */", 0, 9);
    EXPECT_EQ(StyleAt(editor, 13), int(Style::ReservedWord));
}

TEST(TsqlLexer, LookAndTheCatalogsCommentMark) {
    QsciScintilla editor;
    TsqlLexer* lexer = SetUpTsqlEditor(&editor, tsql::LineComment::DoubleSlash);
    EXPECT_EQ(lexer->description(int(Style::ReservedWord)), "Reserved word");
    EXPECT_EQ(lexer->color(int(Style::ReservedWord)), QColor(0, 0, 255));
    EXPECT_TRUE(lexer->font(int(Style::ReservedWord)).bold());
    EXPECT_TRUE(lexer->font(int(Style::Comment)).italic());
    EXPECT_EQ(lexer->color(int(Style::MsKeyword)), QColor(0, 128, 128));
    EXPECT_EQ(lexer->paper(int(Style::Symbols)), QColor(Qt::white));
    editor.setText("-- x\n// y");
    // With the double slash as comment mark, two dashes are plain symbols. The second line starts
    // at 5, so 6 is its second slash.
    EXPECT_EQ(StyleAt(editor, 0), int(Style::Symbols));
    EXPECT_EQ(StyleAt(editor, 6), int(Style::Comment));
    EXPECT_EQ(editor.edgeColumn(), 80);
    EXPECT_EQ(editor.tabWidth(), 4);
    EXPECT_TRUE(editor.autoIndent());

    // A new font must reach the lexer's styles without taking away their own bold.
    SetEditorFont(&editor, QFont("DejaVu Sans Mono", 13));
    EXPECT_EQ(lexer->font(int(Style::Default)).pointSize(), 13);
    EXPECT_TRUE(lexer->font(int(Style::ReservedWord)).bold());
}

}  // namespace
