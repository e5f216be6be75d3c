/*
 * Drives a complete main window against a test server and checks that its menu, keys and dialogs
 * act on the right query window. Commands go in through QAction::trigger or key presses, and
 * results are read back from the windows, the clipboard, the settings or the files written. The
 * Frame fixture replaces login, file and print dialogs with functions that answer at once, while
 * boxes_ records message boxes and holds the answer to confirmations. Commands that work through
 * the event loop are followed by a bounded wait before their effect is checked.
 */
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include "ui/query/result_pane.h"

#include "base/settings.h"
#include "dblib/server_messages.h"
#include "frame_session.h"
#include "startup/start_up.h"
#include "ui/dialogs/config_dialog.h"
#include "ui/frame/main_window.h"

namespace {

// The final "-" sends the text to standard output, where it is read as UTF-8; pages are separated
// by form feeds, which PrintByPage counts. If the program cannot start, the result is empty and
// the callers' contains() checks fail.
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QString::fromLatin1(PDFTOTEXT_PROGRAM),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A frame whose windows log in as sa without the Connect dialog, and whose file and print
// dialogs answer from the test.
class Frame : public FrameSession {
protected:
    // The base class creates frame_, so it must run first; the connector and the dialogs are in
    // place before the frame is shown or a test opens a window.
    void SetUp() override {
        FrameSession::SetUp();
        // The wrapper counts each login attempt, then builds the sa connector and calls it at once
        // with the same arguments.
        frame_->SetConnector([this](LoginInfo& login, QWidget* parent) {
            ++logins_;
            return SaLogin(server_->hostPort())(login, parent);
        });
        TfrmMain::Dialogs dialogs;
        // These functions read answer_ when they are called, not now, so a test sets the path just
        // before it triggers the command.
        dialogs.openScript = [this](QWidget*) { return answer_; };
        dialogs.saveScriptAs = [this](QWidget*) { return answer_; };
        dialogs.saveResultAs = [this](QWidget*) { return answer_; };
        // Returning true stands for OK in the print dialog. Each job goes to the same print.pdf,
        // so a test has to read it before it prints again.
        dialogs.print = [this](QPrinter& printer, QWidget*) {
            ++printDialogs_;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_->filePath(QStringLiteral("print.pdf")));
            return true;
        };
        dialogs.printSetup = [](QPrinter&, QWidget*) {};
        frame_->setDialogs(dialogs);
        frame_->resize(1000, 700);
        frame_->show();
    }

