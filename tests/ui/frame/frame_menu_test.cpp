/*
 * Checks the frame's menu on a bare QMainWindow, with no query windows or server. Each test lets
 * frame_menu::Build fill its own frame, feeds frame_menu::Apply a window count and an optional
 * state of the active window, and reads the outcome from the actions, found by object name. A
 * table drives the broad test; the others cover shortcut delivery, Execute against Cancel, and the
 * radio marks. Build has to come first, because Apply works on the BuiltMenu it returns.
 */
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include "ui/frame/frame_menu.h"

namespace {

struct Expected {
    // An empty name marks an action that sits in no menu, as QueryExecuteAgain does; the
    // membership check is then skipped, while caption, shortcut and enabling are still compared.
    const char* menu;
    const char* name;
    const char* caption;
    const char* shortcut;  // as QKeySequence::PortableText, the first key
    bool withoutWindow;
    bool withWindow;
};

// With no query window only New, Open..., Print Setup..., Exit, Zevozi ROD, Settings and
// About... are enabled.
const Expected kItems[] = {
    {"File1", "FileNewItem", "&New", "", true, true},
    {"File1", "NewQuerySet1", "New Query Set", "Ctrl+N", false, true},
    {"File1", "FileOpenItem", "&Open...", "", true, true},
    {"File1", "FileSaveItem", "&Save", "Ctrl+S", false, true},
    {"File1", "FileSaveAsItem", "Save &As...", "", false, true},
    {"File1", "FileCloseItem", "Close", "", false, true},
    {"File1", "FilePrintItem", "&Print...", "", false, true},
    {"File1", "FilePrintSetupItem", "P&rint Setup...", "", true, true},
    {"File1", "FileExitItem", "E&xit", "", true, true},
    {"Edit1", "EditUndoItem", "&Undo", "Ctrl+Z", false, true},
    {"Edit1", "EditCutItem", "Cu&t", "Ctrl+X", false, true},
    {"Edit1", "EditCopyItem", "&Copy", "Ctrl+C", false, true},
    {"Edit1", "EditPasteItem", "&Paste", "Ctrl+V", false, true},
    {"Edit1", "Find1", "&Find...", "", false, true},
    {"Edit1", "EditFindAgain", "Find &Again", "F3", false, true},
    {"Edit1", "Replace1", "R&eplace...", "", false, true},
    {"Edit1", "GoTo1", "&Go To...", "", false, true},
    {"Query1", "QueryExecuteItem", "E&xecute", "Ctrl+E", false, true},
    {"", "QueryExecuteAgain", "Execute Again", "Alt+X", false, true},
    {"Query1", "QueryCancelItem", "&Cancel", "", false, false},  // on only while running
    {"Query1", "QueryClearWindow", "C&lear Window", "Ctrl+Shift+Del", false, true},
    {"Query1", "ShowQuery1", "Show Query", "Alt+Y", false, true},
    {"Query1", "ShowResult1", "Show Result", "Alt+R", false, true},
    {"Query1", "ShowStatistics1", "Show Statistics", "Alt+S", false, true},
    {"Query1", "QueryTSQLHelpItem", "&T-SQL Help", "Shift+F1", false, true},
    {"Query1", "QueryObjectHelpItem", "Ob&ject Help", "Ctrl+F1", false, true},
    {"Query1", "QueryNoExecItem", "&No Exec", "", false, true},
    {"Query1", "QueryStatItem", "&Statistics I/O", "", false, true},
    {"Query1", "QuerySetOptionsItem", "Set &Options", "", false, true},
    {"Tools1", "ZevoziRodItem", "&Zevozi ROD", "", true, true},
    {"Tools1", "Catalog1", "&Catalog", "", false, true},
    {"Tools1", "Settings1", "&Settings", "", true, true},
    {"Window1", "WindowTileItem", "&Tile", "", false, true},
    {"Window1", "WindowCascadeItem", "&Cascade", "", false, true},
    {"Window1", "WindowArrangeItem", "&Arrange All", "", false, true},
    {"Help1", "About1", "&About...", "", true, true},
};

class FrameMenuTest : public testing::Test {
protected:
    QMainWindow frame_;
    // Declared after frame_ because its initializer passes frame_ to Build, and members are
    // initialized in declaration order.
    frame_menu::BuiltMenu menu_ = frame_menu::Build(frame_);

    QAction* action(const char* name) {
        // A missing name is recorded as a failure without ending the test, so a caller that goes
        // on has to cope with null, as the table loops do.
        QAction* found = frame_.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(FrameMenuTest, EveryItemWithItsCaptionShortcutMenuAndEnabling) {
    EXPECT_EQ(frame_.menuBar()->objectName(), QStringLiteral("MainMenu1"));
    QStringList menuCaptions;
    for (QAction* top : frame_.menuBar()->actions()) menuCaptions << top->text();
    EXPECT_EQ(menuCaptions, (QStringList{"&File", "&Edit", "Query", "&Tools", "&Window", "&Help"}));

    frame_menu::Apply(menu_, 0, std::nullopt);
    for (const Expected& e : kItems) {
        QAction* item = action(e.name);
        if (item == nullptr) continue;
        EXPECT_EQ(item->text(), QString::fromLatin1(e.caption)) << e.name;
        // PortableText spells keys the same on every platform, so the table's strings can be
        // compared directly. An action without a shortcut gives an empty string, like the table's
        // empty entries.
        EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText),
                  QString::fromLatin1(e.shortcut))
            << e.name;
        EXPECT_EQ(item->isEnabled(), e.withoutWindow) << e.name << " without a window";
        if (*e.menu) {
            auto* menu = frame_.findChild<QMenu*>(QString::fromLatin1(e.menu));
            ASSERT_NE(menu, nullptr) << e.menu;
            EXPECT_TRUE(menu->actions().contains(item)) << e.name << " in " << e.menu;
        }
    }
    // The second Apply works on the same actions, which must follow the new state and not keep the
    // first one: FileSaveItem goes from disabled to enabled, while QueryCancelItem stays off.
    frame_menu::Apply(menu_, 1, frame_menu::WindowState{});
    for (const Expected& e : kItems) {
        if (QAction* item = action(e.name)) {
            EXPECT_EQ(item->isEnabled(), e.withWindow) << e.name << " with a window";
        }
    }
}

TEST_F(FrameMenuTest, ExecuteAgainIsHiddenButItsKeyWorks) {
    QAction* again = action("QueryExecuteAgain");
    auto* query = frame_.findChild<QMenu*>(QStringLiteral("Query1"));
    EXPECT_FALSE(query->actions().contains(again));
    EXPECT_TRUE(frame_.actions().contains(again)) << "its shortcut lives on the frame";
    EXPECT_TRUE(again->isVisible());
    // Index 0 is the Ctrl+E checked by the table, index 1 the second key. value(1) gives an empty
    // sequence if there is none, which fails the comparison.
    EXPECT_EQ(action("QueryExecuteItem")->shortcuts().value(1), QKeySequence(Qt::Key_F5));

    frame_menu::Apply(menu_, 1, frame_menu::WindowState{});
    frame_.show();
    // Qt delivers a window's shortcuts while that window is active, so the key press has to wait
    // for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
    QSignalSpy triggered(again, &QAction::triggered);
    QTest::keyClick(&frame_, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
}

// A key that a page's mnemonic also binds: each press reaches one owner, and the menu item
// acts on its turns instead of dropping them.
TEST_F(FrameMenuTest, SharedKeyIsNotLostToAmbiguity) {
    frame_menu::Apply(menu_, 1, frame_menu::WindowState{});
    auto* central = new QWidget;
    frame_.setCentralWidget(central);
    QShortcut mnemonic(QKeySequence(QStringLiteral("Alt+Y")), central);
    int other = 0;
    QObject::connect(&mnemonic, &QShortcut::activated, [&] { ++other; });
    // Either signal counts as the mnemonic's turn: when a key has two owners, Qt emits
    // activatedAmbiguously in place of activated.
    QObject::connect(&mnemonic, &QShortcut::activatedAmbiguously, [&] { ++other; });
    frame_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
    QSignalSpy shown(action("ShowQuery1"), &QAction::triggered);
    for (int press = 0; press < 4; ++press) QTest::keyClick(central, Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(shown.count() + other, 4);
    // Qt passes an ambiguous key to its owners in turn, so four presses split into two for the
    // mnemonic and two for the menu item. A plain QAction does not trigger on an ambiguous
    // shortcut event, which would leave this count at 0.
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(FrameMenuTest, RunStateOfTheActiveWindowDrivesExecuteAndCancel) {
    struct Case {
        int windows;
        std::optional<frame_menu::WindowState> active;
        bool execute, cancel;
    } cases[] = {
        {0, std::nullopt, false, false},
        {1, frame_menu::WindowState{.running = false}, true, false},
        {1, frame_menu::WindowState{.running = true}, false, true},
        {2, frame_menu::WindowState{.running = true}, false, true},
        // Windows exist but none is the one to act on.
        {1, std::nullopt, false, false},
    };
    // The cases run in order on one menu, so each Apply must also undo what the previous state
    // left: Cancel, on in the fourth case, has to go off in the fifth.
    for (const Case& c : cases) {
        frame_menu::Apply(menu_, c.windows, c.active);
        EXPECT_EQ(action("QueryExecuteItem")->isEnabled(), c.execute);
        EXPECT_EQ(action("QueryExecuteAgain")->isEnabled(), c.execute);
        EXPECT_EQ(action("QueryCancelItem")->isEnabled(), c.cancel);
        EXPECT_TRUE(action("FileNewItem")->isEnabled());
    }
}

TEST_F(FrameMenuTest, RadioMarksShowTheActiveWindowsButtonsAndAllowNone) {
    QAction* noExec = action("QueryNoExecItem");
    QAction* stat = action("QueryStatItem");
    // This policy lets a checked action be unchecked by triggering it again, so the group may show
    // no mark; an Exclusive group would keep one on.
    EXPECT_EQ(menu_.radioGroup->exclusionPolicy(),
              QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::pair<frame_menu::WindowState, std::pair<bool, bool>> cases[] = {
        {{.noExecute = false, .showStat = false}, {false, false}},
        {{.noExecute = true, .showStat = false}, {true, false}},
        {{.noExecute = false, .showStat = true}, {false, true}},
        {{.noExecute = false, .showStat = false}, {false, false}},
    };
    // The cases are applied in order to the same two actions: the third moves the mark from one to
    // the other, and the fourth must clear the mark that the third set.
    for (const auto& [state, marks] : cases) {
        frame_menu::Apply(menu_, 1, state);
        EXPECT_EQ(noExec->isChecked(), marks.first);
        EXPECT_EQ(stat->isChecked(), marks.second);
    }
    // Checking one through the group unchecks the other; unchecking leaves none.
    stat->setChecked(true);
    noExec->trigger();
    EXPECT_TRUE(noExec->isChecked());
    EXPECT_FALSE(stat->isChecked());
    noExec->trigger();
    EXPECT_FALSE(noExec->isChecked());
    EXPECT_FALSE(stat->isChecked());
}

}  // namespace
