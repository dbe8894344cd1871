// The View menu's commands.
#include "editor/shell/ModView.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModVariables.h"
#include "engine/scene/Scene8.h"

#include <algorithm>

namespace ModView {

namespace {

struct RenderMode {
    const char* item;
    int32_t mode;
    float background;
};

constexpr RenderMode kModes[] = {{"cmdSolid", qx::QX_SOLID, 0.5f},
                                 {"cmdSolidWire", qx::QX_SOLID, 0.5f},
                                 {"cmdWireframe", qx::QX_LINE, 0.5f},
                                 {"cmdPoints", qx::QX_POINT, 0}};

} // namespace

void SelectRenderMode(const std::string& item)
{
    const auto* chosen = std::find_if(std::begin(kModes), std::end(kModes),
                                      [&](const RenderMode& m) { return item == m.item; });
    if (chosen == std::end(kModes)) return;
    MenuModel& menu = MenuModel::instance();
    for (const RenderMode& m : kModes) menu.setChecked(m.item, &m == chosen);
    qx::Scene8* scene = ModVariables::EngineScene.get();
    if (scene == nullptr) return;
    scene->SetRenderMode(chosen->mode);
    // Points on black; every other mode on the editor's olive background.
    if (chosen->background == 0) {
        scene->SetSceneBackGround(0, 0, 0);
    } else {
        scene->SetSceneBackGround(0.5f, 0.5f, 0.2f);
    }
}

void ToggleMenuCheck(const std::string& item)
{
    MenuModel& menu = MenuModel::instance();
    menu.setChecked(item, !menu.checked(item));
}

void ToggleWithDependent(const std::string& item, const std::string& dependent)
{
    MenuModel& menu = MenuModel::instance();
    const bool on = !menu.checked(item);
    menu.setChecked(item, on);
    menu.setEnabled(dependent, on);
}

void PointerLeftView()
{
    if (!ModMainLoop::LoopRunning) return;
    if (ModMovement::SelectedBlock > 0) ModMovement::UnhighlightBlock(ModMovement::SelectedBlock);
    ModMovement::SelectedBlock = 0;
    // The pointer kept at the last frame end was still over the block: without a new one the next
    // iteration would pick that block again.
    ModMovement::SamplePointer();
}

} // namespace ModView
