// The states of every menu item and toolbar button (enabled, checked, visible, caption), kept apart
// from the widgets so commands and tests work without them; the widgets bind to it by item name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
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

    // Called after every change of an item; the number given back removes it again.
    int addListener(Listener listener)
    {
        listeners_.emplace_back(++lastListener_, std::move(listener));
        return lastListener_;
    }
    void removeListener(int id);
    void clearListeners() { listeners_.clear(); }
    // Forgets every item and listener (a fresh start, for tests).
    void reset();

    // Every menu item and toolbar button of the main window in its state when the window is created
    // (listeners keep listening and hear each change).
    void createItems();

    // Whether a command can run now: the item and every menu above it enabled and visible.
    bool reachable(const std::string& name);

private:
    void changed(const std::string& name);

    std::map<std::string, MenuItemState> items_;
    std::vector<std::pair<int, Listener>> listeners_;
    int lastListener_ = 0;
};

// Whether a menu item or toolbar button is checked.
inline bool menuChecked(const std::string& name) { return MenuModel::instance().checked(name); }
