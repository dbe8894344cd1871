// The main window's menus and toolbar as data, with their states when the window is created.
#include "editor/shell/MenuLayout.h"

#include <unordered_map>

namespace MenuLayout {

namespace {

// Builds, once, the table of every menu, submenu, item, separator, toolbar button and drop-down
// entry, each with its state when the window is created. Small helpers fill a MenuEntry for each
// kind, and one add function per menu pushes that menu's entries with parents first. Build joins
// them in menu-bar order with the toolbar last. Entries keeps the table in a function-local
// static, so the pointers Find gives out stay valid for the whole run. Here a menu with no parent
// is a top-level menu, and giving a parent makes it a submenu.
MenuEntry menu(std::string name, std::string caption, std::string parent = "", bool enabled = true)
{
    MenuEntry e;
    e.name = std::move(name);
    e.caption = std::move(caption);
    e.parent = std::move(parent);
    e.kind = e.parent.empty() ? MenuKind::Menu : MenuKind::Submenu;
    e.enabled = enabled;
    return e;
}

// Leaves kind at its default Item; the shortcut is only text here, as in "Ctrl+M", and stays empty
// when none is given.
MenuEntry item(std::string name, std::string caption, std::string parent, bool enabled,
               std::string shortcut = "")
{
    MenuEntry e;
    e.name = std::move(name);
    e.caption = std::move(caption);
    e.parent = std::move(parent);
    e.enabled = enabled;
    e.shortcut = std::move(shortcut);
    return e;
}

// A check-mark item.
MenuEntry check(std::string name, std::string caption, std::string parent, bool enabled, bool checked,
                std::string shortcut = "")
{
    // Built from item, so a check-mark entry is an Item made checkable, with its starting mark.
    MenuEntry e = item(std::move(name), std::move(caption), std::move(parent), enabled, std::move(shortcut));
    e.checkable = true;
    e.checked = checked;
    return e;
}

// Separators get no caption. Only one given a name, such as cmdRmbSpace, can be found by Find or
// tracked by MenuModel, and visible lets it start hidden.
MenuEntry separator(std::string parent, std::string name = "", bool visible = true)
{
    MenuEntry e;
    e.name = std::move(name);
    e.parent = std::move(parent);
    e.kind = MenuKind::Separator;
    e.visible = visible;
    return e;
}

// Every button goes under the toolbar "tBar", and the tip doubles as its caption. Kind lets the
// same helper make DropDown buttons, and checkable marks the tool buttons.
MenuEntry button(std::string name, std::string tip, std::string image, bool enabled, MenuKind kind = MenuKind::Button,
                 bool checkable = false)
{
    MenuEntry e;
    e.name = std::move(name);
    e.caption = e.tip = std::move(tip);
    e.image = std::move(image);
    e.parent = "tBar";
    e.kind = kind;
    e.enabled = enabled;
    e.checkable = checkable;
    return e;
}

// Drop items carry no image or tip; their parent is the toolbar button whose list holds them.
MenuEntry dropItem(std::string name, std::string caption, std::string parent, bool enabled)
{
    MenuEntry e;
    e.name = std::move(name);
    e.caption = std::move(caption);
    e.parent = std::move(parent);
    e.kind = MenuKind::DropItem;
    e.enabled = enabled;
    return e;
}

void addFile(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdFile", "&File"));
    v.push_back(item("cmdNew", "&New", "cmdFile", true));
    v.push_back(item("cmdOpen", "&Open", "cmdFile", true));
    v.push_back(item("cmdSave", "&Save", "cmdFile", false));
    v.push_back(item("cmdSaveAs", "Save &As", "cmdFile", false));
    v.push_back(separator("cmdFile"));
    // The Export submenu starts disabled, which keeps every item in it out of reach even though
    // each is enabled itself.
    v.push_back(menu("cmdExportMenu", "&Export", "cmdFile", false));
    v.push_back(item("cmdExport", "Export To .&MAP", "cmdExportMenu", true));
    // Never disabled itself; reachable only once the Export submenu is enabled.
    v.push_back(item("cmdExportAgain", "Export .MAP Again", "cmdExportMenu", true, "Ctrl+M"));
    v.push_back(item("cmdExportBMP", "Export To .&BMP", "cmdExportMenu", true));
    v.push_back(separator("cmdExportMenu"));
    v.push_back(item("cmdExportOptions", "Export &Options", "cmdExportMenu", true));
    v.push_back(separator("cmdFile"));
    // Eight hidden recent-file slots, cmdRM1 to cmdRM8, with captions RM1 to RM8. They and the
    // hidden named separator after them appear only when something makes them visible.
    for (int i = 1; i <= 8; ++i) {
        MenuEntry e = item(Indexed("cmdRM", i), "RM" + std::to_string(i), "cmdFile", true);
        e.visible = false;
        v.push_back(e);
    }
    v.push_back(separator("cmdFile", "cmdRmbSpace", false));
    v.push_back(item("cmdQuit", "&Close", "cmdFile", true));
}

void addEdit(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdEdit", "&Edit"));
    v.push_back(item("cmdUndo", "&Undo", "cmdEdit", false));
    v.push_back(item("cmdRedo", "&Redo", "cmdEdit", false));
}

void addMap(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdMap", "&Map"));
    v.push_back(menu("cmdGridChoice", "Grid", "cmdMap", false));
    // Steps double from 1 to 128. The check i == 5 marks cmdGrid5, the "16" step, which matches
    // the Grid fallback of 16 in the configuration and the disabled "tb16" drop item.
    const char* steps[] = {"1", "2", "4", "8", "16", "32", "64", "128"};
    for (int i = 1; i <= 8; ++i) {
        v.push_back(check(Indexed("cmdGrid", i), steps[i - 1], "cmdGridChoice", true, i == 5));
    }
    v.push_back(separator("cmdMap"));
    v.push_back(item("cmdSmoothingPass", "&Smoothing Pass", "cmdMap", false));
    v.push_back(item("cmdSmoothPassConfig", "Pass &Configuration", "cmdMap", false));
    v.push_back(separator("cmdMap"));
    v.push_back(item("cmdNoisePass", "Random &Noise Pass", "cmdMap", false));
    v.push_back(item("cmdNoisePassConfig", "Pass &Configuration", "cmdMap", false));
    v.push_back(separator("cmdMap"));
    v.push_back(item("cmdScalingPass", "&Scaling Pass", "cmdMap", false));
    v.push_back(item("cmdScalePassConfig", "Pass &Configuration", "cmdMap", false));
    v.push_back(separator("cmdMap"));
    v.push_back(item("cmdProperties", "&Properties", "cmdMap", false, "Ctrl+P"));
}

void addTool(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdTool", "&Tool"));
    // Of the four radius choices only Small and Large start enabled, and Large starts checked; the
    // toolbar's tbLarge drop item likewise starts disabled.
    v.push_back(menu("cmdRadious", "&Effective Radious", "cmdTool", false));
    v.push_back(check("cmdRadSmall", "&Small", "cmdRadious", true, false));
    v.push_back(check("cmdRadLarge", "&Large", "cmdRadious", true, true));
    v.push_back(check("cmdRadXLarge", "&X Axes large", "cmdRadious", false, false));
    v.push_back(check("cmdRadYLarge", "&Y Axis Large", "cmdRadious", false, false));
    v.push_back(item("cmdConfiguration", "&Configuration", "cmdTool", false, "Ctrl+C"));
    v.push_back(separator("cmdTool"));
    // Raise / Lower starts as the checked tool, though all six tool items start disabled until
    // something enables them.
    v.push_back(check("cmdRaiseLower", "&Raise / Lower", "cmdTool", false, true, "Ctrl+R"));
    v.push_back(check("cmdMountain", "Mountain / Valley", "cmdTool", false, false, "Ctrl+L"));
    v.push_back(check("cmdSmooth", "&Smooth", "cmdTool", false, false, "Ctrl+G"));
    v.push_back(check("cmdNoise", "&Noise", "cmdTool", false, false, "Ctrl+D"));
    v.push_back(check("cmdFlatten", "&Flatten", "cmdTool", false, false, "Ctrl+F"));
    v.push_back(check("cmdTouchUp", "&Touch Up", "cmdTool", false, false, "Ctrl+T"));
    v.push_back(separator("cmdTool"));
    v.push_back(item("cmdUnlockAll", "&Unlock All Points", "cmdTool", false));
    v.push_back(check("cmdIgnoreLocked", "&Ignore Locked Points", "cmdTool", false, false));
}

void addView(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdView", "&View"));
    // Solid starts as the only checked render mode; the configuration's RenderMode key moves the
    // mark among these four items.
    v.push_back(check("cmdSolid", "&Solid", "cmdView", false, true, "Ctrl+B"));
    // The doubled ampersand shows as one ampersand, since a single "&" marks the access key.
    v.push_back(check("cmdSolidWire", "Solid && WireFrame", "cmdView", false, false));
    v.push_back(check("cmdWireframe", "&WireFrame", "cmdView", false, false, "Ctrl+W"));
    v.push_back(check("cmdPoints", "&Points", "cmdView", false, false, "Ctrl+V"));
    v.push_back(separator("cmdView"));
    // Highlight is a submenu of View, so its items can be reached only while both View and
    // cmdHighlightMenu are enabled.
    v.push_back(menu("cmdHighlightMenu", "&Highlight", "cmdView", false));
    v.push_back(check("cmdHighlight", "&Highlight Selected", "cmdHighlightMenu", false, true, "Ctrl+H"));
    v.push_back(check("cmdHighlightEffected", "&Hightlight Effected", "cmdHighlightMenu", false, true));
    v.push_back(separator("cmdHighlightMenu"));
    v.push_back(check("cmdShowLocked", "Show Locked Points", "cmdHighlightMenu", false, true));
    v.push_back(check("cmdPointInfo", "Show Locked Point Info", "cmdHighlightMenu", false, false));
    v.push_back(check("cmdFPS", "Display &FPS", "cmdView", false, true));
    v.push_back(check("cmdSky", "&Sky Box", "cmdView", false, true));
    v.push_back(check("cmdMip", "&Mip Mapping", "cmdView", false, true));
    v.push_back(check("cmdInfo", "&Info", "cmdView", false, true, "Ctrl+I"));
    v.push_back(separator("cmdView"));
    v.push_back(item("cmdCammera", "&Cammera Options", "cmdView", false));
    v.push_back(separator("cmdView"));
    v.push_back(item("cmdTextures", "Specift Editor &Textures", "cmdView", false));
}

void addHelp(std::vector<MenuEntry>& v)
{
    v.push_back(menu("cmdHelp", "&Help"));
    v.push_back(item("cmdOnlineHelp", "&Online Help", "cmdHelp", true));
    v.push_back(item("cmdAbout", "&About", "cmdHelp", true));
}

void addToolbar(std::vector<MenuEntry>& v)
{
    v.push_back(button("tbNew", "New Map", "new", true));
    v.push_back(button("tbOpen", "Open Map", "open", true));
    v.push_back(button("tbSave", "Save Map", "save", false));
    v.push_back(button("tbUndo", "Undo", "undo", false));
    v.push_back(button("tbRedo", "Redo", "redo", false));
    v.push_back(button("tbRaiseLower", "Raise/Lower Tool", "raise", false, MenuKind::Button, true));
    v.push_back(button("tbMountain", "Mountain/Valley Tool", "mount", false, MenuKind::Button, true));
    v.push_back(button("tbSmooth", "Smooth Tool", "smooth", false, MenuKind::Button, true));
    v.push_back(button("tbNoise", "Random Noise", "noise", false, MenuKind::Button, true));
    v.push_back(button("tbFlatten", "Flatten Tool", "flatten", false, MenuKind::Button, true));
    v.push_back(button("tbTouchUp", "Touch Up Tool", "touch", false, MenuKind::Button, true));
    // Grid and Radius are DropDown buttons whose drop items follow them directly, so each button
    // comes before its list, as Entries promises.
    v.push_back(button("tbGrid", "Grid", "grid", false, MenuKind::DropDown));
    const char* steps[] = {"1", "2", "4", "8", "16", "32", "64", "128"};
    for (const char* s : steps) {
        // The current step's item is the disabled one (Grid starts at 16).
        v.push_back(dropItem(std::string("tb") + s, s, "tbGrid", std::string(s) != "16"));
    }
    v.push_back(button("tbRadius", "Effective Radius", "radius", false, MenuKind::DropDown));
    v.push_back(dropItem("tbSmall", "Small", "tbRadius", true));
    v.push_back(dropItem("tbLarge", "Large", "tbRadius", false));
    v.push_back(dropItem("tbXLarge", "X Axes Large", "tbRadius", false));
    v.push_back(dropItem("tbYLarge", "Y Axes Large", "tbRadius", false));
    v.push_back(button("tbDetails", "Configuration", "details", false));
}

// Each add function appends in display order, so the table's order is the order on screen and
// every parent precedes its children.
std::vector<MenuEntry> build()
{
    std::vector<MenuEntry> v;
    addFile(v);
    addEdit(v);
    addMap(v);
    addTool(v);
    addView(v);
    addHelp(v);
    addToolbar(v);
    return v;
}

} // namespace

const std::vector<MenuEntry>& Entries()
{
    // Built on the first call and kept for the whole run; the language runs this initialisation
    // only once, even when first calls overlap.
    static const std::vector<MenuEntry> entries = build();
    return entries;
}

const MenuEntry* Find(const std::string& name)
{
    // The index is built once and points into the static table. Unnamed separators are skipped,
    // and a repeated name would keep its first entry, because emplace does not replace.
    static const std::unordered_map<std::string, const MenuEntry*> index = [] {
        std::unordered_map<std::string, const MenuEntry*> m;
        for (const MenuEntry& e : Entries()) {
            if (!e.name.empty()) m.emplace(e.name, &e);
        }
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Plain concatenation with no padding: ("cmdRM", 8) gives "cmdRM8".
std::string Indexed(const std::string& base, int index) { return base + std::to_string(index); }

const std::vector<std::string>& RenderModeItems()
{
    // The same order as ModConfig's render-mode words, which it matches to this list by position.
    static const std::vector<std::string> items = {"cmdSolid", "cmdSolidWire", "cmdWireframe", "cmdPoints"};
    return items;
}

const std::vector<std::string>& ToolItems()
{
    static const std::vector<std::string> items = {"cmdRaiseLower", "cmdMountain", "cmdSmooth",
                                                   "cmdFlatten",    "cmdNoise",    "cmdTouchUp"};
    return items;
}

} // namespace MenuLayout
