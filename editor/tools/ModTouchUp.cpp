// Touch-up tool: the selected corner, the drag step, the key step and the point locks.
#include "editor/tools/ModTouchUp.h"

#include "editor/shell/ModRender.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ToolInput.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace ModTouchUp {

void ResetDefaults()
{
    IgnoreLocked = false;
    SelectedCorner = 1;
}

float SelectedCornerPoint()
{
    const TerrainBlock* b = ModToolCommon::SelectedBlock();
    if (b == nullptr) return 0;
    switch (SelectedCorner) {
    case 1: return b->Corner3;
    case 2: return b->Corner1;
    case 3: return b->Corner2;
    case 4: return b->Corner4;
    default: return 0;
    }
}

void TouchUpStep()
{
    ToolInput& input = ModToolInput::Current();
    const int32_t mouseY = input.MouseY();
    const bool keys = input.KeyDown(ToolInput::KeyPageUp) || input.KeyDown(ToolInput::KeyPageDown);
    float& prev = ModRaiseLower::PrevMouseY;
    // The keys take precedence over the drag.
    if (keys || !input.EditButtonDown()) {
        prev = 0;
        return;
    }
    if (prev == 0) prev = static_cast<float>(mouseY);
    // Whole pixels times the sensitivity; only the quotient by Grid is rounded.
    const double pixels = static_cast<double>(prev) - mouseY;
    const double step =
        rt::roundHalfEven(ModRaiseLower::RaiseLowerSensitivity * pixels / ModVariables::Grid) * ModVariables::Grid;
    prev = static_cast<float>(mouseY);
    if (step == 0) return;
    if (TerrainPoint* p = ModToolCommon::PointAt(SelectedCornerPoint())) {
        p->Y = static_cast<float>(p->Y + step);
    }
    ModRender::UpdateMeshes();
}

void StepCorner()
{
    if (ModToolCommon::SelectedBlock() == nullptr) return;
    ToolInput& input = ModToolInput::Current();
    // One key press, with all its repeats, is one undo level.
    if (input.TouchUpKeyTime() == 0) ModUndoRedo::SaveUndo();
    if (TerrainPoint* p = ModToolCommon::PointAt(SelectedCornerPoint())) {
        const int16_t step = rt::toInt16(static_cast<double>(input.TouchUpKeyDirection()) * ModVariables::Grid);
        p->Y = static_cast<float>(static_cast<double>(step) + p->Y);
        if (step != 0) ModToolCommon::MarkChanged();
    }
    ModRender::UpdateMeshes();
}

void ToggleCornerLock()
{
    if (ModToolCommon::SelectedBlock() == nullptr) return;
    TogglePointLock(SelectedCornerPoint());
}

void TogglePointLock(float point)
{
    TerrainPoint* p = ModToolCommon::PointAt(point);
    if (p == nullptr) return;
    p->Locked = !p->Locked;
    // Locks are saved with the document, so a toggle is an unsaved change.
    ModToolCommon::MarkChanged();
}

void CycleCorner(int direction)
{
    if (direction == 0) return;
    int corner = SelectedCorner + (direction > 0 ? 1 : -1);
    if (corner >= 5) corner = 1;
    if (corner <= 0) corner = 4;
    SelectedCorner = static_cast<int16_t>(corner);
}

} // namespace ModTouchUp
