// The Tool menu and the Grid submenu: which tool is active, each tool's radius, the height step, the
// lock commands and the Configuration command, all kept on the menu model by control name. The widgets
// of the main window only forward their clicks here.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace ModTools {

enum class Tool { None, RaiseLower, Mountain, Smooth, Noise, Flatten, TouchUp };

// The menu item ("cmdRaiseLower") and toolbar button ("tbRaiseLower") of a tool.
std::string MenuItem(Tool tool);
std::string ToolbarButton(Tool tool);
// The item of the Grid submenu at position 1 to 8 ("cmdGrid1") and its drop-down item ("tb1").
std::string GridItem(int position);
std::string GridDropDownItem(int position);

// The checked Tool-menu item, tested in the main loop's order; None when no item is checked.
Tool ActiveTool();
// The radius variable of a tool (1 Small, 2 Large, 3 X axis, 4 Y axis); 0 for a tool without one.
int16_t EffectiveRadius(Tool tool);

// The captions and the state of the window before any map exists.
void InitMenus();
// The Tool and Map menu part of the map reset: items enabled, Ignore Locked off, Raise/Lower selected,
// the radius and Grid marks from their variables.
void ResetMenus();

// Tool selection (cmdRaiseLower ... cmdTouchUp and their toolbar buttons).
void SelectTool(Tool tool);

// Radius commands (cmdRadSmall, cmdRadLarge, cmdRadXLarge, cmdRadYLarge and tbSmall ... tbYLarge).
void RadSmall();
void RadLarge();
void RadXLarge();
void RadYLarge();
// The tbRadius button itself: Small when Large is checked, else Large.
void RadiusButton();

// Grid command with the position 1 to 8 of the chosen item (cmdGrid, tb1 ... tb128).
void ChooseGrid(int position);
// The tbGrid button itself: the next of the eight steps; any other Grid does nothing.
void GridButton();
// The Grid marks set from ModVariables.Grid.
void ShowGrid();

// cmdConfiguration / tbDetails: stops the loop and opens the active tool's settings dialog.
void Configuration(QWidget* owner);

// cmdUnlockAll: every point unlocked.
void UnlockAll();
// cmdIgnoreLocked: toggles the item and ModTouchUp.IgnoreLocked.
void ToggleIgnoreLocked();

// The main loop's tool step: the active tool's step, only while a block is selected.
void RunActiveToolStep();

// The picking step's resets: while the edit button is up (not under Touch Up) the Raise/Lower and
// Mountain/Valley stroke state; while the left button is up the per-press marks of Noise and Smooth.
void EditButtonUp();
void LeftButtonUp();

} // namespace ModTools
