// The states of every menu item and toolbar button, kept apart from the widgets.
#include "editor/shell/MenuModel.h"

#include "editor/shell/MenuLayout.h"

// Keeps each menu item's enabled, checked, visible and caption state by name in one shared
// instance, and tells registered listeners after each real change so the widgets can mirror it.
// Setters compare first and notify only when a value differs. createItems loads the starting
// states from MenuLayout through those setters. Reading an unknown name creates it with default
// state.
MenuModel& MenuModel::instance()
{
    static MenuModel model;
    return model;
}

const MenuItemState& MenuModel::state(const std::string& name) { return items_[name]; }

void MenuModel::setEnabled(const std::string& name, bool enabled)
{
    auto& item = items_[name];
    if (item.enabled == enabled) return;
    item.enabled = enabled;
    changed(name);
}

void MenuModel::setChecked(const std::string& name, bool checked)
{
    auto& item = items_[name];
    if (item.checked == checked) return;
    item.checked = checked;
    changed(name);
}

void MenuModel::setVisible(const std::string& name, bool visible)
{
    auto& item = items_[name];
    if (item.visible == visible) return;
    item.visible = visible;
    changed(name);
}

void MenuModel::setCaption(const std::string& name, const std::string& caption)
{
    auto& item = items_[name];
    if (item.caption == caption) return;
    item.caption = caption;
    changed(name);
}

void MenuModel::removeListener(int id)
{
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
    }
}

void MenuModel::reset()
{
    items_.clear();
    listeners_.clear();
}

void MenuModel::createItems()
{
    for (const MenuEntry& e : MenuLayout::Entries()) {
        if (e.name.empty()) continue;
        setEnabled(e.name, e.enabled);
        setChecked(e.name, e.checked);
        setVisible(e.name, e.visible);
        setCaption(e.name, e.caption);
    }
}

// Walks up the parent chain, checking each level. For example, cmdExportAgain is enabled, but
// while cmdExportMenu is disabled this gives false. A toolbar button stops at itself, and a name
// unknown to the layout is judged by its own state alone.
bool MenuModel::reachable(const std::string& name)
{
    std::string current = name;
    // The parent chain is short (item, submenu, menu); the bound guards against a bad table.
    for (int depth = 0; depth < 8 && !current.empty(); ++depth) {
        if (!enabled(current) || !visible(current)) return false;
        const MenuEntry* entry = MenuLayout::Find(current);
        if (entry == nullptr || entry->parent == "tBar") return true;
        current = entry->parent;
    }
    return true;
}

void MenuModel::changed(const std::string& name)
{
    // The state is copied too, so every listener sees the value that caused the call even if an
    // earlier listener changes it.
    const MenuItemState copy = items_[name];
    // A copy: a listener may add or remove listeners.
    const auto listeners = listeners_;
    for (const auto& entry : listeners) entry.second(name, copy);
}
