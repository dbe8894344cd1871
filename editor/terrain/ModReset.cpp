// The map reset before a terrain is replaced.
#include "editor/terrain/ModReset.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/Globals8.h"
#include "engine/core/QuillmarenGlobal.h"

#include <algorithm>
#include <initializer_list>

namespace ModReset {

namespace {

void enable(std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        MenuModel::instance().setEnabled(name, on);
}

// Each block mesh of the old terrain released and taken out of the engine's mesh table, so the
// table does not grow with every new or opened map; the array keeps its size for the caller.
void releaseBlockMeshes()
{
    const int64_t count =
        std::min<int64_t>(ModVariables::BlockTotal(), static_cast<int64_t>(ModVariables::BlockMeshes.size()));
    for (int64_t b = 1; b <= count; ++b) {
        qx::Mesh8& mesh = ModVariables::BlockMeshes[b];
        if (mesh.isNothing()) continue;
        if (Engine.ReleaseMesh) Engine.ReleaseMesh(mesh);
        qx::globals().DestroyMesh(mesh);
    }
}

// The View menu part: every item usable again, its check marks kept.
void resetViewMenu()
{
    enable({"cmdSolid", "cmdSolidWire", "cmdWireframe", "cmdPoints", "cmdFPS", "cmdSky", "cmdMip", "cmdHighlightMenu",
            "cmdHighlight", "cmdShowLocked", "cmdInfo", "cmdCammera", "cmdTextures"},
           true);
    MenuModel& menu = MenuModel::instance();
    menu.setEnabled("cmdHighlightEffected", menu.checked("cmdHighlight"));
    menu.setEnabled("cmdPointInfo", menu.checked("cmdShowLocked"));
}

} // namespace

void ResetMap()
{
    ModMovement::DropSelection();
    releaseBlockMeshes();
    ModMainLoop::LoopRunning = false;
    if (Engine.DropEngineObjects) Engine.DropEngineObjects();
    ModMovement::ResetCamera();
    ModUndoRedo::UndoLevel = 0;
    ModVariables::FileSaved = false;
    ModExport::LastExportPath = "";
    ResetMenus();
    MapExists = true;
    ModTouchUp::IgnoreLocked = false;
    qx::QuillmarenGlobal::WriteLog(kResetLogLine);
}

void ResetMenus()
{
    enable({"tbSave"}, true);
    // Undo and Redo, items and buttons, disabled with no undo level.
    ModUndoRedo::ResetUndo();
    enable({"cmdSave"}, false);
    enable({"cmdSaveAs", "cmdExportMenu"}, true);
    resetViewMenu();
    // Tool and Map menus, their toolbar buttons, Raise/Lower active with its radius, the Grid marks.
    ModTools::ResetMenus();
    // The rest of the Map menu: the terrain's properties.
    enable({"cmdProperties"}, true);
}

void ResetDefaults()
{
    MapExists = false;
}

} // namespace ModReset
