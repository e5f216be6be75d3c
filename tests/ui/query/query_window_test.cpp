/*
 * Takes the query window through its life against a running server: creation, runs, query sets,
 * help, statistics, stop, files, search and close. RunQueryText returns while the run is still
 * going, so a test waits with WaitIdle, or uses RunAndWait, before it checks the final text. The
 * controls are found by object name, which makes those names part of what the tests fix. The
 * message boxes are answered and recorded by boxes_, so its answer is set before the action that
 * asks, and its lists are cleared where an exact count matters.
 */
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QBarSet>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "../../dblib/expected_text.h"
#include "base/message_boxes.h"
#include "base/settings.h"
#include "startup/start_up.h"
#include "ui/query/result_pane.h"
#include "ui/query/stat_chart.h"
#include "ui/support/ui_session.h"

namespace {

class QueryWindow : public UiSession {
protected:
    // Both the type and the name have to match; a lookup that finds nothing fails the test under
    // that name.
    template <typename T = QWidget>
    static T* Child(TfrmWork* w, const char* name) {
        T* child = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The text belongs to the query set on show, so the same call gives another result after
    // cmbQueriesClick or btnNewQueryClick.
    static QString Pane(TfrmWork* w) { return w->ResultText(); }
};

TEST_F(QueryWindow, CreationNamesAndCaption) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // The caption is made of the server's host and port, the database and the login, joined by
    // backslashes. Later tests compare only its end to see which database is current.
    EXPECT_EQ(w->windowTitle(),
              QString::fromStdString("Query - " + server_->hostPort() + "\\master\\sa"));
    for (const char* name :
         {"Panel1",       "btnNewQuery", "btnOpen",     "btnSave",     "btnOption",
          "cmbDB",        "cmbQueries",  "btnClear",    "btnRunQuery", "btnStopQuery",
          "btnCatalog",   "pgcMain",     "tbQuery",     "txtQuery",    "tbResult",
          "txtAnswer",    "tbStat",      "crtMain",     "Panel2",      "Panel3",
          "btnNoExecute", "btnShowStat", "pnlFileName", "Panel6",      "pnlLineNum"})
        EXPECT_NE(w->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    auto* queries = Child<QComboBox>(w, "cmbQueries");
    EXPECT_EQ(queries->count(), 1);
    EXPECT_EQ(queries->currentText(), "#1 New query");
    EXPECT_EQ(Child<QComboBox>(w, "cmbDB")->currentText(), "master");
    EXPECT_EQ(w->ActivePage(), TfrmWork::Page::Query);
    EXPECT_FALSE(Child<QToolButton>(w, "btnStopQuery")->isEnabled());
    EXPECT_EQ(Child<QLabel>(w, "pnlLineNum")->text(), "Line 1, Pos 0");
    EXPECT_EQ(Child<QLabel>(w, "Panel6")->text(), "Connections : 1");
}

TEST_F(QueryWindow, CancelledLoginLeavesNoWindow) {
    // The login step hands back an empty connection, as a cancelled login does. Create must then
    // return null, and it must not ask the closing question for a window that never opened.
    TfrmWork* w =
        TfrmWork::Create(area_.get(), [](LoginInfo&, QWidget*) -> OwnedConnection { return {}; });
    EXPECT_EQ(w, nullptr);
    EXPECT_TRUE(boxes_->confirms.isEmpty());
}

// One renderer, two destinations: the pane holds exactly what quillon-cli prints.
TEST_F(QueryWindow, PaneEqualsCliOutput) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // The table is made in a run of its own because the script below is run twice, once in the
    // window and once through CliOutputOf. The script leaves the data as it was (its update
    // matches no row), so both runs see the same three rows.
    ASSERT_TRUE(RunAndWait(w,
                           "create table pane_t (id int, name varchar(10), amount money null)\n"
                           "insert pane_t values (1, 'one', 1.5)\n"
                           "insert pane_t values (2, 'two', null)\n"
                           "insert pane_t values (3, 'it''s', 20)\n"));
    // "  GO  " tests that the separator is found in capitals and between blanks; right after
    // another go it also makes an empty batch. The select from no_such_table fails with severity
    // 16 and ends the script, so 'never' must not be printed.
    const std::string script =
        "select id, name, amount from pane_t order by id compute sum(id)\n"
        "print 'between the results'\n"
        "select name from pane_t where id = 2\n"
        "go\n"
        "  GO  \n"
        "set nocount on\n"
        "select count(*) as n from pane_t\n"
        "go\n"
        "set nocount off\n"
        "raiserror('a warning', 5, 1)\n"
        "update pane_t set name = name where id = 99\n"
        "go\n"
        "select * from no_such_table\n"
        "go\n"
        "select 'never'\n";
    ASSERT_TRUE(RunAndWait(w, QString::fromStdString(script)));
    std::string cli = CliOutputOf(script);
    ASSERT_FALSE(cli.empty());
    EXPECT_EQ(Pane(w).toStdString(), cli);
    EXPECT_NE(cli.find("between the results"), std::string::npos);
    EXPECT_NE(cli.find("SQL Server error: Severity: 16"), std::string::npos);
    EXPECT_EQ(cli.find("never"), std::string::npos);
    // The count adds up the selects: 3 rows from the first, 1 for id 2 and 1 for count(*) make 5.
    // The compute line is not counted, and the update adds 0.
    EXPECT_EQ(Child<QLabel>(w, "pnlRunInfo")->text().left(7), "5 rows,")
        << Child<QLabel>(w, "pnlRunInfo")->text().toStdString();
}

TEST_F(QueryWindow, UseMovesTheDatabaseSelectorWithoutText) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, "create database win_db"));
    w->close();  // the list is read at creation; a new window sees the new database
    boxes_->answer = true;
    TfrmWork* v = Open();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(RunAndWait(v, "use win_db\nselect 1 as x\ngo\n"));
    EXPECT_EQ(Child<QComboBox>(v, "cmbDB")->currentText(), "win_db");
    EXPECT_TRUE(v->windowTitle().endsWith("\\win_db\\sa")) << v->windowTitle().toStdString();
    // The change of database shows in the selector and the caption only; the pane begins straight
    // with the header of the select.
    EXPECT_FALSE(Pane(v).contains("win_db")) << Pane(v).toStdString();
    EXPECT_TRUE(Pane(v).startsWith("x")) << Pane(v).toStdString();
    // Picking a database in the list changes it on the server; the answer moves the list.
    auto* db = Child<QComboBox>(v, "cmbDB");
    int master = db->findText("master");
    ASSERT_GE(master, 0);
    // QComboBox does not send activated when the index is set from code, so the signal is emitted
    // by hand, as a user's pick would do. The caption is checked at once, so the change must be
    // finished when the handler returns.
    db->setCurrentIndex(master);
    emit db->activated(master);
    EXPECT_TRUE(v->windowTitle().endsWith("\\master\\sa"));
}

