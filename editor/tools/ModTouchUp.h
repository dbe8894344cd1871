// Touch-up tool: the selected corner, the Ignore Locked switch (never stored), the drag step, the key
// step and the point locks.
#pragma once

#include <cstdint>
#include <string>

namespace ModTouchUp {

// Locked points move under the other tools and the passes too while set; cleared by the map reset.
inline bool IgnoreLocked = false;
// Corner of the selected block being edited: 1 Corner3, 2 Corner1, 3 Corner2, 4 Corner4; others none.
inline int16_t SelectedCorner = 1;

// Every setting of this module back to its default.
void ResetDefaults();

// The point number of the selected corner of the selected block, 0 for none.
float SelectedCornerPoint();

// One main-loop iteration of the drag on the selected corner.
void TouchUpStep();
// One Page Up / Page Down step of the selected corner (the first of a press takes an undo snapshot).
void StepCorner();
// Toggles the lock of the selected corner.
void ToggleCornerLock();
// Toggles the lock of one point.
void TogglePointLock(float point);

// The wheel's change of the selected corner: +1 or -1, wrapping 5 to 1 and 0 to 4.
void CycleCorner(int direction);

} // namespace ModTouchUp
