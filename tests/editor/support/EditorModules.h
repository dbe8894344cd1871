// Every module of the editor back to its defaults, the same way for every editor test program.
#pragma once

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModSky.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTouchUp.h"

namespace edittest {

// Settings and shared state only; hooks are each program's own business.
inline void resetEditorModules()
{
    ModMainLoop::ResetDefaults();
    ModRender::ResetDefaults();
    ModReset::ResetDefaults();
    ModVariables::ResetModel();
    ModVariables::BlockMeshes.redim(0);
    ModVariables::ResetNewMapDefaults();
    ModRaiseLower::ResetDefaults();
    ModMountain::ResetDefaults();
    ModSmooth::ResetDefaults();
    ModNoise::ResetDefaults();
    ModFlatten::ResetDefaults();
    ModTouchUp::ResetDefaults();
    ModExport::ResetDefaults();
    ModMovement::ResetDefaults();
    ModSky::ResetDefaults();
    ModUndoRedo::UndoLevel = 0;
    MenuModel::instance().createItems();
}

} // namespace edittest
