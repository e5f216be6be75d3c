#pragma once

#include <QAction>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class QActionGroup;
class QsciScintilla;
class QMainWindow;
class QMenu;

// The main menu as data: every item with its name, caption, shortcuts and the rule that
// enables it. The frame builds its actions from this table and sets their state from it.
namespace frame_menu {

enum class Rule {
    Always,        // enabled also without a query window
    Child,         // enabled while at least one query window exists
    ChildIdle,     // ... and the active window runs nothing (Execute)
    ChildRunning,  // ... and the active window runs a script (Cancel)
};

enum class Kind { Command, Separator, Hidden, Radio };

struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;  // portable text, "" for none
    Rule rule;
    Kind kind = Kind::Command;
    const char* extraShortcut = "";  // a second key for the same command
};

struct Menu {
    const char* name;
    const char* caption;
    std::vector<Item> items;
};

const std::vector<Menu>& Table();
const Item* Find(const QString& name);

// What the menu needs to know of the active query window.
struct WindowState {
    bool running = false;
    bool noExecute = false;  // btnNoExecute down
    bool showStat = false;   // btnShowStat down
};

struct ItemState {
    bool enabled = false;
    bool checked = false;
};
// windowCount: query windows in the frame; active: the window the commands act on.
ItemState StateOf(const Item& item, int windowCount, const std::optional<WindowState>& active);

// An action that also takes a shortcut other widgets of the window bind too (a page's
// mnemonic, a window's own key for the same command). Qt hands such a key to each owner in
// turn and a plain QAction drops its turns; this one acts on them.
class MenuAction : public QAction {
    Q_OBJECT
public:
    using QAction::QAction;

protected:
    bool event(QEvent* event) override;
};

struct BuiltMenu {
    QHash<QString, QAction*> actions;  // by item name, separators included
    QHash<QString, QMenu*> menus;      // by menu name
    QActionGroup* radioGroup = nullptr;
};
// Builds the menu bar "MainMenu1" of `frame`. Hidden items are not in their menu but on the
// frame itself, so that their shortcuts still work.
BuiltMenu Build(QMainWindow& frame);
void Apply(const BuiltMenu& menu, int windowCount, const std::optional<WindowState>& active);

// An editor takes the keys it binds itself before any menu sees them (Ctrl+Shift+Del would
// delete to the end of the line instead of clearing the window): it lets go of every menu key
// but those of Undo, Cut, Copy and Paste, which do the same in the editor.
void ReleaseMenuKeys(QsciScintilla& editor);

}  // namespace frame_menu
