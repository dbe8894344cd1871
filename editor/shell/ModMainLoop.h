// The main loop: one iteration per pass of Qt's event loop while LoopRunning is set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ModMainLoop {

inline bool LoopRunning = false;

// The body of one iteration (camera, picking, tool step, interface, drawing); set by the main window.
inline std::function<void()> Iteration;

// Starts iterating when not already scheduled: each iteration runs from a zero-delay timer, so the
// event loop (menus, dialogs) runs between iterations and no event loop is ever nested.
void MainLoop();

// How many iterations have run since start-up (for the frame counter and tests).
int64_t IterationCount();

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModMainLoop
