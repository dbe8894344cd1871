// The states of every menu item and toolbar button (enabled, checked, visible, caption), kept apart
// from the widgets so commands and tests work without them; the widgets bind to it by item name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct MenuItemState {
    bool enabled = true;
    bool checked = false;
    bool visible = true;
    std::string caption;
};

class MenuModel {
public:
    using Listener = std::function<void(const std::string& name, const MenuItemState& state)>;

    // The editor's one model.
    static MenuModel& instance();

    // The item's state; an unknown name is created with the defaults above.
    const MenuItemState& state(const std::string& name);
    bool has(const std::string& name) const { return items_.count(name) != 0; }

    void setEnabled(const std::string& name, bool enabled);
    void setChecked(const std::string& name, bool checked);
    void setVisible(const std::string& name, bool visible);
    void setCaption(const std::string& name, const std::string& caption);
    bool enabled(const std::string& name) { return state(name).enabled; }
    bool checked(const std::string& name) { return state(name).checked; }
    bool visible(const std::string& name) { return state(name).visible; }

    // Called after every change of an item.
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    void clearListeners() { listeners_.clear(); }
    // Forgets every item and listener (a fresh start, for tests).
    void reset();

private:
    void changed(const std::string& name);

    std::map<std::string, MenuItemState> items_;
    std::vector<Listener> listeners_;
};