    QAction* Item(const char* name) {
        auto* action = frame_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    TfrmWork* NewWindow() {
        TfrmWork* w = frame_->NewQueryWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Pending events are handled before returning, so that updates queued by the change of window
    // are done when the test looks at the actions.
    void Activate(TfrmWork* w) {
        frame_->MdiArea()->setActiveSubWindow(w);
        QApplication::processEvents();
    }
    // Without content this gives just the path and creates nothing, which is what the save tests
    // need for a target that does not exist yet.
    QString File(const char* name, const QByteArray& content = {}) {
        const QString path = dir_->filePath(QString::fromLatin1(name));
        if (!content.isEmpty()) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(content);
        }
        return path;
    }
    // The font the editor draws its text in (the lexer's).
    static QFont EditorFont(TfrmWork* w) { return w->Editor()->lexer()->font(0); }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // The path that the open and save dialogs return; tests set it before the command.
    QString answer_;
    int logins_ = 0;
    int printDialogs_ = 0;
};

// One list holds the items that work without a query window, the other those that need one. The
// second is checked before a window opens, while it is there and after it has closed.
TEST_F(Frame, MenuFollowsWhetherAQueryWindowExists) {
    const char* always[] = {"FileNewItem",  "FileOpenItem",  "FilePrintSetupItem",
                            "FileExitItem", "ZevoziRodItem", "Settings1",
                            "About1"};
    const char* child[] = {"NewQuerySet1",     "FileSaveItem", "FileCloseItem", "FilePrintItem",
                           "EditUndoItem",     "EditCopyItem", "Find1",         "GoTo1",
                           "QueryExecuteItem", "ShowResult1",  "QueryStatItem", "Catalog1",
                           "WindowTileItem"};
    auto check = [&](bool withWindow) {
        for (const char* name : always) EXPECT_TRUE(Item(name)->isEnabled()) << name;
        for (const char* name : child) EXPECT_EQ(Item(name)->isEnabled(), withWindow) << name;
    };
    check(false);
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    check(true);
    // Cancel is not in the child list because a window alone does not enable it: it needs a run in
    // progress.
    EXPECT_FALSE(Item("QueryCancelItem")->isEnabled());
    Item("FileCloseItem")->trigger();  // asks, then closes
    EXPECT_EQ(boxes_->confirms.size(), 1);
    // The window may outlive the trigger, so the test waits until the frame no longer lists it,
    // then gives the event loop a little longer before it checks the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->QueryWindows().isEmpty(); }, 10000));
    QTest::qWait(10);
    check(false);
}

// The marks show the active window's buttons, whichever way they were changed.
TEST_F(Frame, RadioMarksFollowTheActiveWindow) {
    TfrmWork* a = NewWindow();
    TfrmWork* b = NewWindow();
    ASSERT_TRUE(a && b);
    QAction* noExec = Item("QueryNoExecItem");
    QAction* stat = Item("QueryStatItem");

    // Statistics I/O on a window whose No Execute is down: No Execute goes up.
    Activate(a);
    // The click goes to the window's own button, not to the menu, to show that the mark follows
    // changes made there too.
    a->findChild<QToolButton*>(QStringLiteral("btnNoExecute"))->click();
    EXPECT_TRUE(noExec->isChecked());
    stat->trigger();
    EXPECT_TRUE(a->ShowStatDown());
    EXPECT_FALSE(a->NoExecuteDown());
    EXPECT_TRUE(stat->isChecked());
    EXPECT_FALSE(noExec->isChecked());
    EXPECT_TRUE(a->Options().StatIO);
    EXPECT_FALSE(a->Options().NoExecute);

    // The other window has both buttons up: the marks go with it, and No Exec twice turns
    // No Execute on and off again there, leaving Statistics I/O up.
    Activate(b);
    EXPECT_FALSE(noExec->isChecked());
    EXPECT_FALSE(stat->isChecked());
    noExec->trigger();
    EXPECT_TRUE(b->NoExecuteDown());
    EXPECT_TRUE(noExec->isChecked());
    noExec->trigger();
    EXPECT_FALSE(b->NoExecuteDown());
    EXPECT_FALSE(b->ShowStatDown());
    EXPECT_FALSE(noExec->isChecked());
    EXPECT_FALSE(stat->isChecked());

    Activate(a);
    EXPECT_TRUE(stat->isChecked());
    EXPECT_TRUE(a->ShowStatDown()) << "b's commands left a alone";
}

// The same two actions are checked while the active window changes from the running one to an idle
// one and back, so their state must come from the active window and not from whether something
// runs somewhere.
TEST_F(Frame, ExecuteAndCancelFollowTheActiveWindowsRun) {
    TfrmWork* busy = NewWindow();
    TfrmWork* idle = NewWindow();
    ASSERT_TRUE(busy && idle);
    QAction* execute = Item("QueryExecuteItem");
    QAction* cancel = Item("QueryCancelItem");
    Activate(busy);
    // The delay keeps the run going through all the window switches below. It also proves the
    // cancel: WaitIdle gives up after 10 seconds, long before a 30-second delay would end by
    // itself.
    busy->Editor()->setText(QStringLiteral("waitfor delay '00:00:30'"));
    execute->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy->Running(); }, 10000));
    QApplication::processEvents();
    EXPECT_FALSE(execute->isEnabled());
    EXPECT_FALSE(Item("QueryExecuteAgain")->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    Activate(idle);
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    Activate(busy);
    EXPECT_FALSE(execute->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    cancel->trigger();
    ASSERT_TRUE(WaitIdle(busy, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
}

// Alt+Y, Alt+R and Alt+S are also the page tabs' mnemonics: every press still shows its page,
// and Alt+X runs the script.
TEST_F(Frame, PageKeysAndExecuteAgainFromTheKeyboard) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    w->Editor()->setFocus();
    // The order makes each press change the page: the editor's page is shown at first, Result and
    // Statistics follow, and Query ends the round, so the next round starts from Query again.
    const std::pair<Qt::Key, TfrmWork::Page> keys[] = {{Qt::Key_R, TfrmWork::Page::Result},
                                                       {Qt::Key_S, TfrmWork::Page::Statistics},
                                                       {Qt::Key_Y, TfrmWork::Page::Query}};
    for (int round = 0; round < 3; ++round) {
        for (const auto& [key, page] : keys) {
            // The key goes to whichever widget has the focus at that moment, since showing a page
            // can move it away from the editor.
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            EXPECT_EQ(w->ActivePage(), page) << "round " << round << " key " << key;
        }
    }
    w->Editor()->setText(QStringLiteral("print 'again'"));
    // The spy is created before the key press so that it misses no change. The text is read after
    // two state changes, because the first alone would not show that the run is over.
    QSignalSpy runs(w, &TfrmWork::runStateChanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.size() >= 2; }, 10000));
    EXPECT_TRUE(w->ResultText().contains(QStringLiteral("again")));
}

