// The menu table: unique names, parents before children, and the model's reachability through them.
#include "ShellTestSupport.h"

#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"

#include <set>

namespace {

class MenuLayoutTest : public shelltest::ShellTest {};

TEST_F(MenuLayoutTest, NamesAreUniqueAndParentsComeFirst)
{
    // The set starts with the two parent names allowed without an entry of their own. An entry
    // whose parent is not yet in the set would come before its parent in the table.
    std::set<std::string> seen = {"", "tBar"};
    for (const MenuEntry& e : MenuLayout::Entries()) {
        EXPECT_TRUE(seen.count(e.parent)) << e.name << " under " << e.parent;
        // Unnamed entries are checked only for their parent; they cannot be looked up by name.
        if (e.name.empty()) continue;
        EXPECT_TRUE(seen.insert(e.name).second) << e.name;
        // Find must return the address inside the same table, not a copy.
        EXPECT_EQ(MenuLayout::Find(e.name), &e);
    }
    EXPECT_EQ(MenuLayout::Find("cmdNothing"), nullptr);
    // Indexed appends the number directly to the base name.
    EXPECT_EQ(MenuLayout::Indexed("cmdGrid", 8), "cmdGrid8");
    EXPECT_NE(MenuLayout::Find("cmdRM8"), nullptr);
}

TEST_F(MenuLayoutTest, AnItemIsReachableOnlyThroughEnabledMenus)
{
    MenuModel& model = MenuModel::instance();
    // Enabled in a disabled submenu: not reachable (its shortcut does nothing).
    EXPECT_TRUE(model.enabled("cmdExportAgain"));
    // An enabled item is reachable only when every menu above it is enabled too. The export
    // submenu starts disabled, and disabling the File menu above it blocks the item again.
    EXPECT_FALSE(model.reachable("cmdExportAgain"));
    model.setEnabled("cmdExportMenu", true);
    EXPECT_TRUE(model.reachable("cmdExportAgain"));
    model.setEnabled("cmdFile", false);
    EXPECT_FALSE(model.reachable("cmdExportAgain"));
    // Drop-down items go through their button.
    EXPECT_FALSE(model.reachable("tb32"));
    // Enabling tbGrid makes tb32 reachable, but tb16 stays unreachable.
    model.setEnabled("tbGrid", true);
    EXPECT_TRUE(model.reachable("tb32"));
    EXPECT_FALSE(model.reachable("tb16"));
}

TEST_F(MenuLayoutTest, ListenersHearChangesUntilRemoved)
{
    MenuModel& model = MenuModel::instance();
    std::vector<std::string> heard;
    const int id = model.addListener([&](const std::string& name, const MenuItemState& s) {
        heard.push_back(name + (s.checked ? "+" : "-"));
    });
    model.setChecked("cmdSky", false);
    // Listeners are called only on an actual change, so repeating the same value is silent.
    model.setChecked("cmdSky", false); // no change, nothing heard
    model.removeListener(id);
    model.setChecked("cmdSky", true);
    // Only one call was heard: the repeat was silent, and the change after removeListener reached
    // no listener.
    EXPECT_EQ(heard, std::vector<std::string>{"cmdSky-"});
}

} // namespace