TEST_F(QueryWindow, NoticeOnlyInAnEmptyPane) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // A declare yields neither rows nor messages, so the pane would stay empty and gets the
    // notice. In the second run the print has already put text there, and the silent batch after
    // it adds nothing.
    ASSERT_TRUE(RunAndWait(w, "declare @a int"));
    EXPECT_EQ(Pane(w), "This command did not return data, and it did not return any rows\n");
    ASSERT_TRUE(RunAndWait(w, "print 'x'\ngo\ndeclare @a int\n"));
    EXPECT_EQ(Pane(w), "x\n");
}

TEST_F(QueryWindow, QuerySetsAddSwitchAndRelabel) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    auto* queries = Child<QComboBox>(w, "cmbQueries");
    w->Editor()->setText("select 'first set' as a");
    ASSERT_TRUE(RunAndWait(w));
    // The label keeps the first 20 characters of what ran and adds "...". Here the cut falls
    // inside "as", which leaves its "a"; the shorter "print 'two'" further down is kept whole.
    EXPECT_EQ(queries->itemText(0), "#1 select 'first set' a...");
    w->SetFileName("/tmp/first.sql");
    // A new set starts with an empty editor, result and file name. What the first set held must
    // come back when it is chosen again, which the switches below check.
    w->btnNewQueryClick();
    EXPECT_EQ(queries->count(), 2);
    EXPECT_EQ(queries->currentText(), "#2 New query");
    EXPECT_TRUE(w->Editor()->text().isEmpty());
    EXPECT_TRUE(Pane(w).isEmpty());
    EXPECT_TRUE(Child<QLabel>(w, "pnlFileName")->text().isEmpty());
    w->Editor()->setText("print 'two'\nselect 2");
    // Columns 0 to 11 cover exactly "print 'two'", so the "select 2" on the next line must leave
    // no trace in the pane or in the label.
    w->Editor()->setSelection(0, 0, 0, 11);  // a selection runs alone and names the set
    ASSERT_TRUE(RunAndWait(w));
    EXPECT_EQ(Pane(w), "two\n");
    EXPECT_EQ(queries->itemText(1), "#2 print 'two'...");
    w->btnNewQueryClick();
    EXPECT_EQ(queries->itemText(2), "#3 New query");

    w->cmbQueriesClick(0);
    EXPECT_EQ(w->Editor()->text(), "select 'first set' as a");
    EXPECT_TRUE(Pane(w).startsWith("a"));
    EXPECT_EQ(w->FileName(), "/tmp/first.sql");
    EXPECT_EQ(Child<QLabel>(w, "pnlFileName")->text(), "/tmp/first.sql");
    w->cmbQueriesClick(1);
    EXPECT_EQ(Pane(w), "two\n");
    EXPECT_TRUE(w->FileName().isEmpty());

    // A help run does not relabel.
    w->Editor()->selectAll();
    w->ShowHelp(false);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(queries->itemText(1), "#2 print 'two'...");

    // Clear asks first. No leaves the script in place; Yes empties the editor and the pane of the
    // current set but does not remove the set, so the count stays at 3.
    boxes_->answer = false;
    w->btnClearClick();
    EXPECT_FALSE(w->Editor()->text().isEmpty());
    boxes_->answer = true;
    w->btnClearClick();
    EXPECT_TRUE(w->Editor()->text().isEmpty());
    EXPECT_TRUE(Pane(w).isEmpty());
    EXPECT_EQ(queries->count(), 3);
}

