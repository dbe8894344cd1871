// Undo and redo of point heights.
#include "editor/terrain/ModUndoRedo.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModVariables.h"

namespace ModUndoRedo {

namespace {

// The redo copy holds the heights the last undo replaced; valid while Redo is enabled.
bool redoValid = false;

// The item and the toolbar button always change together.
void enableUndo(bool on)
{
    MenuModel::instance().setEnabled("cmdUndo", on);
    MenuModel::instance().setEnabled("tbUndo", on);
}

void enableRedo(bool on)
{
    // Redo() checks this flag rather than the menu state.
    redoValid = on;
    MenuModel::instance().setEnabled("cmdRedo", on);
    MenuModel::instance().setEnabled("tbRedo", on);
}

// A negative count is treated as no points.
size_t pointCount() { return ModVariables::PointTotal() > 0 ? static_cast<size_t>(ModVariables::PointTotal()) : 0; }

// True when the copies belong to the current terrain; a mismatch would move heights between grids.
bool arraysMatch()
{
    // Points may be longer than the count, but every copy must hold exactly one height per point.
    const size_t n = pointCount();
    return ModVariables::Points.size() >= n && UndoHeights1.size() == n && UndoHeights2.size() == n &&
           UndoHeights3.size() == n && RedoHeights.size() == n;
}

float& height(int64_t i) { return ModVariables::Points[i].Y; }
} // namespace

void AllocateArrays()
{
    const size_t n = pointCount();
    UndoHeights1.redim(n);
    UndoHeights2.redim(n);
    UndoHeights3.redim(n);
    RedoHeights.redim(n);
    // The Redo menu state and UndoLevel are left as they are; SaveUndo zeroes the level itself
    // after calling this.
    redoValid = false;
}

void ResetUndo()
{
    UndoLevel = 0;
    enableUndo(false);
    enableRedo(false);
}

void SaveUndo()
{
    if (!arraysMatch()) {
        // Copies of another grid are worthless: start this terrain's history afresh.
        AllocateArrays();
        UndoLevel = 0;
    }
    enableUndo(true);
    const int64_t n = static_cast<int64_t>(pointCount());
    // Copies shift from oldest to newest, 2 into 3 before 1 into 2, so no copy is overwritten
    // before it moves; copies not yet filled at this level are skipped.
    for (int64_t i = 1; i <= n; ++i) {
        if (UndoLevel >= 2) UndoHeights3[i] = UndoHeights2[i];
        if (UndoLevel >= 1) UndoHeights2[i] = UndoHeights1[i];
        UndoHeights1[i] = height(i);
    }
    // At level 3 the oldest copy was overwritten and the level stays 3.
    UndoLevel = static_cast<int16_t>(UndoLevel + 1 > 3 ? 3 : UndoLevel + 1);
}

void Undo()
{
    if (UndoLevel < 1 || !arraysMatch()) return;
    const int64_t n = static_cast<int64_t>(pointCount());
    if (UndoLevel <= 3) {
        for (int64_t i = 1; i <= n; ++i) {
            // The heights being replaced become the redo copy; copies 2 and 3 move up one level
            // only when they are filled.
            RedoHeights[i] = height(i);
            height(i) = UndoHeights1[i];
            if (UndoLevel >= 2) UndoHeights1[i] = UndoHeights2[i];
            if (UndoLevel >= 3) UndoHeights2[i] = UndoHeights3[i];
        }
        ModVariables::FileSaved = false;
    }
    enableRedo(true);
    UndoLevel = static_cast<int16_t>(UndoLevel - 1);
    // Level 2 undone gives 1 with Undo still on; one more undo gives 0 and disables it.
    if (UndoLevel == 0) enableUndo(false);
    ModRender::UpdateMeshes();
}

void Redo()
{
    if (!redoValid || !arraysMatch()) return;
    enableUndo(true);
    // Disabled before restoring, so a second Redo returns at once: only the last undo can be taken
    // back.
    enableRedo(false);
    const int64_t n = static_cast<int64_t>(pointCount());
    if (UndoLevel >= 0 && UndoLevel <= 2) {
        for (int64_t i = 1; i <= n; ++i) {
            // The current heights are saved as the newest undo level, shifted as in SaveUndo,
            // before the redo copy is put back.
            if (UndoLevel >= 2) UndoHeights3[i] = UndoHeights2[i];
            if (UndoLevel >= 1) UndoHeights2[i] = UndoHeights1[i];
            UndoHeights1[i] = height(i);
            height(i) = RedoHeights[i];
        }
        ModVariables::FileSaved = false;
    }
    UndoLevel = static_cast<int16_t>(UndoLevel + 1 > 3 ? 3 : UndoLevel + 1);
    ModRender::UpdateMeshes();
}

} // namespace ModUndoRedo