// The menu's keys work while the editor has the focus, also those the editor knows itself.
TEST_F(Frame, MenuKeysReachTheirCommandsFromTheEditor) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    boxes_->answer = false;  // Clear Window asks first; No keeps the text
    // The order of the cases matters: Shift+F1 has to produce the first information box and
    // Ctrl+F1 the second. value() gives an empty string for a missing entry, so an absent box
    // fails the check instead of reading past the list.
    struct Case {
        QKeyCombination key;
        std::function<bool()> done;
    } cases[] = {
        {Qt::CTRL | Qt::Key_N, [&] { return w->QuerySetCount() == 2; }},
        {Qt::SHIFT | Qt::Key_F1,
         [&] { return boxes_->infos.value(0).contains(QStringLiteral("T-SQL Keyword")); }},
        {Qt::CTRL | Qt::Key_F1,
         [&] { return boxes_->infos.value(1).contains(QStringLiteral("database object")); }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, [&] { return boxes_->confirms.size() == 1; }},
    };
    for (const Case& c : cases) {
        // Page and focus are set again for each case, because the command before may have moved
        // them.
        w->ShowPage(TfrmWork::Page::Query);
        w->Editor()->setFocus();
        QTest::keyClick(w->Editor(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_TRUE(c.done()) << QKeySequence(c.key).toString().toStdString();
    }
}

// Copy takes the editor's selection on the Query page, the result pane's on the others.
TEST_F(Frame, CopyActsOnThePageShown) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, QStringLiteral("print 'from the pane'")));
    // The editor's text is replaced after the run, so editor and pane hold different texts and the
    // clipboard tells which of them was copied.
    w->Editor()->setText(QStringLiteral("select 'from the editor'"));
    w->Editor()->selectAll();
    w->ShowPage(TfrmWork::Page::Query);
    Item("EditCopyItem")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select 'from the editor'"));
    w->ShowPage(TfrmWork::Page::Result);
    w->ResultPane()->selectAll();
    Item("EditCopyItem")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QStringLiteral("from the pane"));
}

// Opening a script creates the window and logs it in first; the file's name waits in
// PendingScriptFile meanwhile and must be gone afterwards, whether the login succeeds or not.
TEST_F(Frame, OpenShowsTheScriptInANewWindowAfterItsLogin) {
    answer_ = File("report.sql", "select 1\nselect 2\n");
    Item("FileOpenItem")->trigger();
    ASSERT_EQ(frame_->QueryWindows().size(), 1);
    EXPECT_EQ(logins_, 1);
    TfrmWork* w = frame_->QueryWindows().first();
    QApplication::processEvents();
    EXPECT_EQ(w->Editor()->text(), QStringLiteral("select 1\nselect 2\n"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("pnlFileName"))->text(), answer_);
    EXPECT_TRUE(PendingScriptFile().isEmpty());

    // A cancelled login leaves no window and the next window does not load the script.
    frame_->SetConnector([](LoginInfo&, QWidget*) -> OwnedConnection { return {}; });
    Item("FileOpenItem")->trigger();
    EXPECT_EQ(frame_->QueryWindows().size(), 1);
    EXPECT_TRUE(PendingScriptFile().isEmpty());
}

// Save As writes the script on the Query page and the result text on the Result page. Only the
// first may change the window's file name; otherwise a later save of the script could overwrite
// the result file.
TEST_F(Frame, SaveAsOnTheResultPageKeepsTheScriptsName) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    const QString script = File("script.sql");
    answer_ = script;
    w->Editor()->setText(QStringLiteral("print 'saved result'"));
    Item("FileSaveAsItem")->trigger();
    EXPECT_EQ(w->FileName(), script);
    EXPECT_EQ(Read(script), QByteArray("print 'saved result'"));

    // Called without a text, this runs what the editor holds, so the result comes from the script
    // just saved.
    ASSERT_TRUE(RunAndWait(w));
    w->ShowPage(TfrmWork::Page::Result);
    answer_ = File("result.txt");
    Item("FileSaveAsItem")->trigger();
    EXPECT_EQ(w->FileName(), script);
    EXPECT_EQ(QString::fromUtf8(Read(answer_)), w->ResultText());
    EXPECT_TRUE(w->ResultText().contains(QStringLiteral("saved result")));
    // The script is read a second time to show that saving the result went to the other file.
    EXPECT_EQ(Read(script), QByteArray("print 'saved result'"));
}