TEST_F(QueryWindow, HelpQuotesTheSelection) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // With nothing highlighted there is no name to ask about: the user gets one message and no run
    // is started.
    w->ShowHelp(true);
    EXPECT_EQ(boxes_->infos,
              QStringList({"You must highlight a database object before selecting this option"}));
    EXPECT_FALSE(w->Running());
    // The brackets let a table name hold a quote. The help command passes that name as a string,
    // where the quote has to be doubled; otherwise the string would end after "it" and the server
    // would report an error.
    ASSERT_TRUE(RunAndWait(w, "create table [it's] (a int)"));
    w->Editor()->setText("it's");
    w->Editor()->selectAll();
    w->ShowHelp(true);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_FALSE(Pane(w).contains("SQL Server error")) << Pane(w).toStdString();
    EXPECT_TRUE(Pane(w).contains("it's")) << Pane(w).toStdString();
}

TEST_F(QueryWindow, TogglesFollowTheRadioRuleAndDrawTheChart) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w,
                           "create table stat_a (a int)\ninsert stat_a values (1)\n"
                           "create table stat_b (b int)\ninsert stat_b values (2)\n"));
    auto* noExec = Child<QToolButton>(w, "btnNoExecute");
    auto* showStat = Child<QToolButton>(w, "btnShowStat");
    noExec->click();
    EXPECT_TRUE(w->Options().NoExecute);
    showStat->click();  // releases No Execute
    EXPECT_FALSE(noExec->isChecked());
    EXPECT_TRUE(w->Options().StatIO);
    EXPECT_FALSE(w->Options().NoExecute);

    ASSERT_TRUE(
        RunAndWait(w, "select * from stat_a\nselect * from stat_b\nselect * from stat_a\n"));
    StatChart* chart = w->Chart();
    // The chart gets one entry for each table message, in the order of arrival. Reading stat_a
    // twice gives two entries; they are not merged by name.
    ASSERT_EQ(chart->Count(), 3) << Pane(w).toStdString();
    EXPECT_EQ(chart->Label(0), "stat_a");
    EXPECT_EQ(chart->Label(1), "stat_b");
    EXPECT_EQ(chart->Label(2), "stat_a");
    EXPECT_EQ(chart->Value(0, 0), 1);
    EXPECT_EQ(chart->Set(0)->label(), "Scan Count");
    EXPECT_EQ(chart->Set(1)->color(), QColor(0, 255, 0));
    EXPECT_TRUE(Pane(w).contains("Table: stat_b  scan count 1"));

    // Each run starts the chart afresh: one table read gives 1 entry, not 4.
    ASSERT_TRUE(RunAndWait(w, "select * from stat_b"));
    EXPECT_EQ(chart->Count(), 1);

    // Released: the messages still show, the chart stays empty.
    showStat->click();
    EXPECT_FALSE(w->Options().StatIO);
    // The script switches the statistics on by itself, so the messages arrive although the option
    // is off. The chart follows the button, not the messages.
    ASSERT_TRUE(RunAndWait(w, "set statistics io on\ngo\nselect * from stat_b"));
    EXPECT_EQ(chart->Count(), 0);
    EXPECT_TRUE(Pane(w).contains("Table: stat_b"));
}

