// The main loop's run flag.
#pragma once

#include <cstdint>
#include <string>

namespace ModMainLoop {

inline bool LoopRunning = false;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModMainLoop
