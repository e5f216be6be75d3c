/*
 * Builds the main menu from one static table and keeps its state in step with the query windows.
 * Build turns the table into actions filed by item name; Apply walks the same table, looks the
 * actions up by that name and sets what StateOf works out from the window count and the active
 * window. ReleaseMenuKeys reads the table's shortcuts too, so a key added there is also taken from
 * the editors.
 */
#include "ui/frame/frame_menu.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <algorithm>
#include <iterator>

namespace frame_menu {

namespace {
using enum Rule;
using enum Kind;
}  // namespace

// Built on the first call and kept until the program ends, so the pointers that Find returns stay
// valid. Item names serve as object names and lookup keys, so they must be unique across the
// menus.
const std::vector<Menu>& Table() {
    static const std::vector<Menu> table = {
        {"File1",
         "&File",
         {{"FileNewItem", "&New", "", Always},
          {"NewQuerySet1", "New Query Set", "Ctrl+N", Child},
          {"FileOpenItem", "&Open...", "", Always},
          {"FileSaveItem", "&Save", "Ctrl+S", Child},
          {"FileSaveAsItem", "Save &As...", "", Child},
          {"FileCloseItem", "Close", "", Child},
          {"N2", "-", "", Always, Separator},
          {"FilePrintItem", "&Print...", "", Child},
          {"FilePrintSetupItem", "P&rint Setup...", "", Always},
          {"N1", "-", "", Always, Separator},
          {"FileExitItem", "E&xit", "", Always}}},
        {"Edit1",
         "&Edit",
         {{"EditUndoItem", "&Undo", "Ctrl+Z", Child},
          {"N5", "-", "", Always, Separator},
          {"EditCutItem", "Cu&t", "Ctrl+X", Child},
          {"EditCopyItem", "&Copy", "Ctrl+C", Child},
          {"EditPasteItem", "&Paste", "Ctrl+V", Child},
          {"N4", "-", "", Always, Separator},
          {"Find1", "&Find...", "", Child},
          {"EditFindAgain", "Find &Again", "F3", Child},
          {"Replace1", "R&eplace...", "", Child},
          {"GoTo1", "&Go To...", "", Child}}},
        {"Query1",
         "Query",
         {{"QueryExecuteItem", "E&xecute", "Ctrl+E", ChildIdle, Command, "F5"},
          {"QueryExecuteAgain", "Execute Again", "Alt+X", ChildIdle, Hidden},
          {"QueryCancelItem", "&Cancel", "", ChildRunning},
          {"QueryClearWindow", "C&lear Window", "Ctrl+Shift+Del", Child},
          {"ShowQuery1", "Show Query", "Alt+Y", Child},
          {"ShowResult1", "Show Result", "Alt+R", Child},
          {"ShowStatistics1", "Show Statistics", "Alt+S", Child},
          {"N3", "-", "", Always, Separator},
          {"QueryTSQLHelpItem", "&T-SQL Help", "Shift+F1", Child},
          {"QueryObjectHelpItem", "Ob&ject Help", "Ctrl+F1", Child},
          {"N6", "-", "", Always, Separator},
          {"QueryNoExecItem", "&No Exec", "", Child, Radio},
          {"QueryStatItem", "&Statistics I/O", "", Child, Radio},
          {"N7", "-", "", Always, Separator},
          {"QuerySetOptionsItem", "Set &Options", "", Child}}},
        {"Tools1",
         "&Tools",
         {{"ZevoziRodItem", "&Zevozi ROD", "", Always},
          {"Catalog1", "&Catalog", "", Child},
          {"N9", "-", "", Always, Separator},
          {"Settings1", "&Settings", "", Always}}},
        {"Window1",
         "&Window",
         {{"WindowTileItem", "&Tile", "", Child},
          {"WindowCascadeItem", "&Cascade", "", Child},
          {"WindowArrangeItem", "&Arrange All", "", Child},
          {"N8", "-", "", Always, Separator}}},
        {"Help1", "&Help", {{"About1", "&About...", "", Always}}},
    };
    return table;
}

const Item* Find(const QString& name) {
    for (const Menu& menu : Table())
        for (const Item& item : menu.items)
            if (name == QLatin1String(item.name)) return &item;
    return nullptr;
}

// Works from its arguments alone. With two windows and a running active one, Execute is off,
// Cancel is on and the Child items are on. With no active window, Execute and Cancel are both off,
// whatever the count.
ItemState StateOf(const Item& item, int windowCount, const std::optional<WindowState>& active) {
    const bool child = windowCount > 0;
    ItemState state;
    switch (item.rule) {
        case Always:
            state.enabled = true;
            break;
        case Child:
            state.enabled = child;
            break;
        case ChildIdle:
            state.enabled = child && active && !active->running;
            break;
        case ChildRunning:
            state.enabled = child && active && active->running;
            break;
    }
    // The marks show the active window's own toggle buttons.
    if (item.kind == Radio && active) {
        if (qstrcmp(item.name, "QueryNoExecItem") == 0) state.checked = active->noExecute;
        if (qstrcmp(item.name, "QueryStatItem") == 0) state.checked = active->showStat;
    }
    return state;
}

bool MenuAction::event(QEvent* event) {
    // Qt marks the event ambiguous when several owners bind the same key. Returning true ends its
    // handling here, also when the action is disabled; other events take QAction's normal path.
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (isEnabled()) activate(Trigger);
        return true;
    }
    return QAction::event(event);
}

