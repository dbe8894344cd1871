// Touch-up tool state and the ignore-locked switch (never stored).
#pragma once

#include <cstdint>
#include <string>

namespace ModTouchUp {

inline bool IgnoreLocked = false;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModTouchUp
