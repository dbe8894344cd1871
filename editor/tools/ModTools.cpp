// The Tool menu and the Grid submenu, kept on the menu model by control name.
#include "editor/tools/ModTools.h"

#include "editor/shell/MenuLayout.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ModTouchUp.h"
#include "editor/tools/frmMountainConfig.h"
#include "editor/tools/frmNoiseConfig.h"
#include "editor/tools/frmRaiseLowerConfig.h"
#include "editor/tools/frmSmoothConfig.h"

#include <array>

namespace ModTools {

namespace {

// Every menu read and write below goes through this one shared model.
MenuModel& menu() { return MenuModel::instance(); }

// The six tools in the order the main loop tests their items.
constexpr std::array<Tool, 6> kTools = {Tool::RaiseLower, Tool::Mountain, Tool::Smooth,
                                        Tool::Flatten,    Tool::Noise,    Tool::TouchUp};
// Grid position p (1 to 8) is kGridSteps[p - 1]; for example position 5 is a step of 16.
constexpr std::array<int16_t, 8> kGridSteps = {1, 2, 4, 8, 16, 32, 64, 128};

// Radius items and their drop-down items, by radius value 1 to 4.
const std::array<std::string, 4> kRadiusItems = {"cmdRadSmall", "cmdRadLarge", "cmdRadXLarge", "cmdRadYLarge"};
const std::array<std::string, 4> kRadiusButtons = {"tbSmall", "tbLarge", "tbXLarge", "tbYLarge"};

void enable(std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names) menu().setEnabled(name, on);
}

// These three tools take only Small or Large; Flatten also takes the two axis radii.
bool isSmallLargeTool(Tool tool)
{
    return tool == Tool::RaiseLower || tool == Tool::Smooth || tool == Tool::Noise;
}

// Mountain, Touch Up and None give nullptr, so this is dereferenced only for Raise/Lower, Smooth,
// Noise or Flatten.
int16_t* radiusVariable(Tool tool)
{
    switch (tool) {
    case Tool::RaiseLower: return &ModRaiseLower::RaiseLowerRadius;
    case Tool::Smooth: return &ModSmooth::SmoothRadius;
    case Tool::Noise: return &ModNoise::NoiseRadius;
    case Tool::Flatten: return &ModFlatten::FlattenRadius;
    default: return nullptr;
    }
}

// Exactly the radius item of `value` (1 to 4) checked and its drop-down item disabled.
void markRadius(int value)
{
    // A value outside 1 to 4 leaves all four items unchecked and all four drop-down items enabled.
    for (int r = 1; r <= 4; ++r) {
        menu().setChecked(kRadiusItems[r - 1], r == value);
        menu().setEnabled(kRadiusButtons[r - 1], r != value);
    }
}

// The marks of a Small/Large tool: Small for 1, Large for anything else; the axis items untouched.
void markSmallLarge(int16_t value)
{
    // Any value other than 1 marks Large; for example Flatten's 3 would still show as Large here.
    const bool small = value == 1;
    menu().setChecked("cmdRadSmall", small);
    menu().setChecked("cmdRadLarge", !small);
    menu().setEnabled("tbSmall", !small);
    menu().setEnabled("tbLarge", small);
}

void showRadius(Tool tool)
{
    if (isSmallLargeTool(tool)) {
        markSmallLarge(*radiusVariable(tool));
    } else if (tool == Tool::Flatten && ModFlatten::FlattenRadius >= 1 && ModFlatten::FlattenRadius <= 4) {
        markRadius(ModFlatten::FlattenRadius);
    }
}

// Small (1) or Large (2) for every Small/Large-capable tool whose item is checked.
void chooseSmallOrLarge(int16_t value)
{
    markRadius(value);
    // The value goes to the radius of whichever of these four tools has its item checked.
    for (Tool tool : {Tool::RaiseLower, Tool::Smooth, Tool::Noise, Tool::Flatten}) {
        if (menu().checked(MenuItem(tool))) *radiusVariable(tool) = value;
    }
    const bool flatten = menu().checked("cmdFlatten");
    // This runs after markRadius so that the axis drop-down items stay disabled unless Flatten is
    // checked.
    menu().setEnabled("tbXLarge", flatten);
    menu().setEnabled("tbYLarge", flatten);
}

void chooseAxis(int16_t value)
{
    markRadius(value);
    // Only Flatten has axis radii, so only its variable is written, whichever tool is active.
    ModFlatten::FlattenRadius = value;
}

} // namespace