TEST_F(Frame, PrintByPage) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    QStringList lines;
    // 150 lines are enough to need several pages, so the test covers page breaks as well as the
    // content.
    for (int n = 1; n <= 150; ++n) lines << QStringLiteral("print 'line %1'").arg(n);
    w->Editor()->setText(lines.join(u'\n'));
    w->SetFileName(File("printed.sql"));
    Item("FilePrintItem")->trigger();
    EXPECT_EQ(printDialogs_, 1);
    const QString script = PdfText(dir_->filePath(QStringLiteral("print.pdf")));
    EXPECT_TRUE(script.contains(w->FileName()));
    EXPECT_TRUE(script.contains(QRegularExpression(QStringLiteral("150\\s+print 'line 150'"))));
    // Each page of the extracted text ends in a form feed, so three of them mean at least three
    // pages.
    EXPECT_GE(script.count(QChar(u'\f')), 3);

    ASSERT_TRUE(RunAndWait(w, QStringLiteral("print 'in the result'")));
    w->ShowPage(TfrmWork::Page::Result);
    Item("FilePrintItem")->trigger();
    EXPECT_EQ(printDialogs_, 2);
    const QString result = PdfText(dir_->filePath(QStringLiteral("print.pdf")));
    EXPECT_TRUE(result.contains(QStringLiteral("Query Result")));
    EXPECT_TRUE(result.contains(QStringLiteral("in the result")));

    w->ShowPage(TfrmWork::Page::Statistics);
    Item("FilePrintItem")->trigger();
    // The count is still 2 from the two prints before; this page answers with an information box
    // instead of the dialog.
    EXPECT_EQ(printDialogs_, 2) << "no dialog on the Statistics I/O page";
    EXPECT_EQ(boxes_->infos, QStringList{QStringLiteral("You cannot print the Statistics I/O")});
}

