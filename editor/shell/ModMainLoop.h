// The main loop: one iteration per pass of Qt's event loop while LoopRunning is set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ModMainLoop {

inline bool LoopRunning = false;

// Render modes of the scene.
enum RenderMode { QX_POINT = 1, QX_LINE = 2, QX_SOLID = 3 };

// The engine calls of an iteration; the editor wires them to its Quillmaren8, Scene8 and Screen8.
// Empty calls do nothing.
struct EngineCalls {
    std::function<void(RenderMode)> SetRenderMode;
    std::function<void(float, float, float)> SetSceneBackGround;
    std::function<void()> Clear;
    std::function<void()> RenderSky;
    std::function<void()> RenderAllMeshes;
    std::function<void()> Begin2D;
    std::function<void()> End2D;
    std::function<void()> RenderToScreen;
    // The time since the last frame end went by with nothing drawn (the loop idle, paused by a menu or
    // a modal window, or stopped for a dialog): the engine's frame time and frame counter skip it.
    std::function<void()> SkipUndrawnTime;
};
inline EngineCalls Engine;

// The tool steps, run while a block is selected for the checked Tool-menu item.
struct ToolStepCalls {
    std::function<void()> RaiseLowerStep;
    std::function<void()> MountainStep;
    std::function<void()> SmoothStep;
    std::function<void()> FlattenStep;
    std::function<void()> NoiseStep;
    std::function<void()> TouchUpStep;
};
inline ToolStepCalls ToolSteps;

// Replaces the body of one iteration when set (RunIteration otherwise).
inline std::function<void()> Iteration;

// Iterations start at most this often: 60 frames a second, so an idle editor leaves the processor
// alone. 0 runs them back to back.
inline constexpr int64_t kFrameIntervalNs = 1'000'000'000 / 60;
inline int64_t FrameIntervalNs = kFrameIntervalNs;

// The wait in milliseconds before the next iteration, given the clock now and when the last one was
// due (both in nanoseconds); advances due to the next start. A late frame starts the next at once,
// without running extra ones to catch up.
int FrameDelayMs(int64_t nowNs, int64_t& dueNs);

// Asked before an iteration while the loop runs and no frames are owed: true when the iteration would
// draw the picture the view already shows, so it is skipped (an idle editor draws nothing). Unset,
// every iteration draws.
inline std::function<bool()> Unchanged;

// Iterations drawn after a change, whatever Unchanged says: input read at one frame's end reaches
// the picture in the next.
inline constexpr int kFramesAfterChange = 3;

// Something the view shows may have changed (input, a window event, a new device size, a start).
void RequestFrames();

// Starts the loop: sets the render mode and background of the checked render item, then makes sure an
// iteration is queued. Each iteration runs from a zero-delay timer, so Qt's event loop (menus,
// dialogs, Close) runs between iterations and no event loop is ever nested. At least one iteration
// runs per call, and the one already queued when the flag is cleared still runs.
void MainLoop();

// The render mode and background of the checked render-mode item.
void EnterLoop();

// One iteration: camera, picking, tool step, interface, frame, overlays, present.
void RunIteration();

// True while an iteration is queued.
bool IterationPending();

// How many iterations have run since start-up, skipped ones not counted (for tests).
int64_t IterationCount();

// The program is ending: the queued iteration is dropped and none is queued again.
void Halt();

// Every setting of this module back to its default (hooks are left alone).
void ResetDefaults();

} // namespace ModMainLoop
