// The per-iteration interface synchronisation: coordinate box, toolbar tool buttons, frame counter
// and mip-mapping.
#include "editor/shell/ModRender.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModViewport.h"
#include "editor/terrain/ModVariables.h"
#include "engine/core/Quillmaren8.h"
#include "engine/scene/Scene8.h"

#include <utility>

namespace ModRender {

namespace {

// Pairs each tool's menu item with its toolbar button, listed in the same order as the panel's
// tool checks.
const std::pair<const char*, const char*> kToolButtons[] = {
    {"cmdRaiseLower", "tbRaiseLower"}, {"cmdMountain", "tbMountain"}, {"cmdSmooth", "tbSmooth"},
    {"cmdNoise", "tbNoise"},           {"cmdFlatten", "tbFlatten"},   {"cmdTouchUp", "tbTouchUp"}};

void toolButtons()
{
    MenuModel& menu = MenuModel::instance();
    // For each checked item, its button is pressed and the other five released. With several
    // checked, the last wins; with none, the buttons keep their state.
    for (const auto& [item, pressed] : kToolButtons) {
        if (!menu.checked(item)) continue;
        // Compares the string pointers, which match because both come from this same table.
        for (const auto& entry : kToolButtons) menu.setChecked(entry.second, entry.second == pressed);
    }
}

} // namespace

void SyncInterface()
{
    if (SyncInterfaceHook) {
        SyncInterfaceHook();
        return;
    }
    // Sets the coordinate box, then the tool buttons, then the frame counter and mip-mapping. The
    // last two change only when their engine object exists.
    ModViewport::SetCoordText(CoordText());
    toolButtons();
    MenuModel& menu = MenuModel::instance();
    if (ModVariables::Engine) ModVariables::Engine->DisplayFPS(menu.checked("cmdFPS"));
    if (ModVariables::EngineScene) ModVariables::EngineScene->EnableMipMapping(menu.checked("cmdMip"));
}

} // namespace ModRender
