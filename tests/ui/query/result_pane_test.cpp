/*
 * Drives one text pane with key events and direct calls, then reads back its text, caret,
 * selection and the clipboard; every step starts from the state the step before it left, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "../../dblib/expected_text.h"
#include "ui/query/result_pane.h"

namespace {

using Pos = ResultTextPane::Pos;

TEST(ResultTextPane, SelectCopyAndKeys) {
    ResultTextPane pane;
    pane.resize(400, 200);
    pane.show();
    pane.AppendBlock("first line\nsecond");
    pane.AppendBlock("third\tcolumn");
    EXPECT_EQ(pane.Text(), "first line\nsecond\nthird\tcolumn\n");
    EXPECT_EQ(pane.Caret(), Pos{});  // the caret stays at the top while lines come

    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Down);
    QTest::keyClick(&pane, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(pane.selectedText(), "second");
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "second");
    QTest::keyClick(&pane, Qt::Key_Right);  // past the end of a line: the next one
    EXPECT_EQ(pane.Caret(), (Pos{2, 0}));
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pane.selectedText(), "first line\nsecond\nthird\tcolumn");

    EXPECT_TRUE(pane.Find("COLUMN", Pos{}, false, true));
    // Positions count from 0: "third" fills columns 0 to 4 and the tab column 5, so the match
    // starts at 6.
    EXPECT_EQ(pane.SelectionStart(), (Pos{2, 6}));
    pane.ReplaceSelection("col");
    EXPECT_EQ(pane.Lines().Line(2).toString(), "third\tcol");
    // A line number past the end lands on the last line, index 2 of three.
    pane.GoToLine(99);
    EXPECT_EQ(pane.Caret(), (Pos{2, 0}));
    pane.clear();
    EXPECT_TRUE(pane.IsEmpty());
    EXPECT_EQ(pane.Text(), "");
}

}  // namespace