// Settings: OK stores the font and every open window shows it; the result panes keep theirs.
TEST_F(Frame, SettingsGiveEveryWindowTheNewFont) {
    TfrmWork* a = NewWindow();
    TfrmWork* b = NewWindow();
    ASSERT_TRUE(a && b);
    const QFont paneFont = a->ResultPane()->font();
    // Must be called before the command, because trigger() does not return while the modal dialog
    // is open. The timer fires inside the dialog's own event loop, chooses DejaVu Sans Mono 9
    // through a replaced font chooser and then presses OK or Cancel. The inner function copies ok,
    // since it runs after this one has returned.
    auto answerDialog = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<TfrmSetup*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setFontChooser([](const QFont&, QWidget*) -> std::optional<QFont> {
                return QFont(QStringLiteral("DejaVu Sans Mono"), 9);
            });
            dialog->btnSetFontClick();
            dialog
                ->findChild<QPushButton*>(ok ? QStringLiteral("btnOk")
                                             : QStringLiteral("btnCancel"))
                ->click();
        });
    };
    // Cancel comes first, while nothing is stored: the font is chosen in the dialog all the same,
    // yet the setting must still be absent and the editor must keep Courier New.
    answerDialog(false);
    Item("Settings1")->trigger();
    EXPECT_EQ(ReadSetting(QStringLiteral("FontName"), QString()), QString());
    EXPECT_EQ(EditorFont(a).family(), QStringLiteral("Courier New"));

    answerDialog(true);
    Item("Settings1")->trigger();
    EXPECT_EQ(ReadSetting(QStringLiteral("FontName"), QString()),
              QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(ReadSetting(QStringLiteral("FontSize"), QString()), QStringLiteral("9"));
    for (TfrmWork* w : {a, b}) {
        EXPECT_EQ(EditorFont(w).family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(EditorFont(w).pointSize(), 9);
        // Compared with the font taken before either dialog, so a change that reached the panes
        // through Cancel or OK would show.
        EXPECT_EQ(w->ResultPane()->font(), paneFont);
    }
}

TEST_F(Frame, TileLaysTheWindowsSideBySide) {
    for (int n = 0; n < 3; ++n) ASSERT_NE(NewWindow(), nullptr);
    Item("WindowTileItem")->trigger();
    const auto windows = frame_->QueryWindows();
    // Each pair is compared once: for three windows 0-1, 0-2 and 1-2. Windows that merely touch
    // pass, since QRect counts pixels and adjoining rectangles share none.
    for (int i = 0; i < windows.size(); ++i)
        for (int j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << i << j;
}

TEST_F(Frame, CatalogOpensTheActiveWindowsCatalog) {
    TfrmWork* w = NewWindow();
    ASSERT_NE(w, nullptr);
    Item("Catalog1")->trigger();
    ASSERT_NE(w->CatalogWindow(), nullptr);
    EXPECT_TRUE(w->CatalogWindow()->isVisible());
}

// Tools > Zevozi ROD opens the wizard modally as BcpWizardWindow, with the active window's
// login offered when there is one; closing it ends both.
TEST_F(Frame, ZevoziRodOpensTheWizard) {
    EXPECT_TRUE(Item("ZevoziRodItem")->isEnabled());
    // The pass without a window has to come first; the window opened in the second pass stays
    // until TearDown.
    for (bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow);
        if (withWindow) {
            ASSERT_NE(NewWindow(), nullptr);
        }
        // All three start as false, so a wizard that does not appear fails the checks below.
        bool seen = false, existingOffered = false, registered = false;
        // Scheduled before the trigger, which blocks while the wizard is modal. BcpWizardWindow()
        // is read in here because it is null again once the wizard has closed, and close() is what
        // lets the trigger return.
        QTimer::singleShot(0, [&] {
            QWidget* wizard = QApplication::activeModalWidget();
            seen = wizard && wizard->objectName() == "frmBCP";
            if (!seen) return;
            registered = BcpWizardWindow() != nullptr;
            auto* existing = wizard->findChild<QRadioButton*>("rdbExistingParam");
            existingOffered = existing && existing->isEnabled() && existing->isChecked();
            wizard->close();
        });
        Item("ZevoziRodItem")->trigger();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(registered);
        EXPECT_EQ(existingOffered, withWindow);
        EXPECT_EQ(BcpWizardWindow(), nullptr);
        EXPECT_TRUE(boxes_->infos.isEmpty()) << boxes_->infos.join('|').toStdString();
    }
}

// Ending while windows run: each asks; one No keeps everything; Yes stops the runs and the
// frame closes only when every runner has let go of its connection.
TEST_F(Frame, ClosingWhileWindowsRun) {
    TfrmWork* a = NewWindow();
    TfrmWork* b = NewWindow();
    ASSERT_TRUE(a && b);
    for (TfrmWork* w : {a, b}) {
        w->RunQueryText(QStringLiteral("waitfor delay '00:00:30'"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->Running(); }, 10000));
    }
    boxes_->answer = false;
    EXPECT_FALSE(frame_->close());
    // One confirmation for two running windows: the first No ends the questions.
    EXPECT_EQ(boxes_->confirms.size(), 1);
    EXPECT_EQ(frame_->QueryWindows().size(), 2);
    EXPECT_TRUE(a->Running() && b->Running());

    boxes_->answer = true;
    // Cleared so that the next count covers the second attempt alone.
    boxes_->confirms.clear();
    // These become null when the windows are destroyed, whereas a and b would be left pointing at
    // freed objects.
    QPointer<TfrmWork> alive[] = {a, b};
    // The return value is not checked, because the frame may stay open until the runs have
    // stopped. The wait below allows 15 seconds, less than the 30-second delays, so it passes only
    // if the runs were cut short.
    frame_->close();
    EXPECT_EQ(boxes_->confirms.size(), 2) << "each window asks once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame_->isVisible(); }, 15000));
    EXPECT_TRUE(alive[0].isNull() && alive[1].isNull());
    // Counted again after the frame has gone: the closing that follows the end of the runs must
    // not ask a second time.
    EXPECT_EQ(boxes_->confirms.size(), 2);

    // The server still answers.
    LoginInfo login;
    // The function in the argument is called on the spot to fill in the login before the
    // connection opens. A new sa connection shows that stopping the runs left the server able to
    // accept logins.
    OwnedConnection probe = OpenConnection(
        [&] {
            SetLoginText(login.UserName, QStringLiteral("sa"));
            SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
            SetLoginText(login.ServerName, QString::fromStdString(server_->hostPort()));
            return login;
        }(),
        ConnectionVariant::QueryWindow);
    EXPECT_TRUE(probe != nullptr);
}

}  // namespace