std::string MenuItem(Tool tool)
{
    switch (tool) {
    case Tool::RaiseLower: return "cmdRaiseLower";
    case Tool::Mountain: return "cmdMountain";
    case Tool::Smooth: return "cmdSmooth";
    case Tool::Noise: return "cmdNoise";
    case Tool::Flatten: return "cmdFlatten";
    case Tool::TouchUp: return "cmdTouchUp";
    default: return "";
    }
}

std::string ToolbarButton(Tool tool)
{
    const std::string item = MenuItem(tool);
    // Drops the three-letter "cmd" and prefixes "tb": "cmdSmooth" gives "tbSmooth"; None's empty
    // name stays empty.
    return item.empty() ? item : "tb" + item.substr(3);
}

std::string GridItem(int position) { return MenuLayout::Indexed("cmdGrid", position); }

std::string GridDropDownItem(int position)
{
    // Out of range gives an empty name; position 3 gives "tb4".
    if (position < 1 || position > 8) return "";
    return "tb" + std::to_string(kGridSteps[static_cast<size_t>(position - 1)]);
}

Tool ActiveTool()
{
    // When several items are checked, the first one in kTools order wins.
    for (Tool tool : kTools) {
        if (menu().checked(MenuItem(tool))) return tool;
    }
    return Tool::None;
}

int16_t EffectiveRadius(Tool tool)
{
    const int16_t* radius = radiusVariable(tool);
    return radius != nullptr ? *radius : int16_t{0};
}

void InitMenus()
{
    const std::pair<const char*, const char*> captions[] = {
        {"cmdTool", "&Tool"},
        {"cmdRadious", "&Effective Radious"},
        {"cmdRadSmall", "&Small"},
        {"cmdRadLarge", "&Large"},
        {"cmdRadXLarge", "&X Axes large"},
        {"cmdRadYLarge", "&Y Axis Large"},
        {"cmdConfiguration", "&Configuration"},
        {"cmdRaiseLower", "&Raise / Lower"},
        {"cmdMountain", "Mountain / Valley"},
        {"cmdSmooth", "&Smooth"},
        {"cmdNoise", "&Noise"},
        {"cmdFlatten", "&Flatten"},
        {"cmdTouchUp", "&Touch Up"},
        {"cmdUnlockAll", "&Unlock All Points"},
        {"cmdIgnoreLocked", "&Ignore Locked Points"},
        {"cmdMap", "&Map"},
        {"cmdGridChoice", "Grid"},
        {"cmdSmoothingPass", "&Smoothing Pass"},
        {"cmdSmoothPassConfig", "Pass &Configuration"},
        {"cmdNoisePass", "Random &Noise Pass"},
        {"cmdNoisePassConfig", "Pass &Configuration"},
        {"cmdScalingPass", "&Scaling Pass"},
        {"cmdScalePassConfig", "Pass &Configuration"},
        {"tbSmall", "Small"},
        {"tbLarge", "Large"},
        {"tbXLarge", "X Axes Large"},
        {"tbYLarge", "Y Axes Large"},
    };
    for (const auto& [name, caption] : captions) menu().setCaption(name, caption);
    for (int p = 1; p <= 8; ++p) {
        const std::string text = std::to_string(kGridSteps[static_cast<size_t>(p - 1)]);
        menu().setCaption(GridItem(p), text);
        menu().setCaption(GridDropDownItem(p), text);
    }
    // Small and Large and their drop-down items are not in this list, so they stay usable before a
    // map exists.
    enable({"cmdRadious", "cmdRadXLarge", "cmdRadYLarge", "cmdConfiguration", "cmdRaiseLower", "cmdMountain",
            "cmdSmooth", "cmdNoise", "cmdFlatten", "cmdTouchUp", "cmdUnlockAll", "cmdIgnoreLocked", "cmdGridChoice",
            "cmdSmoothingPass", "cmdSmoothPassConfig", "cmdNoisePass", "cmdNoisePassConfig", "cmdScalingPass",
            "cmdScalePassConfig", "tbRaiseLower", "tbMountain", "tbSmooth", "tbNoise", "tbFlatten", "tbTouchUp",
            "tbGrid", "tbRadius", "tbDetails"},
           false);
    // The buttons are pressed from the Tool menu once the loop runs; before any map none is.
    for (Tool tool : kTools) {
        // Only the Raise/Lower item is checked and no toolbar button is pressed, which makes
        // ActiveTool report Raise/Lower.
        menu().setChecked(MenuItem(tool), tool == Tool::RaiseLower);
        menu().setChecked(ToolbarButton(tool), false);
    }
    // markRadius(2) enables the axis drop-down items along with the others, so they are disabled
    // again here.
    markRadius(2);
    enable({"tbXLarge", "tbYLarge"}, false);
    menu().setChecked("cmdIgnoreLocked", false);
    for (int p = 1; p <= 8; ++p) {
        // Position 5, a step of 16, starts checked, and its drop-down item is disabled.
        menu().setChecked(GridItem(p), p == 5);
        menu().setEnabled(GridDropDownItem(p), p != 5);
    }
}