TEST_F(QueryWindow, TwoWindowsRunAtOnceEachWithItsOwnLines) {
    TfrmWork* a = Open();
    TfrmWork* b = Open();
    ASSERT_TRUE(a && b);
    QString scriptA, scriptB;
    for (int i = 0; i < 40; ++i) {
        scriptA += QStringLiteral("print 'from a %1'\nselect 'a%1' as col\ngo\n").arg(i);
        scriptB += QStringLiteral("print 'from b %1'\nselect 'b%1' as col\ngo\n").arg(i);
    }
    // Both runs are started before either is waited for, so they overlap. Every line carries the
    // letter of its window, and number 39, the last of the 40 rounds, shows that each script ran
    // to its end.
    a->RunQueryText(scriptA);
    b->RunQueryText(scriptB);
    ASSERT_TRUE(WaitIdle(a) && WaitIdle(b));
    EXPECT_FALSE(Pane(a).contains("from b")) << Pane(a).toStdString();
    EXPECT_FALSE(Pane(b).contains("from a"));
    EXPECT_TRUE(Pane(a).contains("from a 39"));
    EXPECT_TRUE(Pane(b).contains("b39"));
}

TEST_F(QueryWindow, StopEndsALongRunAndTheWindowStaysUsable) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    w->RunQueryText("waitfor delay '00:00:30'\ngo\nselect 'after' as x");
    ASSERT_TRUE(w->Running());
    EXPECT_TRUE(Child<QToolButton>(w, "btnStopQuery")->isEnabled());
    // The pause gives the run time to reach the server's 30 second wait. Being idle within the 10
    // seconds allowed below then proves that Stop cut it short.
    QTest::qWait(200);
    w->btnStopQueryClick();
    ASSERT_TRUE(WaitIdle(w, 10000));
    EXPECT_FALSE(Child<QToolButton>(w, "btnStopQuery")->isEnabled());
    ASSERT_TRUE(RunAndWait(w, "select 'again' as x"));
    EXPECT_TRUE(Pane(w).contains("again"));
}

// Windows closed at random moments of their runs: the runner is stopped and ends first,
// the connection is closed only then, and the server still answers.
TEST_F(QueryWindow, CloseWhileRunning) {
    // A fixed seed repeats the same series of pauses on a given C library, so a failing cycle
    // number can be tried again.
    std::srand(7);
    // The script gives the close different things to interrupt: a short message, a join that grows
    // with the cube of the rows in sysobjects, and a wait on the server. The pauses in the loop
    // run from 0 to 59 ms.
    const QString script = QStringLiteral(
        "print 'start'\ngo\nselect a.name, b.name from sysobjects a, sysobjects b, sysobjects c\n"
        "go\nwaitfor delay '00:00:02'\ngo\nprint 'end'\n");
    for (int cycle = 0; cycle < 100; ++cycle) {
        TfrmWork* w = Open();
        ASSERT_NE(w, nullptr) << "cycle " << cycle;
        w->RunQueryText(script);
        QTest::qWait(std::rand() % 60);
        ASSERT_TRUE(CloseAndWait(w, 20000)) << "cycle " << cycle;
    }
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, "select 'alive' as x"));
    EXPECT_TRUE(Pane(w).contains("alive"));
    EXPECT_TRUE(boxes_->errors.isEmpty()) << boxes_->errors.join("\n").toStdString();
}

