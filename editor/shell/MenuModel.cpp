// The states of every menu item and toolbar button, kept apart from the widgets.
#include "editor/shell/MenuModel.h"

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

void MenuModel::reset()
{
    items_.clear();
    listeners_.clear();
}

void MenuModel::changed(const std::string& name)
{
    const MenuItemState copy = items_[name];
    for (const auto& listener : listeners_) listener(name, copy);
}