void ResetMenus()
{
    // The axis radius items are not enabled here; SelectTool below enables or disables them for
    // the chosen tool.
    enable({"tbRaiseLower", "tbMountain", "tbSmooth", "tbNoise", "tbFlatten", "tbTouchUp", "tbGrid", "tbRadius",
            "tbDetails", "cmdRadious", "cmdConfiguration", "cmdRaiseLower", "cmdMountain", "cmdSmooth", "cmdNoise",
            "cmdFlatten", "cmdTouchUp", "cmdUnlockAll", "cmdIgnoreLocked", "cmdGridChoice", "cmdSmoothingPass",
            "cmdSmoothPassConfig", "cmdNoisePass", "cmdNoisePassConfig", "cmdScalingPass", "cmdScalePassConfig"},
           true);
    // The menu check and the variable are cleared together so that the toggle reads them as off.
    menu().setChecked("cmdIgnoreLocked", false);
    ModTouchUp::IgnoreLocked = false;
    ShowGrid();
    SelectTool(Tool::RaiseLower);
}

void SelectTool(Tool tool)
{
    if (tool == Tool::None) return;
    // Each selection of Touch Up starts again at corner 1.
    if (tool == Tool::TouchUp) ModTouchUp::SelectedCorner = 1;
    // Exactly one tool item ends up checked, so ActiveTool returns this tool.
    for (Tool other : kTools) menu().setChecked(MenuItem(other), other == tool);

    const bool radius = tool != Tool::Mountain && tool != Tool::TouchUp;
    enable({"cmdRadious", "tbRadius"}, radius);
    // Mountain and Touch Up leave the axis items exactly as the previous tool left them.
    if (isSmallLargeTool(tool)) {
        menu().setChecked("cmdRadXLarge", false);
        menu().setChecked("cmdRadYLarge", false);
        enable({"cmdRadXLarge", "cmdRadYLarge", "tbXLarge", "tbYLarge"}, false);
    } else if (tool == Tool::Flatten) {
        enable({"cmdRadXLarge", "cmdRadYLarge", "tbXLarge", "tbYLarge"}, true);
    }
    // This matches Configuration, which opens nothing for Flatten and Touch Up.
    const bool hasDialog = tool != Tool::Flatten && tool != Tool::TouchUp;
    enable({"cmdConfiguration", "tbDetails"}, hasDialog);

    for (Tool other : kTools) menu().setChecked(ToolbarButton(other), other == tool);
    // Runs last so that the radius marks reflect the newly selected tool's own variable.
    showRadius(tool);
}

void RadSmall() { chooseSmallOrLarge(1); }
void RadLarge() { chooseSmallOrLarge(2); }
void RadXLarge() { chooseAxis(3); }
void RadYLarge() { chooseAxis(4); }

