// Stopping the main loop for a dialog, closing a dialog so the loop runs again, and the per-iteration
// interface and overlay steps.
#pragma once

#include <functional>

class QWidget;

namespace ModRender {

// True only while CloseDialog hides and unloads a dialog, so its close handler is not a second Cancel.
inline bool ClosingDialog = false;

// Set once the program is ending: no dialog runs its Cancel and no loop starts again.
inline bool ProgramEnding = false;

// LoopRunning = False and the selection cleared.
void StopLoop();

// Hides and unloads the dialog (the object is deleted once control returns to the event loop), then
// restarts the main loop when a map exists and it is not running. A null dialog only restarts.
void CloseDialog(QWidget* dialog);

// Moves the four vertices of every block mesh to its corner points and recomputes its bounds.
// A hook, when set, runs in its place (tests count the updates with it).
void UpdateMeshes();
inline std::function<void()> UpdateMeshesHook;

// Coordinate box, toolbar tool buttons, frame counter and mip-mapping brought up to date.
void SyncInterface();
inline std::function<void()> SyncInterfaceHook;

// The 2D overlays of one iteration: locked points, highlights, information panel.
void DrawLockedPoints();
void DrawHighlights();
void DrawInfo();
inline std::function<void()> DrawLockedPointsHook;
inline std::function<void()> DrawHighlightsHook;
inline std::function<void()> DrawInfoHook;

// Flags of this module back to their defaults (hooks are left alone).
void ResetDefaults();

} // namespace ModRender