// The server goes away in the middle of a run: the run ends, the window says so and stays
// usable, and it closes without touching the dead connection again.
TEST_F(QueryWindow, AServerThatDiesEndsTheRunAndTheWindowStillCloses) {
    // This test stops its server, so it starts one of its own and leaves the fixture's running.
    LocalServer doomed;
    ASSERT_TRUE(doomed.running()) << doomed.startError();
    TfrmWork* w = TfrmWork::Create(area_.get(), SaLogin(doomed.hostPort()));
    ASSERT_NE(w, nullptr);
    area_->addSubWindow(w);
    w->show();
    w->RunQueryText("print 'before'\ngo\nwaitfor delay '00:00:30'\ngo\nprint 'never'");
    // Waiting for "before" makes sure that the first batch has been shown, so the server is
    // stopped while the rest of the script is still to come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane(w).contains("before"); }, 10000));
    doomed.stop();
    ASSERT_TRUE(WaitIdle(w, 30000));
    EXPECT_FALSE(Pane(w).contains("never"));
    // A run on the lost connection must also come to an end and leave the window idle. The text is
    // looked for in both lists, as the test does not fix which kind of box reports it.
    w->RunQueryText("select 1");
    ASSERT_TRUE(WaitIdle(w, 30000));
    EXPECT_TRUE((boxes_->infos + boxes_->errors).join("\n").contains("Process is dead"))
        << (boxes_->infos + boxes_->errors).join("\n").toStdString();
    EXPECT_TRUE(CloseAndWait(w));
}

TEST_F(QueryWindow, ClosingAsksAndNoKeepsTheWindow) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // QPointer turns null when the window is destroyed, so the test can ask whether it still
    // exists without touching it. The short wait after close lets a deferred deletion happen
    // first.
    QPointer<TfrmWork> alive(w);
    boxes_->answer = false;
    w->close();
    QTest::qWait(20);
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(boxes_->confirms.size(), 1);
    EXPECT_EQ(boxes_->confirms[0],
              "Are you sure you want to close this Query window and its Query/Result sets?");
    ASSERT_TRUE(RunAndWait(w, "select 1 as still_open"));
    boxes_->answer = true;
    EXPECT_TRUE(CloseAndWait(w));
}

TEST_F(QueryWindow, ScriptFilesSaveLoadAndBadFiles) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    const QString script = dir_->filePath("s.sql");
    w->Editor()->setText("select 'saved' as s\n");
    ASSERT_TRUE(w->SaveScriptTo(script));
    EXPECT_EQ(Child<QLabel>(w, "pnlFileName")->text(), script);
    w->Editor()->setText("changed");
    ASSERT_TRUE(w->LoadScript(script));
    EXPECT_EQ(w->Editor()->text(), "select 'saved' as s\n");

    QFile binary(dir_->filePath("b.sql"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The length is given because the zero byte would end a C string after "sel"; all 7 bytes have
    // to reach the file.
    binary.write(QByteArray("sel\0ect", 7));
    binary.close();
    // For a missing file and for one with a zero byte the rule is the same: one error, and the
    // editor text and file name stay as they were.
    for (const QString& bad : {dir_->filePath("missing.sql"), binary.fileName()}) {
        boxes_->errors.clear();
        EXPECT_FALSE(w->LoadScript(bad));
        EXPECT_EQ(boxes_->errors.size(), 1) << bad.toStdString();
        EXPECT_EQ(w->Editor()->text(), "select 'saved' as s\n");
        EXPECT_EQ(w->FileName(), script);
    }

    ASSERT_TRUE(RunAndWait(w));
    const QString result = dir_->filePath("r.txt");
    ASSERT_TRUE(w->SaveResultTo(result));
    QFile saved(result);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), Pane(w));
    EXPECT_EQ(w->FileName(), script);  // the result's name is not remembered

    // A pending script that cannot be read is reported once and dropped.
    PendingScriptFile() = dir_->filePath("gone.sql");
    boxes_->infos.clear();
    TfrmWork* v = Open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(boxes_->infos.size(), 1);
    EXPECT_TRUE(PendingScriptFile().isEmpty());
    // The pending script is taken up by the next window created, which loads it and takes over its
    // name.
    PendingScriptFile() = script;
    TfrmWork* u = Open();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Editor()->text(), "select 'saved' as s\n");
    EXPECT_EQ(u->FileName(), script);
}

