// The main window's menus and toolbar as data: every item's name, caption, place, shortcut and state
// when the window is created.
#pragma once

#include <string>
#include <vector>

enum class MenuKind {
    Menu,      // a menu of the menu bar
    Submenu,   // a menu inside a menu
    Item,      // a command
    Separator, // a line between items (named only when something shows or hides it)
    Button,    // a toolbar button
    DropDown,  // a toolbar button with a drop-down list
    DropItem,  // an item of a drop-down list
};

struct MenuEntry {
    std::string name;     // control name ("cmdUndo", "tbNew"); empty for unnamed separators
    std::string caption;  // as shown, "&" before the access key
    std::string parent;   // the menu, submenu or toolbar button holding it; "" for the menu bar, "tBar"
    MenuKind kind = MenuKind::Item;
    std::string shortcut; // "Ctrl+B" or ""
    bool enabled = true;
    bool checked = false;
    bool checkable = false;
    bool visible = true;
    std::string tip;      // toolbar tool tip
    std::string image;    // toolbar picture key ("new"), enabled and disabled looks
};

namespace MenuLayout {

// Every menu, item, separator, toolbar button and drop-down item, parents before children, in the
// order they appear.
const std::vector<MenuEntry>& Entries();

// The entry of a name, or nullptr.
const MenuEntry* Find(const std::string& name);

// The name of element `index` of a control array ("cmdGrid", 3 -> "cmdGrid3").
std::string Indexed(const std::string& base, int index);

// The four render-mode items and the six tool items, in the order the program tests them.
const std::vector<std::string>& RenderModeItems();
const std::vector<std::string>& ToolItems();

} // namespace MenuLayout