void RadiusButton()
{
    // Acts as a toggle: Large becomes Small, and any other state becomes Large.
    if (menu().checked("cmdRadLarge")) {
        RadSmall();
    } else {
        RadLarge();
    }
}

void ChooseGrid(int position)
{
    // Positions outside 1 to 8 change neither the marks nor ModVariables::Grid.
    if (position < 1 || position > 8) return;
    for (int p = 1; p <= 8; ++p) {
        menu().setChecked(GridItem(p), false);
        menu().setEnabled(GridDropDownItem(p), true);
    }
    menu().setChecked(GridItem(position), true);
    menu().setEnabled(GridDropDownItem(position), false);
    ModVariables::Grid = kGridSteps[static_cast<size_t>(position - 1)];
}

void GridButton()
{
    for (size_t i = 0; i < kGridSteps.size(); ++i) {
        if (kGridSteps[i] == ModVariables::Grid) {
            // Moves to the next step and wraps: Grid 16 (index 4) gives position 6 (32), and Grid
            // 128 (index 7) gives (8 % 8) + 1 = 1.
            ChooseGrid(static_cast<int>((i + 1) % kGridSteps.size()) + 1);
            return;
        }
    }
}

void ShowGrid()
{
    for (int p = 1; p <= 8; ++p) {
        // When Grid is not one of the eight steps, no item is checked and every drop-down item is
        // enabled.
        const bool current = kGridSteps[static_cast<size_t>(p - 1)] == ModVariables::Grid;
        menu().setChecked(GridItem(p), current);
        menu().setEnabled(GridDropDownItem(p), !current);
    }
}

void Configuration(QWidget* owner)
{
    // One copy of each dialog: asked again, the open one comes forward.
    switch (ActiveTool()) {
    case Tool::RaiseLower: FloatingDialog::open<frmRaiseLowerConfig>(owner); break;
    case Tool::Mountain: FloatingDialog::open<frmMountainConfig>(owner); break;
    case Tool::Smooth: FloatingDialog::open<frmSmoothConfig>(owner); break;
    case Tool::Noise: FloatingDialog::open<frmNoiseConfig>(owner); break;
    default: return; // Flatten and Touch Up have no settings; the loop keeps running.
    }
}

void UnlockAll()
{
    bool changed = false;
    const int32_t count = ModVariables::PointTotal();
    // Goes through PointAt, so numbers without a valid point are skipped.
    for (int32_t i = 1; i <= count; ++i) {
        TerrainPoint* p = ModToolCommon::PointAt(static_cast<float>(i));
        if (p != nullptr && p->Locked) {
            p->Locked = false;
            changed = true;
        }
    }
    // Locks are saved with the document.
    if (changed) ModToolCommon::MarkChanged();
}

void ToggleIgnoreLocked()
{
    // The new state comes from the menu check, and the variable is then set to match it.
    const bool on = !menu().checked("cmdIgnoreLocked");
    menu().setChecked("cmdIgnoreLocked", on);
    ModTouchUp::IgnoreLocked = on;
}

void RunActiveToolStep()
{
    // Block 0 means nothing is selected, and in that case no tool step runs.
    if (ModMovement::SelectedBlock == 0) return;
    switch (ActiveTool()) {
    case Tool::RaiseLower: ModRaiseLower::RaiseLowerStep(); break;
    case Tool::Mountain: ModMountain::MountainStep(); break;
    case Tool::Smooth: ModSmooth::SmoothStep(); break;
    case Tool::Flatten: ModFlatten::FlattenStep(); break;
    case Tool::Noise: ModNoise::NoiseStep(); break;
    case Tool::TouchUp: ModTouchUp::TouchUpStep(); break;
    case Tool::None: break;
    }
}

void EditButtonUp()
{
    // Clears the Mountain base height and the Raise/Lower previous mouse Y, so the next press
    // starts a new stroke.
    ModMountain::ClearBaseHeight();
    ModRaiseLower::PrevMouseY = 0;
}

void LeftButtonUp()
{
    // Clears the per-press marks so the next left press can apply Noise and the Smooth Jump again.
    ModNoise::NoiseApplied = false;
    ModSmooth::JumpDone = false;
}

} // namespace ModTools