TEST_F(QueryWindow, FindReplaceGoToAndUndo) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    w->Editor()->setText("word one\nWord two\nwordy word\n");
    w->Editor()->setCursorPosition(0, 0);
    w->SetFind("word", {true, true, true});
    ASSERT_TRUE(w->FindNext());
    EXPECT_EQ(w->Editor()->selectedText(), "word");
    w->Editor()->setCursorPosition(0, 0);
    w->Replace("term", true);  // Down from the start, whole words, match case
    // Only two of the four candidates change: "Word" differs in case and "wordy" is no whole word.
    // The message "word not found" marks the point where no match is left.
    EXPECT_EQ(w->Editor()->text(), "term one\nWord two\nwordy term\n");
    EXPECT_EQ(boxes_->infos.last(), "word not found");

    // The text is 9 characters long, so the search up from caret 9 first finds the "a" at 8. Since
    // "xa" holds an "a" itself, each further search has to go on before the replaced text, or it
    // would find its own result again. Three matches give three replacements.
    w->Editor()->setText("a b a b a");  // replaced upward by a text that holds it
    w->Editor()->setCursorPosition(0, 9);
    w->SetFind("a", {false, false, false});  // up, from the caret
    ASSERT_TRUE(w->FindNext());
    int line = 0, from = 0, lineTo = 0, to = 0;
    w->Editor()->getSelection(&line, &from, &lineTo, &to);
    EXPECT_EQ(from, 8);
    w->Editor()->setCursorPosition(0, 9);
    w->Replace("xa", true);
    EXPECT_EQ(w->Editor()->text(), "xa b xa b xa");

    w->Editor()->setText("l1\nl2\nl3\n");
    // Line numbers are typed from 1, while the editor counts from 0. Zero and negative numbers
    // leave the caret on its line; "3" below leads to index 2.
    for (const char* nothing : {"0", "-2"}) {
        w->Editor()->setCursorPosition(1, 1);
        w->GoToLineNumber(nothing);
        w->Editor()->getCursorPosition(&line, &from);
        EXPECT_EQ(line, 1) << nothing;
    }
    boxes_->errors.clear();
    w->GoToLineNumber("abc");
    EXPECT_EQ(boxes_->errors, QStringList({"'abc' is not a valid integer value"}));
    w->GoToLineNumber("3");
    w->Editor()->getCursorPosition(&line, &from);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(Child<QLabel>(w, "pnlLineNum")->text(), "Line 3, Pos 0");
    // The break after "l3" opens a fourth, empty line, which is why the last index is 3.
    w->GoToLineNumber("99");  // beyond the end: the last line
    w->Editor()->getCursorPosition(&line, &from);
    EXPECT_EQ(line, 3);

    w->Editor()->setText("");
    w->Editor()->insert("typed");
    w->UndoEdit();
    EXPECT_EQ(w->Editor()->text(), "");

    // The result pane searches toward the end.
    ASSERT_TRUE(RunAndWait(w, "print 'alpha'\nprint 'beta'"));
    w->SetFind("beta", {false, false, true});
    EXPECT_TRUE(w->FindNext());
    EXPECT_EQ(w->ResultPane()->selectedText(), "beta");
    // The Statistics page has no text to search, so FindNext returns false and shows no "not
    // found" message.
    w->ShowPage(TfrmWork::Page::Statistics);
    boxes_->infos.clear();
    EXPECT_FALSE(w->FindNext());
    EXPECT_TRUE(boxes_->infos.isEmpty());
}

TEST_F(QueryWindow, EditorFontFromSettings) {
    WriteSetting("FontName", "DejaVu Sans Mono");
    // A size that cannot be read as a number must not spoil the font: the editor falls back to 10
    // points.
    WriteSetting("FontSize", "not a number");
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    QFont font = w->Editor()->lexer()->font(0);
    EXPECT_EQ(font.pointSize(), 10);
    WriteSetting("FontSize", "14");
    // A window that is already open takes the new size through this call, without being created
    // again.
    w->OnSettingsChanged();
    EXPECT_EQ(w->Editor()->lexer()->font(0).pointSize(), 14);
    EXPECT_TRUE(w->Editor()->lexer()->font(6).bold());  // reserved words keep their weight
}

}  // namespace
