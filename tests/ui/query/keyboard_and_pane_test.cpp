// What a user meets at the keyboard: the editor has it when a window opens, after a switch of
// query set and on the Query page; the tool buttons never take it; typing over a selection
// runs what was typed. And the result pane draws a long result as it arrives.
#include <Qsci/qsciscintilla.h>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <utility>

#include "ui/query/result_pane.h"
#include "ui/support/ui_session.h"

namespace {

class KeyboardAndPane : public UiSession {};

// The editor is the window's focus widget (the one that gets the keyboard when the window is
// active) at each of the moments a user starts typing.
TEST_F(KeyboardAndPane, TheEditorHasTheKeyboard) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    QsciScintilla* editor = w->Editor();
    for (const char* name :
         {"btnNewQuery", "btnOpen", "btnSave", "btnOption", "btnClear", "btnRunQuery",
          "btnStopQuery", "btnCatalog", "btnNoExecute", "btnShowStat"})
        EXPECT_EQ(w->findChild<QToolButton*>(QString::fromLatin1(name))->focusPolicy(), Qt::NoFocus)
            << name;
    EXPECT_EQ(w->focusWidget(), editor) << "a new window";

    auto* queries = w->findChild<QComboBox*>(QStringLiteral("cmbQueries"));
    w->ShowPage(TfrmWork::Page::Result);
    w->findChild<QWidget*>(QStringLiteral("txtAnswer"))->setFocus();
    w->ShowPage(TfrmWork::Page::Query);
    EXPECT_EQ(w->focusWidget(), editor) << "the Query page shown";

    queries->setFocus();
    w->btnNewQueryClick();
    EXPECT_EQ(w->focusWidget(), editor) << "a new query set";
    queries->setFocus();
    w->cmbQueriesClick(0);
    EXPECT_EQ(w->focusWidget(), editor) << "a query set switched";

    // On the Result page the keyboard goes to the pane, never to the hidden editor, where
    // typing would change the script out of sight.
    QWidget* pane = w->findChild<QWidget*>(QStringLiteral("txtAnswer"));
    w->ShowPage(TfrmWork::Page::Result);
    EXPECT_EQ(w->focusWidget(), pane) << "the Result page shown";
    for (auto [what, act] : {std::pair<const char*, std::function<void()>>{
                                 "a query set switched", [&] { w->cmbQueriesClick(1); }},
                             {"a new query set", [&] { w->btnNewQueryClick(); }}}) {
        queries->setFocus();
        act();
        EXPECT_EQ(w->ActivePage(), TfrmWork::Page::Result) << what;
        EXPECT_EQ(w->focusWidget(), pane) << what << " on the Result page";
    }
}

// Ctrl+A or Shift+Home, then typing, then Execute: what was typed runs (QScintilla still
// said there was a selection, and the run took its empty text).
TEST_F(KeyboardAndPane, TypingOverASelectionRunsWhatWasTyped) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    QsciScintilla* editor = w->Editor();
    auto* queries = w->findChild<QComboBox*>(QStringLiteral("cmbQueries"));
    for (const Case& c : {Case{"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
                          Case{"Shift+Home", Qt::Key_Home, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.name);
        w->ShowPage(TfrmWork::Page::Query);
        editor->setText(QStringLiteral("select 1 as old_answer"));
        editor->setCursorPosition(0, 22);
        QTest::keyClick(editor, c.key, c.modifiers);
        QTest::keyClicks(editor, QStringLiteral("select 42 as answer"));
        ASSERT_TRUE(RunAndWait(w));
        EXPECT_NE(w->ResultText().indexOf(QStringLiteral("answer")), -1)
            << w->ResultText().toStdString();
        EXPECT_NE(w->ResultText().indexOf(QStringLiteral("42")), -1);
        EXPECT_EQ(queries->currentText(), "#1 select 42 as answer...");
    }
    // A selection that is still there runs alone.
    w->ShowPage(TfrmWork::Page::Query);
    editor->setText(QStringLiteral("select 1 as one\nselect 2 as two"));
    editor->setSelection(1, 0, 1, 15);
    ASSERT_TRUE(RunAndWait(w));
    EXPECT_EQ(w->ResultText().indexOf(QStringLiteral("one")), -1);
    EXPECT_NE(w->ResultText().indexOf(QStringLiteral("two")), -1);
}

// Counts the times a pane's lines are drawn (paints while it is empty do not count), and the
// most lines it held at a paint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(ResultTextPane* pane) : pane_(pane) {
        pane->viewport()->installEventFilter(this);
    }
    int paints = 0;
    qsizetype linesDrawn = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !pane_->IsEmpty()) {
            ++paints;
            linesDrawn = std::max(linesDrawn, pane_->Lines().Count());
        }
        return false;
    }

private:
    ResultTextPane* pane_;
};

// A block of lines that starts in view is drawn without a click, however far below the view
// it runs; the view stays at the top and the scroll bar covers every line.
TEST_F(KeyboardAndPane, APaneDrawsLongBlocksAsTheyArrive) {
    for (int lines : {30, 1000, 100000}) {
        SCOPED_TRACE(lines);
        ResultTextPane pane;
        pane.resize(500, 200);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        QApplication::processEvents();
        PaintCounter counter(&pane);
        QStringList block;
        for (int i = 0; i < lines; ++i) block << QStringLiteral("row %1").arg(i);
        pane.AppendBlock(block.join(QChar('\n')));
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
        const int inView = pane.viewport()->height() / pane.fontMetrics().lineSpacing();
        EXPECT_EQ(pane.verticalScrollBar()->value(), 0);
        EXPECT_EQ(pane.verticalScrollBar()->maximum(), lines - inView);

        // Lines below the view cost no painting.
        counter.paints = 0;
        pane.AppendBlock(QStringLiteral("one more"));
        QTest::qWait(100);
        EXPECT_EQ(counter.paints, 0);
    }
}

}  // namespace