// Meant to run once per frame: a second call would add the menus to the same menu bar again. The
// frame or its menus own the actions, and BuiltMenu just points to them.
BuiltMenu Build(QMainWindow& frame) {
    BuiltMenu built;
    QMenuBar* bar = frame.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    built.radioGroup = new QActionGroup(&frame);
    built.radioGroup->setObjectName(QStringLiteral("QueryRadioGroup"));
    // At most one of the two marks can be set, and the set one can be cleared again, which a plain
    // exclusive group would not allow.
    built.radioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const Menu& menuDef : Table()) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(menuDef.caption));
        menu->setObjectName(QString::fromLatin1(menuDef.name));
        built.menus.insert(menu->objectName(), menu);
        for (const Item& item : menuDef.items) {
            QAction* action = nullptr;
            if (item.kind == Separator) {
                action = menu->addSeparator();
            } else {
                action = new MenuAction(QString::fromLatin1(item.caption), &frame);
                QList<QKeySequence> keys;
                // An empty text adds no key. Execute gets two, Ctrl+E and F5; an item with neither
                // text gets an empty list.
                if (*item.shortcut) keys << QKeySequence(QString::fromLatin1(item.shortcut));
                if (*item.extraShortcut)
                    keys << QKeySequence(QString::fromLatin1(item.extraShortcut));
                action->setShortcuts(keys);
                if (item.kind == Radio) {
                    action->setCheckable(true);
                    built.radioGroup->addAction(action);
                }
                // A hidden action's shortcut would be off; kept on the frame, out of the menu.
                if (item.kind == Hidden)
                    frame.addAction(action);
                else
                    menu->addAction(action);
            }
            action->setObjectName(QString::fromLatin1(item.name));
            // Done for separators and hidden items as well, so a lookup by name finds them
            // although they are no ordinary menu entries.
            built.actions.insert(action->objectName(), action);
        }
    }
    return built;
}

// Can be called as often as needed, because it sets the full state each time and keeps nothing
// between calls.
void Apply(const BuiltMenu& menu, int windowCount, const std::optional<WindowState>& active) {
    for (const Menu& menuDef : Table()) {
        for (const Item& item : menuDef.items) {
            if (item.kind == Separator) continue;
            QAction* action = menu.actions.value(QString::fromLatin1(item.name));
            if (action == nullptr) continue;
            const ItemState state = StateOf(item, windowCount, active);
            action->setEnabled(state.enabled);
            // setChecked does not emit triggered, so a handler bound to that signal does not run
            // when the mark is merely brought up to date. Items that are not checkable skip this,
            // as their checked state has no meaning.
            if (action->isCheckable()) action->setChecked(state.checked);
        }
    }
}

// Each editor has its own command set, so this must be called for every new one. The four excepted
// items are matched by name: renaming one in the table without changing this list would take its
// key from the editor.
void ReleaseMenuKeys(QsciScintilla& editor) {
    static const char* const kEditorOwn[] = {"EditUndoItem", "EditCutItem", "EditCopyItem",
                                             "EditPasteItem"};
    QsciCommandSet* commands = editor.standardCommands();
    for (const Menu& menu : Table()) {
        for (const Item& item : menu.items) {
            if (std::any_of(std::begin(kEditorOwn), std::end(kEditorOwn),
                            [&](const char* own) { return qstrcmp(own, item.name) == 0; }))
                continue;
            for (const char* text : {item.shortcut, item.extraShortcut}) {
                if (*text == 0) continue;
                // Both sides are compared as one number made of key and modifiers. Just the first
                // key press of a sequence counts, so a shortcut of two presses would be matched by
                // its first alone.
                const int key = QKeySequence(QString::fromLatin1(text))[0].toCombined();
                for (QsciCommand* command : commands->commands()) {
                    // Key 0 unbinds the command but leaves it in the set. Main and alternate keys
                    // are tested separately, because either can hold the menu's key.
                    if (command->key() == key) command->setKey(0);
                    if (command->alternateKey() == key) command->setAlternateKey(0);
                }
            }
        }
    }
}

}  // namespace frame_menu
